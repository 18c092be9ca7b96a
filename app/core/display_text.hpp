#pragma once

// Text from outside (a waypoint's, route's or station's name, a chart's
// attribute value) shown inside a line of the program's own words and
// figures. The window lays every line out by the Unicode bidirectional
// algorithm, so a name in Hebrew or Arabic, or one that opens a direction
// override and never closes it, would otherwise move or reverse the words and
// numbers around it. Only what the window shows goes through this: files,
// peers and the map's own labels get the name as it is.

#include "engine/base/export.hpp"

#include <QString>

namespace qov {

// The text set apart as one unit of its own direction (its first strong
// letter's): U+2068 FIRST STRONG ISOLATE, the text, U+2069 POP DIRECTIONAL
// ISOLATE. Embeddings, overrides and isolates the text leaves open are closed
// before the end, and a U+2069 that closes nothing the text opened is left
// out, so nothing inside reaches the words beside it. The visible characters
// are those of the text; an empty text stays empty.
QOV_EXPORT QString isolatedText(const QString& text);

} // namespace qov
