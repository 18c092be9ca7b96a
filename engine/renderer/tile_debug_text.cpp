/*
 * Builds a tile's debug label as line geometry and draws it, or the tile's outline, through one
 * shared call of the debug program. The bucket's constructor lays out the text, flattens the
 * vertex pairs into one index list and uploads both when given a context; drawDebugText needs
 * those buffers. The painter must also have its paint parameters set first: without them nothing
 * is drawn and the border buffers are not made.
 */
#include "engine/renderer/tile_debug_text.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/programs.hpp"

#include <ctime>

namespace navgl {

std::string debugTimeText(Timestamp time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    // The count leaves out the terminator and is 0 when the text does not fit, which gives an
    // empty string; a four-digit year takes 19 characters.
    const std::size_t n = std::strftime(text, sizeof text, "%F %T", &tm);
    return std::string(text, n);
}

TileDebugTextBucket::TileDebugTextBucket(const OverscaledTileID& id, const DebugTextState& state_,
                                         gl::Context* context)
    : DebugTextBucket(state_) {
    std::vector<std::array<uint16_t, 2>> lines;
    int baseline = 200;
    if (state.debugMode & MapDebugOptions::ParseStatus) {
        // Complete wins over renderable when both are set.
        const char* status = state.complete ? "complete" : state.renderable ? "renderable" : "pending";
        addDebugTextLine(toString(id) + " - " + status, baseline, vertices, lines);
        baseline = 400;
    }
    // Unless both times are known, neither is shown. They sit at 400 and 600 below a status line,
    // or at 200 and 400 without one.
    if ((state.debugMode & MapDebugOptions::Timestamps) && state.modified && state.expires) {
        addDebugTextLine("modified: " + debugTimeText(*state.modified), baseline, vertices, lines);
        addDebugTextLine("expires: " + debugTimeText(*state.expires), baseline + 200, vertices, lines);
    }
    indices.reserve(lines.size() * 2);
    for (const auto& l : lines) {
        indices.push_back(l[0]);
        indices.push_back(l[1]);
    }
    // One segment spans the whole mesh and is added even without text; drawDebugText skips that
    // case by the empty index list.
    segments.emplace_back(0, 0, vertices.size(), indices.size());
    if (context) {
        vertexBuffer = context->createVertexBuffer(vertices);
        indexBuffer = context->createIndexBuffer(indices);
    }
}

std::unique_ptr<DebugTextBucket> DebugPainter::makeDebugText(const OverscaledTileID& id,
                                                             const DebugTextState& state, gl::Context& context) {
    return std::make_unique<TileDebugTextBucket>(id, state, &context);
}

void DebugPainter::drawDebugText(const DebugTextBucket& bucket, const mat4& matrix,
                                 const std::array<float, 4>& colour, float lineWidth, const ClipID& clip) {
    const auto* text = dynamic_cast<const TileDebugTextBucket*>(&bucket);
    if (!text || !text->vertexBuffer || !text->indexBuffer || text->indices.empty()) return;
    // The segment's vertex arrays are the bucket's drawing state.
    auto& segments = const_cast<SegmentVector&>(text->segments);
    draw(gl::Lines{lineWidth}, matrix, colour, clip, *text->vertexBuffer, *text->indexBuffer, segments);
}

void DebugPainter::drawTileBorder(const mat4& matrix, const std::array<float, 4>& colour, float lineWidth,
                                  const ClipID& clip) {
    if (!parameters) return;
    // The matrix places the outline, so buffers made once serve every later call.
    if (!borderVertices) {
        const std::vector<DebugTextVertex> corners = {{0, 0}, {8192, 0}, {8192, 8192}, {0, 8192}};
        borderVertices = parameters->context.createVertexBuffer(corners);
        // Four index pairs, one per side; the last, 3 to 0, closes the square.
        borderIndices = parameters->context.createIndexBuffer(std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 0});
        borderSegments.emplace_back(0, 0, 4, 8);
    }
    draw(gl::Lines{lineWidth}, matrix, colour, clip, *borderVertices, *borderIndices, borderSegments);
}

void DebugPainter::draw(const gl::DrawMode& mode, const mat4& matrix, const std::array<float, 4>& colour,
                        const ClipID& clip, const gl::VertexBuffer& vertices, const gl::IndexBuffer& indices,
                        SegmentVector& segments) {
    if (!parameters || !parameters->programs || !parameters->programs->debug) return;
    parameters->programs->debug->draw(
        parameters->context, mode, gl::DepthMode::disabled(), parameters->stencilModeForClipping(clip),
        gl::ColorMode::unblended(), {matrix, Color{colour[0], colour[1], colour[2], colour[3]}},
        {gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, vertices, 4)}, indices, segments, nullptr, {}, 0.0f,
        "debug");
}

} // namespace navgl
