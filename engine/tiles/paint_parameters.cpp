#include "engine/tiles/render_parameters.hpp"
#include "engine/gl/context.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

void PaintParameters::setUpFromState() {
    state.getProjMatrix(projMatrix, 1);
    state.getProjMatrix(nearClippedProjMatrix, 100);
    const Size size = state.getSize();
    const float width = float(size.width);
    const float height = float(size.height);
    pixelsToGLUnits = {2.0f / width, -2.0f / height};
    if (state.getViewportMode() == ViewportMode::FlippedY) pixelsToGLUnits[1] = -pixelsToGLUnits[1];
}

mat4 PaintParameters::matrixForTile(const UnwrappedTileID& id) const {
    mat4 tile;
    state.matrixFor(tile, id);
    mat4 result;
    matrix::multiply(result, projMatrix, tile);
    return result;
}

namespace {

// The window positions of a tile's corners (0, 0), (e, 0), (0, e) and
// (e, e) under `m`, and the viewport; none without a viewport or when a
// corner lies behind the camera or is not a number.
struct TileCorners {
    double x[4], y[4];
    gl::value::Viewport::Type viewport;
};
std::optional<TileCorners> tileCorners(const mat4& m, const gl::value::Viewport::Type& viewport) {
    const double width = double(viewport.size.width), height = double(viewport.size.height);
    if (width <= 0 || height <= 0) return std::nullopt;
    TileCorners c{{}, {}, viewport};
    for (int k = 0; k < 4; ++k) {
        vec4 p;
        matrix::transformMat4(p, vec4{{(k & 1) ? 8192.0 : 0.0, (k & 2) ? 8192.0 : 0.0, 0, 1}}, m);
        if (!(p[3] > 0)) return std::nullopt;
        c.x[k] = double(viewport.x) + (p[0] / p[3] + 1) * width / 2;
        c.y[k] = double(viewport.y) + (p[1] / p[3] + 1) * height / 2;
        if (!std::isfinite(c.x[k]) || !std::isfinite(c.y[k])) return std::nullopt;
    }
    return c;
}

// The box {x, y, width, height} of columns [x0, x1) and rows [y0, y1), cut
// to the viewport.
std::array<int32_t, 4> boxInViewport(double x0, double x1, double y0, double y1,
                                     const gl::value::Viewport::Type& viewport) {
    x0 = std::max(double(viewport.x), x0);
    x1 = std::min(double(viewport.x) + double(viewport.size.width), x1);
    y0 = std::max(double(viewport.y), y0);
    y1 = std::min(double(viewport.y) + double(viewport.size.height), y1);
    return {{int32_t(x0), int32_t(y0), int32_t(std::max(0.0, x1 - x0)), int32_t(std::max(0.0, y1 - y0))}};
}

} // namespace

std::optional<std::array<int32_t, 4>> PaintParameters::tileScissorBox(const UnwrappedTileID& id) const {
    const std::optional<TileCorners> c = tileCorners(matrixForTile(id), context.viewport.getCurrentValue());
    if (!c) return std::nullopt;
    const double left = *std::min_element(c->x, c->x + 4), right = *std::max_element(c->x, c->x + 4);
    const double bottom = *std::min_element(c->y, c->y + 4), top = *std::max_element(c->y, c->y + 4);
    return boxInViewport(std::floor(left) - 1, std::ceil(right) + 1, std::floor(bottom) - 1, std::ceil(top) + 1,
                         c->viewport);
}

