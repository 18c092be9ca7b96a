#pragma once

// The message of the exception being handled: currentExceptionText, which
// lives with the exception types.

#include "app/core/qov_exception.hpp"
