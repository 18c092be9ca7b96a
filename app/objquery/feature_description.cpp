/*
 * Turns a chart feature into one line of words by following a recipe for its class.
 * describeChartFeature looks up the recipe, reads its fields in recipe order through the attribute
 * readers and joins the results that are not empty. Integer codes pass through phrase lists, and
 * depths through the DepthTextFormat the caller hands in. The recipes and phrase arrays come from
 * the included table and are only read here; describedClasses and the shared value list functions
 * draw on the same data.
 */
#include "app/objquery/feature_description.hpp"

#include "app/objquery/attribute_value_lists.hpp"

#include "app/core/display_text.hpp"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qov::objquery {

namespace {

struct Phrase {
    int code;
    const char* text;
};

// A view of a phrase array that owns nothing: it keeps a pointer and a count, so the array must
// outlive it. A default-built view has no entries and answers every code with the empty text.
struct PhraseList {
    PhraseList() = default;
    template <size_t N>
    constexpr PhraseList(const Phrase (&a)[N]) : begin(a), count(N) {}
    const Phrase* begin = nullptr;
    size_t count = 0;

    std::string operator()(int code) const {
        // The first entry with the code wins; a duplicate further down would never be reached.
        for (size_t k = 0; k < count; ++k)
            if (begin[k].code == code) return begin[k].text;
        return {};
    }
};

enum class FieldKind { Text, Code, Depth, FormattedText };

struct Field {
    FieldKind kind;
    const char* key;
    PhraseList phrases;
};

// The order of `fields` is the order in which the values appear in the finished text.
struct Recipe {
    const char* className;
    std::vector<Field> fields;
};

#include "app/objquery/description_tables.inc"

// Matches the class name exactly, case included. The result points into kRecipes and is null for a
// class without a recipe.
const Recipe* findRecipe(const std::string& cls) {
    for (const Recipe& r : kRecipes)
        if (cls == r.className) return &r;
    return nullptr;
}

std::string twoDecimalMetres(double metres) {
    char buf[64];
    // "%.2f" with a C-locale decimal point whatever the process locale is.
    auto r = std::to_chars(buf, buf + sizeof buf - 3, metres, std::chars_format::fixed, 2);
    // Fixed notation writes out every integer digit, so a value such as 1e70 does not fit in the
    // 61 characters offered. It gives an empty text, without a unit.
    if (r.ec != std::errc()) return {};
    // std::to_chars writes no terminating zero, so the end of the text has to come from r.ptr.
    std::string s(buf, r.ptr);
    return s + " m";
}

} // namespace

DepthTextFormat DepthTextFormat::metres(float offset) {
    DepthTextFormat f;
    f.offsetMetres = offset;
    f.formatDepth = twoDecimalMetres;
    return f;
}

// The sign does not matter: -0.5 counts just as 0.5 does. A NaN offset fails the comparison and is
// left out.
bool DepthTextFormat::offsetApplies() const { return std::fabs(offsetMetres) >= 0.0001f; }

std::string DepthTextFormat::format(double metres) const {
    // A format built without a formatter falls back to metres, because calling an empty
    // std::function would throw.
    return formatDepth ? formatDepth(metres) : twoDecimalMetres(metres);
}

int readIntAttribute(const navgl::NearbyFeature& feature, const std::string& key, bool& present) {
    present = false;
    bool found = false;
    const std::string text = feature.property(key, found);
    if (!found) return -1;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Leaving here keeps `value` from overflowing on a long run of digits. 2147483648 may
        // pass, since it is valid after a minus sign; without one, the range check below rejects
        // it.
        if (value > int64_t(INT32_MAX) + 1) return -1;
    }
    if (digits == 0) return -1;
    if (negative) value = -value;
    // -1 is refused because it doubles as the result for an absent attribute.
    if (value < INT32_MIN || value > INT32_MAX || value == -1) return -1;
    present = true;
    return int(value);
}

std::string readTextAttribute(const navgl::NearbyFeature& feature, const std::string& key, bool& present) {
    bool found = false;
    std::string text = feature.property(key, found);
    present = found && !text.empty();
    return present ? text : std::string();
}

std::string readDepthAttribute(const navgl::NearbyFeature& feature, const std::string& key, bool& present,
                               const DepthTextFormat& depths) {
    present = false;
    try {
        bool found = false;
        // The key only decides whether a depth is shown. Its text is ignored; the number comes
        // from depthValue().
        feature.property(key, found);
        if (!found) return {};
        present = true;
        const float value = feature.depthValue();
        if (depths.offsetApplies()) {
            // With the metres format, a value of 5 and an offset of 0.5 give "5.50 m, Offset =
            // 0.50 m".
            const float corrected = value + depths.offsetMetres;
            return depths.format(corrected) + ", Offset = " + depths.format(depths.offsetMetres);
        }
        return depths.format(value);
    } catch (...) {
        // An exception from the feature or the formatter becomes an empty text, which
        // describeChartFeature skips like an absent field.
        return {};
    }
}

