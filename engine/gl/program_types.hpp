#pragma once

// The program types beside fill and line: their names, sources, attribute
// and uniform lists and data-driven properties, and the uniform values that
// follow from the paint properties.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"

#include <memory>

namespace navgl {
namespace programs {

// "fill_pattern" and "fill_outline_pattern": the fill properties, the
// pattern uniforms.
QOV_EXPORT const gl::ProgramInfo& fillPatternProgram();
QOV_EXPORT const gl::ProgramInfo& fillOutlinePatternProgram();

// "circle": radius 5, color black, blur 0, opacity 1, stroke_width 0,
// stroke_color black, stroke_opacity 1.
QOV_EXPORT const PaintPropertyInfos& circleProperties();
QOV_EXPORT const gl::ProgramInfo& circleProgram();

// "symbol_icon" and "symbol_sdf": opacity 1, fill_color black,
// halo_color transparent, halo_width 0, halo_blur 0. The own uniforms end
// with the four size uniforms.
QOV_EXPORT const PaintPropertyInfos& symbolProperties();
QOV_EXPORT const gl::ProgramInfo& symbolIconProgram();
QOV_EXPORT const gl::ProgramInfo& symbolSDFProgram();
// a_pos_offset and a_data of the layout buffer, a_projected_pos of the
// dynamic buffer.
QOV_EXPORT gl::AttributeBindings symbolLayoutBindings(const gl::VertexBuffer& layout,
                                                      const gl::VertexBuffer& dynamic);

// "fill_extrusion" and "fill_extrusion_pattern": color black, height 0,
// base 0.
QOV_EXPORT const PaintPropertyInfos& fillExtrusionProperties();
QOV_EXPORT const gl::ProgramInfo& fillExtrusionProgram();
QOV_EXPORT const gl::ProgramInfo& fillExtrusionPatternProgram();

// Programs without paint properties.
QOV_EXPORT const gl::ProgramInfo& rasterProgram();
QOV_EXPORT const gl::ProgramInfo& debugProgram();
QOV_EXPORT const gl::ProgramInfo& collisionBoxProgram();
QOV_EXPORT const gl::ProgramInfo& extrusionTextureProgram();
QOV_EXPORT const gl::ProgramInfo& markerProgram();

// Binds texture i on unit 0 before segment i is drawn, through the
// context (its cached bindings stay true). The textures are owning handles:
// their GL objects go to the context's deletion queue with the last holder.
class QOV_EXPORT MarkerTextureCallback final : public gl::SegmentCallback {
public:
    explicit MarkerTextureCallback(gl::Context& context_) : context(context_) {}
    void add(std::shared_ptr<gl::Texture> texture) { textures.push_back(std::move(texture)); }
    void operator()(std::size_t segmentIndex) override;

private:
    gl::Context& context;
    std::vector<std::shared_ptr<gl::Texture>> textures;
};

// u_matrix, u_texture 0, u_extrude_scale_1 = 1 / 2^(zoom - tileZoom).
QOV_EXPORT std::vector<gl::UniformValue> markerUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom);

// The raster layer's colour adjustments as uniform values. The saturation
// factor is 1 - 1 / (1.001 - s) for s > 0, else -s; the contrast factor
// 1 / (1 - c) for c > 0, else 1 + c, with c kept below 1 so that a
// contrast of 1 gives a large finite factor instead of a division by zero.
struct RasterAdjustments {
    float opacity = 1.0f;
    float hueRotateDegrees = 0.0f;
    float brightnessMin = 0.0f;
    float brightnessMax = 1.0f;
    float saturation = 0.0f;
    float contrast = 0.0f;
};
QOV_EXPORT float rasterSaturationFactor(float saturation);
QOV_EXPORT float rasterContrastFactor(float contrast);
QOV_EXPORT gl::Float3 rasterSpinWeights(float hueRotateDegrees);
// All thirteen raster uniforms in order (units 0 and 1, fade 1, no parent).
QOV_EXPORT std::vector<gl::UniformValue> rasterUniformValues(const gl::Mat4& matrix, const RasterAdjustments&);

} // namespace programs
} // namespace navgl
