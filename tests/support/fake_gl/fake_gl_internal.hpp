#pragma once

// Helpers of the fake GL's function bodies.

#include "tests/support/fake_gl/fake_gl.hpp"

#include <qopengl.h>

#include <cstdint>
#include <string>

namespace qovtest {
namespace fake_gl_detail {

void record(const char* name, const std::string& args);

// Records a call, or only counts it while recording is off; the arguments
// are formatted only when recorded.
#define QOV_FAKE_GL_RECORD(name, args)                                        \
    do {                                                                     \
        if (::qovtest::fakeGl().recordCalls) {                               \
            ::qovtest::fake_gl_detail::record(name, args);                   \
        } else {                                                             \
            ++::qovtest::fakeGl().unrecordedCalls;                           \
        }                                                                    \
    } while (0)
std::string hex(unsigned value);
std::string num(double value);
std::string ids(GLsizei n, const GLuint* list);
std::string values(const GLfloat* v, GLsizei n);
std::string values(const GLint* v, GLsizei n);

} // namespace fake_gl_detail
} // namespace qovtest
