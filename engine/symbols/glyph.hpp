#pragma once

// Glyphs and the records that name them: ids, ranges of 256 ids, font stacks
// and the glyphs a tile needs or has been given.

#include "engine/base/export.hpp"
#include "engine/util/image.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace navgl {

using GlyphID = char16_t;
using GlyphIDs = std::set<GlyphID>;

// first … last = first + 255, first a multiple of 256.
using GlyphRange = std::pair<uint16_t, uint16_t>;

inline GlyphRange getGlyphRange(GlyphID id) {
    return {uint16_t(id & 0xFF00), uint16_t(id | 0x00FF)};
}

using FontStack = std::vector<std::string>;

// The font names joined with ",".
QOV_EXPORT std::string fontStackToString(const FontStack&);

using GlyphDependencies = std::map<FontStack, GlyphIDs>;

struct GlyphMetrics {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    uint32_t advance = 0;
};

inline bool operator==(const GlyphMetrics& a, const GlyphMetrics& b) {
    return a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top &&
           a.advance == b.advance;
}

// Pixels of the signed-distance bitmap around the glyph's own box.
constexpr uint32_t glyphBorder = 3;

struct Glyph {
    GlyphID id = 0;
    // (width + 6) × (height + 6); empty for glyphs without area.
    AlphaImage bitmap;
    GlyphMetrics metrics;
};

using Glyphs = std::map<GlyphID, std::optional<std::shared_ptr<const Glyph>>>;
using GlyphMap = std::map<FontStack, Glyphs>;

// Whoever asks the glyph manager for glyphs.
class GlyphRequestor {
public:
    virtual ~GlyphRequestor() = default;
    virtual void onGlyphsAvailable(GlyphMap) = 0;
};

} // namespace navgl
