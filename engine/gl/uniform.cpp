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
    void operator()(const Mat4& m) const {
        GLfloat f[16];
        for (std::size_t i = 0; i < 16; ++i) f[i] = GLfloat(m[i]);
        glUniformMatrix4fv(location, 1, GL_FALSE, f);
    }
    void operator()(const Size& s) const {
        const GLfloat f[2] = {GLfloat(s.width), GLfloat(s.height)};
        glUniform2fv(location, 1, f);
    }
    void operator()(const UShort2& v) const {
        const GLfloat f[2] = {GLfloat(v[0]), GLfloat(v[1])};
        glUniform2fv(location, 1, f);
    }
    void operator()(bool v) const { glUniform1i(location, v ? 1 : 0); }
    void operator()(TextureUnit v) const { glUniform1i(location, v.unit); }
};
} // namespace

void uploadUniform(int32_t location, const UniformValue& value) {
    std::visit(Uploader{location}, value);
}

void UniformState::set(const UniformValue& value) {
    if (location < 0) return;
    if (current && *current == value) return;
    current = value;
    uploadUniform(location, value);
}

} // namespace gl
} // namespace navgl