std::optional<std::array<int32_t, 4>> PaintParameters::exactTileClipBox(const UnwrappedTileID& id) const {
    const std::optional<TileCorners> c = tileCorners(matrixForTile(id), context.viewport.getCurrentValue());
    if (!c) return std::nullopt;
    // Upright: the left and right edges are columns, the others rows.
    constexpr double kUpright = 1e-6;
    if (std::fabs(c->x[0] - c->x[2]) > kUpright || std::fabs(c->x[1] - c->x[3]) > kUpright ||
        std::fabs(c->y[0] - c->y[1]) > kUpright || std::fabs(c->y[2] - c->y[3]) > kUpright) {
        return std::nullopt;
    }
    // Far more than the float arithmetic of the vertex stage and the
    // rasterizer's sub-pixel grid can move an edge.
    constexpr double kClearOfCentres = 1.0 / 64;
    const double edges[4] = {std::min(c->x[0], c->x[1]), std::max(c->x[0], c->x[1]), std::min(c->y[0], c->y[2]),
                             std::max(c->y[0], c->y[2])};
    for (const double e : edges) {
        if (std::fabs(e - (std::floor(e) + 0.5)) < kClearOfCentres) return std::nullopt;
    }
    // Pixel i holds its centre i + 0.5 between the edges.
    auto first = [](double e) { return std::ceil(e - 0.5); };
    return boxInViewport(first(edges[0]), first(edges[1]), first(edges[2]), first(edges[3]), c->viewport);
}

uint32_t PaintParameters::maxLayerSlots() const {
    if (slotCount != 0 && slotsEpsilon == depthEpsilon && slotsSublayers == numSublayers) return slotCount;
    // Slot k starts at ((k + 1) x sublayers) x epsilon; every range must
    // start below 1 and leave room for its sublayers.
    const uint32_t units = uint32_t(1.0f / depthEpsilon);
    const uint32_t sub = std::max<uint32_t>(numSublayers, 1);
    slotCount = units / sub > 2 ? units / sub - 2 : 1;
    slotsEpsilon = depthEpsilon;
    slotsSublayers = numSublayers;
    return slotCount;
}

void PaintParameters::setDepthRangeForLayerCount() {
    const uint32_t slots = std::min(layerCount, maxLayerSlots());
    depthRangeSize = 1.0f - float((slots + 2) * numSublayers) * depthEpsilon;
}

gl::DepthMode PaintParameters::depthModeForSublayer(uint8_t n, gl::DepthMode::Mask mask) const {
    const uint32_t slot = std::min(currentLayer, maxLayerSlots() - 1);
    const float nearDepth = float((slot + 1) * numSublayers + n) * depthEpsilon;
    const float farDepth = nearDepth + depthRangeSize;
    return {0x0203 /* GL_LEQUAL */, mask, {nearDepth, farDepth}};
}

gl::DepthMode PaintParameters::depthModeForReadOnlySublayer(uint8_t n) const {
    if (currentLayer < firstDepthWritingSlot) return gl::DepthMode::disabled();
    return depthModeForSublayer(n, gl::DepthMode::ReadOnly);
}

gl::DepthMode PaintParameters::depthModeFor3D(gl::DepthMode::Mask mask) const {
    return {0x0203 /* GL_LEQUAL */, mask, {0.0f, 1.0f}};
}

gl::StencilMode PaintParameters::stencilModeForClipping(const ClipID& clip) const {
    return {gl::StencilMode::Equal{clip.mask}, int32_t(clip.reference), 0, 0x1E00, 0x1E00, 0x1E01};
}

gl::ColorMode PaintParameters::colorModeForRenderPass() const {
    if (debugOptions & MapDebugOptions::Overdraw) {
        const float overdraw = 1.0f / 8.0f;
        return {gl::ColorMode::Add{0x8001 /* GL_CONSTANT_COLOR */, 1 /* GL_ONE */},
                Color{overdraw, overdraw, overdraw, 0.0f},
                {true, true, true, true}};
    }
    if (pass == RenderPass::Translucent) return gl::ColorMode::alphaBlended();
    return gl::ColorMode::unblended();
}

void PaintParameters::currentLayerConsistencyCheck() const {
    if (currentLayer > layerCount) {
        Log::record(EventSeverity::Info, Event::Render, "currentLayerConsistencyCheck check failed.");
    }
}

} // namespace navgl
