#include "engine/globals/color_constants.hpp"
#include "engine/globals/testing.hpp"

#include "engine/globals/leading_number.hpp"
#include "engine/globals/snapshot.hpp"

#include <string_view>

namespace navgl {

namespace {

globals_detail::Snapshot<StyleColorConstants> currentConstants;

// The digits a colour text stands for: a known "@" name gives its constant's
// text, and one leading "#" is dropped.
std::string_view colourDigits(const StyleColorConstants& constants, const std::string& spec) {
    std::string_view resolved = spec;
    if (!spec.empty() && spec.front() == '@') {
        const auto it = constants.find(spec);
        if (it != constants.end()) resolved = it->second;
    }
    if (!resolved.empty() && resolved.front() == '#') resolved.remove_prefix(1);
    return resolved;
}

} // namespace

std::shared_ptr<const StyleColorConstants> getStyleColorConstants() {
    if (auto constants = currentConstants.load()) return constants;
    return currentConstants.storeIfEmpty(std::make_shared<const StyleColorConstants>());
}

std::shared_ptr<const StyleColorConstants> resetStyleColorConstants(StyleColorConstants constants) {
    auto next = std::make_shared<const StyleColorConstants>(std::move(constants));
    currentConstants.store(next);
    return next;
}

bool parseColorSpecToArgb(const StyleColorConstants& constants, const std::string& spec, uint32_t& argb) {
    argb = 0;
    if (spec.empty()) return false;
    const auto read = globals_detail::readLeadingInteger(colourDigits(constants, spec), 16);
    if (!read) return false;
    const auto value = globals_detail::toUint32(*read);
    if (!value) return false;
    argb = *value | 0xFF000000u;
    return true;
}

bool parseColorSpecToRgbFloats(const StyleColorConstants& constants,
                               const std::string& spec,
                               float& red,
                               float& green,
                               float& blue) {
    red = green = blue = 0.0f;
    if (spec.empty()) return false;
    const auto read = globals_detail::readLeadingInteger(colourDigits(constants, spec), 16);
    if (!read) return false;
    const auto value = globals_detail::toInt32(*read);
    if (!value) return false;
    const uint32_t bits = uint32_t(*value);
    red = float(double((bits >> 16) & 0xFFu) / 255.0);
    green = float(double((bits >> 8) & 0xFFu) / 255.0);
    blue = float(double(bits & 0xFFu) / 255.0);
    return true;
}

namespace globals_detail {

void resetColorConstantsForTesting() {
    currentConstants.store(nullptr);
}

} // namespace globals_detail

} // namespace navgl
