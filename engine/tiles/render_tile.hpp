#pragma once

// One entry of a source's draw list for a frame: the id a tile is drawn
// under, the tile drawn, that placement's matrices and stencil clip, and the
// flags render layers set while drawing it. Also the per-tile values of an
// image pattern.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/style/image_types.hpp"
#include "engine/style/types.hpp"
#include "engine/tiles/clip_id.hpp"
#include "engine/tiles/cross_faded.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/util/size.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace navgl {

class Tile;
class TransformState;

class QOV_EXPORT RenderTile {
public:
    RenderTile(UnwrappedTileID id_, Tile& tile_) : id(id_), tile(tile_) {}
    RenderTile(const RenderTile&) = delete;
    RenderTile(RenderTile&&) = default;
    RenderTile& operator=(const RenderTile&) = delete;
    RenderTile& operator=(RenderTile&&) = delete;

    // Uploads the tile and sets both matrices for this frame.
    void startRender(PaintParameters& parameters);
    // Debug outline and status text of a tile that was drawn.
    void finishRender(PaintParameters& parameters);

    mat4 translatedMatrix(const std::array<float, 2>& translate, style::TranslateAnchorType anchor,
                          const TransformState& state) const;
    mat4 translatedClipMatrix(const std::array<float, 2>& translate, style::TranslateAnchorType anchor,
                              const TransformState& state) const;
    mat4 translateVtxMatrix(const mat4& tileMatrix, const std::array<float, 2>& translate,
                            style::TranslateAnchorType anchor, const TransformState& state,
                            bool inViewportPixelUnits) const;

    void setMask(TileMask&& mask);

    const UnwrappedTileID id;
    Tile& tile;
    ClipID clip;
    mat4 matrix{};
    mat4 nearClippedMatrix{};
    bool used = false;
    // A layer tests the tile's stencil clip: its mask is drawn.
    bool needsClipping = false;
    // A layer clips the tile by its exact scissor box when it has one.
    bool scissorClipped = false;
    // The window box of exactly the pixels of the tile's square, for the
    // frame being drawn; none where it overlaps another tile of its source
    // drawn in the frame or its square gives no such box (then its mask is
    // drawn).
    std::optional<std::array<int32_t, 4>> exactClipBox;
};

// A pattern image's place in the atlas is an ImagePosition (image_types.hpp).

struct PatternUniformValues {
    mat4 u_matrix;
    std::array<uint32_t, 2> u_world;
    std::array<uint32_t, 2> u_texsize;
    std::array<uint16_t, 2> u_pattern_tl_a;
    std::array<uint16_t, 2> u_pattern_br_a;
    std::array<uint16_t, 2> u_pattern_tl_b;
    std::array<uint16_t, 2> u_pattern_br_b;
    std::array<float, 2> u_pattern_size_a;
    std::array<float, 2> u_pattern_size_b;
    float u_scale_a;
    float u_scale_b;
    float u_mix;
    uint8_t u_image;
    std::array<float, 2> u_pixel_coord_upper;
    std::array<float, 2> u_pixel_coord_lower;
    float u_tile_units_to_pixels;
};

QOV_EXPORT PatternUniformValues patternUniformValues(const mat4& matrix, Size framebufferSize, Size atlasSize,
                                                     const ImagePosition& a, const ImagePosition& b,
                                                     const Faded<std::string>& pattern,
                                                     const UnwrappedTileID& tileID, const TransformState& state);

} // namespace navgl
