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

// `text` with a zero-width space after every `run` characters of a run that
// holds no blank, so that a list or label can wrap it at its width: a value
// of thousands of letters without a blank would otherwise make its line as
// wide as it. Shorter runs, and the text as it reads, stay as they are; no
// pair of surrogates or mark is split from its letter.
QOV_EXPORT QString withWrapPoints(const QString& text, int run = 32);

} // namespace qov
