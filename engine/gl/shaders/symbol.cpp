/*
 * Builds two shader pairs from shared text: one draws image quads as they are, the other cuts a
 * fill or a halo out of a distance field. The head macro declares the inputs at global scope; the
 * body macro runs inside main, sets gl_Position and leaves local variables that each program then
 * copies to its own varyings. Hence the copies have to follow the body. The paint properties go
 * through macro pairs, one declaring at global scope and one resolving inside main, and the vertex
 * and fragment sources must list the same properties.
 */
#include "engine/gl/shaders/glsl_blocks.hpp"
#include "engine/gl/shaders/shaders.hpp"

// Glyphs and icons: a quad per image around its label anchor, projected
// into the label plane, scaled by the symbol size and perspective, rotated,
// and faded in by zoom through the fade texture. A quad whose fade entry
// (the texel the fragments read: floor(x × 256) of the 256-texel texture,
// clamped) lies at or above u_fade_hidden_from, where every entry is zero,
// would draw nothing: its vertices go outside the clip volume, so that none
// of its fragments is shaded. All four vertices of a quad share its anchor
// and placement zoom, so a quad goes whole.

namespace navgl {
namespace shaders {

#define SYMBOL_VERTEX_HEAD                                      \
    "const float PI = 3.141592653589793;\n"                     \
    "attribute vec4 a_pos_offset;\n"                            \
    "attribute vec4 a_data;\n"                                  \
    "attribute vec3 a_projected_pos;\n"                         \
    "uniform bool u_is_size_zoom_constant;\n"                   \
    "uniform bool u_is_size_feature_constant;\n"                \
    "uniform highp float u_size_t;\n"                           \
    "uniform highp float u_size;\n"                             \
    "uniform highp float u_camera_to_center_distance;\n"        \
    "uniform highp float u_pitch;\n"                            \
    "uniform bool u_rotate_symbol;\n"                           \
    "uniform highp float u_aspect_ratio;\n"                     \
    "uniform highp float u_collision_y_stretch;\n"              \
    "uniform mat4 u_matrix;\n"                                  \
    "uniform mat4 u_label_plane_matrix;\n"                      \
    "uniform mat4 u_gl_coord_matrix;\n"                         \
    "uniform bool u_is_text;\n"                                 \
    "uniform bool u_pitch_with_map;\n"                          \
    "uniform vec2 u_texsize;\n"                                 \
    "uniform highp float u_fade_hidden_from;\n"

// Leaves size, tex and fade_tex for the program's outputs.
#define SYMBOL_VERTEX_BODY                                                                        \
    "    vec2 a_pos = a_pos_offset.xy;\n"                                                         \
    "    vec2 a_offset = a_pos_offset.zw;\n"                                                      \
    "    vec2 a_tex = a_data.xy;\n"                                                               \
    "    vec2 a_size = a_data.zw;\n"                                                              \
    "    highp vec2 angle_labelminzoom = unpack_float(a_projected_pos[2]);\n"                     \
    "    highp float segment_angle = -angle_labelminzoom[0] / 255.0 * 2.0 * PI;\n"                \
    "    mediump float a_labelminzoom = angle_labelminzoom[1];\n"                                 \
    "    float size;\n"                                                                           \
    "    if (!u_is_size_zoom_constant && !u_is_size_feature_constant) {\n"                        \
    "        size = mix(a_size[0], a_size[1], u_size_t) / 10.0;\n"                                \
    "    } else if (u_is_size_zoom_constant && !u_is_size_feature_constant) {\n"                  \
    "        size = a_size[0] / 10.0;\n"                                                          \
    "    } else {\n"                                                                              \
    "        size = u_size;\n"                                                                    \
    "    }\n"                                                                                     \
    "    vec4 projectedPoint = u_matrix * vec4(a_pos, 0, 1);\n"                                   \
    "    highp float camera_to_anchor_distance = projectedPoint.w;\n"                             \
    "    highp float distance_ratio = u_pitch_with_map ?\n"                                       \
    "        camera_to_anchor_distance / u_camera_to_center_distance :\n"                         \
    "        u_camera_to_center_distance / camera_to_anchor_distance;\n"                          \
    "    highp float perspective_ratio = 0.5 + 0.5 * distance_ratio;\n"                           \
    "    size *= perspective_ratio;\n"                                                            \
    "    float fontScale = u_is_text ? size / 24.0 : size;\n"                                     \
    "    highp float symbol_rotation = 0.0;\n"                                                    \
    "    if (u_rotate_symbol) {\n"                                                                \
    "        vec4 offsetProjectedPoint = u_matrix * vec4(a_pos + vec2(1, 0), 0, 1);\n"            \
    "        vec2 a = projectedPoint.xy / projectedPoint.w;\n"                                    \
    "        vec2 b = offsetProjectedPoint.xy / offsetProjectedPoint.w;\n"                        \
    "        symbol_rotation = atan((b.y - a.y) / u_aspect_ratio, b.x - a.x);\n"                  \
    "    }\n"                                                                                     \
    "    highp float angle_sin = sin(segment_angle + symbol_rotation);\n"                         \
    "    highp float angle_cos = cos(segment_angle + symbol_rotation);\n"                         \
    "    mat2 rotation_matrix = mat2(angle_cos, -1.0 * angle_sin, angle_sin, angle_cos);\n"       \
    "    vec4 projected_pos = u_label_plane_matrix * vec4(a_projected_pos.xy, 0.0, 1.0);\n"       \
    "    gl_Position = u_gl_coord_matrix * vec4(projected_pos.xy / projected_pos.w + rotation_matrix * (a_offset / 64.0 * fontScale), 0.0, 1.0);\n" \
    "    vec2 tex = a_tex / u_texsize;\n"                                                         \
    "    highp float incidence_stretch = camera_to_anchor_distance / (u_camera_to_center_distance * cos(u_pitch));\n" \
    "    highp float collision_adjustment = max(1.0, incidence_stretch / u_collision_y_stretch);\n" \
    "    highp float collision_perspective_ratio = 1.0 + 0.5 * ((camera_to_anchor_distance / u_camera_to_center_distance) - 1.0);\n" \
    "    highp float perspective_zoom_adjust = floor(log2(collision_perspective_ratio * collision_adjustment) * 10.0);\n" \
    "    vec2 fade_tex = vec2((a_labelminzoom + perspective_zoom_adjust) / 255.0, 0.0);\n"     \
    "    if (min(floor(fade_tex.x * 256.0), 255.0) >= u_fade_hidden_from) gl_Position = vec4(-2.0, -2.0, -2.0, 1.0);\n"

// The fade entry follows from the body: minimum zoom 100 plus an adjustment of 5 gives 105 / 255,
// and floor(105 / 255 * 256) is entry 105. A sum of 255 would give 256 and is clamped to 255, so a
// u_fade_hidden_from of 256 hides nothing. The hiding test ends the body because it replaces the
// finished gl_Position; -2 with w = 1 lies outside the clip range of -1 to 1. For icons, with
// u_is_text false, size is a plain factor: at size 1, an offset of 64 is one label-plane unit.
const char* const symbolIconVertex =
    SYMBOL_VERTEX_HEAD
    "varying vec2 v_tex;\n"
    "varying vec2 v_fade_tex;\n"
    VERTEX_FLOAT(opacity, lowp)
    "void main() {\n"
    VERTEX_RESOLVE_FLOAT(opacity, lowp)
    SYMBOL_VERTEX_BODY
    "    v_tex = tex;\n"
    "    v_fade_tex = fade_tex;\n"
    "}\n";

// The fade entry and the opacity multiply: 0.5 and 0.5 leave a quarter of the icon. The factor
// applies to the whole texel, colour and alpha alike, so the texture is expected to hold
// premultiplied colour.
const char* const symbolIconFragment =
    "uniform sampler2D u_texture;\n"
    "uniform sampler2D u_fadetexture;\n"
    FRAGMENT_FLOAT(opacity, lowp)
    "varying vec2 v_tex;\n"
    "varying vec2 v_fade_tex;\n"
    "void main() {\n"
    FRAGMENT_RESOLVE(opacity, lowp float)
    "    lowp float alpha = texture2D(u_fadetexture, v_fade_tex).a * opacity;\n"
    "    gl_FragColor = texture2D(u_texture, v_tex) * alpha;\n"
    OVERDRAW_WHITE
    "}\n";

// Texture and fade coordinates share one vec4, and the clip-space w and the size share a vec2, so
// four values take two varyings; the fragment source unpacks them in the same order. The size
// passed on already includes the perspective factor, so both stages derive the same fontScale from
// it. gl_Position.w is read after the body has set it and widens the soft edge with distance in
// the fragment stage.
const char* const symbolSDFVertex =
    SYMBOL_VERTEX_HEAD
    "varying vec4 v_data0;\n"
    "varying vec2 v_data1;\n"
    VERTEX_COLOR(fill_color)
    VERTEX_COLOR(halo_color)
    VERTEX_FLOAT(opacity, lowp)
    VERTEX_FLOAT(halo_width, lowp)
    VERTEX_FLOAT(halo_blur, lowp)
    "void main() {\n"
    VERTEX_RESOLVE_COLOR(fill_color)
    VERTEX_RESOLVE_COLOR(halo_color)
    VERTEX_RESOLVE_FLOAT(opacity, lowp)
    VERTEX_RESOLVE_FLOAT(halo_width, lowp)
    VERTEX_RESOLVE_FLOAT(halo_blur, lowp)
    SYMBOL_VERTEX_BODY
    "    v_data0 = vec4(tex.x, tex.y, fade_tex.x, fade_tex.y);\n"
    "    v_data1 = vec2(gl_Position.w, size);\n"
    "}\n";

// The texture's alpha is a distance value, and the glyph edge lies at 192 / 256 = 0.75. A halo
// lowers that threshold: width 0 gives 6 / 8 = 0.75, the same edge, and width 2 at fontScale 1
// gives 0.5, further out. gamma is half the width of the smoothstep ramp, narrower for larger
// glyphs, and halo_blur widens it. One draw yields either fill or halo, by u_is_halo. EDGE_GAMMA
// expands without parentheses, so it only works as a term of a sum or as the dividend. fontScale
// and u_gamma_scale must not be zero.
const char* const symbolSDFFragment =
    "#define SDF_PX 8.0\n"
    "#define EDGE_GAMMA 0.105 / DEVICE_PIXEL_RATIO\n"
    "uniform bool u_is_halo;\n"
    "uniform sampler2D u_texture;\n"
    "uniform sampler2D u_fadetexture;\n"
    "uniform highp float u_gamma_scale;\n"
    "uniform bool u_is_text;\n"
    "varying vec4 v_data0;\n"
    "varying vec2 v_data1;\n"
    FRAGMENT_COLOR(fill_color)
    FRAGMENT_COLOR(halo_color)
    FRAGMENT_FLOAT(opacity, lowp)
    FRAGMENT_FLOAT(halo_width, lowp)
    FRAGMENT_FLOAT(halo_blur, lowp)
    "void main() {\n"
    FRAGMENT_RESOLVE(fill_color, highp vec4)
    FRAGMENT_RESOLVE(halo_color, highp vec4)
    FRAGMENT_RESOLVE(opacity, lowp float)
    FRAGMENT_RESOLVE(halo_width, lowp float)
    FRAGMENT_RESOLVE(halo_blur, lowp float)
    "    vec2 tex = v_data0.xy;\n"
    "    vec2 fade_tex = v_data0.zw;\n"
    "    float gamma_scale = v_data1.x;\n"
    "    float size = v_data1.y;\n"
    "    float fontScale = u_is_text ? size / 24.0 : size;\n"
    "    lowp vec4 color = fill_color;\n"
    "    highp float gamma = EDGE_GAMMA / (fontScale * u_gamma_scale);\n"
    "    lowp float buff = (256.0 - 64.0) / 256.0;\n"
    "    if (u_is_halo) {\n"
    "        color = halo_color;\n"
    "        gamma = (halo_blur * 1.19 / SDF_PX + EDGE_GAMMA) / (fontScale * u_gamma_scale);\n"
    "        buff = (6.0 - halo_width / fontScale) / SDF_PX;\n"
    "    }\n"
    "    lowp float dist = texture2D(u_texture, tex).a;\n"
    "    lowp float fade_alpha = texture2D(u_fadetexture, fade_tex).a;\n"
    "    highp float gamma_scaled = gamma * gamma_scale;\n"
    "    highp float alpha = smoothstep(buff - gamma_scaled, buff + gamma_scaled, dist) * fade_alpha;\n"
    "    gl_FragColor = color * (alpha * opacity);\n"
    OVERDRAW_WHITE
    "}\n";

} // namespace shaders
} // namespace navgl
