#pragma once

// The log of a frontend's failed frames: each distinct failure is said once
// ("Frame failed: <what>"), so a frame that fails the same way on every
// repaint leaves one line and not sixty a second. Lives on the thread that
// draws.

#include "engine/base/export.hpp"

#include <exception>
#include <set>
#include <string>

namespace navgl {
namespace gl {

class QOV_EXPORT FrameFailureLog {
public:
    // Logs the failure unless one with the same text was logged before. The
    // text is what() of a standard exception, "unknown error" for any other.
    void record(std::exception_ptr error);

private:
    std::set<std::string> logged;
};

} // namespace gl
} // namespace navgl
