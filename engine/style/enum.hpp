#pragma once

// The style enumerations' name lookup is the engine-wide `navgl::Enum`; the
// tables of the style enumerations are in types.cpp.

#include "engine/util/enum.hpp"
