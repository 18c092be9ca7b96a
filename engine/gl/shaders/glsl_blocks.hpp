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

// Each form for the property named by the text `name`, of GLSL type `type`,
// packed in attributes of type `packed` (two floats in a vec2, a colour in a
// vec4) that `unpack` mixes by the factor; `target` is what the resolved
// value is written to: the property's varying, or a local declared there.
#define VERTEX_ONLY_PROPERTY(name, packed, type)                    \
    "#ifndef HAS_UNIFORM_u_" name "\n"                              \
    "uniform lowp float a_" name "_t;\n"                            \
    "attribute " packed " a_" name ";\n"                            \
    "#else\n"                                                       \
    "uniform " type " u_" name ";\n"                                \
    "#endif\n"

#define VERTEX_PROPERTY(name, packed, type)                         \
    "#ifndef HAS_UNIFORM_u_" name "\n"                              \
    "uniform lowp float a_" name "_t;\n"                            \
    "attribute " packed " a_" name ";\n"                            \
    "varying " type " " name ";\n"                                  \
    "#else\n"                                                       \
    "uniform " type " u_" name ";\n"                                \
    "#endif\n"

#define VERTEX_RESOLVE_PROPERTY(name, type, unpack, target)         \
    "#ifndef HAS_UNIFORM_u_" name "\n"                              \
    "    " target " = " unpack "(a_" name ", a_" name "_t);\n"      \
    "#else\n"                                                       \
    "    " type " " name " = u_" name ";\n"                         \
    "#endif\n"

#define FRAGMENT_PROPERTY(name, type)                               \
    "#ifndef HAS_UNIFORM_u_" name "\n"                              \
    "varying " type " " name ";\n"                                  \
    "#else\n"                                                       \
    "uniform " type " u_" name ";\n"                                \
    "#endif\n"

#define VERTEX_ONLY_FLOAT(name, precision) VERTEX_ONLY_PROPERTY(#name, #precision " vec2", #precision " float")
#define VERTEX_FLOAT(name, precision) VERTEX_PROPERTY(#name, #precision " vec2", #precision " float")
#define VERTEX_RESOLVE_LOCAL(name, precision) \
    VERTEX_RESOLVE_PROPERTY(#name, #precision " float", "unpack_mix_vec2", #precision " float " #name)
#define VERTEX_RESOLVE_FLOAT(name, precision) \
    VERTEX_RESOLVE_PROPERTY(#name, #precision " float", "unpack_mix_vec2", #name)
#define FRAGMENT_FLOAT(name, precision) FRAGMENT_PROPERTY(#name, #precision " float")

#define VERTEX_ONLY_COLOR(name) VERTEX_ONLY_PROPERTY(#name, "highp vec4", "highp vec4")
#define VERTEX_COLOR(name) VERTEX_PROPERTY(#name, "highp vec4", "highp vec4")
#define VERTEX_RESOLVE_LOCAL_COLOR(name) \
    VERTEX_RESOLVE_PROPERTY(#name, "highp vec4", "unpack_mix_vec4", "highp vec4 " #name)
#define VERTEX_RESOLVE_COLOR(name) VERTEX_RESOLVE_PROPERTY(#name, "highp vec4", "unpack_mix_vec4", #name)
#define FRAGMENT_COLOR(name) FRAGMENT_PROPERTY(#name, "highp vec4")

#define FRAGMENT_RESOLVE(name, type)                            \
    "#ifdef HAS_UNIFORM_u_" #name "\n"                          \
    "    " #type " " #name " = u_" #name ";\n"                  \
    "#endif\n"

#define OVERDRAW_WHITE                                          \
    "#ifdef OVERDRAW_INSPECTOR\n"                               \
    "    gl_FragColor = vec4(1.0);\n"                           \
    "#endif\n"

#define OVERDRAW_CLEAR                                          \
    "#ifdef OVERDRAW_INSPECTOR\n"                               \
    "    gl_FragColor = vec4(0.0);\n"                           \
    "#endif\n"
