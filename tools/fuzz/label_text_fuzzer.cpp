// libFuzzer target over the text of a chart label as the symbol layout makes
// it: the style's text format (a label template) filled in from a charted
// feature's attributes, whose values come from the chart's tiles and may be
// any text or number, in the user's units and with the depth offset; then
// upper- or lower-cased and turned into UTF-16 for the glyphs, and the
// leading number of an attribute read as a rotation is read.
//
// Input: byte 0 picks the height, depth and length units (its remainder by
// 3, the quotient's by 3, the quotient's after that by 3) and the depth
// offset from a short table (its quotient by 27); byte 1 the weather units
// (two bits each: temperature, speed, pressure, precipitation); then the
// template up to the first NUL byte, and after it the attributes, one
// "key=value" a line, a value "#..." a number (double), "+..." an integer,
// "~" a list, and any other a text.
//
// Besides the sanitizers it checks: formatting neither throws nor depends
// on anything but the template, the feature and the units (a second
// formatter gives the same text); a template of plain text (no braces,
// "!" or "%") gives its parts joined; a text without a brace comes out of
// the attribute expansion as it went in; the leading number read is finite.

#include "engine/base/value.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/units.hpp"
#include "engine/symbols/char_classes.hpp"
#include "engine/symbols/label_template.hpp"
#include "engine/symbols/symbol_layout.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

using qovfuzz::fault;

const double depthOffsets[4] = {0.0, 1.5, -2.25, 1e38};

navgl::Value valueOf(const std::string& text) {
    if (!text.empty() && text.front() == '#') {
        double d = 0;
        if (text == "#nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "#inf") return std::numeric_limits<double>::infinity();
        std::from_chars(text.data() + 1, text.data() + text.size(), d);
        return d;
    }
    if (!text.empty() && text.front() == '+') {
        int64_t i = 0;
        std::from_chars(text.data() + 1, text.data() + text.size(), i);
        return i;
    }
    if (text == "~") return navgl::ValueList{navgl::Value(1), navgl::Value("a")};
    return text;
}

std::unordered_map<std::string, navgl::Value> attributesOf(const std::string& text) {
    std::unordered_map<std::string, navgl::Value> attributes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) attributes[line.substr(0, eq)] = valueOf(line.substr(eq + 1));
        start = end + 1;
    }
    return attributes;
}

std::string withoutCommas(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qovfuzz::QuietStderr quiet;
    navgl::setHeightUnit(int32_t(data[0] % 3));
    navgl::setDepthUnit(int32_t(data[0] / 3 % 3));
    navgl::setLengthUnit(int32_t(3 + data[0] / 9 % 3));
    navgl::setDepthOffset(depthOffsets[data[0] / 27 % 4]);
    navgl::setTemperatureUnit(int32_t((data[1] & 3) % 3));
    navgl::setSpeedUnit(int32_t(data[1] >> 2 & 3));
    navgl::setPressureUnit(int32_t(data[1] >> 4 & 3));
    navgl::setPrecipitationUnit(int32_t((data[1] >> 6) % 3));

    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t nul = rest.find('\0');
    const std::string templateText = rest.substr(0, nul);
    const auto attributes = attributesOf(nul == std::string::npos ? std::string() : rest.substr(nul + 1));
    const navgl::AttributeLookup lookup = [&attributes](const std::string& key) -> std::optional<navgl::Value> {
        const auto it = attributes.find(key);
        if (it == attributes.end()) return std::nullopt;
        return it->second;
    };

    const navgl::TextFormatter formatter(templateText);
    const std::string text = formatter.format(lookup);
    if (navgl::TextFormatter(templateText).format(lookup) != text) fault("a label formatted twice differs");
    if (templateText.find_first_of("{!%") == std::string::npos && text != withoutCommas(templateText))
        fault("a plain label template changed:", templateText);
    if (templateText.find('{') == std::string::npos &&
        navgl::expandAttributeReferences(templateText, lookup) != templateText)
        fault("a text without references changed:", templateText);

    (void)navgl::util::utf8ToUtf16(navgl::util::utf8ToUpper(text));
    (void)navgl::util::charclass::toVerticalPunctuation(navgl::util::utf8ToUtf16(navgl::util::utf8ToLower(text)));
    for (const auto& attribute : attributes) {
        if (const auto* s = attribute.second.getIf<std::string>()) {
            if (!std::isfinite(navgl::readLeadingNumber(*s))) fault("a rotation read as no number:", *s);
        }
    }
    return 0;
}
