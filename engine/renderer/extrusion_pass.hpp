#pragma once

// What the renderer keeps for the three-dimensional pass of fill-extrusion
// layers: the framebuffer size of the frame, the one depth renderbuffer
// that every extrusion layer draws against (its `dirty` flag asks the first
// layer drawn in a frame to clear it), and the unit square over which each
// layer lays its offscreen texture onto the map.

#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/util/size.hpp"

#include <optional>

namespace navgl {

struct ExtrusionPassResources {
    Size framebufferSize;
    std::optional<gl::Renderbuffer<gl::RenderbufferType::DepthComponent>> depthRenderbuffer;
    // Corners (0, 0), (1, 0), (0, 1), (1, 1); triangles 0, 1, 2 and 1, 2, 3.
    std::optional<gl::VertexBuffer> textureVertices;
    std::optional<gl::IndexBuffer> quadTriangles;
    SegmentVector textureSegments;
};

} // namespace navgl
