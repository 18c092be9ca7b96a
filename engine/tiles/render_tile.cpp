/*
 * Prepares a tile's matrices for a frame, draws its debug overlays, shifts its matrices by a style
 * translation and fills the uniforms for pattern drawing. startRender must run first in a frame,
 * because finishRender and the translated matrices read the two matrices it stores. The debug text
 * is cached on the tile and outlives the frame. Pattern uniforms depend only on the arguments
 * passed in.
 */
#include "engine/tiles/render_tile.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/tiles/tile.hpp"

#include <cmath>

namespace navgl {

void RenderTile::startRender(PaintParameters& parameters) {
    tile.upload(parameters.context);
    parameters.state.matrixFor(matrix, id);
    parameters.state.matrixFor(nearClippedMatrix, id);
    // The matrix already holds the tile's placement and is both operand and result here, so
    // matrixFor has to come first.
    matrix::multiply(matrix, parameters.projMatrix, matrix);
    matrix::multiply(nearClippedMatrix, parameters.nearClippedProjMatrix, nearClippedMatrix);
}

void RenderTile::finishRender(PaintParameters& parameters) {
    const uint32_t debug = parameters.debugOptions;
    if (!used || debug == MapDebugOptions::NoDebug || !parameters.debugPainter) {
        return;
    }
    TileDebugPainter& painter = *parameters.debugPainter;

    if (debug & (MapDebugOptions::ParseStatus | MapDebugOptions::Timestamps)) {
        const DebugTextState current{tile.isRenderable(), tile.isComplete(), tile.modified, tile.expires, debug};
        // Null both when the tile has no debug bucket and when it holds another kind; either way a
        // new one is made below.
        auto* text = dynamic_cast<DebugTextBucket*>(tile.debugBucket.get());
        // The state includes the debug bits, so switching an option rebuilds the text just as a
        // change of load state or timestamps does.
        if (!text || text->state != current) {
            std::unique_ptr<DebugTextBucket> made = painter.makeDebugText(tile.id, current, parameters.context);
            // The raw pointer is taken before ownership moves to the tile, which keeps the bucket
            // alive for the draws below and for later frames.
            text = made.get();
            tile.debugBucket = std::move(made);
        }
        if (text) {
            // The wide white strokes go first so that the narrower black ones on top keep a white
            // outline.
            painter.drawDebugText(*text, matrix, {1, 1, 1, 1}, 4.0f * parameters.pixelRatio, clip);
            painter.drawDebugText(*text, matrix, {0, 0, 0, 1}, 2.0f * parameters.pixelRatio, clip);
        }
    }

    if (debug & MapDebugOptions::TileBorders) {
        painter.drawTileBorder(matrix, {1, 0, 0, 1}, 4.0f * parameters.pixelRatio, clip);
    }
}

mat4 RenderTile::translateVtxMatrix(const mat4& tileMatrix, const std::array<float, 2>& translation,
                                    style::TranslateAnchorType anchor, const TransformState& state,
                                    bool inViewportPixelUnits) const {
    if (translation[0] == 0 && translation[1] == 0) {
        return tileMatrix;
    }

    // The offset is turned only when its anchor differs from the space it is applied in: a
    // map-anchored offset in viewport pixels by the camera angle, a viewport-anchored one in tile
    // units by its negative.
    float angle;
    if (inViewportPixelUnits) {
        angle = anchor == style::TranslateAnchorType::Map ? state.getAngle() : 0.0f;
    } else {
        angle = anchor == style::TranslateAnchorType::Viewport ? -state.getAngle() : 0.0f;
    }

    const float sinA = std::sin(angle);
    const float cosA = std::cos(angle);
    float x = translation[0] * cosA - translation[1] * sinA;
    float y = translation[0] * sinA + translation[1] * cosA;

    if (!inViewportPixelUnits) {
        const float exponent = float(state.getZoom() - id.canonical.z);
        // A tile spans 8192 units and 512 pixels at its own zoom, so one pixel is 16 units there
        // and 8 units one zoom level further in; a 10 pixel offset becomes 160 or 80 units.
        const double unitsPerPixel = 8192.0 / (512.0 * std::pow(2.0, double(exponent)));
        x = float(x * unitsPerPixel);
        y = float(y * unitsPerPixel);
    }

    mat4 result;
    matrix::translate(result, tileMatrix, x, y, 0);
    return result;
}

mat4 RenderTile::translatedMatrix(const std::array<float, 2>& translation, style::TranslateAnchorType anchor,
                                  const TransformState& state) const {
    return translateVtxMatrix(matrix, translation, anchor, state, false);
}

mat4 RenderTile::translatedClipMatrix(const std::array<float, 2>& translation, style::TranslateAnchorType anchor,
                                      const TransformState& state) const {
    return translateVtxMatrix(nearClippedMatrix, translation, anchor, state, false);
}

void RenderTile::setMask(TileMask&& mask) {
    tile.setMask(std::move(mask));
}

PatternUniformValues patternUniformValues(const mat4& matrix, Size framebufferSize, Size atlasSize,
                                          const ImagePosition& a, const ImagePosition& b,
                                          const Faded<std::string>& pattern, const UnwrappedTileID& tileID,
                                          const TransformState& state) {
    PatternUniformValues v;
    v.u_matrix = matrix;
    v.u_world = {framebufferSize.width, framebufferSize.height};
    v.u_texsize = {atlasSize.width, atlasSize.height};

    auto corners = [](const ImagePosition& p, std::array<uint16_t, 2>& tl, std::array<uint16_t, 2>& br,
                      std::array<float, 2>& size) {
        const auto& r = p.textureRect; // x, y, width, height
        tl = {r[0], r[1]};
        br = {uint16_t(r[0] + r[2]), uint16_t(r[1] + r[3])};
        // Corners stay in atlas texels, while the size is divided by the image's pixel ratio: 32
        // texels at ratio 2 give a size of 16.
        size = {float(r[2]) / p.pixelRatio, float(r[3]) / p.pixelRatio};
    };
    corners(a, v.u_pattern_tl_a, v.u_pattern_br_a, v.u_pattern_size_a);
    corners(b, v.u_pattern_tl_b, v.u_pattern_br_b, v.u_pattern_size_b);

    v.u_scale_a = pattern.fromScale;
    v.u_scale_b = pattern.toScale;
    v.u_mix = pattern.t;
    v.u_image = 0;

    const int32_t Z = state.getIntegerZoom();
    const int32_t z = tileID.canonical.z;
    // The tile's width in pixels at the integer zoom: for Z 12 and z 10 it is 512 x 4 = 2048.
    const int32_t tileSizeAtNearestZoom = int32_t(512.0 * std::pow(2.0, double(Z - z)));
    // Each wrap moves the tile by a whole world, 2^z tiles, so the pixel position stays continuous
    // across world copies.
    const int32_t pixelX =
        int32_t((std::ldexp(1.0, z) * tileID.wrap + double(tileID.canonical.x)) * tileSizeAtNearestZoom);
    const int32_t pixelY = int32_t(uint32_t(tileSizeAtNearestZoom) * tileID.canonical.y);

    // Split into 16-bit halves because a float cannot hold every large pixel position exactly.
    // Tile x 300 at 2048 pixels starts at 614400, sent as 9 and 24576, and 9 x 65536 + 24576 gives
    // it back.
    v.u_pixel_coord_upper = {float(pixelX >> 16), float(pixelY >> 16)};
    v.u_pixel_coord_lower = {float(pixelX & 0xFFFF), float(pixelY & 0xFFFF)};

    const float exponent = float(Z) - float(z);
    // Uses the integer zoom, like the pixel position above, so both agree between zoom levels.
    // With Z two above z this is 8192 / 2048 = 4, and the uniform is 0.25.
    const float unitsPerPixel = float(8192.0 / (512.0 * std::pow(2.0, double(exponent))));
    v.u_tile_units_to_pixels = 1.0f / unitsPerPixel;
    return v;
}

} // namespace navgl
