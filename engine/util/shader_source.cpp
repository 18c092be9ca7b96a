/*
 * Builds shader source texts and derives an identifier from finished ones. Each stage is the
 * caller's define block, then a fixed prelude, then the program's own source; the vertex prelude
 * also carries unpacking helpers, while the fragment prelude only deals with precision.
 * programIdentifier hashes just the texts it is given, so a changed define or prelude alters the
 * identifier only if those texts include it.
 */
#include "engine/util/shader_source.hpp"

#include <cinttypes>
#include <cstdio>

namespace navgl {
namespace shaders {

namespace {

// Outside GL ES the precision qualifiers mean nothing: defined away.
#define PRECISION_QUALIFIERS_AWAY \
    "#else\n" \
    "\n" \
    "#if !defined(lowp)\n" \
    "#define lowp\n" \
    "#endif\n" \
    "\n" \
    "#if !defined(mediump)\n" \
    "#define mediump\n" \
    "#endif\n" \
    "\n" \
    "#if !defined(highp)\n" \
    "#define highp\n" \
    "#endif\n" \
    "\n" \
    "#endif\n"

// The text opens with a line break, so a define block without one at its end still leaves #ifdef
// on its own line. get_pattern_pos reduces upper * 65536 + lower in two steps of 256: upper 1,
// lower 0 and pattern size 10 give 256 mod 10 = 6, then 1536 mod 10 = 6, the same as 65536 mod 10.
const char* const vertexPreludeText = R"GLSL(
#ifdef GL_ES
precision highp float;
)GLSL"
    PRECISION_QUALIFIERS_AWAY R"GLSL(
// Two 8-bit unsigned values packed as floor(a) * 256 + b.
vec2 unpack_float(const float packedValue) {
    int packedIntValue = int(packedValue);
    int v0 = packedIntValue / 256;
    return vec2(v0, packedIntValue - v0 * 256);
}

// Red and green packed in the first component, blue and alpha in the second.
vec4 decode_color(const vec2 encodedColor) {
    return vec4(
        unpack_float(encodedColor[0]) / 255.0,
        unpack_float(encodedColor[1]) / 255.0
    );
}

float unpack_mix_vec2(const vec2 packedValue, const float t) {
    return mix(packedValue[0], packedValue[1], t);
}

vec4 unpack_mix_vec4(const vec4 packedColors, const float t) {
    vec4 minColor = decode_color(vec2(packedColors[0], packedColors[1]));
    vec4 maxColor = decode_color(vec2(packedColors[2], packedColors[3]));
    return mix(minColor, maxColor, t);
}

// The tile origin's pixel coordinate comes split in two 16-bit halves, as
// highp float guarantees only 16 bits; the nested mods keep the offset exact.
vec2 get_pattern_pos(const vec2 pixel_coord_upper, const vec2 pixel_coord_lower,
    const vec2 pattern_size, const float tile_units_to_pixels, const vec2 pos) {

    vec2 offset = mod(mod(mod(pixel_coord_upper, pattern_size) * 256.0, pattern_size) * 256.0 + pixel_coord_lower, pattern_size);
    return (tile_units_to_pixels * pos + offset) / pattern_size;
}
)GLSL";

const char* const fragmentPreludeText = R"GLSL(
#ifdef GL_ES
precision mediump float;
)GLSL"
    PRECISION_QUALIFIERS_AWAY "\n";

uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned, so a byte of 0x80 or more is not sign-extended into the upper hash bits.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

const char* fragmentPrelude() {
    return fragmentPreludeText;
}

std::string vertexSource(const std::string& defines, const std::string& source) {
    return defines + vertexPreludeText + source;
}

std::string fragmentSource(const std::string& defines, const std::string& source) {
    return defines + fragmentPreludeText + source;
}

std::string programIdentifier(const std::string& vertexSource, const std::string& fragmentSource) {
    // Needs at most 35 bytes: twice 16 digits, two characters and the terminator. Padding the
    // first hash fixes where the second begins.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64 "%" PRIx64 "v2", fnv1a(vertexSource),
                  fnv1a(fragmentSource));
    return buffer;
}

} // namespace shaders
} // namespace navgl
