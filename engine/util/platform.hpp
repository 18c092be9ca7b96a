#pragma once

// Platform hooks of the engine. Threads get the names they are given (cut
// to the kernel's 15 bytes), while log lines name every thread "unknown";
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
