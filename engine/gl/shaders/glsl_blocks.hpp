#pragma once

// Text blocks of the GLSL sources: the two forms of a data-driven paint
// property p (attribute a_p with its factor a_p_t, or the uniform u_p under
// "#define HAS_UNIFORM_u_p") and the overdraw-inspector ending.
//
// VERTEX_FLOAT / VERTEX_COLOR declare a property the fragment stage reads
// too (a varying named p in attribute form); VERTEX_ONLY_FLOAT /
// VERTEX_ONLY_COLOR one that only the vertex stage reads, resolved into a
// local by VERTEX_RESOLVE_LOCAL / VERTEX_RESOLVE_LOCAL_COLOR. The RESOLVE
// blocks go at the top of main(). OVERDRAW_WHITE ends a fragment stage that
// the overdraw inspector counts, OVERDRAW_CLEAR one whose fragments it
// counted when they were drawn before (the extrusion texture).
// PATTERN_POSITIONS(pos) sets the two pattern images' positions v_pos_a and
// v_pos_b of the vertex at `pos`.

#define PATTERN_POSITIONS(pos)                                                                        \
    "    v_pos_a = get_pattern_pos(u_pixel_coord_upper, u_pixel_coord_lower, u_scale_a * u_pattern_size_a, " \
    "u_tile_units_to_pixels, " #pos ");\n"                                                                 \
    "    v_pos_b = get_pattern_pos(u_pixel_coord_upper, u_pixel_coord_lower, u_scale_b * u_pattern_size_b, " \
    "u_tile_units_to_pixels, " #pos ");\n"

#define VERTEX_ONLY_FLOAT(name, precision)                    \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                         \
    "uniform lowp float a_" #name "_t;\n"                       \
    "attribute " #precision " vec2 a_" #name ";\n"              \
    "#else\n"                                                   \
    "uniform " #precision " float u_" #name ";\n"               \
    "#endif\n"

#define VERTEX_RESOLVE_LOCAL(name, precision)                                       \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                                           \
    "    " #precision " float " #name " = unpack_mix_vec2(a_" #name ", a_" #name "_t);\n" \
    "#else\n"                                                                     \
    "    " #precision " float " #name " = u_" #name ";\n"                         \
    "#endif\n"

#define VERTEX_FLOAT(name, precision)                     \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                         \
    "uniform lowp float a_" #name "_t;\n"                       \
    "attribute " #precision " vec2 a_" #name ";\n"              \
    "varying " #precision " float " #name ";\n"                 \
    "#else\n"                                                   \
    "uniform " #precision " float u_" #name ";\n"               \
    "#endif\n"

#define VERTEX_RESOLVE_FLOAT(name, precision)                                     \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                                           \
    "    " #name " = unpack_mix_vec2(a_" #name ", a_" #name "_t);\n"              \
    "#else\n"                                                                     \
    "    " #precision " float " #name " = u_" #name ";\n"                         \
    "#endif\n"

#define FRAGMENT_FLOAT(name, precision)                         \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                         \
    "varying " #precision " float " #name ";\n"                 \
    "#else\n"                                                   \
    "uniform " #precision " float u_" #name ";\n"               \
    "#endif\n"

#define FRAGMENT_RESOLVE(name, type)                            \
    "#ifdef HAS_UNIFORM_u_" #name "\n"                          \
    "    " #type " " #name " = u_" #name ";\n"                  \
    "#endif\n"

#define VERTEX_COLOR(name)                                      \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                         \
    "uniform lowp float a_" #name "_t;\n"                       \
    "attribute highp vec4 a_" #name ";\n"                       \
    "varying highp vec4 " #name ";\n"                           \
    "#else\n"                                                   \
    "uniform highp vec4 u_" #name ";\n"                         \
    "#endif\n"

#define VERTEX_RESOLVE_COLOR(name)                                            \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                                       \
    "    " #name " = unpack_mix_vec4(a_" #name ", a_" #name "_t);\n"          \
    "#else\n"                                                                 \
    "    highp vec4 " #name " = u_" #name ";\n"                               \
    "#endif\n"

#define FRAGMENT_COLOR(name)                                    \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                         \
    "varying highp vec4 " #name ";\n"                           \
    "#else\n"                                                   \
    "uniform highp vec4 u_" #name ";\n"                         \
    "#endif\n"

#define VERTEX_ONLY_COLOR(name)                                 \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                         \
    "uniform lowp float a_" #name "_t;\n"                       \
    "attribute highp vec4 a_" #name ";\n"                       \
    "#else\n"                                                   \
    "uniform highp vec4 u_" #name ";\n"                         \
    "#endif\n"

#define VERTEX_RESOLVE_LOCAL_COLOR(name)                                               \
    "#ifndef HAS_UNIFORM_u_" #name "\n"                                               \
    "    highp vec4 " #name " = unpack_mix_vec4(a_" #name ", a_" #name "_t);\n"        \
    "#else\n"                                                                         \
    "    highp vec4 " #name " = u_" #name ";\n"                                       \
    "#endif\n"

#define OVERDRAW_WHITE                                          \
    "#ifdef OVERDRAW_INSPECTOR\n"                               \
    "    gl_FragColor = vec4(1.0);\n"                           \
    "#endif\n"

#define OVERDRAW_CLEAR                                          \
    "#ifdef OVERDRAW_INSPECTOR\n"                               \
    "    gl_FragColor = vec4(0.0);\n"                           \
    "#endif\n"
