#pragma once

#include "engine/util/exception.hpp"

namespace navgl {
namespace storage {

// The what() text of a standard exception, "Unknown exception type" for any
// other, "(null)" for none.
using util::exceptionText;

} // namespace storage
} // namespace navgl
