#pragma once

// Style colour constants ("@c_DEPDW" -> "#A0B0C0") and the two readers that
// turn a colour text ("#RRGGBB" or a constant name) into numbers.
//
// Thread safety: the constant map is an immutable snapshot. Readers on tile
// workers take it with getStyleColorConstants() and keep it alive for as long
// as they look colours up; the style parser publishes a new map with
// resetStyleColorConstants(filled map), an atomic pointer swap, so a reader
// never sees a map being filled or destroyed under it.

#include "engine/base/export.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace navgl {

// Constant name (with its leading "@") -> the constant's text.
using StyleColorConstants = std::map<std::string, std::string>;

// The current map (an empty one until the first reset). Never null.
QOV_EXPORT std::shared_ptr<const StyleColorConstants> getStyleColorConstants();

// Replaces the current map by one holding `constants` (empty by default) and
// returns it. The style parser builds the map of a document and hands it over
// here once per parse.
QOV_EXPORT std::shared_ptr<const StyleColorConstants>
resetStyleColorConstants(StyleColorConstants constants = {});

// "#00FF00" -> 0xFF00FF00. A name that begins with "@" stands for its constant
// when the map holds it. Alpha is always forced to 0xFF. False (and argb 0)
// for an empty or unreadable text; never throws.
QOV_EXPORT bool parseColorSpecToArgb(const StyleColorConstants& constants,
                                     const std::string& spec,
                                     uint32_t& argb);

// The same text as red, green and blue from 0.0 to 1.0. False (and all three
// 0.0) for an empty or unreadable text, or a value beyond a signed 32-bit
// integer; never throws.
QOV_EXPORT bool parseColorSpecToRgbFloats(const StyleColorConstants& constants,
                                          const std::string& spec,
                                          float& red,
                                          float& green,
                                          float& blue);

} // namespace navgl
