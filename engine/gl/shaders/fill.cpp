/*
 * Assembles four fill programs from raw strings and property blocks: areas and outlines, each in a
 * plain and a patterned form. The vertex stages place a_pos at height 0. The outline programs also
 * pass the vertex's window position, from which the fragment stage works out its distance to the
 * line. The patterned programs share one set of declarations and one sampling block. Blocks that
 * begin with a # directive need a line break before them, which is why short "\n" pieces stand
 * between the parts.
 */
#include "engine/gl/shaders/glsl_blocks.hpp"
#include "engine/gl/shaders/shaders.hpp"

// Fills: plain and patterned, each with its antialiased outline.

// The pattern fragment stages: the two pattern images' places in the atlas
// and the mix between them, and the two colours sampled at the fragment.
#define PATTERN_FRAGMENT_HEAD \
    "uniform vec2 u_pattern_tl_a;\n" \
    "uniform vec2 u_pattern_br_a;\n" \
    "uniform vec2 u_pattern_tl_b;\n" \
    "uniform vec2 u_pattern_br_b;\n" \
    "uniform vec2 u_texsize;\n" \
    "uniform float u_mix;\n" \
    "\n" \
    "uniform sampler2D u_image;\n" \
    "\n" \
    "varying vec2 v_pos_a;\n" \
    "varying vec2 v_pos_b;\n"

// Goes inside main() once, after PATTERN_FRAGMENT_HEAD has declared its inputs. It leaves color1
// and color2 for the caller to mix, and also takes the names imagecoord, imagecoord_b, pos and
// pos2.
#define PATTERN_SAMPLE_BOTH \
    "    vec2 imagecoord = mod(v_pos_a, 1.0);\n" \
    "    vec2 pos = mix(u_pattern_tl_a / u_texsize, u_pattern_br_a / u_texsize, imagecoord);\n" \
    "    vec4 color1 = texture2D(u_image, pos);\n" \
    "\n" \
    "    vec2 imagecoord_b = mod(v_pos_b, 1.0);\n" \
    "    vec2 pos2 = mix(u_pattern_tl_b / u_texsize, u_pattern_br_b / u_texsize, imagecoord_b);\n" \
    "    vec4 color2 = texture2D(u_image, pos2);\n"

namespace navgl {
namespace shaders {

// The property declarations stand before main() and their resolve blocks inside it. In attribute
// form the resolve writes the varying that fillFragment reads; in uniform form it only makes a
// local.
const char* const fillVertex = R"GLSL(
attribute vec2 a_pos;

uniform mat4 u_matrix;

)GLSL"
    VERTEX_COLOR(color) "\n"
    VERTEX_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    VERTEX_RESOLVE_COLOR(color) "\n"
    VERTEX_RESOLVE_FLOAT(opacity, lowp) R"GLSL(
    gl_Position = u_matrix * vec4(a_pos, 0, 1);
}
)GLSL";

// Opacity scales all four channels, as premultiplied colour needs. OVERDRAW_WHITE must follow this
// write, because it replaces gl_FragColor.
const char* const fillFragment =
    "\n"
    FRAGMENT_COLOR(color) "\n"
    FRAGMENT_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    FRAGMENT_RESOLVE(color, highp vec4)
    FRAGMENT_RESOLVE(opacity, lowp float) R"GLSL(
    gl_FragColor = color * opacity;

)GLSL"
    OVERDRAW_WHITE
    "}\n";

// v_pos takes clip space to window units by the divide, the shift to 0..1 and u_world. Clip x 1
// with w 2 and a world width of 800 gives 0.75 * 800 = 600. It is compared with gl_FragCoord, so
// u_world has to be in framebuffer pixels.
const char* const fillOutlineVertex = R"GLSL(
attribute vec2 a_pos;

uniform mat4 u_matrix;
uniform vec2 u_world;

varying vec2 v_pos;

)GLSL"
    VERTEX_COLOR(outline_color) "\n"
    VERTEX_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    VERTEX_RESOLVE_COLOR(outline_color) "\n"
    VERTEX_RESOLVE_FLOAT(opacity, lowp) R"GLSL(
    gl_Position = u_matrix * vec4(a_pos, 0, 1);
    v_pos = (gl_Position.xy / gl_Position.w + 1.0) / 2.0 * u_world;
}
)GLSL";

