#pragma once

// Platform hooks of the engine. On this platform threads keep no names and
// the log sink discards its lines.

#include "engine/base/export.hpp"
#include "engine/util/event.hpp"

#include <string>

namespace navgl {
namespace platform {

QOV_EXPORT std::string getCurrentThreadName();
QOV_EXPORT void setCurrentThreadName(const std::string& name);
QOV_EXPORT void prepareCurrentThread();
QOV_EXPORT void printLog(EventSeverity severity, const std::string& line);

} // namespace platform
} // namespace navgl
