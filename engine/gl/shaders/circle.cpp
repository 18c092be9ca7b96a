/*
 * Holds the two stages of the circle program as text joined from literals and property blocks. The
 * vertex stage unpacks a corner and its centre from one attribute, offsets the corner by radius
 * plus stroke width, and passes the corner direction on in v_data. The fragment stage turns that
 * interpolated direction into a distance from the centre, which decides both the coverage and the
 * blend of fill and stroke.
 */
#include "engine/gl/shaders/glsl_blocks.hpp"
#include "engine/gl/shaders/shaders.hpp"

// Circles: four corners per point pushed out from the centre in the vertex
// stage, shaded into an antialiased disc with an optional stroke.

namespace navgl {
namespace shaders {

// Each a_pos component holds twice the centre plus a corner bit: (21, 40) gives extrude (1, -1)
// and centre (10, 20). With u_pitch_with_map the offset is added before the matrix, so the disc
// lies in the map plane; otherwise it is added in clip space and faces the screen. There,
// multiplying by gl_Position.w cancels the perspective divide and keeps the size constant, while
// multiplying by the camera distance lets far circles shrink. The two agree where w equals that
// distance.
const char* const circleVertex =
    "uniform mat4 u_matrix;\n"
    "uniform bool u_scale_with_map;\n"
    "uniform bool u_pitch_with_map;\n"
    "uniform vec2 u_extrude_scale;\n"
    "uniform highp float u_camera_to_center_distance;\n"
    "attribute vec2 a_pos;\n"
    VERTEX_FLOAT(radius, mediump)
    VERTEX_COLOR(color)
    VERTEX_FLOAT(blur, lowp)
    VERTEX_FLOAT(opacity, lowp)
    VERTEX_FLOAT(stroke_width, mediump)
    VERTEX_COLOR(stroke_color)
    VERTEX_FLOAT(stroke_opacity, lowp)
    "varying vec3 v_data;\n"
    "void main(void) {\n"
    VERTEX_RESOLVE_FLOAT(radius, mediump)
    VERTEX_RESOLVE_COLOR(color)
    VERTEX_RESOLVE_FLOAT(blur, lowp)
    VERTEX_RESOLVE_FLOAT(opacity, lowp)
    VERTEX_RESOLVE_FLOAT(stroke_width, mediump)
    VERTEX_RESOLVE_COLOR(stroke_color)
    VERTEX_RESOLVE_FLOAT(stroke_opacity, lowp)
    "    vec2 extrude = vec2(mod(a_pos, 2.0) * 2.0 - 1.0);\n"
    "    vec2 circle_center = floor(a_pos * 0.5);\n"
    "    float size = radius + stroke_width;\n"
    "    if (u_pitch_with_map) {\n"
    "        vec2 corner_position = circle_center;\n"
    "        if (u_scale_with_map) {\n"
    "            corner_position += extrude * size * u_extrude_scale;\n"
    "        } else {\n"
    "            vec4 projected_center = u_matrix * vec4(circle_center, 0, 1);\n"
    "            corner_position += extrude * size * u_extrude_scale * (projected_center.w / u_camera_to_center_distance);\n"
    "        }\n"
    "        gl_Position = u_matrix * vec4(corner_position, 0, 1);\n"
    "    } else {\n"
    "        gl_Position = u_matrix * vec4(circle_center, 0, 1);\n"
    "        if (u_scale_with_map) {\n"
    "            gl_Position.xy += extrude * size * u_extrude_scale * u_camera_to_center_distance;\n"
    "        } else {\n"
    "            gl_Position.xy += extrude * size * u_extrude_scale * gl_Position.w;\n"
    "        }\n"
    "    }\n"
    "    lowp float antialiasblur = 1.0 / DEVICE_PIXEL_RATIO / size;\n"
    "    v_data = vec3(extrude.x, extrude.y, antialiasblur);\n"
    "}\n";

// The length has to be taken per fragment: all four corners have length 1.414, so a length
// interpolated from them would be constant. It is 0 at the centre and 1 at the outer rim, stroke
// included. The stroke begins at radius / (radius + stroke_width), so radius 6 with stroke 2 puts
// the border at 0.75. A stroke below 0.01 forces color_t to 0 and leaves the fill colour alone.
const char* const circleFragment =
    FRAGMENT_FLOAT(radius, mediump)
    FRAGMENT_COLOR(color)
    FRAGMENT_FLOAT(blur, lowp)
    FRAGMENT_FLOAT(opacity, lowp)
    FRAGMENT_FLOAT(stroke_width, mediump)
    FRAGMENT_COLOR(stroke_color)
    FRAGMENT_FLOAT(stroke_opacity, lowp)
    "varying vec3 v_data;\n"
    "void main() {\n"
    FRAGMENT_RESOLVE(radius, mediump float)
    FRAGMENT_RESOLVE(color, highp vec4)
    FRAGMENT_RESOLVE(blur, lowp float)
    FRAGMENT_RESOLVE(opacity, lowp float)
    FRAGMENT_RESOLVE(stroke_width, mediump float)
    FRAGMENT_RESOLVE(stroke_color, highp vec4)
    FRAGMENT_RESOLVE(stroke_opacity, lowp float)
    "    vec2 extrude = v_data.xy;\n"
    "    float extrude_length = length(extrude);\n"
    "    lowp float antialiasblur = v_data.z;\n"
    "    float antialiased_blur = -max(blur, antialiasblur);\n"
    "    float opacity_t = smoothstep(0.0, antialiased_blur, extrude_length - 1.0);\n"
    "    float color_t = stroke_width < 0.01 ? 0.0 : smoothstep(antialiased_blur, 0.0, extrude_length - radius / (radius + stroke_width));\n"
    "    gl_FragColor = opacity_t * mix(color * opacity, stroke_color * stroke_opacity, color_t);\n"
    OVERDRAW_WHITE
    "}\n";

} // namespace shaders
} // namespace navgl
