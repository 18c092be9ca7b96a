#pragma once

// The style's light, read from style documents only (the Qt map API sets no
// light).

#include "engine/conversion/conversion.hpp"

namespace navgl {
namespace style {
class Light;
namespace conversion {

// "light must be an object", or the message of the first faulty property in
// the order anchor, color, position, intensity (each followed by its
// "-transition").
template <>
struct Converter<Light> {
    template <class V>
    std::optional<Light> operator()(const V& value, Error& error) const;
};

} // namespace conversion
} // namespace style
} // namespace navgl
