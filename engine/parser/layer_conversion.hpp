#pragma once

// Style layer descriptions to layers of the style model.

#include "engine/conversion/conversion.hpp"

#include <memory>

namespace navgl {
namespace style {
class Layer;
namespace conversion {

template <>
struct Converter<std::unique_ptr<Layer>> {
    template <class V>
    std::optional<std::unique_ptr<Layer>> operator()(const V& value, Error& error) const;
};

// Applies the "paint" member of `value` to `layer`, stopping at the first
// error (the properties set before it stay).
template <class V>
QOV_EXPORT std::optional<Error> setPaintProperties(Layer& layer, const V& value);

} // namespace conversion
} // namespace style
} // namespace navgl
