/*
 * Sends uniform values to GL and skips those that have not changed. UniformState::set compares the
 * new value with the last one recorded for its location, and only on a difference records it and
 * hands it to uploadUniform, which picks the GL call by the value's kind. GL applies these calls
 * to the program in use, so the owning program must be current before either is called.
 */
#include "engine/gl/uniform.hpp"

#include "engine/globals/gl_functions.hpp"

namespace navgl {
namespace gl {

namespace {
struct Uploader {
    GLint location;
    void operator()(float v) const { glUniform1f(location, v); }
    void operator()(const Float2& v) const { glUniform2fv(location, 1, v.data()); }
    void operator()(const Float3& v) const { glUniform3fv(location, 1, v.data()); }
    void operator()(const Color& v) const {
        const GLfloat c[4] = {v.r, v.g, v.b, v.a};
        glUniform4fv(location, 1, c);
    }
    // GL takes floats here, so the doubles are narrowed one by one. GL_FALSE means the array is
    // already in column-major order.
    void operator()(const Mat4& m) const {
        GLfloat f[16];
        for (std::size_t i = 0; i < 16; ++i) f[i] = GLfloat(m[i]);
        glUniformMatrix4fv(location, 1, GL_FALSE, f);
    }
    void operator()(const Size& s) const {
        const GLfloat f[2] = {GLfloat(s.width), GLfloat(s.height)};
        glUniform2fv(location, 1, f);
    }
    // Integers are widened to floats because a vec2 uniform accepts only the float calls.
    void operator()(const UShort2& v) const {
        const GLfloat f[2] = {GLfloat(v[0]), GLfloat(v[1])};
        glUniform2fv(location, 1, f);
    }
    void operator()(bool v) const { glUniform1i(location, v ? 1 : 0); }
    // A sampler takes the plain unit index, not GL_TEXTURE0 plus the index.
    void operator()(TextureUnit v) const { glUniform1i(location, v.unit); }
};
} // namespace

void uploadUniform(int32_t location, const UniformValue& value) {
    std::visit(Uploader{location}, value);
}

namespace {
// The switch in UniformState::set and the matrix specialisation name kinds by index; these checks
// stop the build if the variant's size or the matrix's place changes.
static_assert(std::variant_size_v<UniformValue> == 9, "every kind has its case below");
static_assert(std::is_same_v<std::variant_alternative_t<4, UniformValue>, Mat4>, "kind 4 is the matrix");
template <std::size_t I>
bool sameAlternative(const UniformValue& a, const UniformValue& b) {
    // Both variants must hold kind I, since get_if returns null otherwise; the caller checks the
    // indices first.
    return *std::get_if<I>(&a) == *std::get_if<I>(&b);
}
// Matrices of neighbouring tiles differ in their translation: compare from
// the end.
template <>
bool sameAlternative<4>(const UniformValue& a, const UniformValue& b) {
    const Mat4& x = *std::get_if<4>(&a);
    const Mat4& y = *std::get_if<4>(&b);
    // In column-major order the translation sits in elements 12 to 14, so a moved tile is usually
    // told apart within the first few steps.
    for (std::size_t i = 16; i-- > 0;) {
        if (!(x[i] == y[i])) return false;
    }
    return true;
}
} // namespace

void UniformState::set(const UniformValue& value) {
    // GL reports -1 for a uniform the linked program does not use.
    if (location < 0) return;
    if (current && current->index() == value.index()) {
        // Equality per kind without a visit: this runs for every uniform of
        // every draw.
        bool same = false;
        switch (value.index()) {
        case 0: same = sameAlternative<0>(*current, value); break;
        case 1: same = sameAlternative<1>(*current, value); break;
        case 2: same = sameAlternative<2>(*current, value); break;
        case 3: same = sameAlternative<3>(*current, value); break;
        case 4: same = sameAlternative<4>(*current, value); break;
        case 5: same = sameAlternative<5>(*current, value); break;
        case 6: same = sameAlternative<6>(*current, value); break;
        case 7: same = sameAlternative<7>(*current, value); break;
        case 8: same = sameAlternative<8>(*current, value); break;
        default: same = *current == value; break;
        }
        if (same) return;
    }
    current = value;
    uploadUniform(location, value);
}

} // namespace gl
} // namespace navgl