std::string chartValueText(const std::string& value, ChartValues values) {
    // An empty value goes back untouched even when isolation is asked for, so the caller's check
    // for empty fields still recognises it.
    if (values == ChartValues::AsWritten || value.empty()) return value;
    return isolatedText(QString::fromStdString(value)).toStdString();
}

bool describeChartFeature(const navgl::NearbyFeature& feature, std::string& text, const DepthTextFormat& depths,
                          ChartValues values) {
    text.clear();
    const std::string cls = feature.className();
    const Recipe* recipe = findRecipe(cls);
    if (!recipe) return false;
    // This class is described only for geometry kind 2, an area. Its points and lines get the same
    // answer as an unknown class.
    if (cls == "LNDRGN" && feature.geometryKind() != 2) return false;
    for (const Field& f : recipe->fields) {
        std::string shown;
        bool present = false;
        switch (f.kind) {
        case FieldKind::Text: shown = chartValueText(readTextAttribute(feature, f.key, present), values); break;
        case FieldKind::Code: {
            const int code = readIntAttribute(feature, f.key, present);
            // A code the list does not name leaves `shown` empty, so the field drops out instead
            // of showing a bare number.
            if (present) shown = f.phrases(code);
            break;
        }
        case FieldKind::Depth: shown = readDepthAttribute(feature, f.key, present, depths); break;
        case FieldKind::FormattedText:
            if (feature.hasFormattedText()) shown = chartValueText(feature.formattedText(), values);
            break;
        }
        // Skipping before the separator is added keeps the joins tidy: "A", an empty field and "B"
        // give "A : B".
        if (shown.empty()) continue;
        if (!text.empty()) text += " : ";
        text += shown;
    }
    return true;
}

const std::vector<std::string>& describedClasses() {
    // Built on the first call and kept for the whole process, so the returned reference stays
    // valid.
    static const std::vector<std::string> classes = [] {
        std::vector<std::string> v;
        for (const Recipe& r : kRecipes) v.push_back(r.className);
        return v;
    }();
    return classes;
}

// The shared value lists.
std::string waterLevelEffectText(int code) { return PhraseList(waterLevelEffectTextPhrases)(code); }
// In each of these functions the temporary PhraseList copies no phrases; it only points at the
// array for the length of the call.
std::string buoyShapeText(int code) { return PhraseList(buoyShapeTextPhrases)(code); }
std::string constructionText(int code) { return PhraseList(constructionTextPhrases)(code); }
std::string soundingExpositionText(int code) { return PhraseList(soundingExpositionTextPhrases)(code); }
std::string soundingQualityText(int code) { return PhraseList(soundingQualityTextPhrases)(code); }
std::string visualConspicuityText(int code) { return PhraseList(visualConspicuityTextPhrases)(code); }
std::string buildingFunctionText(int code) { return PhraseList(buildingFunctionTextPhrases)(code); }
std::string cardinalMarkText(int code) { return PhraseList(cardinalMarkTextPhrases)(code); }
std::string beaconShapeText(int code) { return PhraseList(beaconShapeTextPhrases)(code); }
std::string colourText(int code) { return PhraseList(colourTextPhrases)(code); }
std::string buoyageSystemText(int code) { return PhraseList(buoyageSystemTextPhrases)(code); }
std::string statusText(int code) { return PhraseList(statusTextPhrases)(code); }
std::string lateralMarkText(int code) { return PhraseList(lateralMarkTextPhrases)(code); }
std::string radarConspicuityText(int code) { return PhraseList(radarConspicuityTextPhrases)(code); }
std::string colourPatternText(int code) { return PhraseList(colourPatternTextPhrases)(code); }
std::string specialPurposeMarkText(int code) { return PhraseList(specialPurposeMarkTextPhrases)(code); }
std::string restrictionText(int code) { return PhraseList(restrictionTextPhrases)(code); }
std::string pipelineCategoryText(int code) { return PhraseList(pipelineCategoryTextPhrases)(code); }
std::string productText(int code) { return PhraseList(productTextPhrases)(code); }
std::string slopeTopologyText(int code) { return PhraseList(slopeTopologyTextPhrases)(code); }

} // namespace qov::objquery
