/*
 * Fills the quads, index lists and segments that frames share, and hands out the program
 * registries built on the same context. The vertex makers run once, in the constructor, and their
 * corner order must agree with the two index lists made beside them. The context, pixel ratio and
 * cache directory are kept because programsFor may build its second registry many frames later.
 */
#include "engine/renderer/render_static_data.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/program_parameters.hpp"

#include <vector>

namespace navgl {

namespace {

struct PositionVertex {
    int16_t x;
    int16_t y;
};

std::vector<PositionVertex> tileVertices() {
    return {{0, 0}, {8192, 0}, {0, 8192}, {8192, 8192}};
}

std::vector<RasterLayoutVertex> rasterVertices() {
    return {{0, 0, 0, 0}, {8192, 0, 8192, 0}, {0, 8192, 0, 8192}, {8192, 8192, 8192, 8192}};
}

std::vector<PositionVertex> extrusionTextureVertices() {
    return {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
}

} // namespace

RenderStaticData::RenderStaticData(gl::Context& context, float pixelRatio,
                                   const std::optional<std::string>& programCacheDir)
    : tileVertexBuffer(context.createVertexBuffer(tileVertices())),
      rasterVertexBuffer(context.createVertexBuffer(rasterVertices())),
      extrusionTextureVertexBuffer(context.createVertexBuffer(extrusionTextureVertices())),
      quadTriangleIndexBuffer(context.createIndexBuffer(std::vector<uint16_t>{0, 1, 2, 1, 2, 3})),
      tileBorderIndexBuffer(context.createIndexBuffer(std::vector<uint16_t>{0, 1, 3, 2, 0})),
      programs(context, ProgramParameters(pixelRatio, false, programCacheDir)),
      context(context),
      pixelRatio(pixelRatio),
      programCacheDir(programCacheDir) {
    // Each segment starts at vertex 0 and index 0 and spans 4 vertices; the quads take 6 indices
    // for two triangles, the border strip 5, since its first corner comes again to close the ring.
    tileTriangleSegments.emplace_back(0, 0, 4, 6);
    tileBorderSegments.emplace_back(0, 0, 4, 5);
    rasterSegments.emplace_back(0, 0, 4, 6);
    extrusionTextureSegments.emplace_back(0, 0, 4, 6);
}

Programs& RenderStaticData::programsFor(bool overdrawInspector) {
    if (!overdrawInspector) return programs;
    if (!overdrawPrograms)
        overdrawPrograms = std::make_unique<Programs>(context, ProgramParameters(pixelRatio, true, programCacheDir));
    return *overdrawPrograms;
}

namespace programs {

// Both attributes step by the 8-byte vertex: the position fills bytes 0 to 3, the texture position
// bytes 4 to 7.
gl::AttributeBindings rasterBindings(const gl::VertexBuffer& vertices) {
    return {gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, vertices, 8),
            gl::attributeBinding(0x1403 /* GL_UNSIGNED_SHORT */, 2, 4, vertices, 8)};
}

} // namespace programs
} // namespace navgl
