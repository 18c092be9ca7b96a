/*
 * Supplies GLSL source text as string constants, one vertex and one fragment source per program.
 * Data passes between the two stages through varyings, whose names and types have to match on both
 * sides or the program does not link. Where a fragment source uses an OVERDRAW macro, its raw
 * literal stops before the closing brace of main, so that literal concatenation puts the macro's
 * text inside main, after the colour is written.
 */
#include "engine/gl/shaders/glsl_blocks.hpp"
#include "engine/gl/shaders/shaders.hpp"

// The programs without data-driven paint properties: raster, debug,
// collision box, extrusion texture and marker.

namespace navgl {
namespace shaders {

// Texture positions run from 0 to 8192 and are scaled about the centre: with u_buffer_scale 2, 0
// becomes 0.25 and 8192 becomes 0.75. v_pos1 maps the result into a part of the second image:
// scale 0.5 and offset (0.5, 0) select x from 0.5 to 1 and y from 0 to 0.5.
const char* const rasterVertex = R"GLSL(
uniform mat4 u_matrix;
uniform vec2 u_tl_parent;
uniform float u_scale_parent;
uniform float u_buffer_scale;

attribute vec2 a_pos;
attribute vec2 a_texture_pos;

varying vec2 v_pos0;
varying vec2 v_pos1;

void main() {
    gl_Position = u_matrix * vec4(a_pos, 0, 1);
    v_pos0 = (((a_texture_pos / 8192.0) - 0.5) / u_buffer_scale) + 0.5;
    v_pos1 = (v_pos0 * u_scale_parent) + u_tl_parent;
}
)GLSL";

// Both texels are divided by their alpha first, because the colour adjustments need straight
// colour; the test on alpha avoids dividing by zero. The last line multiplies by alpha again for
// premultiplied blending. Weights (1, 0, 0), saturation 0, contrast 1 and brightness 0 to 1 leave
// a colour unchanged. A saturation factor of 1 with those weights gives the plain average, a grey.
const char* const rasterFragment = R"GLSL(
uniform float u_fade_t;
uniform float u_opacity;
uniform sampler2D u_image0;
uniform sampler2D u_image1;
varying vec2 v_pos0;
varying vec2 v_pos1;

uniform float u_brightness_low;
uniform float u_brightness_high;

uniform float u_saturation_factor;
uniform float u_contrast_factor;
uniform vec3 u_spin_weights;

void main() {
    vec4 color0 = texture2D(u_image0, v_pos0);
    vec4 color1 = texture2D(u_image1, v_pos1);
    if (color0.a > 0.0) {
        color0.rgb = color0.rgb / color0.a;
    }
    if (color1.a > 0.0) {
        color1.rgb = color1.rgb / color1.a;
    }
    vec4 color = mix(color0, color1, u_fade_t);
    color.a *= u_opacity;
    vec3 rgb = color.rgb;

    rgb = vec3(
        dot(rgb, u_spin_weights.xyz),
        dot(rgb, u_spin_weights.zxy),
        dot(rgb, u_spin_weights.yzx));

    float average = (color.r + color.g + color.b) / 3.0;
    rgb += (average - rgb) * u_saturation_factor;

    rgb = (rgb - 0.5) * u_contrast_factor + 0.5;

    vec3 low = vec3(u_brightness_low);
    vec3 high = vec3(u_brightness_high);

    gl_FragColor = vec4(mix(low, high, rgb) * color.a, color.a);

)GLSL"
    OVERDRAW_WHITE
    "}\n";

// step gives 1 from x = 8192 upwards and 0 below, so vertices on that edge get z = 1 and the
// others z = 0.
const char* const debugVertex = R"GLSL(
attribute vec2 a_pos;

uniform mat4 u_matrix;

void main() {
    gl_Position = u_matrix * vec4(a_pos, step(8192.0, a_pos.x), 1);
}
)GLSL";

// The colour is written as it comes, so under premultiplied blending u_color must already be
// multiplied by its alpha.
const char* const debugFragment = R"GLSL(
uniform highp vec4 u_color;

void main() {
    gl_FragColor = u_color;
}
)GLSL";

// The fade coordinate is worked out as in the symbol vertex body; change both together, or boxes
// and labels read different fade entries. At twice the centre distance the perspective ratio is
// 1.5, and with no further adjustment floor(log2(1.5) * 10) adds 5 to the placement zoom.
const char* const collisionBoxVertex = R"GLSL(
attribute vec2 a_pos;
attribute vec2 a_anchor_pos;
attribute vec2 a_extrude;
attribute vec2 a_data;

