/*
 * Checks the text written for tile ids, the order in which shader texts are put together, and the
 * identifier made from a vertex and a fragment text. The id and parameter types are declared here,
 * so the engine's functions must work from the field names alone. Expected texts are exact,
 * because a changed separator or hash gives a different string.
 */
#include "engine/util/shader_source.hpp"
#include "engine/util/tile_id_text.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace navgl;

namespace {

struct Canonical {
    uint8_t z;
    uint32_t x, y;
};
struct Overscaled {
    uint8_t overscaledZ;
    int16_t wrap;
    Canonical canonical;
};
struct Unwrapped {
    int16_t wrap;
    Canonical canonical;
};

// Sits in the same namespace as Overscaled so that argument-dependent lookup finds it for the
// stream test.
std::ostream& operator<<(std::ostream& os, const Overscaled& id) {
    return util::writeTileID(os, id);
}

struct Parameters {
    std::string defines;
};

} // namespace

TEST(TileIDText, Forms) {
    EXPECT_EQ(util::toString(Canonical{ 0, 0, 0 }), "0/0/0");
    // z is a uint8_t, which a stream would write as a character; the expected text needs it as a
    // number.
    EXPECT_EQ(util::toString(Canonical{ 14, 8190, 5447 }), "14/8190/5447");
    EXPECT_EQ(util::toString(Canonical{ 32, 4294967295u, 1 }), "32/4294967295/1");
    // The wrap of 3 does not appear in this form; the part after the arrow is overscaledZ.
    EXPECT_EQ(util::toString(Overscaled{ 16, 3, { 14, 8190, 5447 } }), "14/8190/5447=>16");
    // The wrap carries a sign even when it is zero, hence "+0".
    EXPECT_EQ(util::toString(Unwrapped{ 0, { 14, 8190, 5447 } }), "14/8190/5447+0");
    EXPECT_EQ(util::toString(Unwrapped{ -1, { 14, 8190, 5447 } }), "14/8190/5447-1");
    EXPECT_EQ(util::toString(Unwrapped{ 2, { 14, 8190, 5447 } }), "14/8190/5447+2");

    std::ostringstream os;
    os << Overscaled{ 6, 0, { 4, 3, 5 } };
    EXPECT_EQ(os.str(), "4/3/5=>6");
}

TEST(ShaderSource, AssemblyOrder) {
    const Parameters parameters{ "#define DEVICE_PIXEL_RATIO 1.00000\n" };
    const std::string vertex = shaders::vertexSource(parameters, "void main() {}");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(vertex.rfind(parameters.defines + "\n#ifdef GL_ES\nprecision highp float;", 0), 0u);
    EXPECT_NE(vertex.find("vec2 get_pattern_pos("), std::string::npos);
    EXPECT_NE(vertex.find("vec4 unpack_mix_vec4("), std::string::npos);
    // 14 is the length of "void main() {}".
    EXPECT_EQ(vertex.substr(vertex.size() - 14), "void main() {}");

    const std::string fragment = shaders::fragmentSource(parameters, "void main() {}");
    EXPECT_EQ(fragment, parameters.defines + shaders::fragmentPrelude() + "void main() {}");
    EXPECT_EQ(std::string(shaders::fragmentPrelude()).rfind("\n#ifdef GL_ES\nprecision mediump float;", 0),
              0u);
    EXPECT_EQ(fragment.find("unpack_float"), std::string::npos);
}

TEST(ShaderSource, ProgramIdentifier) {
    EXPECT_EQ(shaders::programIdentifier("", ""), "cbf29ce484222325cbf29ce484222325v2");
    // FNV-1a("a") = af63dc4c8601ec8c.
    EXPECT_EQ(shaders::programIdentifier("a", "a"), "af63dc4c8601ec8caf63dc4c8601ec8cv2");

    // Both programs have the same bodies, so the defines alone must make the identifiers differ.
    const Parameters one{ "#define A 1\n" }, other{ "#define A 2\n" };
    EXPECT_NE(shaders::programIdentifier(shaders::vertexSource(one, "x"),
                                         shaders::fragmentSource(one, "y")),
              shaders::programIdentifier(shaders::vertexSource(other, "x"),
                                         shaders::fragmentSource(other, "y")));

    // Only the vertex hash is padded: find a fragment text whose hash starts
    // with a zero nibble and check the length.
    for (int i = 0; i < 10000; ++i) {
        const std::string id = shaders::programIdentifier("", std::to_string(i));
        // A full identifier has 16 + 16 + 2 = 34 characters; a shorter one means the fragment hash
        // lost leading zeros. About one text in 16 does this, so the loop normally ends early.
        if (id.size() < 34) {
            EXPECT_EQ(id.substr(0, 16), "cbf29ce484222325");
            EXPECT_EQ(id.substr(id.size() - 2), "v2");
            return;
        }
    }
    FAIL() << "no short identifier found";
}
