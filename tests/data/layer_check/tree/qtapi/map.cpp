#include "qtapi/map.hpp"

#include "engine/base/geometry.hpp"
