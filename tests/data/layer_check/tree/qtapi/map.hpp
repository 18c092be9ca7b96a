#pragma once

#include "engine/util/log.hpp"
