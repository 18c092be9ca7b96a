/*
 * Passes GL ES 2.0 calls on to Qt's function table for the context that is current on the calling
 * thread. The table is looked up again for each call through fns(), and no context pointer,
 * binding or error is remembered here, so all state lives in the GL context itself. Arguments and
 * results go through unchanged, with one exception: binding framebuffer 0 is translated to the
 * framebuffer Qt renders into. GL errors are not read here; they stay queued in the context until
 * a caller fetches them with glGetError().
 */
#include "engine/globals/gl_functions.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace navgl {
namespace gl {

namespace {

// Asks Qt for the current context on every call instead of keeping a pointer, because the current
// context belongs to a thread and can change between two calls. Without a current context
// currentContext() returns null and the dereference here is undefined behaviour, so a context has
// to be made current first.
inline QOpenGLFunctions* fns() {
    return QOpenGLContext::currentContext()->functions();
}

} // namespace

// Compares the pointer without following it, which is why this can be called before a context is
// current while the forwarding functions cannot.
bool hasCurrentContext() {
    return QOpenGLContext::currentContext() != nullptr;
}

// Does not go through fns(), because it needs the context itself to translate name 0. If Qt's
// default framebuffer object is 3, a call with 0 binds 3 and a call with 5 binds 5. A
// GL_FRAMEBUFFER_BINDING query afterwards reports 3, and passing that 3 back later restores the
// same binding.
void glBindFramebuffer(GLenum target, GLuint framebuffer) {
    // One lookup serves both uses below, so the default framebuffer name and the function table
    // come from the same context.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Asked for at each bind and not stored, since the name depends on the surface that is current
    // and may differ from one frame to the next.
    if (framebuffer == 0) framebuffer = context->defaultFramebufferObject();
    context->functions()->glBindFramebuffer(target, framebuffer);
}

// In this and the following one-line functions the inner call is the member of QOpenGLFunctions
// with the same name, reached through the pointer, so the function does not call itself. Calling
// the name without fns() in these bodies would recurse without end.
void glActiveTexture(GLenum texture) { fns()->glActiveTexture(texture); }
void glAttachShader(GLuint program, GLuint shader) { fns()->glAttachShader(program, shader); }
void glBindAttribLocation(GLuint program, GLuint index, const char* name) { fns()->glBindAttribLocation(program, index, name); }
// The two targets are used at different times: glVertexAttribPointer records the GL_ARRAY_BUFFER
// bound when it is called, while glDrawElements looks at the GL_ELEMENT_ARRAY_BUFFER bound when
// drawing.
void glBindBuffer(GLenum target, GLuint buffer) { fns()->glBindBuffer(target, buffer); }
void glBindRenderbuffer(GLenum target, GLuint renderbuffer) { fns()->glBindRenderbuffer(target, renderbuffer); }
// Binds on the texture unit last chosen with glActiveTexture. After glActiveTexture(GL_TEXTURE1) a
// bind leaves the texture of unit 0 as it was, so the unit has to be chosen first.
void glBindTexture(GLenum target, GLuint texture) { fns()->glBindTexture(target, texture); }
void glBlendColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) { fns()->glBlendColor(red, green, blue, alpha); }
void glBlendEquation(GLenum mode) { fns()->glBlendEquation(mode); }
void glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) { fns()->glBlendEquationSeparate(modeRGB, modeAlpha); }
void glBlendFunc(GLenum sfactor, GLenum dfactor) { fns()->glBlendFunc(sfactor, dfactor); }
void glBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) { fns()->glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha); }
void glBufferData(GLenum target, qopengl_GLsizeiptr size, const void* data, GLenum usage) { fns()->glBufferData(target, size, data, usage); }
void glBufferSubData(GLenum target, qopengl_GLintptr offset, qopengl_GLsizeiptr size, const void* data) { fns()->glBufferSubData(target, offset, size, data); }
// Reports on the framebuffer bound to the target. After a bind with name 0 that is Qt's default
// framebuffer, not one of the engine's own.
GLenum glCheckFramebufferStatus(GLenum target) { return fns()->glCheckFramebufferStatus(target); }
// The scissor box, when enabled, and the colour, depth and stencil write masks limit what is
// cleared. A depth clear after glDepthMask(GL_FALSE) therefore leaves the depth buffer unchanged.
void glClear(GLbitfield mask) { fns()->glClear(mask); }
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) { fns()->glClearColor(red, green, blue, alpha); }
// The float form is the ES one; desktop OpenGL traditionally takes a double, and going through
// Qt's table lets the engine use one signature on both.
void glClearDepthf(GLclampf depth) { fns()->glClearDepthf(depth); }
void glClearStencil(GLint s) { fns()->glClearStencil(s); }
void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) { fns()->glColorMask(red, green, blue, alpha); }
void glCompileShader(GLuint shader) { fns()->glCompileShader(shader); }
void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data) { fns()->glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data); }
void glCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void* data) { fns()->glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data); }
// Copies from the framebuffer bound at the time, so after a bind with name 0 the source is the one
// Qt renders into.
void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border) { fns()->glCopyTexImage2D(target, level, internalformat, x, y, width, height, border); }
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height) { fns()->glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height); }
GLuint glCreateProgram() { return fns()->glCreateProgram(); }
// Returns 0 when no shader can be created, for example for an unknown type, so 0 is never a usable
// shader name.
GLuint glCreateShader(GLenum type) { return fns()->glCreateShader(type); }
void glCullFace(GLenum mode) { fns()->glCullFace(mode); }
// Deleting a buffer that is bound in the current context resets that binding to 0. Zeros in the
// array are ignored.
void glDeleteBuffers(GLsizei n, const GLuint* buffers) { fns()->glDeleteBuffers(n, buffers); }
// If a deleted framebuffer is currently bound, GL itself goes back to name 0. That step does not
// pass through glBindFramebuffer above, so it is not translated to Qt's default framebuffer
// object. Bind 0 explicitly through this namespace before drawing to the window again.
void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) { fns()->glDeleteFramebuffers(n, framebuffers); }
// A program that is in use is only marked for deletion and goes away once it is no longer current.
// Its name should not be used again after this call.
void glDeleteProgram(GLuint program) { fns()->glDeleteProgram(program); }
void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) { fns()->glDeleteRenderbuffers(n, renderbuffers); }
void glDeleteShader(GLuint shader) { fns()->glDeleteShader(shader); }
void glDeleteTextures(GLsizei n, const GLuint* textures) { fns()->glDeleteTextures(n, textures); }
void glDepthFunc(GLenum func) { fns()->glDepthFunc(func); }
void glDepthMask(GLboolean flag) { fns()->glDepthMask(flag); }
void glDepthRangef(GLclampf zNear, GLclampf zFar) { fns()->glDepthRangef(zNear, zFar); }
void glDetachShader(GLuint program, GLuint shader) { fns()->glDetachShader(program, shader); }
void glDisable(GLenum cap) { fns()->glDisable(cap); }
void glDisableVertexAttribArray(GLuint index) { fns()->glDisableVertexAttribArray(index); }
void glDrawArrays(GLenum mode, GLint first, GLsizei count) { fns()->glDrawArrays(mode, first, count); }
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) { fns()->glDrawElements(mode, count, type, indices); }
void glEnable(GLenum cap) { fns()->glEnable(cap); }
// The enabled state outlives glUseProgram. An index switched on for one program has to be switched
// off again when the next program should take a constant from glVertexAttrib4f at that index.
void glEnableVertexAttribArray(GLuint index) { fns()->glEnableVertexAttribArray(index); }
// Blocks the calling thread until the GL has completed all earlier commands, whereas glFlush below
// returns without waiting for them.
void glFinish() { fns()->glFinish(); }
void glFlush() { fns()->glFlush(); }
// Changes the framebuffer that is bound. Bind one of the engine's own first, as after a bind with
// name 0 the attachment call would be aimed at Qt's framebuffer.
void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) { fns()->glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer); }
// Passing texture 0 detaches whatever is at the attachment point. The texture should not be
// sampled while it is being rendered to, as the result is undefined.
void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) { fns()->glFramebufferTexture2D(target, attachment, textarget, texture, level); }
void glFrontFace(GLenum mode) { fns()->glFrontFace(mode); }
void glGenBuffers(GLsizei n, GLuint* buffers) { fns()->glGenBuffers(n, buffers); }
// Builds the smaller levels from level 0 of the bound texture, so it has to run after the upload
// and again whenever level 0 changes.
void glGenerateMipmap(GLenum target) { fns()->glGenerateMipmap(target); }
void glGenFramebuffers(GLsizei n, GLuint* framebuffers) { fns()->glGenFramebuffers(n, framebuffers); }
void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers) { fns()->glGenRenderbuffers(n, renderbuffers); }
void glGenTextures(GLsizei n, GLuint* textures) { fns()->glGenTextures(n, textures); }
void glGetActiveAttrib(GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type, char* name) { fns()->glGetActiveAttrib(program, index, bufsize, length, size, type, name); }
void glGetActiveUniform(GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type, char* name) { fns()->glGetActiveUniform(program, index, bufsize, length, size, type, name); }
void glGetAttachedShaders(GLuint program, GLsizei maxcount, GLsizei* count, GLuint* shaders) { fns()->glGetAttachedShaders(program, maxcount, count, shaders); }
GLint glGetAttribLocation(GLuint program, const char* name) { return fns()->glGetAttribLocation(program, name); }
void glGetBooleanv(GLenum pname, GLboolean* params) { fns()->glGetBooleanv(pname, params); }
void glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params) { fns()->glGetBufferParameteriv(target, pname, params); }
GLenum glGetError() { return fns()->glGetError(); }
void glGetFloatv(GLenum pname, GLfloat* params) { fns()->glGetFloatv(pname, params); }
void glGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname, GLint* params) { fns()->glGetFramebufferAttachmentParameteriv(target, attachment, pname, params); }
// The number of values written depends on pname: GL_VIEWPORT fills four integers,
// GL_FRAMEBUFFER_BINDING one. The caller's array must be large enough, as no size is passed.
void glGetIntegerv(GLenum pname, GLint* params) { fns()->glGetIntegerv(pname, params); }
void glGetProgramInfoLog(GLuint program, GLsizei bufsize, GLsizei* length, char* infolog) { fns()->glGetProgramInfoLog(program, bufsize, length, infolog); }
void glGetProgramiv(GLuint program, GLenum pname, GLint* params) { fns()->glGetProgramiv(program, pname, params); }
void glGetRenderbufferParameteriv(GLenum target, GLenum pname, GLint* params) { fns()->glGetRenderbufferParameteriv(target, pname, params); }
void glGetShaderInfoLog(GLuint shader, GLsizei bufsize, GLsizei* length, char* infolog) { fns()->glGetShaderInfoLog(shader, bufsize, length, infolog); }
void glGetShaderiv(GLuint shader, GLenum pname, GLint* params) { fns()->glGetShaderiv(shader, pname, params); }
void glGetShaderSource(GLuint shader, GLsizei bufsize, GLsizei* length, char* source) { fns()->glGetShaderSource(shader, bufsize, length, source); }
const GLubyte* glGetString(GLenum name) { return fns()->glGetString(name); }
void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params) { fns()->glGetTexParameterfv(target, pname, params); }
void glGetTexParameteriv(GLenum target, GLenum pname, GLint* params) { fns()->glGetTexParameteriv(target, pname, params); }
void glGetUniformfv(GLuint program, GLint location, GLfloat* params) { fns()->glGetUniformfv(program, location, params); }
void glGetUniformiv(GLuint program, GLint location, GLint* params) { fns()->glGetUniformiv(program, location, params); }
GLint glGetUniformLocation(GLuint program, const char* name) { return fns()->glGetUniformLocation(program, name); }
void glGetVertexAttribfv(GLuint index, GLenum pname, GLfloat* params) { fns()->glGetVertexAttribfv(index, pname, params); }
void glGetVertexAttribiv(GLuint index, GLenum pname, GLint* params) { fns()->glGetVertexAttribiv(index, pname, params); }
void glGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer) { fns()->glGetVertexAttribPointerv(index, pname, pointer); }
void glHint(GLenum target, GLenum mode) { fns()->glHint(target, mode); }
GLboolean glIsBuffer(GLuint buffer) { return fns()->glIsBuffer(buffer); }
GLboolean glIsEnabled(GLenum cap) { return fns()->glIsEnabled(cap); }
// A name fresh from glGenFramebuffers gives false until it has been bound once, so this does not
// tell whether a name is reserved.
GLboolean glIsFramebuffer(GLuint framebuffer) { return fns()->glIsFramebuffer(framebuffer); }
GLboolean glIsProgram(GLuint program) { return fns()->glIsProgram(program); }
GLboolean glIsRenderbuffer(GLuint renderbuffer) { return fns()->glIsRenderbuffer(renderbuffer); }
GLboolean glIsShader(GLuint shader) { return fns()->glIsShader(shader); }
GLboolean glIsTexture(GLuint texture) { return fns()->glIsTexture(texture); }
void glLineWidth(GLfloat width) { fns()->glLineWidth(width); }
// Returns nothing on failure; read GL_LINK_STATUS with glGetProgramiv. A successful link resets
// the program's uniforms to zero, so they have to be set after linking, not before.
void glLinkProgram(GLuint program) { fns()->glLinkProgram(program); }
void glPixelStorei(GLenum pname, GLint param) { fns()->glPixelStorei(pname, param); }
void glPolygonOffset(GLfloat factor, GLfloat units) { fns()->glPolygonOffset(factor, units); }
// Reads from the bound framebuffer, with the bottom row first. An image type that stores its top
// row first, such as QImage, needs the rows flipped.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) { fns()->glReadPixels(x, y, width, height, format, type, pixels); }
void glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) { fns()->glRenderbufferStorage(target, internalformat, width, height); }
void glSampleCoverage(GLclampf value, GLboolean invert) { fns()->glSampleCoverage(value, invert); }
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) { fns()->glScissor(x, y, width, height); }
// Qt's function takes the string array as const char**, without the const on the array's pointers.
// The cast removes just that const so the types match; the source texts stay const, and GL reads
// the array without writing to it.
void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) { fns()->glShaderSource(shader, count, const_cast<const char**>(string), length); }
void glStencilFunc(GLenum func, GLint ref, GLuint mask) { fns()->glStencilFunc(func, ref, mask); }
void glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) { fns()->glStencilFuncSeparate(face, func, ref, mask); }
void glStencilMask(GLuint mask) { fns()->glStencilMask(mask); }
void glStencilMaskSeparate(GLenum face, GLuint mask) { fns()->glStencilMaskSeparate(face, mask); }
void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) { fns()->glStencilOp(fail, zfail, zpass); }
void glStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) { fns()->glStencilOpSeparate(face, fail, zfail, zpass); }
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels) { fns()->glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels); }
void glTexParameterf(GLenum target, GLenum pname, GLfloat param) { fns()->glTexParameterf(target, pname, param); }
void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) { fns()->glTexParameterfv(target, pname, params); }
void glTexParameteri(GLenum target, GLenum pname, GLint param) { fns()->glTexParameteri(target, pname, param); }
void glTexParameteriv(GLenum target, GLenum pname, const GLint* params) { fns()->glTexParameteriv(target, pname, params); }
// Overwrites part of a level that already exists, so glTexImage2D must have allocated it, and
// offset plus size must stay within its width and height.
void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) { fns()->glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels); }
// The glUniform functions write to the program in use, not to one passed in, so glUseProgram must
// come first. Values stay with that program when another one is selected.
void glUniform1f(GLint location, GLfloat x) { fns()->glUniform1f(location, x); }
void glUniform1fv(GLint location, GLsizei count, const GLfloat* v) { fns()->glUniform1fv(location, count, v); }
void glUniform1i(GLint location, GLint x) { fns()->glUniform1i(location, x); }
void glUniform1iv(GLint location, GLsizei count, const GLint* v) { fns()->glUniform1iv(location, count, v); }
void glUniform2f(GLint location, GLfloat x, GLfloat y) { fns()->glUniform2f(location, x, y); }
void glUniform2fv(GLint location, GLsizei count, const GLfloat* v) { fns()->glUniform2fv(location, count, v); }
void glUniform2i(GLint location, GLint x, GLint y) { fns()->glUniform2i(location, x, y); }
void glUniform2iv(GLint location, GLsizei count, const GLint* v) { fns()->glUniform2iv(location, count, v); }
void glUniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z) { fns()->glUniform3f(location, x, y, z); }
void glUniform3fv(GLint location, GLsizei count, const GLfloat* v) { fns()->glUniform3fv(location, count, v); }
void glUniform3i(GLint location, GLint x, GLint y, GLint z) { fns()->glUniform3i(location, x, y, z); }
void glUniform3iv(GLint location, GLsizei count, const GLint* v) { fns()->glUniform3iv(location, count, v); }
void glUniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { fns()->glUniform4f(location, x, y, z, w); }
void glUniform4fv(GLint location, GLsizei count, const GLfloat* v) { fns()->glUniform4fv(location, count, v); }
void glUniform4i(GLint location, GLint x, GLint y, GLint z, GLint w) { fns()->glUniform4i(location, x, y, z, w); }
void glUniform4iv(GLint location, GLsizei count, const GLint* v) { fns()->glUniform4iv(location, count, v); }
void glUniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) { fns()->glUniformMatrix2fv(location, count, transpose, value); }
void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) { fns()->glUniformMatrix3fv(location, count, transpose, value); }
void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) { fns()->glUniformMatrix4fv(location, count, transpose, value); }
void glUseProgram(GLuint program) { fns()->glUseProgram(program); }
// Checks the program against the GL state of the moment, such as the textures bound, so the answer
// in GL_VALIDATE_STATUS can change when that state does.
void glValidateProgram(GLuint program) { fns()->glValidateProgram(program); }
// Sets a constant used for every vertex while the array at this index is disabled. Components not
// given become 0, 0 and 1, so x = 5 arrives in the shader as (5, 0, 0, 1).
void glVertexAttrib1f(GLuint indx, GLfloat x) { fns()->glVertexAttrib1f(indx, x); }
void glVertexAttrib1fv(GLuint indx, const GLfloat* values) { fns()->glVertexAttrib1fv(indx, values); }
void glVertexAttrib2f(GLuint indx, GLfloat x, GLfloat y) { fns()->glVertexAttrib2f(indx, x, y); }
void glVertexAttrib2fv(GLuint indx, const GLfloat* values) { fns()->glVertexAttrib2fv(indx, values); }
void glVertexAttrib3f(GLuint indx, GLfloat x, GLfloat y, GLfloat z) { fns()->glVertexAttrib3f(indx, x, y, z); }
void glVertexAttrib3fv(GLuint indx, const GLfloat* values) { fns()->glVertexAttrib3fv(indx, values); }
void glVertexAttrib4f(GLuint indx, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { fns()->glVertexAttrib4f(indx, x, y, z, w); }
void glVertexAttrib4fv(GLuint indx, const GLfloat* values) { fns()->glVertexAttrib4fv(indx, values); }
void glVertexAttribPointer(GLuint indx, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* ptr) { fns()->glVertexAttribPointer(indx, size, type, normalized, stride, ptr); }
// The origin is the lower left corner and the unit is framebuffer pixels. On a scaled display a Qt
// widget's logical size has to be multiplied by the device pixel ratio first.
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { fns()->glViewport(x, y, width, height); }

} // namespace gl
} // namespace navgl
