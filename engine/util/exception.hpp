#pragma once

// Base of the engine's own exception types: a runtime error with a message.

#include "engine/base/export.hpp"

#include <stdexcept>
#include <string>

namespace navgl {
namespace util {

class QOV_EXPORT Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    explicit Exception(const char* message) : std::runtime_error(message) {}
};

} // namespace util
} // namespace navgl
