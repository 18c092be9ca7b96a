#pragma once

// Reading CSS colour text: named colours, #rgb, #rrggbb, rgb(), rgba(),
// hsl() and hsla().

#include "engine/base/export.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace navgl {
namespace CSSColorParser {

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    float a = 1.0f;

    friend bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend bool operator!=(const Color& x, const Color& y) { return !(x == y); }
};

// No value when the text is not a colour. Never throws.
QOV_EXPORT std::optional<Color> parseCSSColor(const std::string& text) noexcept;

} // namespace CSSColorParser
} // namespace navgl
