#pragma once

// Placement of a layout's symbol instances against a tile's collision index:
// the order of the instances, the scale from which each text and icon shows,
// and the insertion of their boxes. The symbol bucket writes the vertices of
// what is shown from these decisions.

#include "engine/base/export.hpp"
#include "engine/symbols/collision_tile.hpp"
#include "engine/symbols/symbol_instance.hpp"

#include <vector>

namespace navgl {

struct SymbolPlacementFlags {
    bool textAllowOverlap = false;
    bool iconAllowOverlap = false;
    bool textIgnorePlacement = false;
    bool iconIgnorePlacement = false;
    bool textOptional = false;
    bool iconOptional = false;
    bool symbolAvoidEdges = false;
};

struct SymbolPlacementDecision {
    float textScale = 0;
    float iconScale = 0;
    float textPlacementZoom = 0;  // tile zoom + log2(scale), at least 0
    float iconPlacementZoom = 0;
    bool textShown = false;  // has text and a scale below the tile's maxScale
    bool iconShown = false;  // has an icon quad and a scale below maxScale
    bool useVerticalMode = false;
};

// When overlap or ignored placement is allowed, sorts the instances by their
// position along the screen's vertical for the map angle (radians), later
// instances first among equal keys; otherwise keeps their order.
QOV_EXPORT void sortInstancesForPlacement(std::vector<SymbolInstance>& instances, float angle,
                                          const SymbolPlacementFlags& flags);

// True when a label at this angle (its anchor's plus the map's) reads
// better upright in vertical text.
QOV_EXPORT bool isInVerticalRange(float anchorAngle, float mapAngle);

// Places every instance in its (possibly sorted) order, records it in the
// collision tile and returns one decision per instance in that order.
QOV_EXPORT std::vector<SymbolPlacementDecision> placeSymbolInstances(std::vector<SymbolInstance>& instances,
                                                                     CollisionTile& collisionTile,
                                                                     const SymbolPlacementFlags& flags,
                                                                     float zoom);

} // namespace navgl
