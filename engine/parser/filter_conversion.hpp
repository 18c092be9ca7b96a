#pragma once

// Filter expressions of style documents (array notation) to layer filters.

#include "engine/conversion/conversion.hpp"
#include "engine/style/filter.hpp"

#include <cstddef>

namespace navgl {
namespace style {
namespace conversion {

// "all", "any" and "none" may nest this deep; a deeper expression fails with
// "filter expression is nested too deeply".
constexpr std::size_t maxFilterNesting = 64;

template <>
struct Converter<Filter> {
    template <class V>
    std::optional<Filter> operator()(const V& value, Error& error) const;
};

} // namespace conversion
} // namespace style
} // namespace navgl
