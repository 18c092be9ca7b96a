/*
 * Describes the three line shader programs and computes the uniform values they are drawn with.
 * Each description joins shader sources with attribute, uniform and paint property lists that the
 * programs share, and each value function starts from the three common uniforms and appends its
 * own. The values carry no names, so the order in which a function appends them has to stay the
 * order of the names in its program.
 */
#include "engine/gl/line_program.hpp"

#include "engine/gl/shaders/shaders.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {
namespace programs {

const PaintPropertyInfos& lineProperties() {
    // Built once and then shared by reference. The position of an entry is the property's index in
    // the binders, so reordering the list moves its uniforms, attributes and key bit as well.
    static const PaintPropertyInfos infos = {
        {"opacity", 1.0f}, {"color", Color::black()}, {"width", 1.0f}, {"gapwidth", 0.0f},
        {"offset", 0.0f},  {"blur", 0.0f},            {"floorwidth", 1.0f},
    };
    return infos;
}

namespace {
const std::vector<std::string>& lineAttributes() {
    static const std::vector<std::string> names = {"a_pos_normal", "a_data"};
    return names;
}
const std::vector<std::string>& lineUniforms() {
    static const std::vector<std::string> names = {"u_matrix", "u_ratio", "u_gl_units_to_pixels"};
    return names;
}
// The first list is taken by value, so the insertion extends a copy and the static list behind
// lineUniforms stays at three names.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

const gl::ProgramInfo& lineProgram() {
    static const gl::ProgramInfo info{"line", shaders::lineVertex, shaders::lineFragment, lineAttributes(),
                                      lineUniforms(), lineProperties()};
    return info;
}

const gl::ProgramInfo& lineSDFProgram() {
    static const gl::ProgramInfo info{
        "line_sdf", shaders::lineSDFVertex, shaders::lineSDFFragment, lineAttributes(),
        concat(lineUniforms(), {"u_patternscale_a", "u_patternscale_b", "u_tex_y_a", "u_tex_y_b", "u_mix",
                                "u_sdfgamma", "u_image"}),
        lineProperties()};
    return info;
}

const gl::ProgramInfo& linePatternProgram() {
    static const gl::ProgramInfo info{
        "line_pattern", shaders::linePatternVertex, shaders::linePatternFragment, lineAttributes(),
        concat(lineUniforms(), {"u_pattern_tl_a", "u_pattern_br_a", "u_pattern_tl_b", "u_pattern_br_b",
                                "u_pattern_size_a", "u_pattern_size_b", "u_texsize", "u_fade", "u_image"}),
        lineProperties()};
    return info;
}

gl::AttributeBindings lineLayoutBindings(const gl::VertexBuffer& vertices) {
    // In the order of lineAttributes. Four shorts fill bytes 0 to 7 and four unsigned bytes fill 8
    // to 11, which gives the stride of 12.
    return {gl::attributeBinding(0x1402 /* GL_SHORT */, 4, 0, vertices, 12),
            gl::attributeBinding(0x1401 /* GL_UNSIGNED_BYTE */, 4, 8, vertices, 12)};
}

float lineRatio(float zoom, uint8_t tileZoom) {
    const float dz = zoom - float(tileZoom);
    // At equal zooms a pixel covers 8192 / 512 = 16 tile units. One zoom level further in, at zoom
    // 15 on a tile of zoom 14, it covers 8, and the ratio is 0.125.
    const float unitsPerPixel = float(8192.0 / (512.0 * std::pow(2.0, double(dz))));
    return 1.0f / unitsPerPixel;
}

std::vector<gl::UniformValue> lineUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom,
                                                gl::Float2 pixelsToGLUnits) {
    // The last value inverts pixelsToGLUnits, so neither component may be zero.
    return {matrix, lineRatio(zoom, tileZoom),
            gl::Float2{1.0f / pixelsToGLUnits[0], 1.0f / pixelsToGLUnits[1]}};
}

namespace {
// Tile units a pixel at the camera's integer zoom.
double tileUnitsPerPixelAtIntegerZoom(float zoom, uint8_t tileZoom) {
    // Truncating the zoom keeps dash and pattern lengths fixed in tile units between integer
    // zooms: 14.0 and 14.9 on a tile of zoom 14 both give 16. lineRatio, in contrast, follows the
    // fractional zoom.
    return 8192.0 / (512.0 * std::pow(2.0, std::trunc(double(zoom)) - double(tileZoom)));
}
} // namespace

std::vector<gl::UniformValue> lineSDFUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom,
                                                   gl::Float2 pixelsToGLUnits, float pixelRatio, DashPosition a,
                                                   float fromScale, DashPosition b, float toScale, float mix,
                                                   float atlasWidth) {
    auto values = lineUniformValues(matrix, zoom, tileZoom, pixelsToGLUnits);
    const double tileUnitsPerPixel = tileUnitsPerPixelAtIntegerZoom(zoom, tileZoom);
    const float widthA = a.width * fromScale;
    const float widthB = b.width * toScale;
    // The first component maps tile units along the line to repeats of the dash. A width of 8 with
    // scale 2 at 16 tile units a pixel spans 256 units, so the factor is 1/256. The second is
    // minus half the height of the dash row.
    values.emplace_back(gl::Float2{1.0f / float(double(widthA) * tileUnitsPerPixel), -0.5f * a.height});
    values.emplace_back(gl::Float2{1.0f / float(double(widthB) * tileUnitsPerPixel), -0.5f * b.height});
    values.emplace_back(a.y);
    values.emplace_back(b.y);
    values.emplace_back(mix);
    // The narrower of the two scaled dashes sets the gamma, and a higher pixel ratio lowers it. An
    // atlas width of 256, a dash width of 8 and ratio 1 give 256 / 2048 * 0.5 = 0.0625.
    values.emplace_back(atlasWidth / (std::min(widthA, widthB) * 256.0f * pixelRatio) * 0.5f);
    values.emplace_back(gl::TextureUnit{0});
    return values;
}

std::vector<gl::UniformValue> linePatternUniformValues(const gl::Mat4& matrix, float zoom, uint8_t tileZoom,
                                                       gl::Float2 pixelsToGLUnits, Size atlasSize, PatternPosition a,
                                                       float fromScale, PatternPosition b, float toScale,
                                                       float fade) {
    auto values = lineUniformValues(matrix, zoom, tileZoom, pixelsToGLUnits);
    const double tileUnitsPerPixel = tileUnitsPerPixelAtIntegerZoom(zoom, tileZoom);
    auto size = [&](const PatternPosition& p, float scale) {
        // Only the length along the line takes the scale and the tile units; the height stays in
        // logical pixels. A 32 by 32 image with pixel ratio 2, scale 1 and 16 tile units a pixel
        // gives 256 by 16.
        return gl::Float2{float(double(p.w / p.pixelRatio * scale) * tileUnitsPerPixel), p.h / p.pixelRatio};
    };
    values.emplace_back(gl::UShort2{a.x, a.y});
    // The sums are computed as int and cast back, so the far corner has to fit in 16 bits.
    values.emplace_back(gl::UShort2{uint16_t(a.x + a.w), uint16_t(a.y + a.h)});
    values.emplace_back(gl::UShort2{b.x, b.y});
    values.emplace_back(gl::UShort2{uint16_t(b.x + b.w), uint16_t(b.y + b.h)});
    values.emplace_back(size(a, fromScale));
    values.emplace_back(size(b, toScale));
    values.emplace_back(atlasSize);
    values.emplace_back(fade);
    values.emplace_back(gl::TextureUnit{0});
    return values;
}

} // namespace programs
} // namespace navgl
