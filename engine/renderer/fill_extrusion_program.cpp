/*
 * Builds the attribute bindings and the uniform lists for drawing extrusions and for the textured
 * pass over the framebuffer. The uniform values carry no names, so their order is the contract
 * with the programs: a value added or moved here must be matched there. Both extrusion lists end
 * with the light terms from appendLight.
 */
#include "engine/renderer/fill_extrusion_program.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/renderer/render_light.hpp"

#include <cmath>

namespace navgl {

namespace programs {

gl::AttributeBindings fillExtrusionLayoutBindings(const gl::VertexBuffer& vertices) {
    // The offsets and the stride of 12 mirror FillExtrusionLayoutVertex and must change with it.
    // The edge distance is stored signed but read unsigned: 40000 lies in memory as -25536 and
    // arrives as 40000 again.
    return {gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, vertices, 12),
            gl::attributeBinding(0x1402 /* GL_SHORT */, 3, 4, vertices, 12),
            gl::attributeBinding(0x1403 /* GL_UNSIGNED_SHORT */, 1, 10, vertices, 12)};
}

gl::AttributeBindings extrusionTextureLayoutBindings(const gl::VertexBuffer& vertices) {
    return {gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, vertices, 4)};
}

} // namespace programs

namespace {

// Appends colour, position and intensity in that order; the colour's alpha is not passed on. It
// must be called after the program's own values are in place.
void appendLight(std::vector<gl::UniformValue>& values, const TransformState& state, const EvaluatedLight& light) {
    values.emplace_back(gl::Float3{light.color.r, light.color.g, light.color.b});
    values.emplace_back(gl::Float3(lightPosition(light, state)));
    values.emplace_back(light.intensity);
}

} // namespace

std::vector<gl::UniformValue> FillExtrusionUniforms::values(const mat4& matrix, const TransformState& state,
                                                            const EvaluatedLight& light) {
    std::vector<gl::UniformValue> values{matrix};
    appendLight(values, state, light);
    return values;
}

std::vector<gl::UniformValue> FillExtrusionPatternUniforms::values(
    const mat4& matrix, Size atlasSize, const ImagePosition& a, const ImagePosition& b,
    const Faded<std::string>& pattern, const UnwrappedTileID& tileID, const TransformState& state,
    float heightFactor, const EvaluatedLight& light) {
    // The corners, sizes, scales and pixel origin are those of every pattern.
    const PatternUniformValues p = patternUniformValues(matrix, Size{}, atlasSize, a, b, pattern, tileID, state);
    // Negative when the tile is deeper than the map's whole zoom, which makes the scale below
    // smaller.
    const float exponent = float(state.getIntegerZoom()) - float(tileID.canonical.z);
    // A tile spans 8192 units and 512 pixels at its own zoom, doubling with each level. A tile of
    // zoom 12 drawn at zoom 14 gives 4 x 512 / 8192 = 0.25 pixels per unit.
    const float tileUnitsToPixels = float(1.0 / (8192.0 / (std::pow(2.0, double(exponent)) * 512.0)));
    std::vector<gl::UniformValue> values{matrix,
                                         gl::UShort2(p.u_pattern_tl_a),
                                         gl::UShort2(p.u_pattern_br_a),
                                         gl::UShort2(p.u_pattern_tl_b),
                                         gl::UShort2(p.u_pattern_br_b),
                                         gl::Float2(p.u_pattern_size_a),
                                         gl::Float2(p.u_pattern_size_b),
                                         p.u_scale_a,
                                         p.u_scale_b,
                                         atlasSize,
                                         p.u_mix,
                                         gl::TextureUnit{0},
                                         gl::Float2(p.u_pixel_coord_upper),
                                         gl::Float2(p.u_pixel_coord_lower),
                                         tileUnitsToPixels,
                                         heightFactor};
    appendLight(values, state, light);
    return values;
}

std::vector<gl::UniformValue> extrusionTextureUniformValues(Size framebuffer, float opacity) {
    mat4 matrix;
    // Bottom is the height and top is 0, so y grows downwards: at 800 x 600, (0, 0) is the top
    // left corner and (800, 600) the bottom right.
    matrix::ortho(matrix, 0, double(framebuffer.width), double(framebuffer.height), 0, 0, 1);
    return {matrix, framebuffer, gl::TextureUnit{0}, opacity};
}

} // namespace navgl
