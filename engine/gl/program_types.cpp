/*
 * Describes the program types as data and computes uniform values for the marker and raster
 * programs. Each description is a function-local static, built on the first call and returned by
 * reference, so the references that program maps and plain programs keep stay valid while they are
 * in use. The value functions return their values in the order of the uniform names in the
 * matching description, so a change to one list has to be made in the other too.
 */
#include "engine/gl/program_types.hpp"

#include "engine/gl/fill_program.hpp"
#include "engine/gl/shaders/shaders.hpp"

#include <cmath>
#include <limits>

namespace navgl {
namespace programs {

namespace {
const std::vector<std::string>& fillPatternUniforms() {
    static const std::vector<std::string> names = {
        "u_matrix",         "u_world",          "u_texsize",      "u_pattern_tl_a",
        "u_pattern_br_a",   "u_pattern_tl_b",   "u_pattern_br_b", "u_pattern_size_a",
        "u_pattern_size_b", "u_scale_a",        "u_scale_b",      "u_mix",
        "u_image",          "u_pixel_coord_upper", "u_pixel_coord_lower", "u_tile_units_to_pixels"};
    return names;
}
const std::vector<std::string> noProperties;
} // namespace

const gl::ProgramInfo& fillPatternProgram() {
    static const gl::ProgramInfo info{"fill_pattern", shaders::fillPatternVertex, shaders::fillPatternFragment,
                                      {"a_pos"}, fillPatternUniforms(), fillProperties()};
    return info;
}

const gl::ProgramInfo& fillOutlinePatternProgram() {
    static const gl::ProgramInfo info{"fill_outline_pattern", shaders::fillOutlinePatternVertex,
                                      shaders::fillOutlinePatternFragment, {"a_pos"}, fillPatternUniforms(),
                                      fillProperties()};
    return info;
}

// The type of each default matters: defaultPaintProperties reads it back as either a Color or a
// float, so a numeric default has to be written as a float literal such as 5.0f.
const PaintPropertyInfos& circleProperties() {
    static const PaintPropertyInfos infos = {
        {"radius", 5.0f},       {"color", Color::black()},        {"blur", 0.0f},          {"opacity", 1.0f},
        {"stroke_width", 0.0f}, {"stroke_color", Color::black()}, {"stroke_opacity", 1.0f},
    };
    return infos;
}

const gl::ProgramInfo& circleProgram() {
    static const gl::ProgramInfo info{
        "circle", shaders::circleVertex, shaders::circleFragment, {"a_pos"},
        {"u_matrix", "u_scale_with_map", "u_extrude_scale", "u_camera_to_center_distance", "u_pitch_with_map"},
        circleProperties()};
    return info;
}

const PaintPropertyInfos& symbolProperties() {
    static const PaintPropertyInfos infos = {
        {"opacity", 1.0f},    {"fill_color", Color::black()}, {"halo_color", Color::transparent()},
        {"halo_width", 0.0f}, {"halo_blur", 0.0f},
    };
    return infos;
}

namespace {
// Returned by value because the icon and SDF programs need different lists: 16 shared names plus 4
// size names make 20 for icons, and the 2 names added for SDF make 22.
std::vector<std::string> symbolUniforms(bool sdf) {
    std::vector<std::string> names = {"u_matrix",
                                      "u_label_plane_matrix",
                                      "u_gl_coord_matrix",
                                      "u_extrude_scale",
                                      "u_texsize",
                                      "u_texture",
                                      "u_fadetexture",
                                      "u_is_text",
                                      "u_collision_y_stretch",
                                      "u_camera_to_center_distance",
                                      "u_pitch",
                                      "u_pitch_with_map",
                                      "u_max_camera_distance",
                                      "u_rotate_symbol",
                                      "u_aspect_ratio",
                                      "u_fade_hidden_from"};
    // Added before the size names, so that those four stay at the end of both lists.
    if (sdf) {
        names.push_back("u_gamma_scale");
        names.push_back("u_is_halo");
    }
    for (const char* n : {"u_is_size_zoom_constant", "u_is_size_feature_constant", "u_size_t", "u_size"}) {
        names.push_back(n);
    }
    return names;
}
// symbolLayoutBindings returns its bindings in this order.
const std::vector<std::string>& symbolAttributes() {
    static const std::vector<std::string> names = {"a_pos_offset", "a_data", "a_projected_pos"};
    return names;
}
} // namespace

const gl::ProgramInfo& symbolIconProgram() {
    static const gl::ProgramInfo info{"symbol_icon", shaders::symbolIconVertex, shaders::symbolIconFragment,
                                      symbolAttributes(), symbolUniforms(false), symbolProperties()};
    return info;
}

const gl::ProgramInfo& symbolSDFProgram() {
    static const gl::ProgramInfo info{"symbol_sdf", shaders::symbolSDFVertex, shaders::symbolSDFFragment,
                                      symbolAttributes(), symbolUniforms(true), symbolProperties()};
    return info;
}

// The layout buffer has 16 bytes per vertex: four shorts in bytes 0 to 7, then four unsigned
// shorts in bytes 8 to 15. The dynamic buffer has three floats, 12 bytes, per vertex. Offsets and
// strides must follow any change to the vertex structs.
gl::AttributeBindings symbolLayoutBindings(const gl::VertexBuffer& layout, const gl::VertexBuffer& dynamic) {
    return {gl::attributeBinding(0x1402 /* GL_SHORT */, 4, 0, layout, 16),
            gl::attributeBinding(0x1403 /* GL_UNSIGNED_SHORT */, 4, 8, layout, 16),
            gl::attributeBinding(0x1406 /* GL_FLOAT */, 3, 0, dynamic, 12)};
}

const PaintPropertyInfos& fillExtrusionProperties() {
    static const PaintPropertyInfos infos = {{"color", Color::black()}, {"height", 0.0f}, {"base", 0.0f}};
    return infos;
}

namespace {
// Shared by the plain and the pattern extrusion programs, which therefore name the same vertex
// inputs.
const std::vector<std::string>& extrusionAttributes() {
    static const std::vector<std::string> names = {"a_pos", "a_normal", "a_edgedistance"};
    return names;
}
} // namespace

const gl::ProgramInfo& fillExtrusionProgram() {
    static const gl::ProgramInfo info{"fill_extrusion", shaders::fillExtrusionVertex, shaders::fillExtrusionFragment,
                                      extrusionAttributes(),
                                      {"u_matrix", "u_lightcolor", "u_lightpos", "u_lightintensity"},
                                      fillExtrusionProperties()};
    return info;
}

const gl::ProgramInfo& fillExtrusionPatternProgram() {
    static const gl::ProgramInfo info{
        "fill_extrusion_pattern", shaders::fillExtrusionPatternVertex, shaders::fillExtrusionPatternFragment,
        extrusionAttributes(),
        {"u_matrix", "u_pattern_tl_a", "u_pattern_br_a", "u_pattern_tl_b", "u_pattern_br_b", "u_pattern_size_a",
         "u_pattern_size_b", "u_scale_a", "u_scale_b", "u_texsize", "u_mix", "u_image", "u_pixel_coord_upper",
         "u_pixel_coord_lower", "u_tile_units_to_pixels", "u_height_factor", "u_lightcolor", "u_lightpos",
         "u_lightintensity"},
        fillExtrusionProperties()};
    return info;
}

// The last, empty list means that there are no paint properties. rasterUniformValues follows the
// order of the uniform names here.
const gl::ProgramInfo& rasterProgram() {
    static const gl::ProgramInfo info{
        "raster", shaders::rasterVertex, shaders::rasterFragment, {"a_pos", "a_texture_pos"},
        {"u_matrix", "u_image0", "u_image1", "u_opacity", "u_fade_t", "u_brightness_low", "u_brightness_high",
         "u_saturation_factor", "u_contrast_factor", "u_spin_weights", "u_buffer_scale", "u_scale_parent",
         "u_tl_parent"},
        {}};
    return info;
}

const gl::ProgramInfo& debugProgram() {
    static const gl::ProgramInfo info{"debug", shaders::debugVertex, shaders::debugFragment, {"a_pos"},
                                      {"u_matrix", "u_color"}, {}};
    return info;
}

const gl::ProgramInfo& collisionBoxProgram() {
    static const gl::ProgramInfo info{
        "collision_box", shaders::collisionBoxVertex, shaders::collisionBoxFragment,
        {"a_pos", "a_anchor_pos", "a_extrude", "a_data"},
        {"u_matrix", "u_scale", "u_zoom", "u_maxzoom", "u_collision_y_stretch", "u_camera_to_center_distance",
         "u_pitch", "u_fadetexture"},
        {}};
    return info;
}

const gl::ProgramInfo& extrusionTextureProgram() {
    static const gl::ProgramInfo info{"extrusion_texture", shaders::extrusionTextureVertex,
                                      shaders::extrusionTextureFragment, {"a_pos"},
                                      {"u_matrix", "u_world", "u_image", "u_opacity"}, {}};
    return info;
}

const gl::ProgramInfo& markerProgram() {
    static const gl::ProgramInfo info{"markershader", shaders::markerVertex, shaders::markerFragment,
                                      {"a_pos", "a_tex", "a_offset"}, {"u_matrix", "u_texture", "u_extrude_scale_1"},
                                      {}};
    return info;
}

// Textures are matched to segments by position alone, so add has to be called once per segment, in
// segment order and with a non-null handle. An index past the last texture returns early and
// leaves the current binding as it is. The texture's own filter, mipmap and wrap values are passed
// on, so binding asks for no change of sampling.
void MarkerTextureCallback::operator()(std::size_t i) {
    if (i >= textures.size()) return;
    gl::Texture& t = *textures[i];
    context.bindTexture(t, 0, t.filter, t.mipmap, t.wrapX, t.wrapY);
}

// The scale halves with each zoom level above the tile's: zoom 16 on a tile of zoom 14 gives 1 /
// 2^2 = 0.25, and zoom 13 on the same tile gives 2. The difference is taken in float, so a zoom
// below the tile's goes negative instead of wrapping.
std::vector<gl::UniformValue> markerUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom) {
    const float dz = zoom - float(tileZoom);
    return {matrix, gl::TextureUnit{0}, float(1.0 / std::pow(2.0, double(dz)))};
}

// The 1.001 keeps the divisor above zero up to and including s = 1, where the factor is about
// -999. For s = 0.5 it is 1 - 1 / 0.501, about -0.996, while s = -0.5 takes the other branch and
// gives 0.5. Positive input thus ends in a negative factor and the reverse.
float rasterSaturationFactor(float s) {
    return s > 0.0f ? float(1.0 - 1.0 / (1.001 - double(s))) : -s;
}

// Zero gives the neutral factor 1, c = 0.5 gives 1 / 0.5 = 2, and c = -0.5 gives 0.5, down to 0 at
// c = -1.
float rasterContrastFactor(float c) {
    // 1 / (1 - c) divides by zero at c = 1: keep c just below 1.
    const float below = std::nextafter(1.0f, 0.0f);
    // The largest float below 1 is 1 - 2^-24, so a contrast of 1 or more ends up as a factor of
    // 2^24 = 16777216.
    if (c > below) c = below;
    return c > 0.0f ? 1.0f / (1.0f - c) : 1.0f + c;
}

gl::Float3 rasterSpinWeights(float hueRotateDegrees) {
    const float h = float(double(hueRotateDegrees) * M_PI / 180.0);
    const float s = std::sin(h);
    const float c = std::cos(h);
    const float root3 = 1.7320508f;
    return {(2.0f * c + 1.0f) / 3.0f, (-root3 * s - c + 1.0f) / 3.0f, (root3 * s - c + 1.0f) / 3.0f};
}

// Values go by position. The 1.0f after the opacity is u_fade_t; the two after the spin weights
// are u_buffer_scale and u_scale_parent, and the zero pair is u_tl_parent. Both image samplers are
// always given a unit, even though the fade and parent values here are fixed.
std::vector<gl::UniformValue> rasterUniformValues(const gl::Mat4& matrix, const RasterAdjustments& a) {
    return {matrix,
            gl::TextureUnit{0},
            gl::TextureUnit{1},
            a.opacity,
            1.0f,
            a.brightnessMin,
            a.brightnessMax,
            rasterSaturationFactor(a.saturation),
            rasterContrastFactor(a.contrast),
            rasterSpinWeights(a.hueRotateDegrees),
            1.0f,
            1.0f,
            gl::Float2{0.0f, 0.0f}};
}

} // namespace programs
} // namespace navgl
