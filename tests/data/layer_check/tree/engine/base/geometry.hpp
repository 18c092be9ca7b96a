/*
 * Declares area in the namespace navgl, for its callers to share.
 */
#pragma once

namespace navgl {
int area();
}
