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

std::optional<std::array<int32_t, 4>> PaintParameters::tileScissorBox(const UnwrappedTileID& id) const {
    const mat4 m = matrixForTile(id);
    const auto viewport = context.viewport.getCurrentValue();
    const double width = double(viewport.size.width), height = double(viewport.size.height);
    if (width <= 0 || height <= 0) return std::nullopt; // no viewport known
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (const double x : {0.0, 8192.0}) {
        for (const double y : {0.0, 8192.0}) {
            vec4 p;
            matrix::transformMat4(p, vec4{{x, y, 0, 1}}, m);
            if (!(p[3] > 0)) return std::nullopt;
            const double wx = double(viewport.x) + (p[0] / p[3] + 1) * width / 2;
            const double wy = double(viewport.y) + (p[1] / p[3] + 1) * height / 2;
            if (!std::isfinite(wx) || !std::isfinite(wy)) return std::nullopt;
            left = std::min(left, wx);
            right = std::max(right, wx);
            bottom = std::min(bottom, wy);
            top = std::max(top, wy);
        }
    }
    const double x0 = std::max(double(viewport.x), std::floor(left) - 1);
    const double x1 = std::min(double(viewport.x) + width, std::ceil(right) + 1);
    const double y0 = std::max(double(viewport.y), std::floor(bottom) - 1);
    const double y1 = std::min(double(viewport.y) + height, std::ceil(top) + 1);
    return std::array<int32_t, 4>{{int32_t(x0), int32_t(y0), int32_t(std::max(0.0, x1 - x0)),
                                   int32_t(std::max(0.0, y1 - y0))}};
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
