#pragma once

// The glyph atlas and the icon atlas of one tile, rebuilt from scratch for
// every symbol layout on the tile's worker thread. Note the two conventions:
// a glyph position covers its bin's 1-pixel frame, an image position does not.

#include "engine/base/export.hpp"
#include "engine/style/image_types.hpp"
#include "engine/symbols/glyph.hpp"

#include <array>
#include <map>

namespace navgl {

struct GlyphPosition {
    // The bin, frame included: the bitmap lies at (x + 1, y + 1).
    std::array<uint16_t, 4> rect{{0, 0, 0, 0}};
    GlyphMetrics metrics;
};

using GlyphPositionMap = std::map<GlyphID, GlyphPosition>;
using GlyphPositions = std::map<FontStack, GlyphPositionMap>;

struct GlyphAtlas {
    AlphaImage image;
    GlyphPositions positions;
};

struct ImageAtlas {
    PremultipliedImage image;
    ImagePositions positions;
};

// An atlas side is kept in 16 bits; what would grow it past that is left out
// (with an error in the log).
constexpr uint32_t maxTileAtlasSide = 65535;

QOV_EXPORT GlyphAtlas makeGlyphAtlas(const GlyphMap&);
QOV_EXPORT ImageAtlas makeImageAtlas(const ImageMap&);

} // namespace navgl
