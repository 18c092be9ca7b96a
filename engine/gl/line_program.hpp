#pragma once

// The line programs: "line" (solid), "line_sdf" (dashes from the line
// atlas) and "line_pattern" (an image of the image atlas). All read the
// 12-byte line vertex (a_pos_normal: four shorts at 0; a_data: four bytes at
// 8) and the seven data-driven line properties, so they share one key.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"

namespace navgl {
namespace programs {

// opacity 1, color black, width 1, gapwidth 0, offset 0, blur 0, floorwidth 1.
QOV_EXPORT const PaintPropertyInfos& lineProperties();

QOV_EXPORT const gl::ProgramInfo& lineProgram();
QOV_EXPORT const gl::ProgramInfo& lineSDFProgram();
QOV_EXPORT const gl::ProgramInfo& linePatternProgram();

// The two layout bindings of a line bucket's vertex buffer.
QOV_EXPORT gl::AttributeBindings lineLayoutBindings(const gl::VertexBuffer& vertices);

// 1 / float(8192 / (512 * 2^(zoom - tileZoom))): pixels per tile unit.
QOV_EXPORT float lineRatio(float zoom, uint8_t tileZoom);

// u_matrix, u_ratio, u_gl_units_to_pixels.
QOV_EXPORT std::vector<gl::UniformValue> lineUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom,
                                                           gl::Float2 pixelsToGLUnits);

// A dash row of the line atlas: the dash array's length, the row band and
// its centre in atlas texture coordinates.
struct DashPosition {
    float width;
    float height;
    float y;
};

// The seven of lineUniformValues followed by the dash uniforms.
QOV_EXPORT std::vector<gl::UniformValue> lineSDFUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom,
                                                              gl::Float2 pixelsToGLUnits, float pixelRatio,
                                                              DashPosition a, float fromScale, DashPosition b,
                                                              float toScale, float mix, float atlasWidth);

// An image in the image atlas: its pixel ratio and rectangle in pixels.
struct PatternPosition {
    float pixelRatio;
    uint16_t x, y, w, h;
};

// The three of lineUniformValues followed by the pattern uniforms.
QOV_EXPORT std::vector<gl::UniformValue> linePatternUniformValues(const gl::Mat4& matrix, float zoom,
                                                                  uint8_t tileZoom, gl::Float2 pixelsToGLUnits,
                                                                  Size atlasSize, PatternPosition a, float fromScale,
                                                                  PatternPosition b, float toScale, float fade);

} // namespace programs
} // namespace navgl
