/*
 * Exports the version as a static string under a C name.
 */
#include "engine/base/export.hpp"

extern "C" QOV_EXPORT const char* qovgl_version() { return "0.1.0"; }
