/*
 * Packs the glyph bitmaps or icon images into one atlas image and records where each landed. Both
 * builders run the same course: place reserves a bin and copies the source for each entry, then
 * finish trims the atlas to the space used. The packer and the image grow together, so positions
 * stay valid as more entries follow.
 */
#include "engine/symbols/tile_atlases.hpp"

#include "engine/symbols/shelf_pack.hpp"
#include "engine/util/log.hpp"

namespace navgl {

namespace {

// Packs a (w + 2) × (h + 2) bin, grows the image to the packer and copies the
// source inside the frame. Null when the atlas would outgrow 16 bits.
template <class Img>
Bin* place(ShelfPack& pack, Img& atlas, const Img& source, const char* what) {
    const Size size = source.size;
    Bin* bin = nullptr;
    // Checked before adding 2, so that neither the unsigned sum nor the cast to int32_t can
    // overflow.
    if (size.width <= maxTileAtlasSide - 2 && size.height <= maxTileAtlasSide - 2) {
        bin = pack.packOne(int32_t(size.width + 2), int32_t(size.height + 2));
    }
    if (!bin || uint32_t(pack.width()) > maxTileAtlasSide || uint32_t(pack.height()) > maxTileAtlasSide) {
        // The packer has grown already; the atlas image keeps the extent it
        // had, so nothing placed later can reach past 16 bits either.
        Log::record(EventSeverity::Error, Event::General, "%s does not fit the tile atlas", what);
        return nullptr;
    }
    atlas.resize(Size(uint32_t(pack.width()), uint32_t(pack.height())));
    // A 10 × 10 source gets a 12 × 12 bin and starts one pixel in, which leaves a one-pixel frame
    // on each side. The resize has to come first, or the target area might not exist yet.
    Img::copy(source, atlas, {0, 0}, {uint32_t(bin->x) + 1, uint32_t(bin->y) + 1}, size);
    return bin;
}

template <class Img>
void finish(ShelfPack& pack, Img& atlas) {
    pack.shrink();
    // After a failed place the packer may be larger than the image may become; the image then
    // keeps its last extent.
    if (uint32_t(pack.width()) <= maxTileAtlasSide && uint32_t(pack.height()) <= maxTileAtlasSide) {
        atlas.resize(Size(uint32_t(pack.width()), uint32_t(pack.height())));
    }
}

} // namespace

GlyphAtlas makeGlyphAtlas(const GlyphMap& glyphs) {
    GlyphAtlas result;
    ShelfPack pack(0, 0, true);

    for (const auto& fontStack : glyphs) {
        GlyphPositionMap& positions = result.positions[fontStack.first];
        for (const auto& entry : fontStack.second) {
            if (!entry.second || !*entry.second) continue;
            const Glyph& glyph = **entry.second;
            if (!glyph.bitmap.valid()) continue;
            Bin* bin = place(pack, result.image, glyph.bitmap, "A glyph");
            // This leaves the current font stack only; the next one still gets its entry in
            // positions.
            if (!bin) break;
            // The glyph rectangle includes the frame, unlike the one stored for images.
            positions.emplace(glyph.id, GlyphPosition{{{uint16_t(bin->x), uint16_t(bin->y), uint16_t(bin->w),
                                                        uint16_t(bin->h)}},
                                                      glyph.metrics});
        }
    }

    finish(pack, result.image);
    return result;
}

ImageAtlas makeImageAtlas(const ImageMap& images) {
    ImageAtlas result;
    ShelfPack pack(0, 0, true);

    for (const auto& entry : images) {
        const style::Image::Impl& image = *entry.second;
        Bin* bin = place(pack, result.image, image.image, "An image");
        if (!bin) break;
        ImagePosition position;
        position.pixelRatio = image.pixelRatio;
        // The frame is taken off again: a bin of 22 × 22 at (0, 0) gives the rectangle (1, 1, 20,
        // 20).
        position.textureRect = {{uint16_t(bin->x + 1), uint16_t(bin->y + 1), uint16_t(bin->w - 2),
                                 uint16_t(bin->h - 2)}};
        result.positions.emplace(image.id, position);
    }

    finish(pack, result.image);
    return result;
}

} // namespace navgl
