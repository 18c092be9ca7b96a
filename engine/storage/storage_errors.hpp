#pragma once

#include <exception>
#include <string>

namespace navgl {
namespace storage {

// The what() text of a standard exception, "Unknown exception type" for any
// other, "(null)" for none.
std::string exceptionText(std::exception_ptr);

} // namespace storage
} // namespace navgl