uniform mat4 u_matrix;
uniform float u_scale;
uniform float u_pitch;
uniform float u_collision_y_stretch;
uniform float u_camera_to_center_distance;

varying float v_max_zoom;
varying float v_placement_zoom;
varying float v_perspective_zoom_adjust;
varying vec2 v_fade_tex;

void main() {
    vec4 projectedPoint = u_matrix * vec4(a_anchor_pos, 0, 1);
    highp float camera_to_anchor_distance = projectedPoint.w;
    highp float collision_perspective_ratio = 1.0 + 0.5 * ((camera_to_anchor_distance / u_camera_to_center_distance) - 1.0);

    highp float incidence_stretch = camera_to_anchor_distance / (u_camera_to_center_distance * cos(u_pitch));
    highp float collision_adjustment = max(1.0, incidence_stretch / u_collision_y_stretch);

    gl_Position = u_matrix * vec4(a_pos + a_extrude * collision_perspective_ratio * collision_adjustment / u_scale, 0.0, 1.0);

    v_max_zoom = a_data.x;
    v_placement_zoom = a_data.y;

    v_perspective_zoom_adjust = floor(log2(collision_perspective_ratio * collision_adjustment) * 10.0);
    v_fade_tex = vec2((v_placement_zoom + v_perspective_zoom_adjust) / 255.0, 0.0);
}
)GLSL";

// Each later test overwrites the colour of the earlier ones, so blue wins over black, black over
// red and red over green. Colours are multiplied by alpha throughout, as premultiplied blending
// expects.
const char* const collisionBoxFragment = R"GLSL(
uniform float u_zoom;
uniform float u_maxzoom;
uniform sampler2D u_fadetexture;

varying float v_max_zoom;
varying float v_placement_zoom;
varying float v_perspective_zoom_adjust;
varying vec2 v_fade_tex;

void main() {
    float alpha = 0.5;

    // Green: no collision, the label is showing.
    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) * alpha;

    // Red: hidden by a collision at this zoom.
    if (texture2D(u_fadetexture, v_fade_tex).a < 1.0) {
        gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0) * alpha;
    }

    // Faded black: the box is not used at this zoom.
    if (u_zoom >= v_max_zoom + v_perspective_zoom_adjust) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0) * alpha * 0.25;
    }

    // Faded blue: placed beyond the zoom the collision tile considers.
    if (v_placement_zoom >= u_maxzoom) {
        gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0) * alpha * 0.2;
    }
}
)GLSL";

// a_pos has to run from 0 to 1: it is stretched by u_world for the position and used directly as
// the texture coordinate. The y flip makes a_pos.y = 0 sample the texture at 1.
const char* const extrusionTextureVertex = R"GLSL(
uniform mat4 u_matrix;
uniform vec2 u_world;
attribute vec2 a_pos;
varying vec2 v_pos;

void main() {
    gl_Position = u_matrix * vec4(a_pos * u_world, 0, 1);

    v_pos.x = a_pos.x;
    v_pos.y = 1.0 - a_pos.y;
}
)GLSL";

// Opacity scales all four channels, which keeps a premultiplied texel premultiplied.
const char* const extrusionTextureFragment = R"GLSL(
uniform sampler2D u_image;
uniform float u_opacity;
varying vec2 v_pos;

void main() {
    gl_FragColor = texture2D(u_image, v_pos) * u_opacity;

)GLSL"
    OVERDRAW_CLEAR
    "}\n";

// The offset is added before the matrix applies, so u_extrude_scale_1 must convert it to the units
// of a_pos: scale 4 turns (-8, 8) into (-32, 32). a_tex is not divided by a texture size and must
// already be normalised.
const char* const markerVertex = R"GLSL(
attribute vec2 a_pos;
attribute vec2 a_tex;
attribute vec2 a_offset;

uniform mat4 u_matrix;
uniform highp float u_extrude_scale_1;

varying vec2 v_tex;

void main() {
    vec2 extrude = u_extrude_scale_1 * a_offset;
    gl_Position = u_matrix * vec4(a_pos + extrude, 0, 1);
    v_tex = a_tex;
}
)GLSL";

const char* const markerFragment = R"GLSL(
uniform sampler2D u_texture;

varying highp vec2 v_tex;

void main() {
    gl_FragColor = texture2D(u_texture, v_tex);

)GLSL"
    OVERDRAW_WHITE
    "}\n";

} // namespace shaders
} // namespace navgl
