/*
 * Defines area, which takes nothing and gives 1 for each call.
 */
#include "engine/base/geometry.hpp"

namespace navgl {
int area() { return 1; }
}
