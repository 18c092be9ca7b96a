/*
 * Builds the plain, dashed and patterned line programs around shared macros. In each vertex stage
 * the property blocks produce width, gapwidth and offset, and the geometry block then uses them to
 * push the vertex out from the line and to record the outer and inner edge. The fragment stages
 * turn those edges into an alpha with a common block, then apply a colour, a distance-field dash
 * or an image. The macros communicate through fixed variable names, so their order inside main()
 * matters.
 */
#include "engine/gl/shaders/glsl_blocks.hpp"
#include "engine/gl/shaders/shaders.hpp"

// The three line programs share the vertex stage's geometry: the extrusion,
// gap and side offset of a 12-byte line vertex (position and normal in four
// shorts, extrusion, direction and distance along the line in four bytes).

namespace navgl {
namespace shaders {

// scale is 1 / 63: an extrusion of 63 steps has length 1. As a GLSL macro it replaces every later
// identifier spelled scale, so no variable in these shaders may use that name. LINE_DISTANCE_SCALE
// turns the packed distance steps into units of two.
#define LINE_VERTEX_HEAD                                        \
    "#define scale 0.015873016\n"                               \
    "#define LINE_DISTANCE_SCALE 2.0\n"                         \
    "attribute vec4 a_pos_normal;\n"                            \
    "attribute vec4 a_data;\n"                                  \
    "uniform mat4 u_matrix;\n"                                  \
    "uniform mediump float u_ratio;\n"                          \
    "uniform vec2 u_gl_units_to_pixels;\n"                      \
    "varying vec2 v_normal;\n"                                  \
    "varying vec2 v_width2;\n"                                  \
    "varying float v_gamma_scale;\n"

// Needs width, gapwidth and offset already resolved into variables, and assigns to the last two.
// Extrusion bytes are biased by 128, so 191 means 63, or length 1. At pixel ratio 1, width 4
// without a gap gives inset 0 and outset 2.5; with a gap of 6 it gives 3.5 and 7.5, a full width
// on each side plus half a pixel. Multiplying the offset by normal.y moves both edges the same
// way. The extrusion is projected with w 0, so the matrix's translation is not added twice.
#define LINE_VERTEX_GEOMETRY                                                              \
    "    vec2 a_extrude = a_data.xy - 128.0;\n"                                           \
    "    float a_direction = mod(a_data.z, 4.0) - 1.0;\n"                                 \
    "    vec2 pos = a_pos_normal.xy;\n"                                                   \
    "    mediump vec2 normal = a_pos_normal.zw;\n"                                        \
    "    v_normal = normal;\n"                                                            \
    "    gapwidth = gapwidth / 2.0;\n"                                                    \
    "    float halfwidth = width / 2.0;\n"                                                \
    "    offset = -1.0 * offset;\n"                                                       \
    "    float ANTIALIASING = 1.0 / DEVICE_PIXEL_RATIO / 2.0;\n"                          \
    "    float inset = gapwidth + (gapwidth > 0.0 ? ANTIALIASING : 0.0);\n"               \
    "    float outset = gapwidth + halfwidth * (gapwidth > 0.0 ? 2.0 : 1.0) + ANTIALIASING;\n" \
    "    mediump vec2 dist = outset * a_extrude * scale;\n"                               \
    "    mediump float u = 0.5 * a_direction;\n"                                          \
    "    mediump float t = 1.0 - abs(u);\n"                                               \
    "    mediump vec2 offset2 = offset * a_extrude * scale * normal.y * mat2(t, -u, u, t);\n" \
    "    vec4 projected_extrude = u_matrix * vec4(dist / u_ratio, 0.0, 0.0);\n"           \
    "    gl_Position = u_matrix * vec4(pos + offset2 / u_ratio, 0.0, 1.0) + projected_extrude;\n" \
    "    float extrude_length_without_perspective = length(dist);\n"                      \
    "    float extrude_length_with_perspective = length(projected_extrude.xy / gl_Position.w * u_gl_units_to_pixels);\n" \
    "    v_gamma_scale = extrude_length_without_perspective / extrude_length_with_perspective;\n" \
    "    v_width2 = vec2(outset, inset);\n"

// These must match the varyings in LINE_VERTEX_HEAD by name and type, or the program does not
// link. v_width2 holds the outer edge in s and the inner edge in t.
#define LINE_FRAGMENT_HEAD                                      \
    "varying vec2 v_width2;\n"                                  \
    "varying vec2 v_normal;\n"                                  \
    "varying float v_gamma_scale;\n"

// Requires blur to be resolved first, and leaves alpha for the caller. v_gamma_scale widens the
// fade where perspective shrinks the line. With outset 2.5, inset 0 and blur2 1, a fragment at
// distance 2 gets min(3, 0.5), so alpha 0.5. With inset 0 the inner term is never below blur2, so
// a line without a gap does not fade at its centre. With inset 3.5, distance 3 lies halfway
// through the inner fade.
#define LINE_FRAGMENT_ALPHA                                                               \
    "    float dist = length(v_normal) * v_width2.s;\n"                                   \
    "    float blur2 = (blur + 1.0 / DEVICE_PIXEL_RATIO) * v_gamma_scale;\n"              \
    "    float alpha = clamp(min(dist - (v_width2.t - blur2), v_width2.s - dist) / blur2, 0.0, 1.0);\n"

// gapwidth, offset and width stay vertex-only because v_width2 already carries what the fragment
// stage needs of them.
const char* const lineVertex =
    LINE_VERTEX_HEAD
    VERTEX_COLOR(color)
    VERTEX_FLOAT(blur, lowp)
    VERTEX_FLOAT(opacity, lowp)
    VERTEX_ONLY_FLOAT(gapwidth, mediump)
    VERTEX_ONLY_FLOAT(offset, lowp)
    VERTEX_ONLY_FLOAT(width, mediump)
    "void main() {\n"
    VERTEX_RESOLVE_COLOR(color)
    VERTEX_RESOLVE_FLOAT(blur, lowp)
    VERTEX_RESOLVE_FLOAT(opacity, lowp)
    VERTEX_RESOLVE_LOCAL(gapwidth, mediump)
    VERTEX_RESOLVE_LOCAL(offset, lowp)
    VERTEX_RESOLVE_LOCAL(width, mediump)
    LINE_VERTEX_GEOMETRY
    "}\n";

// Alpha and opacity scale the whole colour, its alpha channel included, so the edge fades as
// premultiplied colour.
const char* const lineFragment =
    LINE_FRAGMENT_HEAD
    FRAGMENT_COLOR(color)
    FRAGMENT_FLOAT(blur, lowp)
    FRAGMENT_FLOAT(opacity, lowp)
    "void main() {\n"
    FRAGMENT_RESOLVE(color, highp vec4)
    FRAGMENT_RESOLVE(blur, lowp float)
    FRAGMENT_RESOLVE(opacity, lowp float)
    LINE_FRAGMENT_ALPHA
    "    gl_FragColor = color * (alpha * opacity);\n"
    OVERDRAW_WHITE
    "}\n";

// a_data.z shares its byte: the low two bits are the direction, the upper six the low part of the
// distance, and a_data.w continues it in steps of 64. For z 22 and w 3 the direction is 1 and the
// distance (5 + 192) * 2 = 394. Dividing by floorwidth makes dashes grow with the line. The
// texture coordinates use normal, which LINE_VERTEX_GEOMETRY declares, so they come after it.
const char* const lineSDFVertex =
    LINE_VERTEX_HEAD
    "uniform vec2 u_patternscale_a;\n"
    "uniform float u_tex_y_a;\n"
    "uniform vec2 u_patternscale_b;\n"
    "uniform float u_tex_y_b;\n"
    "varying vec2 v_tex_a;\n"
    "varying vec2 v_tex_b;\n"
    VERTEX_COLOR(color)
    VERTEX_FLOAT(blur, lowp)
    VERTEX_FLOAT(opacity, lowp)
    VERTEX_ONLY_FLOAT(gapwidth, mediump)
    VERTEX_ONLY_FLOAT(offset, lowp)
    VERTEX_FLOAT(width, mediump)
    VERTEX_FLOAT(floorwidth, lowp)
    "void main() {\n"
    VERTEX_RESOLVE_COLOR(color)
    VERTEX_RESOLVE_FLOAT(blur, lowp)
    VERTEX_RESOLVE_FLOAT(opacity, lowp)
    VERTEX_RESOLVE_LOCAL(gapwidth, mediump)
    VERTEX_RESOLVE_LOCAL(offset, lowp)
    VERTEX_RESOLVE_FLOAT(width, mediump)
    VERTEX_RESOLVE_FLOAT(floorwidth, lowp)
    "    float a_linesofar = (floor(a_data.z / 4.0) + a_data.w * 64.0) * LINE_DISTANCE_SCALE;\n"
    LINE_VERTEX_GEOMETRY
    "    v_tex_a = vec2(a_linesofar * u_patternscale_a.x / floorwidth, normal.y * u_patternscale_a.y + u_tex_y_a);\n"
    "    v_tex_b = vec2(a_linesofar * u_patternscale_b.x / floorwidth, normal.y * u_patternscale_b.y + u_tex_y_b);\n"
    "}\n";

// The two dash patterns are mixed as distances, before the threshold, so the dash shape itself
// changes between them instead of two images cross-fading. The dash edge lies at 0.5, and its soft
// band narrows as the line widens: u_sdfgamma 0.4 with floorwidth 4 gives 0.4 to 0.6. The result
// multiplies alpha, which keeps the fade at the line's sides.
const char* const lineSDFFragment =
    LINE_FRAGMENT_HEAD
    "uniform sampler2D u_image;\n"
    "uniform float u_sdfgamma;\n"
    "uniform float u_mix;\n"
    "varying vec2 v_tex_a;\n"
    "varying vec2 v_tex_b;\n"
    FRAGMENT_COLOR(color)
    FRAGMENT_FLOAT(blur, lowp)
    FRAGMENT_FLOAT(opacity, lowp)
    FRAGMENT_FLOAT(width, mediump)
    FRAGMENT_FLOAT(floorwidth, lowp)
    "void main() {\n"
    FRAGMENT_RESOLVE(color, highp vec4)
    FRAGMENT_RESOLVE(blur, lowp float)
    FRAGMENT_RESOLVE(opacity, lowp float)
    FRAGMENT_RESOLVE(width, mediump float)
    FRAGMENT_RESOLVE(floorwidth, lowp float)
    LINE_FRAGMENT_ALPHA
    "    float sdfdist_a = texture2D(u_image, v_tex_a).a;\n"
    "    float sdfdist_b = texture2D(u_image, v_tex_b).a;\n"
    "    float sdfdist = mix(sdfdist_a, sdfdist_b, u_mix);\n"
    "    alpha *= smoothstep(0.5 - u_sdfgamma / floorwidth, 0.5 + u_sdfgamma / floorwidth, sdfdist);\n"
    "    gl_FragColor = color * (alpha * opacity);\n"
    OVERDRAW_WHITE
    "}\n";

// The distance is passed on unwrapped. Wrapping it here would make a segment that crosses a repeat
// interpolate backwards through the image, so mod() is left to the fragment stage. The distance is
// unpacked as in lineSDFVertex.
const char* const linePatternVertex =
    LINE_VERTEX_HEAD
    "varying float v_linesofar;\n"
    VERTEX_FLOAT(blur, lowp)
    VERTEX_FLOAT(opacity, lowp)
    VERTEX_ONLY_FLOAT(offset, lowp)
    VERTEX_ONLY_FLOAT(gapwidth, mediump)
    VERTEX_ONLY_FLOAT(width, mediump)
    "void main() {\n"
    VERTEX_RESOLVE_FLOAT(blur, lowp)
    VERTEX_RESOLVE_FLOAT(opacity, lowp)
    VERTEX_RESOLVE_LOCAL(offset, lowp)
    VERTEX_RESOLVE_LOCAL(gapwidth, mediump)
    VERTEX_RESOLVE_LOCAL(width, mediump)
    "    float a_linesofar = (floor(a_data.z / 4.0) + a_data.w * 64.0) * LINE_DISTANCE_SCALE;\n"
    LINE_VERTEX_GEOMETRY
    "    v_linesofar = a_linesofar;\n"
    "}\n";

// Along the line the image repeats every u_pattern_size.x units. Across it, the image is centred
// on the line: v_normal.y times the outset is the signed distance from the middle, so with outset
// 2.5 and image height 10, y runs from 0.25 to 0.75. Only x is wrapped, so the image does not
// repeat across the width. u_fade 0 shows only the first image, 1 only the second.
const char* const linePatternFragment =
    LINE_FRAGMENT_HEAD
    "uniform vec2 u_pattern_tl_a;\n"
    "uniform vec2 u_pattern_br_a;\n"
    "uniform vec2 u_pattern_tl_b;\n"
    "uniform vec2 u_pattern_br_b;\n"
    "uniform vec2 u_texsize;\n"
    "uniform float u_fade;\n"
    "uniform vec2 u_pattern_size_a;\n"
    "uniform vec2 u_pattern_size_b;\n"
    "uniform sampler2D u_image;\n"
    "varying float v_linesofar;\n"
    FRAGMENT_FLOAT(blur, lowp)
    FRAGMENT_FLOAT(opacity, lowp)
    "void main() {\n"
    FRAGMENT_RESOLVE(blur, lowp float)
    FRAGMENT_RESOLVE(opacity, lowp float)
    LINE_FRAGMENT_ALPHA
    "    float x_a = mod(v_linesofar / u_pattern_size_a.x, 1.0);\n"
    "    float x_b = mod(v_linesofar / u_pattern_size_b.x, 1.0);\n"
    "    float y_a = 0.5 + (v_normal.y * v_width2.s / u_pattern_size_a.y);\n"
    "    float y_b = 0.5 + (v_normal.y * v_width2.s / u_pattern_size_b.y);\n"
    "    vec2 pos_a = mix(u_pattern_tl_a / u_texsize, u_pattern_br_a / u_texsize, vec2(x_a, y_a));\n"
    "    vec2 pos_b = mix(u_pattern_tl_b / u_texsize, u_pattern_br_b / u_texsize, vec2(x_b, y_b));\n"
    "    vec4 color = mix(texture2D(u_image, pos_a), texture2D(u_image, pos_b), u_fade);\n"
    "    gl_FragColor = color * alpha * opacity;\n"
    OVERDRAW_WHITE
    "}\n";

} // namespace shaders
} // namespace navgl
