#pragma once

#include "app/shell/window.hpp"
