#pragma once

// The one-line summary of a found chart feature: the class acronym, the
// details that matter (depths, clearances, names, categories) in brackets,
// and the class's long name in square brackets.

#include "app/objquery/feature_description.hpp"

#include <QString>

namespace qov::objquery {

// The object class name table must have been loaded (else the long name is
// the acronym). With `values` Isolated every text the chart gave (the
// dictionary's text fields, a preformatted text, a station's name, the
// "char" values, an acronym other than upper-case letters, digits and "_")
// is set apart; the program's words, figures and the line's layout stay the
// same.
QString featureSummaryText(const navgl::NearbyFeature& feature, const DepthTextFormat& depths,
                           ChartValues values = ChartValues::AsWritten);

bool isStationFeature(const navgl::NearbyFeature& feature);

// The non-empty values of "char0" .. "char<count-1>" joined with " : ".
std::string joinCharAttributes(const navgl::NearbyFeature& feature, int count,
                               ChartValues values = ChartValues::AsWritten);

} // namespace qov::objquery
