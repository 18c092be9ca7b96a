/*
 * Reduces an exception to its text and remembers the logged texts in a set.
 */
#include "engine/gl/frame_failure_log.hpp"

#include "engine/util/log.hpp"

namespace navgl {
namespace gl {

void FrameFailureLog::record(std::exception_ptr error) {
    std::string message = "unknown error";
    try {
        // Rethrowing exposes the exception's type; `error` must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    if (logged.insert(message).second) {
        Log::record(EventSeverity::Error, Event::Render, "Frame failed: %s", message.c_str());
    }
}

} // namespace gl
} // namespace navgl
