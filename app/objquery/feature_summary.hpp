#pragma once

// The one-line summary of a found chart feature: the class acronym, the
// details that matter (depths, clearances, names, categories) in brackets,
// and the class's long name in square brackets.

#include "app/objquery/feature_description.hpp"

#include <QString>

namespace qov::objquery {

// The object class name table must have been loaded (else the long name is
// the acronym).
QString featureSummaryText(const navgl::NearbyFeature& feature, const DepthTextFormat& depths);

bool isStationFeature(const navgl::NearbyFeature& feature);

// The non-empty values of "char0" .. "char<count-1>" joined with " : ".
std::string joinCharAttributes(const navgl::NearbyFeature& feature, int count);

} // namespace qov::objquery
