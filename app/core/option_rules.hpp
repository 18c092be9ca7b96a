#pragma once

// The accept rules of the options table (options_table.def): what a setter
// stores and what the options file's reader takes. A value a rule refuses is
// ignored: the setter keeps the option as it was, the reader keeps the
// default. The rules are those of the dialogs the user sets the options in,
// so a hand-edited file can give no value the Settings cannot.
//
// Internal to the settings object; included by its two sources only.

#include "app/core/app_options.hpp"

#include <QString>

#include <cmath>
#include <cstdint>

namespace qov::option_rules {

struct AcceptAny {
    template <typename T>
    static bool accepts(const T&) { return true; }
};

// A code of a list of Count choices (0 to Count - 1).
template <int Count>
struct AcceptUnits {
    template <typename T>
    static bool accepts(const T& v) { return static_cast<int64_t>(v) >= 0 && static_cast<int64_t>(v) < Count; }
};
using AcceptUnit2 = AcceptUnits<2>;
using AcceptUnit3 = AcceptUnits<3>;
using AcceptUnit4 = AcceptUnits<4>;

// The distance and depth units: the setter takes 0 to 2 only, while the file's
// value is kept as it stands, for the getters repair it (7 reads as 0) and
// the next save writes it back unchanged.
struct AcceptUnit3ReadAsStored : AcceptUnit3 {};

struct AcceptFinite {
    static bool accepts(double v) { return std::isfinite(v); }
};
struct AcceptPositiveFinite {
    static bool accepts(double v) { return std::isfinite(v) && v > 0; }
};
struct AcceptComfortableValue {
    static bool accepts(double v) { return isAcceptableComfortableValue(v); }
};

// The talker identifier and the chart keys are texts: the setters check
// them, and the file's text is kept as it stands.
struct AcceptTwoChars {
    static bool accepts(const QString& v) { return v.size() == 2; }
};
// Empty, or eight bytes written "0xNN" and joined by commas.
struct AcceptKeyText {
    static bool accepts(const QString& v) { return isChartKeyText(v); }
};

// Whether the options file's value is taken: a rule's own test, except for
// the rules whose file values are kept as read.
template <typename Rule, typename T>
bool acceptsFromFile(const T& v) {
    return Rule::accepts(v);
}
template <>
inline bool acceptsFromFile<AcceptUnit3ReadAsStored, int32_t>(const int32_t&) {
    return true;
}
template <>
inline bool acceptsFromFile<AcceptTwoChars, QString>(const QString&) {
    return true;
}
template <>
inline bool acceptsFromFile<AcceptKeyText, QString>(const QString&) {
    return true;
}

} // namespace qov::option_rules
