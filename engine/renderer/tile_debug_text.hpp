#pragma once

// Tile debug drawing: the text in a tile's top-left corner (its id and
// loading state, the modification and expiry times of its data) as line
// geometry of the vector font, and the painter that draws it and the tile
// borders with the debug program.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/tile_debug_font.hpp"
#include "engine/tiles/render_parameters.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

// "%F %T" of a time in UTC.
QOV_EXPORT std::string debugTimeText(Timestamp time);

class QOV_EXPORT TileDebugTextBucket final : public DebugTextBucket {
public:
    // Builds the text and uploads it at once; no GL upload without a
    // context.
    TileDebugTextBucket(const OverscaledTileID& id, const DebugTextState& state, gl::Context* context);

    std::vector<DebugTextVertex> vertices;
    std::vector<uint16_t> indices; // two per line piece
    SegmentVector segments;
    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;
};

// Draws tile debug text and borders with the renderer's debug program. The
// renderer points it at each frame's paint parameters.
class QOV_EXPORT DebugPainter final : public TileDebugPainter {
public:
    void setParameters(PaintParameters* parameters_) { parameters = parameters_; }

    std::unique_ptr<DebugTextBucket> makeDebugText(const OverscaledTileID& id, const DebugTextState& state,
                                                   gl::Context& context) override;
    void drawDebugText(const DebugTextBucket& bucket, const mat4& matrix, const std::array<float, 4>& colour,
                       float lineWidth, const ClipID& clip) override;
    void drawTileBorder(const mat4& matrix, const std::array<float, 4>& colour, float lineWidth,
                        const ClipID& clip) override;

private:
    void draw(const gl::DrawMode&, const mat4& matrix, const std::array<float, 4>& colour, const ClipID& clip,
              const gl::VertexBuffer&, const gl::IndexBuffer&, SegmentVector&);

    PaintParameters* parameters = nullptr;
    std::optional<gl::VertexBuffer> borderVertices;
    std::optional<gl::IndexBuffer> borderIndices;
    SegmentVector borderSegments;
};

} // namespace navgl
