#include "engine/style/color.hpp"

#include "engine/base/number_format.hpp"
#include "engine/style/css_color_parser.hpp"
#include "engine/style/number_text.hpp"

namespace navgl {

std::optional<Color> Color::parse(const std::string& text) noexcept {
    const auto css = CSSColorParser::parseCSSColor(text);
    if (!css) return std::nullopt;
    const float factor = css->a / 255.0f;
    return Color{css->r * factor, css->g * factor, css->b * factor, css->a};
}

std::string Color::stringify() const {
    std::string out = "rgba(";
    out += util::toString(double(r * 255));
    out += ',';
    out += util::toString(double(g * 255));
    out += ',';
    out += util::toString(double(b * 255));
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
