#pragma once

// The GPU data every frame shares and no style changes: quads over a whole
// tile, a textured raster quad and the unit square of the extrusion texture,
// their index and segment lists, the depth renderbuffer of the 3D pass and
// the program registries. The renderer makes it on its first frame, with the
// GL context current, and owns it; render layers reach it and the frame's
// registry through the paint parameters. Render thread only.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/programs.hpp"
#include "engine/gl/resources.hpp"

#include <memory>
#include <optional>
#include <string>

namespace navgl {

class QOV_EXPORT RenderStaticData {
public:
    RenderStaticData(gl::Context& context, float pixelRatio, const std::optional<std::string>& programCacheDir);

    // (0, 0), (8192, 0), (0, 8192), (8192, 8192): a_pos as two shorts.
    gl::VertexBuffer tileVertexBuffer;
    // The same corners, each followed by the same pair as a_texture_pos.
    gl::VertexBuffer rasterVertexBuffer;
    // The unit square (0, 0) .. (1, 1).
    gl::VertexBuffer extrusionTextureVertexBuffer;
    // Triangles (0, 1, 2) and (1, 2, 3).
    gl::IndexBuffer quadTriangleIndexBuffer;
    // The line strip 0, 1, 3, 2, 0 round the quad.
    gl::IndexBuffer tileBorderIndexBuffer;

    SegmentVector tileTriangleSegments;
    SegmentVector tileBorderSegments;
    SegmentVector rasterSegments;
    SegmentVector extrusionTextureSegments;

    // The 3D pass's depth buffer, shared by every extrusion layer of the
    // frame; its `dirty` flag asks the first layer drawn to clear it.
    std::optional<gl::Renderbuffer<gl::RenderbufferType::DepthComponent>> depthRenderbuffer;
    // Whether this frame has a 3D pass, and the framebuffer size it drew at.
    bool has3D = false;
    Size backendSize{0, 0};

    // The programs of an ordinary frame.
    Programs programs;

    // The registry a frame draws with: `programs`, or, while the overdraw
    // inspector is on, one built with its define on the first such frame
    // (every fragment white, so that its blending counts each one). Both
    // are kept once built, so that switching back and forth never rebuilds
    // and a program of one is never taken for one of the other.
    Programs& programsFor(bool overdrawInspector);

private:
    gl::Context& context;
    float pixelRatio;
    std::optional<std::string> programCacheDir;
    std::unique_ptr<Programs> overdrawPrograms;
};

// The 8-byte vertex of textured quads: a_pos, then a_texture_pos.
struct RasterLayoutVertex {
    int16_t x;
    int16_t y;
    uint16_t tx;
    uint16_t ty;
};
static_assert(sizeof(RasterLayoutVertex) == 8, "raster vertices are four shorts");

namespace programs {
// a_pos and a_texture_pos of a raster vertex buffer.
QOV_EXPORT gl::AttributeBindings rasterBindings(const gl::VertexBuffer& vertices);
} // namespace programs

} // namespace navgl
