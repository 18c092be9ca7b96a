// Source and composite functions of numeric data-driven properties for JSON values.

#include "engine/conversion/function_impl.hpp"
#include "engine/conversion/json_adapter.hpp"

namespace navgl {
namespace style {
namespace conversion {

using Kind = const JSValue*;

NAVGL_CONVERSION_INSTANTIATE_FUNCTION_KEYS()
NAVGL_CONVERSION_DATA_DRIVEN_NUMERIC_TYPES(NAVGL_CONVERSION_INSTANTIATE_DATA_DRIVEN)

} // namespace conversion
} // namespace style
} // namespace navgl
