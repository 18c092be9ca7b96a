#pragma once

// Helpers of the fake GL's function bodies.

#include "tests/support/fake_gl/fake_gl.hpp"

#include <qopengl.h>

#include <cstdint>
#include <string>

namespace qovtest {
namespace fake_gl_detail {

void record(const char* name, const std::string& args);
std::string hex(unsigned value);
std::string num(double value);
std::string ids(GLsizei n, const GLuint* list);
std::string values(const GLfloat* v, GLsizei n);
std::string values(const GLint* v, GLsizei n);

} // namespace fake_gl_detail
} // namespace qovtest
