#pragma once

// Base of the engine's own exception types: a runtime error with a message,
// and the text that says what a caught exception was.

#include "engine/base/export.hpp"

#include <exception>
#include <stdexcept>
#include <string>

namespace navgl {
namespace util {

class QOV_EXPORT Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    explicit Exception(const char* message) : std::runtime_error(message) {}
};

// The what() text of a standard exception, "Unknown exception type" for any
// other, "(null)" for none.
QOV_EXPORT std::string exceptionText(std::exception_ptr error);

} // namespace util
} // namespace navgl
