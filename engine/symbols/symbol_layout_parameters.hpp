#pragma once

// What a symbol layout is made from, and the factory that makes one, apart
// from the layout itself: the renderer's symbol layer creates layouts for
// the tile workers through this header without the atlas types of the
// layout (which the render tiles' pattern records would clash with).

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"
#include "engine/symbols/glyph.hpp"
#include "engine/symbols/symbol_paint.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace navgl {

class GeometryTileLayer;
class SymbolLayout;
using ImageDependencies = std::set<std::string>;

// What the layout needs to know of its tile.
struct SymbolLayoutParameters {
    OverscaledTileID tileID;
    bool stillMode = false; // still-image rendering: labels beyond the tile edge get quads too
    float pixelRatio = 1;
};

// One layer of the group with its paint records evaluated at the tile's
// zoom; the first member is the leader.
struct SymbolLayerMember {
    Immutable<style::SymbolLayer::Impl> impl;
    SymbolGroupPaint icon;
    SymbolGroupPaint text;
};

// A new SymbolLayout (see symbol_layout.hpp).
QOV_EXPORT std::unique_ptr<SymbolLayout> makeSymbolLayout(const SymbolLayoutParameters& parameters,
                                                          std::vector<SymbolLayerMember> group,
                                                          std::unique_ptr<GeometryTileLayer> sourceLayer,
                                                          ImageDependencies& imageDependencies,
                                                          GlyphDependencies& glyphDependencies);

} // namespace navgl
