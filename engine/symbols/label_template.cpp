/*
 * Turns a label template into a tree of format elements once, then evaluates that tree for each
 * feature. TextFormatter cuts the template at commas, parseFormatElement picks the element for a
 * piece, and a piece holding "!" becomes a nested group whose own pieces go through the same
 * function. Formatting walks the tree, expands the braces through the caller's lookup, applies the
 * unit conversion its kind asks for and joins the results.
 */
#include "engine/symbols/label_template.hpp"

#include "engine/base/number_format.hpp"
#include "engine/globals/units.hpp"

namespace navgl {

namespace {

// Kinds whose empty result may hide their group. Unit markers are not among them, so in
// "HORCLR:!{real0}h!%h%" the "m" alone does not keep the group when the height is empty.
bool flagged(int32_t kind) { return (kind >= 1 && kind <= 9) || kind == 11; }

// Splits as reading lines with `separator` as the line end: every separator
// ends a token, a final token without a separator counts when not empty.
std::vector<std::string> splitTokens(const std::string& text, char separator) {
    // For ',' the text "a,,b" gives "a", "" and "b", while "a," gives just "a" and an empty text
    // gives no token.
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            tokens.push_back(text.substr(start));
            break;
        }
        tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

} // namespace

FormatElement::FormatElement(int32_t kind, std::string text)
    : kind_(kind), text_(std::move(text)), attribute_(flagged(kind)) {}

// The reference is expanded to text before the conversion sees it. The unit kinds ignore both the
// feature and their own text and ask for the unit on every call, so a changed unit setting needs
// no new parse.
std::string FormatElement::format(const AttributeLookup& feature) const {
    switch (kind_) {
    case Literal: return text_;
    case Reference: return expandAttributeReferences(text_, feature);
    case HeightPlain: return convertTextToCurrentUnit(expandAttributeReferences(text_, feature), 0, 1);
    case HeightCentimetres: return convertTextToCurrentUnit(expandAttributeReferences(text_, feature), 0, 100);
    case Height: return convertTextToCurrentUnit(expandAttributeReferences(text_, feature), 1, 1);
    case Depth: return convertTextToCurrentUnit(expandAttributeReferences(text_, feature), 2, 1);
    case Length: return convertTextToCurrentUnit(expandAttributeReferences(text_, feature), 3, 1);
    case Temperature: return kelvinTextToCurrentUnit(expandAttributeReferences(text_, feature), 100);
    case Pressure: return pressureTextToCurrentUnit(expandAttributeReferences(text_, feature), 100);
    case Speed: return windSpeedTextToCurrentUnit(expandAttributeReferences(text_, feature), 100);
    case Precipitation: return precipitationTextToCurrentUnit(expandAttributeReferences(text_, feature), 100);
    case LakeTemperature: return offsetFahrenheitTextToCurrentUnit(expandAttributeReferences(text_, feature));
    case HeightUnit: return unitAbbreviation(getHeightUnit());
    case DepthUnit: return unitAbbreviation(getDepthUnit());
    case LengthUnit: return unitAbbreviation(getLengthUnit());
    default: return {};
    }
}

CompositeFormatElement::CompositeFormatElement(const std::string& text, char separator)
    : FormatElement(Group, std::string()) {
    for (const std::string& token : splitTokens(text, separator)) elements_.push_back(parseFormatElement(token));
}

std::string CompositeFormatElement::format(const AttributeLookup& feature) const {
    std::string out;
    bool anyFlagged = false, anyFlaggedText = false;
    for (const auto& e : elements_) {
        const std::string part = e->format(feature);
        if (e->readsAttribute()) {
            anyFlagged = true;
            anyFlaggedText = anyFlaggedText || !part.empty();
        }
        out += part;
    }
    // A group without attributes, such as "a!b", stays and gives "ab"; one whose flagged pieces
    // are all empty loses its literals too.
    if (kind_ == Group && anyFlagged && !anyFlaggedText) return {};
    return out;
}

TextFormatter::TextFormatter(const std::string& templateText) : CompositeFormatElement(templateText, ',') {
    // Set after the base has parsed the pieces as a Group. It exempts the whole label from the
    // vanishing rule: as a Group, "A,{x}" with an empty x would give nothing instead of "A".
    kind_ = Formatter;
}

std::shared_ptr<const FormatElement> parseFormatElement(const std::string& token) {
    // Tested before the brace, since "{real0}h!%h%" also starts with one. The pieces hold no "!"
    // any more, so the recursion ends one level down.
    if (token.find('!') != std::string::npos) return std::make_shared<CompositeFormatElement>(token, '!');
    // front() and back() below need at least one character.
    if (token.empty()) return std::make_shared<FormatElement>(FormatElement::Literal, std::string());
    if (token.front() == '{') {
        // The last character selects the conversion and is cut off: "{real0}h" becomes Height with
        // "{real0}". A plain reference keeps the full token, because its last character is the
        // closing brace.
        const std::string head = token.substr(0, token.size() - 1);
        switch (token.back()) {
        case 'i': return std::make_shared<FormatElement>(FormatElement::HeightPlain, head);
        case 'I': return std::make_shared<FormatElement>(FormatElement::HeightCentimetres, head);
        case 'h': return std::make_shared<FormatElement>(FormatElement::Height, head);
        case 'd': return std::make_shared<FormatElement>(FormatElement::Depth, head);
        case 'l': return std::make_shared<FormatElement>(FormatElement::Length, head);
        case 'T': return std::make_shared<FormatElement>(FormatElement::Temperature, head);
        case 'P': return std::make_shared<FormatElement>(FormatElement::Pressure, head);
        case 'S': return std::make_shared<FormatElement>(FormatElement::Speed, head);
        case 'M': return std::make_shared<FormatElement>(FormatElement::Precipitation, head);
        case 't': return std::make_shared<FormatElement>(FormatElement::LakeTemperature, head);
        case '}': return std::make_shared<FormatElement>(FormatElement::Reference, token);
        default: return std::make_shared<FormatElement>(FormatElement::Literal, token);
        }
    }
    if (token == "%h%") return std::make_shared<FormatElement>(FormatElement::HeightUnit, token);
    if (token == "%d%") return std::make_shared<FormatElement>(FormatElement::DepthUnit, token);
    if (token == "%l%") return std::make_shared<FormatElement>(FormatElement::LengthUnit, token);
    return std::make_shared<FormatElement>(FormatElement::Literal, token);
}

std::string expandAttributeReferences(const std::string& text, const AttributeLookup& feature) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('{', i);
        if (open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        // Looks for either brace, so that a second opening brace restarts the reference: "{a{b}"
        // copies "{a" and then replaces "{b}".
        const size_t next = text.find_first_of("{}", open + 1);
        if (next == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        if (text[next] == '}') {
            out += attributeText(feature, text.substr(open + 1, next - open - 1));
            i = next + 1;
        } else {
            out.append(text, open, next - open);
            i = next;
        }
    }
    return out;
}

std::string attributeText(const AttributeLookup& feature, const std::string& key) {
    // Calling an empty std::function would throw.
    if (!feature) return {};
    const std::optional<Value> v = feature(key);
    if (!v) return {};
    if (const auto* s = v->getIf<std::string>()) return *s;
    if (const auto* d = v->getIf<double>()) return util::formatFixed(*d, 6);
    if (const auto* i = v->getIf<int64_t>()) return std::to_string(*i);
    if (const auto* u = v->getIf<uint64_t>()) return std::to_string(*u);
    return {};
}

} // namespace navgl
