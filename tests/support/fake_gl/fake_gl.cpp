// Hand-written bodies of the fake GL: calls that hand out ids or answer
// queries. Every other wrapper is in fake_gl_generated.cpp.
#include "tests/support/fake_gl/fake_gl_internal.hpp"

#include "engine/globals/gl_functions.hpp"

#include <cstdio>
#include <cstring>
#include <map>

namespace qovtest {

namespace {
// Plays the part of a GL driver for tests: the GL functions here record their call as text, hand
// out ids from counters and answer queries from fields that a test sets on fakeGl(). Core
// functions are defined under their own names in navgl::gl, while extension functions are reached
// through pointers from fakeGlLookup(). Three function-local statics hold the state: the FakeGl
// object, these id counters and the link status per program. They last for the whole process, so a
// test that needs a known start calls resetFakeGl() first.
struct Ids {
    // Ids start at 1 because GL keeps 0 for "no object". Each kind counts on its own, so texture 1
    // and buffer 1 can exist side by side.
    GLuint shader = 1, program = 1, buffer = 1, texture = 1, framebuffer = 1, renderbuffer = 1,
           vertexArray = 1;
    // Starts at 0, which is a valid uniform location; GL reports a missing uniform as -1.
    int32_t nextUniformLocation = 0;
    // Keyed by the uniform's name alone, so a name has the same location in every program.
    std::map<std::string, int32_t> freshLocations;
};
Ids& ids() {
    static Ids value;
    return value;
}
// Link status after the last glLinkProgram or glProgramBinary per program.
std::map<GLuint, int32_t>& programStatus() {
    // A program that was never linked has no entry, and glGetProgramiv reports 0 for it.
    static std::map<GLuint, int32_t> value;
    return value;
}
// Takes the counter by reference so that the next call goes on from there: with the counter at 4
// and n = 3 it writes 4, 5, 6 and leaves 7. Ids are not reused before a reset, even after a
// delete.
void hand(GLsizei n, GLuint* out, GLuint& counter) {
    for (GLsizei i = 0; i < n; ++i) out[i] = counter++;
}
} // namespace

FakeGl& fakeGl() {
    static FakeGl value;
    return value;
}

// The three parts have to be reset together. If ids restarted at 1 while the link statuses stayed,
// a new program 1 would report the old program's status before it was linked.
void resetFakeGl() {
    fakeGl() = FakeGl();
    ids() = Ids();
    programStatus().clear();
}

std::vector<std::string> FakeGl::take() {
    std::vector<std::string> out;
    // The swap leaves the record empty, so the next take() returns only the calls made after this
    // one.
    out.swap(calls);
    return out;
}

// Matches by prefix and leaves the record as it is, unlike take(). "glGetProgram" finds
// glGetProgramiv and glGetProgramInfoLog alike; ending the prefix with "(" pins it to one
// function.
std::vector<std::string> FakeGl::callsNamed(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
}

namespace fake_gl_detail {
// A recorded line reads like source code, for example "glBindVertexArray(3)", and tests compare
// against exactly this form.
void record(const char* name, const std::string& args) { fakeGl().calls.push_back(std::string(name) + "(" + args + ")"); }
std::string hex(unsigned value) {
    char b[16];
    // Pads to four upper-case digits: 0xDE1 becomes "0x0DE1". Larger values simply get longer, and
    // eight digits still fit the buffer.
    std::snprintf(b, sizeof b, "0x%04X", value);
    return b;
}
std::string num(double value) {
    char b[32];
    // %g keeps six significant digits and drops trailing zeros: 1.0 gives "1" and a third gives
    // "0.333333". Numbers that differ only beyond that look the same in the record. The decimal
    // sign follows the C library's locale.
    std::snprintf(b, sizeof b, "%g", value);
    return b;
}
// Ids 1, 2 and 3 give "[1,2,3]", without spaces; with n = 0 the list is not read and the result is
// "[]".
std::string ids(GLsizei n, const GLuint* list) {
    std::string s = "[";
    for (GLsizei i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(list[i]);
    return s + "]";
}
// Floats pass through num(), so they are rounded to its six digits; the integer overload below
// writes its values in full.
std::string values(const GLfloat* v, GLsizei n) {
    std::string s = "[";
    for (GLsizei i = 0; i < n; ++i) s += (i ? "," : "") + num(v[i]);
    return s + "]";
}
std::string values(const GLint* v, GLsizei n) {
    std::string s = "[";
    for (GLsizei i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}
} // namespace fake_gl_detail

using namespace fake_gl_detail;

namespace {

// Extension functions.
void fakeGenVertexArrays(int32_t n, uint32_t* out) {
    QOV_FAKE_GL_RECORD("glGenVertexArrays", std::to_string(n));
    hand(n, out, ids().vertexArray);
}
void fakeBindVertexArray(uint32_t id) { QOV_FAKE_GL_RECORD("glBindVertexArray", std::to_string(id)); }
// The qualified name is needed: plain ids in this unnamed namespace finds the accessor of the
// counters, which hides the list formatter.
void fakeDeleteVertexArrays(int32_t n, const uint32_t* list) { QOV_FAKE_GL_RECORD("glDeleteVertexArrays", fake_gl_detail::ids(n, list)); }
void fakeGetProgramBinary(uint32_t program, int32_t bufSize, int32_t* length, uint32_t* format, void* out) {
    QOV_FAKE_GL_RECORD("glGetProgramBinary", std::to_string(program));
    const std::string& b = fakeGl().binary;
    // Copies no more than the caller's buffer holds. With shortBinary set, the reported length is
    // one less than what was copied, say 15 for 16 bytes, so a test can see how the caller treats
    // a length that differs from the one it asked for.
    const int32_t n = std::min<int32_t>(bufSize, int32_t(b.size()));
    std::memcpy(out, b.data(), std::size_t(n));
    *length = fakeGl().shortBinary ? n - 1 : n;
    *format = fakeGl().binaryFormat;
}
// The bytes themselves are ignored; only their length is recorded.
void fakeProgramBinary(uint32_t program, uint32_t format, const void*, int32_t length) {
    QOV_FAKE_GL_RECORD("glProgramBinary", std::to_string(program) + ", " + hex(format) + ", " + std::to_string(length));
    ++fakeGl().binaryUploads;
    // Overwrites the status of an earlier glLinkProgram, as both share one map. Setting
    // binaryLinkStatus to 0 lets a test act out a driver that rejects a stored binary.
    programStatus()[program] = fakeGl().binaryLinkStatus;
}
void fakeDebugMessageControl(uint32_t source, uint32_t type, uint32_t severity, int32_t count, const uint32_t*,
                             uint8_t enabled) {
    QOV_FAKE_GL_RECORD("glDebugMessageControl", hex(source) + ", " + hex(type) + ", " + hex(severity) + ", " +
                                        std::to_string(count) + ", " + std::to_string(int(enabled)));
}
// The callback is neither kept nor called here; the record shows only that one was installed.
void fakeDebugMessageCallback(navgl::gl::extension::Debugging::Callback, const void*) {
    QOV_FAKE_GL_RECORD("glDebugMessageCallback", "");
}
} // namespace

navgl::gl::ProcAddress fakeGlLookup(const char* name) {
    // Suffixed and plain names lead to the same function, so the record shows the plain name
    // whichever was looked up. The casts drop the signature, so a caller has to cast back to the
    // right one before calling.
    static const std::map<std::string, navgl::gl::ProcAddress> table = {
        {"glGenVertexArrays", reinterpret_cast<navgl::gl::ProcAddress>(fakeGenVertexArrays)},
        {"glGenVertexArraysOES", reinterpret_cast<navgl::gl::ProcAddress>(fakeGenVertexArrays)},
        {"glBindVertexArray", reinterpret_cast<navgl::gl::ProcAddress>(fakeBindVertexArray)},
        {"glBindVertexArrayOES", reinterpret_cast<navgl::gl::ProcAddress>(fakeBindVertexArray)},
        {"glDeleteVertexArrays", reinterpret_cast<navgl::gl::ProcAddress>(fakeDeleteVertexArrays)},
        {"glDeleteVertexArraysOES", reinterpret_cast<navgl::gl::ProcAddress>(fakeDeleteVertexArrays)},
        {"glGetProgramBinary", reinterpret_cast<navgl::gl::ProcAddress>(fakeGetProgramBinary)},
        {"glGetProgramBinaryOES", reinterpret_cast<navgl::gl::ProcAddress>(fakeGetProgramBinary)},
        {"glProgramBinary", reinterpret_cast<navgl::gl::ProcAddress>(fakeProgramBinary)},
        {"glProgramBinaryOES", reinterpret_cast<navgl::gl::ProcAddress>(fakeProgramBinary)},
        {"glDebugMessageControl", reinterpret_cast<navgl::gl::ProcAddress>(fakeDebugMessageControl)},
        {"glDebugMessageControlARB", reinterpret_cast<navgl::gl::ProcAddress>(fakeDebugMessageControl)},
        {"glDebugMessageCallback", reinterpret_cast<navgl::gl::ProcAddress>(fakeDebugMessageCallback)},
        {"glDebugMessageCallbackARB", reinterpret_cast<navgl::gl::ProcAddress>(fakeDebugMessageCallback)},
    };
    // A name must pass two tests: the test program has listed it in procNames, and the table has a
    // function for it. Failing either gives null, which is how a driver without the function is
    // acted out.
    if (!fakeGl().procNames.count(name)) return nullptr;
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

void enableAllFakeExtensions() {
    // The extension string and procNames are independent fields, so both are set here to describe
    // one consistent driver. Only the plain names are listed; a lookup of an OES or ARB spelling
    // still gives null.
    fakeGl().extensions = "GL_ARB_vertex_array_object GL_ARB_get_program_binary GL_KHR_debug";
    fakeGl().procNames = {"glGenVertexArrays", "glBindVertexArray", "glDeleteVertexArrays",
                          "glGetProgramBinary", "glProgramBinary", "glDebugMessageControl",
                          "glDebugMessageCallback"};
}

} // namespace qovtest

namespace navgl {
namespace gl {

using namespace qovtest;
using namespace qovtest::fake_gl_detail;

// A plain switch for tests; unlike the GL functions below, asking it leaves no trace in the
// record.
bool hasCurrentContext() { return fakeGl().currentContext; }

const GLubyte* glGetString(GLenum name) {
    QOV_FAKE_GL_RECORD("glGetString", hex(name));
    // Only the extensions and the renderer can be answered. Any other name gives null, and so does
    // one of these two while its optional is unset; a text set to "" is returned as an empty
    // string.
    const std::optional<std::string>* text = name == GL_EXTENSIONS ? &fakeGl().extensions
                                             : name == GL_RENDERER ? &fakeGl().renderer
                                                                   : nullptr;
    if (!text || !*text) return nullptr;
    // The pointer leads into the string held by fakeGl(), so it is good only until that text is
    // changed or the fake is reset.
    return reinterpret_cast<const GLubyte*>((*text)->c_str());
}

void glGenTextures(GLsizei n, GLuint* out) {
    QOV_FAKE_GL_RECORD("glGenTextures", std::to_string(n));
    hand(n, out, qovtest::ids().texture);
}
void glGenBuffers(GLsizei n, GLuint* out) {
    QOV_FAKE_GL_RECORD("glGenBuffers", std::to_string(n));
    hand(n, out, qovtest::ids().buffer);
}
void glGenFramebuffers(GLsizei n, GLuint* out) {
    QOV_FAKE_GL_RECORD("glGenFramebuffers", std::to_string(n));
    hand(n, out, qovtest::ids().framebuffer);
}
void glGenRenderbuffers(GLsizei n, GLuint* out) {
    QOV_FAKE_GL_RECORD("glGenRenderbuffers", std::to_string(n));
    hand(n, out, qovtest::ids().renderbuffer);
}
GLuint glCreateShader(GLenum type) {
    QOV_FAKE_GL_RECORD("glCreateShader", hex(type));
    return qovtest::ids().shader++;
}
GLuint glCreateProgram() {
    QOV_FAKE_GL_RECORD("glCreateProgram", "");
    return qovtest::ids().program++;
}
void glCompileShader(GLuint shader) {
    QOV_FAKE_GL_RECORD("glCompileShader", std::to_string(shader));
    // Stores no status per shader: glGetShaderiv reads compileStatus at the time of the query.
    ++fakeGl().compiles;
}
void glLinkProgram(GLuint program) {
    QOV_FAKE_GL_RECORD("glLinkProgram", std::to_string(program));
    ++fakeGl().links;
    // The status is fixed at link time. Changing linkStatus afterwards affects later links only,
    // so one test can hold both a good and a failed program.
    programStatus()[program] = fakeGl().linkStatus;
}
// The log length counts the closing zero byte, as GL does: "bad" gives 4, while an empty log gives
// 0.
void glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
    QOV_FAKE_GL_RECORD("glGetShaderiv", std::to_string(shader) + ", " + hex(pname));
    if (pname == GL_COMPILE_STATUS) *params = fakeGl().compileStatus;
    else if (pname == GL_INFO_LOG_LENGTH) *params = GLint(fakeGl().shaderInfoLog.size() + (fakeGl().shaderInfoLog.empty() ? 0 : 1));
    else *params = 0;
}
void glGetShaderInfoLog(GLuint shader, GLsizei bufsize, GLsizei* length, char* log) {
    QOV_FAKE_GL_RECORD("glGetShaderInfoLog", std::to_string(shader));
    const std::string& s = fakeGl().shaderInfoLog;
    // One byte is kept for the closing zero: "error" with bufsize 4 is cut to "err", and the
    // reported length is 3, without the zero.
    const GLsizei n = std::min<GLsizei>(bufsize - 1, GLsizei(s.size()));
    if (n >= 0) { std::memcpy(log, s.data(), std::size_t(n)); log[n] = 0; }
    if (length) *length = n;
}
void glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
    QOV_FAKE_GL_RECORD("glGetProgramiv", std::to_string(program) + ", " + hex(pname));
    switch (pname) {
    case GL_LINK_STATUS: {
        // Searched with find() so that merely asking about an unknown program does not add an
        // entry for it.
        auto it = programStatus().find(program);
        *params = it == programStatus().end() ? 0 : it->second;
        break;
    }
    case GL_INFO_LOG_LENGTH:
        *params = GLint(fakeGl().programInfoLog.size() + (fakeGl().programInfoLog.empty() ? 0 : 1));
        break;
    case GL_ACTIVE_ATTRIBUTES: *params = GLint(fakeGl().activeAttributes.size()); break;
    case GL_ACTIVE_ATTRIBUTE_MAX_LENGTH: {
        GLint longest = 0;
        // The + 1 is for the closing zero, so a caller can size its name buffer by this: "a_pos"
        // needs 6. Without attributes the answer is 0.
        for (const auto& a : fakeGl().activeAttributes) longest = std::max(longest, GLint(a.size() + 1));
        *params = longest;
        break;
    }
    case 0x8741: *params = GLint(fakeGl().binary.size()); break; // GL_PROGRAM_BINARY_LENGTH
    default: *params = 0;
    }
}
void glGetProgramInfoLog(GLuint program, GLsizei bufsize, GLsizei* length, char* log) {
    QOV_FAKE_GL_RECORD("glGetProgramInfoLog", std::to_string(program));
    const std::string& s = fakeGl().programInfoLog;
    const GLsizei n = std::min<GLsizei>(bufsize - 1, GLsizei(s.size()));
    if (n >= 0) { std::memcpy(log, s.data(), std::size_t(n)); log[n] = 0; }
    if (length) *length = n;
}
void glGetActiveAttrib(GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type,
                       char* name) {
    QOV_FAKE_GL_RECORD("glGetActiveAttrib", std::to_string(program) + ", " + std::to_string(index));
    // Every program reports the same attribute list. An index beyond it throws std::out_of_range
    // from at() instead of setting a GL error.
    const std::string& s = fakeGl().activeAttributes.at(index);
    const GLsizei n = std::min<GLsizei>(bufsize - 1, GLsizei(s.size()));
    std::memcpy(name, s.data(), std::size_t(n));
    name[n] = 0;
    if (length) *length = n;
    *size = 1;
    *type = GL_FLOAT_VEC2;
}
GLint glGetUniformLocation(GLuint program, const char* name) {
    QOV_FAKE_GL_RECORD("glGetUniformLocation", std::to_string(program) + ", " + name);
    // Locations set by the test come first; setting -1 makes a uniform look absent.
    auto set = fakeGl().uniformLocations.find(name);
    if (set != fakeGl().uniformLocations.end()) return set->second;
    auto& fresh = qovtest::ids().freshLocations;
    auto it = fresh.find(name);
    // New names are numbered in the order they are first asked for: 0, then 1, and asking for the
    // first again gives 0. Locations set by the test do not move this counter, so a set 0 and a
    // fresh 0 can meet.
    if (it == fresh.end()) it = fresh.emplace(name, qovtest::ids().nextUniformLocation++).first;
    return it->second;
}
GLenum glCheckFramebufferStatus(GLenum target) {
    QOV_FAKE_GL_RECORD("glCheckFramebufferStatus", hex(target));
    return fakeGl().framebufferStatus;
}
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
    QOV_FAKE_GL_RECORD("glReadPixels", std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
                               std::to_string(height) + ", " + hex(format) + ", " + hex(type));
    // Row r (bottom-up, as GL gives it) holds the byte r + 1 throughout.
    const std::size_t stride = std::size_t(width) * (format == GL_RGBA ? 4 : 1);
    auto* out = static_cast<uint8_t*>(pixels);
    // Two rows of two RGBA pixels come out as eight bytes of 1, then eight of 2, which lets a test
    // see whether the image was flipped. Rows are packed without padding, and the byte wraps, so
    // row 255 holds 0.
    for (GLsizei r = 0; r < height; ++r) std::memset(out + std::size_t(r) * stride, r + 1, stride);
}

} // namespace gl
} // namespace navgl

