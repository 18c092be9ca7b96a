#include "engine/style/color.hpp"

#include "engine/base/number_format.hpp"
#include "engine/style/css_color_parser.hpp"
#include "engine/style/number_text.hpp"

#include <cmath>

namespace navgl {

std::optional<Color> Color::parse(const std::string& text) noexcept {
    const auto css = CSSColorParser::parseCSSColor(text);
    if (!css) return std::nullopt;
    const float factor = css->a / 255.0f;
    return Color{css->r * factor, css->g * factor, css->b * factor, css->a};
}

namespace {

// One straight component on the 0..255 scale. Float arithmetic leaves noise
// in the last bits (97 comes back as 97.000008 or 96.99999); the CSS parser
// truncates to a byte, so noise below a whole number would darken the colour
// by one step on every trip through the text. Rounding to a thousandth
// removes the noise and keeps far more resolution than a byte has.
std::string component(float premultiplied, float unpremultiply) {
    const double straight = double(premultiplied) * double(unpremultiply) * 255.0;
    return util::toString(std::round(straight * 1000.0) / 1000.0);
}

} // namespace

std::string Color::stringify() const {
    // The components are stored premultiplied; the text carries them straight,
    // as CSS means them, so that parsing the text gives this colour back
    // rather than one premultiplied a second time. A fully transparent colour
    // has no hue left to recover and writes zeros.
    const float unpremultiply = a == 0.0f ? 0.0f : 1.0f / a;
    std::string out = "rgba(";
    out += component(r, unpremultiply);
    out += ',';
    out += component(g, unpremultiply);
    out += ',';
    out += component(b, unpremultiply);
    out += ',';
    out += util::toString(double(a));
    out += ')';
    return out;
}

namespace util {

std::string toString(double value) { return formatFixed(value, 6); }
std::string toString(float value) { return formatFixed(double(value), 6); }

} // namespace util

} // namespace navgl
