#pragma once

#include "engine/base/geometry.hpp"
