/*
 * Builds the programs that draw extruded shapes with light computed per vertex. Both vertex stages
 * pick the height or the base for each vertex from a flag packed in the normal, then derive a
 * directional light factor from the same normal. The plain program multiplies its colour by the
 * light in the vertex stage and only interpolates the result. The patterned one passes the light
 * on, because its colour is known only after the texture is sampled.
 */
#include "engine/gl/shaders/glsl_blocks.hpp"
#include "engine/gl/shaders/shaders.hpp"

// The lit extrusions of fill-extrusion layers, plain and patterned. Both
// declare colour, height and base in both stages so the stages agree.

namespace navgl {
namespace shaders {

// Colour is left out because the patterned program has none. These are vertex-only blocks, so
// neither fragment stage may read base or height without a varying being added.
#define EXTRUSION_PROPERTIES                                    \
    VERTEX_ONLY_FLOAT(base, highp)                              \
    VERTEX_ONLY_FLOAT(height, highp)

// Belongs inside main() before the first use of base or height. It declares them as locals in both
// the attribute and the uniform form, which is what lets the code after it assign to them.
#define EXTRUSION_RESOLVE                                       \
    VERTEX_RESOLVE_LOCAL(base, highp)                           \
    VERTEX_RESOLVE_LOCAL(height, highp)

// An odd normal.x marks an upper vertex, so t is 1 at the height and 0 at the base. Both are
// clamped to 0 first, since pow() is undefined for a negative operand. Where normal.y is not 0 the
// light also falls off towards the ground: with base 0, height 150 and intensity 0.5 the factor is
// 1 at the top and 0.84, the lower clamp, at the bottom. Brightness is measured before the ambient
// term is added. Alpha stays 1, whatever color.a holds.
const char* const fillExtrusionVertex =
    "uniform mat4 u_matrix;\n"
    "uniform vec3 u_lightcolor;\n"
    "uniform lowp vec3 u_lightpos;\n"
    "uniform lowp float u_lightintensity;\n"
    "attribute vec2 a_pos;\n"
    "attribute vec3 a_normal;\n"
    "varying vec4 v_color;\n"
    EXTRUSION_PROPERTIES
    VERTEX_ONLY_COLOR(color)
    "void main() {\n"
    EXTRUSION_RESOLVE
    VERTEX_RESOLVE_LOCAL_COLOR(color)
    "    vec3 normal = a_normal;\n"
    "    base = max(0.0, base);\n"
    "    height = max(0.0, height);\n"
    "    float t = mod(normal.x, 2.0);\n"
    "    gl_Position = u_matrix * vec4(a_pos, t > 0.0 ? height : base, 1);\n"
    "    float colorvalue = color.r * 0.2126 + color.g * 0.7152 + color.b * 0.0722;\n"
    "    v_color = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    vec4 ambientlight = vec4(0.03, 0.03, 0.03, 1.0);\n"
    "    color += ambientlight;\n"
    "    float directional = clamp(dot(normal / 16384.0, u_lightpos), 0.0, 1.0);\n"
    "    directional = mix((1.0 - u_lightintensity), max((1.0 - colorvalue + u_lightintensity), 1.0), directional);\n"
    "    if (normal.y != 0.0) {\n"
    "        directional *= clamp((t + base) * pow(height / 150.0, 0.5), mix(0.7, 0.98, 1.0 - u_lightintensity), 1.0);\n"
    "    }\n"
    "    v_color.r += clamp(color.r * directional * u_lightcolor.r, mix(0.0, 0.3, 1.0 - u_lightcolor.r), 1.0);\n"
    "    v_color.g += clamp(color.g * directional * u_lightcolor.g, mix(0.0, 0.3, 1.0 - u_lightcolor.g), 1.0);\n"
    "    v_color.b += clamp(color.b * directional * u_lightcolor.b, mix(0.0, 0.3, 1.0 - u_lightcolor.b), 1.0);\n"
    "}\n";

// The lighting is complete when it arrives here, so the interpolated colour is written unchanged.
const char* const fillExtrusionFragment =
    "varying vec4 v_color;\n"
    "void main() {\n"
    "    gl_FragColor = v_color;\n"
    OVERDRAW_WHITE
    "}\n";

// The exact normal (1, 0, 16384) selects the flat top, whose pattern follows a_pos. Other vertices
// use the distance along the edge and the scaled height, so the image runs up the wall. pos must
// be set before PATTERN_POSITIONS reads it. The image's brightness is unknown at this stage, so
// the constant 0.5 takes the place that one minus the colour's brightness has in the plain
// program.
const char* const fillExtrusionPatternVertex =
    "uniform mat4 u_matrix;\n"
    "uniform vec2 u_pattern_size_a;\n"
    "uniform vec2 u_pattern_size_b;\n"
    "uniform vec2 u_pixel_coord_upper;\n"
    "uniform vec2 u_pixel_coord_lower;\n"
    "uniform float u_scale_a;\n"
    "uniform float u_scale_b;\n"
    "uniform float u_tile_units_to_pixels;\n"
    "uniform float u_height_factor;\n"
    "uniform vec3 u_lightcolor;\n"
    "uniform lowp vec3 u_lightpos;\n"
    "uniform lowp float u_lightintensity;\n"
    "attribute vec2 a_pos;\n"
    "attribute vec3 a_normal;\n"
    "attribute float a_edgedistance;\n"
    "varying vec2 v_pos_a;\n"
    "varying vec2 v_pos_b;\n"
    "varying vec4 v_lighting;\n"
    EXTRUSION_PROPERTIES
    "void main() {\n"
    EXTRUSION_RESOLVE
    "    vec3 normal = a_normal;\n"
    "    float edgedistance = a_edgedistance;\n"
    "    base = max(0.0, base);\n"
    "    height = max(0.0, height);\n"
    "    float t = mod(normal.x, 2.0);\n"
    "    float z = t > 0.0 ? height : base;\n"
    "    gl_Position = u_matrix * vec4(a_pos, z, 1);\n"
    "    vec2 pos = normal.x == 1.0 && normal.y == 0.0 && normal.z == 16384.0\n"
    "        ? a_pos\n"
    "        : vec2(edgedistance, z * u_height_factor);\n"
    PATTERN_POSITIONS(pos)
    "    v_lighting = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    float directional = clamp(dot(normal / 16383.0, u_lightpos), 0.0, 1.0);\n"
    "    directional = mix((1.0 - u_lightintensity), max((0.5 + u_lightintensity), 1.0), directional);\n"
    "    if (normal.y != 0.0) {\n"
    "        directional *= clamp((t + base) * pow(height / 150.0, 0.5), mix(0.7, 0.98, 1.0 - u_lightintensity), 1.0);\n"
    "    }\n"
    "    v_lighting.rgb += clamp(directional * u_lightcolor, mix(vec3(0.0), vec3(0.3), 1.0 - u_lightcolor), vec3(1.0));\n"
    "}\n";

// mod() repeats the image inside its own rectangle of the shared texture, which texture wrapping
// could not do. With left edge 10, right edge 26, texture width 64 and v_pos_a.x 2.25, the
// coordinate is 0.25 and the sample lies at 14 / 64. v_lighting has alpha 1, so the light changes
// the colour and keeps the image's alpha.
const char* const fillExtrusionPatternFragment =
    "uniform vec2 u_pattern_tl_a;\n"
    "uniform vec2 u_pattern_br_a;\n"
    "uniform vec2 u_pattern_tl_b;\n"
    "uniform vec2 u_pattern_br_b;\n"
    "uniform vec2 u_texsize;\n"
    "uniform float u_mix;\n"
    "uniform sampler2D u_image;\n"
    "varying vec2 v_pos_a;\n"
    "varying vec2 v_pos_b;\n"
    "varying vec4 v_lighting;\n"
    "void main() {\n"
    "    vec2 imagecoord = mod(v_pos_a, 1.0);\n"
    "    vec2 pos = mix(u_pattern_tl_a / u_texsize, u_pattern_br_a / u_texsize, imagecoord);\n"
    "    vec4 color1 = texture2D(u_image, pos);\n"
    "    vec2 imagecoord_b = mod(v_pos_b, 1.0);\n"
    "    vec2 pos2 = mix(u_pattern_tl_b / u_texsize, u_pattern_br_b / u_texsize, imagecoord_b);\n"
    "    vec4 color2 = texture2D(u_image, pos2);\n"
    "    vec4 mixedColor = mix(color1, color2, u_mix);\n"
    "    gl_FragColor = mixedColor * v_lighting;\n"
    OVERDRAW_WHITE
    "}\n";

} // namespace shaders
} // namespace navgl
