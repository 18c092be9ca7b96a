#pragma once

// Label text templates: the text of a chart label made from a feature's
// attributes.
//
// A template is a comma-separated list of parts. A part is literal text, an
// attribute reference in braces with an optional one-letter conversion
// ("{real0}h" is real0 as a height in the user's height unit), a unit marker
// ("%h%", "%d%", "%l%"), or a group of such pieces joined by "!" that
// vanishes when every attribute it reads is empty:
//
//   "{frmtd}, HORCLR!:!{real0}h!%h%"  ->  "Tower Bridge HORCLR:25.3m"
//
// Numbers are converted into the user's units (the engine-wide unit settings)
// and printed in the short form of chart labels, independently of the locale.
// Parsing and formatting never fail; a formatter is immutable and may be
// shared between threads.

#include "engine/base/export.hpp"
#include "engine/base/value.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

// The attribute of a feature by key (nothing when absent).
using AttributeLookup = std::function<std::optional<Value>(const std::string& key)>;

class QOV_EXPORT FormatElement {
public:
    enum Kind : int32_t {
        Literal = 0,
        Reference = 1,
        HeightPlain = 2,      // "i": metres, height unit, no offset
        HeightCentimetres = 3,// "I": centimetres, height unit, no offset
        Height = 4,           // "h": metres less the depth offset, height unit
        Depth = 5,            // "d": metres plus the depth offset, depth unit
        Length = 6,           // "l": metres, length unit
        Temperature = 7,      // "T": hundredths of kelvin
        Pressure = 8,         // "P": hundredths of pascal
        Speed = 9,            // "S": hundredths of metres per second
        Precipitation = 10,   // "M": hundredths of kg/m2
        LakeTemperature = 11, // "t": degrees Fahrenheit plus 41
        HeightUnit = 12,      // "%h%"
        DepthUnit = 13,       // "%d%"
        LengthUnit = 14,      // "%l%"
        Group = 15,
        Formatter = 16,
    };

    FormatElement(int32_t kind, std::string text);
    virtual ~FormatElement() = default;

    int32_t kind() const { return kind_; }
    const std::string& text() const { return text_; }
    // Whether the element reads an attribute whose emptiness hides its group.
    bool readsAttribute() const { return attribute_; }

    virtual std::string format(const AttributeLookup& feature) const;

protected:
    int32_t kind_;
    std::string text_;
    bool attribute_;
};

class QOV_EXPORT CompositeFormatElement : public FormatElement {
public:
    CompositeFormatElement(const std::string& text, char separator);
    std::string format(const AttributeLookup& feature) const override;
    const std::vector<std::shared_ptr<const FormatElement>>& elements() const { return elements_; }

private:
    std::vector<std::shared_ptr<const FormatElement>> elements_;
};

class QOV_EXPORT TextFormatter : public CompositeFormatElement {
public:
    explicit TextFormatter(const std::string& templateText);

    // For any feature type with `getValue(key)` returning an optional Value.
    template <class Feature>
    std::string formatFeature(const Feature& f) const {
        return format([&f](const std::string& key) -> std::optional<Value> { return f.getValue(key); });
    }
};

QOV_EXPORT std::shared_ptr<const FormatElement> parseFormatElement(const std::string& token);

// Replaces every "{name}" by the attribute's text; unmatched braces stay.
QOV_EXPORT std::string expandAttributeReferences(const std::string& text, const AttributeLookup& feature);

// A string as it is, a double with six decimals, an integer in decimal;
// anything else (and an absent key) gives the empty text.
QOV_EXPORT std::string attributeText(const AttributeLookup& feature, const std::string& key);

} // namespace navgl
