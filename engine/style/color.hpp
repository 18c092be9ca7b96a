#pragma once

// The engine's colour: red, green, blue and alpha as floats in [0, 1], the
// first three premultiplied by alpha.

#include "engine/base/export.hpp"

#include <optional>
#include <string>

namespace navgl {

class QOV_EXPORT Color {
public:
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color transparent() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }

    // CSS colour text ("red", "#f80", "rgba(255,0,0,0.5)", "hsl(...)") to a
    // premultiplied colour. Text that is not a colour gives no value; this
    // never throws, so it is safe on feature attributes in worker threads.
    static std::optional<Color> parse(const std::string& text) noexcept;

    // "rgba(r,g,b,a)": the components divided by alpha once (the text is
    // straight CSS colour, so parse(stringify()) gives the colour back) and
    // scaled to 0..255, every number in fixed notation with six decimals.
    std::string stringify() const;

    friend constexpr bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const Color& x, const Color& y) { return !(x == y); }
};

inline Color operator*(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
inline Color operator+(const Color& x, const Color& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}

} // namespace navgl
