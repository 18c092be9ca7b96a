#pragma once

// The attribute schema of chart tiles: the keys the chart code reads from a
// feature, and small readers shared by the chart builders. Every value is
// turned into text before it is parsed (a string as it is, a double with six
// decimals, an integer in decimal), so a numeric key may be stored as a
// number or as numeric text and reads the same.

#include "engine/base/export.hpp"
#include "engine/style/property_value.hpp"
#include "engine/symbols/label_template.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace navgl {

class GeometryTileFeature;

namespace chart_keys {
constexpr const char* type = "type";
constexpr const char* real0 = "real0";
constexpr const char* real1 = "real1";
constexpr const char* real2 = "real2";
constexpr const char* real3 = "real3";
constexpr const char* icon = "imak";
constexpr const char* color = "color";
constexpr const char* dashLength = "dlen";
constexpr const char* dashGap = "dgap";
constexpr const char* width = "width";
constexpr const char* linePriority = "lpriority";
constexpr const char* formattedText = "frmtd";
constexpr const char* arc = "carc";
constexpr const char* lightText1 = "ltxt1";
constexpr const char* lightText2 = "ltxt2";
constexpr const char* quadKey = "dsn";
constexpr const char* stationType = "tstntype";
constexpr const char* stationId = "tstnid";
constexpr const char* stationName = "tstnname";
} // namespace chart_keys

// The feature's attributes for templates (valid while the feature lives).
QOV_EXPORT AttributeLookup attributeLookup(const GeometryTileFeature& feature);

// `templateText` with every "{name}" replaced by the feature's attribute.
QOV_EXPORT std::string expandFor(const std::string& templateText, const GeometryTileFeature& feature);

// The leading decimal integer of a text (blanks and a sign allowed, the first
// other character ends it); empty without digits or beyond 32 bits.
QOV_EXPORT std::optional<int32_t> leadingInt32(const std::string& text);
// The leading floating-point number of a text in single precision, read
// without the locale; empty without a number or beyond the float range.
QOV_EXPORT std::optional<float> leadingFloat(const std::string& text);

// A string-valued layout property at a zoom: the constant, the stop of a
// zoom function, else `fallback`.
QOV_EXPORT std::string evaluateText(const style::PropertyValue<std::string>& value, float zoom,
                                    const std::string& fallback = std::string());

// Layout templates of chart layers are read at this zoom, chart paint at 14.
constexpr float chartLayoutZoom = 15.0f;
constexpr float chartPaintZoom = 14.0f;

} // namespace navgl
