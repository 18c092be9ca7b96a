#pragma once

// The attribute value lists that many chart object classes share: each maps
// an S-57 attribute code to its phrase, and every code a list does not name
// to the empty text.

#include <string>

namespace qov::objquery {

std::string waterLevelEffectText(int code);
std::string buoyShapeText(int code);
std::string constructionText(int code);
std::string soundingExpositionText(int code);
std::string soundingQualityText(int code);
std::string visualConspicuityText(int code);
std::string buildingFunctionText(int code);
std::string cardinalMarkText(int code);
std::string beaconShapeText(int code);
std::string colourText(int code);
std::string buoyageSystemText(int code);
std::string statusText(int code);
std::string lateralMarkText(int code);
std::string radarConspicuityText(int code);
std::string colourPatternText(int code);
std::string specialPurposeMarkText(int code);
std::string restrictionText(int code);
std::string pipelineCategoryText(int code);
std::string productText(int code);
std::string slopeTopologyText(int code);

} // namespace qov::objquery
