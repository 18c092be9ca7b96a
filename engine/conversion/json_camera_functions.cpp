// Camera functions and their stops for JSON values.

#include "engine/conversion/function_impl.hpp"
#include "engine/conversion/json_adapter.hpp"

namespace navgl {
namespace style {
namespace conversion {

using Kind = const JSValue*;

NAVGL_CONVERSION_CAMERA_TYPES(NAVGL_CONVERSION_INSTANTIATE_CAMERA)

} // namespace conversion
} // namespace style
} // namespace navgl