// Coverage falls with the distance in pixels between the fragment and the interpolated line: 1 at
// distance 0, 0.5 at half a pixel, 0 from one pixel on.
const char* const fillOutlineFragment =
    "\n"
    FRAGMENT_COLOR(outline_color) "\n"
    FRAGMENT_FLOAT(opacity, lowp) R"GLSL(
varying vec2 v_pos;

void main() {
)GLSL"
    FRAGMENT_RESOLVE(outline_color, highp vec4)
    FRAGMENT_RESOLVE(opacity, lowp float) R"GLSL(
    float dist = length(v_pos - gl_FragCoord.xy);
    float alpha = 1.0 - smoothstep(0.0, 1.0, dist);
    gl_FragColor = outline_color * (alpha * opacity);

)GLSL"
    OVERDRAW_WHITE
    "}\n";

// Passing a_pos itself ties the pattern to the tile's coordinates, not to the shape being filled.
// The two images have their own scale and size, so each gets its own varying.
const char* const fillPatternVertex = R"GLSL(
uniform highp mat4 u_matrix;
uniform highp vec2 u_pattern_size_a;
uniform highp vec2 u_pattern_size_b;
uniform highp vec2 u_pixel_coord_upper;
uniform highp vec2 u_pixel_coord_lower;
uniform highp float u_scale_a;
uniform highp float u_scale_b;
uniform highp float u_tile_units_to_pixels;

attribute highp vec2 a_pos;

varying highp vec2 v_pos_a;
varying highp vec2 v_pos_b;

)GLSL"
    VERTEX_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    VERTEX_RESOLVE_FLOAT(opacity, lowp) R"GLSL(
    gl_Position = u_matrix * vec4(a_pos, 0, 1);

)GLSL"
    PATTERN_POSITIONS(a_pos) "}\n";

// u_mix fades between the images: 0 shows only the first, 1 only the second.
const char* const fillPatternFragment =
    "\n"
    PATTERN_FRAGMENT_HEAD
    "\n"
    FRAGMENT_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    FRAGMENT_RESOLVE(opacity, lowp float) "\n"
    PATTERN_SAMPLE_BOTH R"GLSL(
    gl_FragColor = mix(color1, color2, u_mix) * opacity;

)GLSL"
    OVERDRAW_WHITE
    "}\n";

// v_pos is derived from gl_Position, so it must come after that assignment.
const char* const fillOutlinePatternVertex = R"GLSL(
uniform mat4 u_matrix;
uniform vec2 u_world;
uniform vec2 u_pattern_size_a;
uniform vec2 u_pattern_size_b;
uniform vec2 u_pixel_coord_upper;
uniform vec2 u_pixel_coord_lower;
uniform float u_scale_a;
uniform float u_scale_b;
uniform float u_tile_units_to_pixels;

attribute vec2 a_pos;

varying vec2 v_pos_a;
varying vec2 v_pos_b;
varying vec2 v_pos;

)GLSL"
    VERTEX_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    VERTEX_RESOLVE_FLOAT(opacity, lowp) R"GLSL(
    gl_Position = u_matrix * vec4(a_pos, 0, 1);

)GLSL"
    PATTERN_POSITIONS(a_pos) R"GLSL(
    v_pos = (gl_Position.xy / gl_Position.w + 1.0) / 2.0 * u_world;
}
)GLSL";

// Joins the pattern sampling with the one-pixel falloff of fillOutlineFragment. v_pos is declared
// here because the shared head carries only the pattern varyings.
const char* const fillOutlinePatternFragment =
    "\n"
    PATTERN_FRAGMENT_HEAD
    "varying vec2 v_pos;\n"
    "\n"
    FRAGMENT_FLOAT(opacity, lowp) R"GLSL(
void main() {
)GLSL"
    FRAGMENT_RESOLVE(opacity, lowp float) "\n"
    PATTERN_SAMPLE_BOTH R"GLSL(
    float dist = length(v_pos - gl_FragCoord.xy);
    float alpha = 1.0 - smoothstep(0.0, 1.0, dist);

    gl_FragColor = mix(color1, color2, u_mix) * alpha * opacity;

)GLSL"
    OVERDRAW_WHITE
    "}\n";

} // namespace shaders
} // namespace navgl
