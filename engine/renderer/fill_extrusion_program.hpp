#pragma once

// What the fill-extrusion layer hands its three programs: the layout
// bindings of the 12-byte extrusion vertex and of the 4-byte unit-square
// vertex, and the programs' own uniform values. The light terms are shared
// by both extrusion programs: u_lightcolor (the colour's red, green, blue),
// u_lightpos (the light direction, turned with the map when the light is
// anchored to the viewport) and u_lightintensity.
//
// The binders' uniform values follow the own values, in the order of the
// program template (interpolation factors, then values), which is also the
// order in which the template names them.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/gl/program.hpp"
#include "engine/tiles/cross_faded.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/util/size.hpp"

#include <string>
#include <vector>

namespace navgl {

class TransformState;
struct EvaluatedLight;

namespace programs {

// a_pos (two shorts at 0), a_normal (three shorts at 4), a_edgedistance
// (one unsigned short at 10), stride 12.
QOV_EXPORT gl::AttributeBindings fillExtrusionLayoutBindings(const gl::VertexBuffer& vertices);
// a_pos, two shorts at 0, stride 4.
QOV_EXPORT gl::AttributeBindings extrusionTextureLayoutBindings(const gl::VertexBuffer& vertices);

} // namespace programs

struct QOV_EXPORT FillExtrusionUniforms {
    // u_matrix, u_lightcolor, u_lightpos, u_lightintensity.
    static std::vector<gl::UniformValue> values(const mat4& matrix, const TransformState&, const EvaluatedLight&);
};

struct QOV_EXPORT FillExtrusionPatternUniforms {
    // u_matrix, the pattern corners and sizes, scales, u_texsize, u_mix,
    // u_image (unit 0), the tile's pixel origin in 16-bit halves,
    // u_tile_units_to_pixels, u_height_factor, then the light terms.
    static std::vector<gl::UniformValue> values(const mat4& matrix, Size atlasSize, const ImagePosition& a,
                                                const ImagePosition& b, const Faded<std::string>& pattern,
                                                const UnwrappedTileID& tileID, const TransformState&,
                                                float heightFactor, const EvaluatedLight&);
};

// u_matrix = orthographic over the framebuffer (top row at 0), u_world = the
// framebuffer size, u_image = unit 0, u_opacity.
QOV_EXPORT std::vector<gl::UniformValue> extrusionTextureUniformValues(Size framebuffer, float opacity);

} // namespace navgl
