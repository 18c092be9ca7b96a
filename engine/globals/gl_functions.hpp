/*
 * Gives the engine GL functions under their usual names inside navgl::gl, so an unqualified call
 * made within that namespace finds these and not global ones. Objects are generated or created,
 * bound or attached, filled, and deleted by the caller, because nothing here owns a GL name. A
 * program goes through source, compile, attach, link and use in that order. Failures do not throw:
 * they show in glGetError(), in a status query or in a special return value.
 */
#pragma once

// The engine's OpenGL ES 2.0 entry points. Each one forwards to the function
// table of the Qt OpenGL context current on the calling thread, so the engine
// draws into whatever surface the application made current (a widget's
// framebuffer, an offscreen surface).
//
// Thread safety: no state of its own. A call runs on the calling thread
// against that thread's current context; every function but
// hasCurrentContext() needs one (the engine activates its backend first).
// glBindFramebuffer(target, 0) binds the context's default framebuffer object
// (the one Qt renders the window into) instead of name 0.
//
// Only GL code should include this header: it brings in the GL types and
// constants through Qt's OpenGL header.

#include "engine/base/export.hpp"

#include <qopengl.h>

namespace navgl {
namespace gl {

// True when a Qt OpenGL context is current on the calling thread.
QOV_EXPORT bool hasCurrentContext();

// Takes GL_TEXTURE0 plus the unit number, while a sampler uniform takes the bare number:
// GL_TEXTURE2 here goes with glUniform1i(location, 2).
QOV_EXPORT void glActiveTexture(GLenum texture);
QOV_EXPORT void glAttachShader(GLuint program, GLuint shader);
// Takes effect at the next glLinkProgram, so call it before linking; a program already linked
// keeps its old locations.
QOV_EXPORT void glBindAttribLocation(GLuint program, GLuint index, const char* name);
QOV_EXPORT void glBindBuffer(GLenum target, GLuint buffer);
// Name 0 means the window's framebuffer here, whatever number Qt gave it, so callers need not ask
// Qt for that number themselves.
QOV_EXPORT void glBindFramebuffer(GLenum target, GLuint framebuffer);
QOV_EXPORT void glBindRenderbuffer(GLenum target, GLuint renderbuffer);
QOV_EXPORT void glBindTexture(GLenum target, GLuint texture);
QOV_EXPORT void glBlendColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
QOV_EXPORT void glBlendEquation(GLenum mode);
QOV_EXPORT void glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
QOV_EXPORT void glBlendFunc(GLenum sfactor, GLenum dfactor);
// Separate alpha factors allow the alpha written to the target to follow another rule than the
// colour, which matters when the result is itself blended over something later.
QOV_EXPORT void glBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
// Allocates new storage of size bytes and drops the old content. With null data the storage is
// left uninitialised, to be filled by glBufferSubData.
QOV_EXPORT void glBufferData(GLenum target, qopengl_GLsizeiptr size, const void* data, GLenum usage);
// Keeps the existing storage, so offset + size may not exceed the size given to glBufferData. For
// a 100-byte buffer, offset 80 with size 20 is accepted and size 21 raises GL_INVALID_VALUE.
QOV_EXPORT void glBufferSubData(GLenum target, qopengl_GLintptr offset, qopengl_GLsizeiptr size, const void* data);
QOV_EXPORT GLenum glCheckFramebufferStatus(GLenum target);
QOV_EXPORT void glClear(GLbitfield mask);
QOV_EXPORT void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
QOV_EXPORT void glClearDepthf(GLclampf depth);
QOV_EXPORT void glClearStencil(GLint s);
QOV_EXPORT void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
// Success is not returned. Query GL_COMPILE_STATUS with glGetShaderiv, and fetch the message with
// glGetShaderInfoLog on failure.
QOV_EXPORT void glCompileShader(GLuint shader);
// imageSize is the byte count of the compressed data and must match what the format needs for this
// width and height, otherwise GL raises an error.
QOV_EXPORT void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data);
QOV_EXPORT void glCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void* data);
QOV_EXPORT void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border);
QOV_EXPORT void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height);
QOV_EXPORT GLuint glCreateProgram();
QOV_EXPORT GLuint glCreateShader(GLenum type);
QOV_EXPORT void glCullFace(GLenum mode);
QOV_EXPORT void glDeleteBuffers(GLsizei n, const GLuint* buffers);
QOV_EXPORT void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
QOV_EXPORT void glDeleteProgram(GLuint program);
QOV_EXPORT void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
// A shader still attached to a program is kept until it is detached or the program is deleted, so
// it may be deleted right after linking.
QOV_EXPORT void glDeleteShader(GLuint shader);
QOV_EXPORT void glDeleteTextures(GLsizei n, const GLuint* textures);
QOV_EXPORT void glDepthFunc(GLenum func);
QOV_EXPORT void glDepthMask(GLboolean flag);
QOV_EXPORT void glDepthRangef(GLclampf zNear, GLclampf zFar);
QOV_EXPORT void glDetachShader(GLuint program, GLuint shader);
QOV_EXPORT void glDisable(GLenum cap);
QOV_EXPORT void glDisableVertexAttribArray(GLuint index);
QOV_EXPORT void glDrawArrays(GLenum mode, GLint first, GLsizei count);
// With an element array buffer bound, indices is a byte offset into it and not an address:
// starting at the 6th GL_UNSIGNED_SHORT index (5 skipped) means offset 10. count is the number of
// indices, not of triangles.
QOV_EXPORT void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
QOV_EXPORT void glEnable(GLenum cap);
QOV_EXPORT void glEnableVertexAttribArray(GLuint index);
QOV_EXPORT void glFinish();
QOV_EXPORT void glFlush();
QOV_EXPORT void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer);
QOV_EXPORT void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
QOV_EXPORT void glFrontFace(GLenum mode);
QOV_EXPORT void glGenBuffers(GLsizei n, GLuint* buffers);
QOV_EXPORT void glGenerateMipmap(GLenum target);
QOV_EXPORT void glGenFramebuffers(GLsizei n, GLuint* framebuffers);
QOV_EXPORT void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers);
// Reserves names and writes n of them to the array. A texture comes into being when its name is
// first bound, and that bind also fixes its target.
QOV_EXPORT void glGenTextures(GLsizei n, GLuint* textures);
QOV_EXPORT void glGetActiveAttrib(GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type, char* name);
// index runs from 0 to GL_ACTIVE_UNIFORMS - 1 and is not a location; pass the returned name to
// glGetUniformLocation to get that. bufsize includes the terminating null.
QOV_EXPORT void glGetActiveUniform(GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type, char* name);
QOV_EXPORT void glGetAttachedShaders(GLuint program, GLsizei maxcount, GLsizei* count, GLuint* shaders);
// Needs a linked program and returns -1 when the name is not an active attribute, which also
// happens when the linker removed an unused one. Check for -1 before passing the result on as an
// unsigned index.
QOV_EXPORT GLint glGetAttribLocation(GLuint program, const char* name);
QOV_EXPORT void glGetBooleanv(GLenum pname, GLboolean* params);
QOV_EXPORT void glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params);
// Returns one recorded error and clears it. An error may stem from any earlier call, so read until
// GL_NO_ERROR before the call to be tested.
QOV_EXPORT GLenum glGetError();
QOV_EXPORT void glGetFloatv(GLenum pname, GLfloat* params);
QOV_EXPORT void glGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname, GLint* params);
QOV_EXPORT void glGetIntegerv(GLenum pname, GLint* params);
// bufsize counts the terminating null, while length receives the number of characters without it.
// A longer log is cut off; GL_INFO_LOG_LENGTH tells the size needed.
QOV_EXPORT void glGetProgramInfoLog(GLuint program, GLsizei bufsize, GLsizei* length, char* infolog);
QOV_EXPORT void glGetProgramiv(GLuint program, GLenum pname, GLint* params);
QOV_EXPORT void glGetRenderbufferParameteriv(GLenum target, GLenum pname, GLint* params);
QOV_EXPORT void glGetShaderInfoLog(GLuint shader, GLsizei bufsize, GLsizei* length, char* infolog);
QOV_EXPORT void glGetShaderiv(GLuint shader, GLenum pname, GLint* params);
QOV_EXPORT void glGetShaderSource(GLuint shader, GLsizei bufsize, GLsizei* length, char* source);
// The text belongs to the GL and must not be freed. An invalid name yields null, so test the
// result before building a string from it.
QOV_EXPORT const GLubyte* glGetString(GLenum name);
QOV_EXPORT void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params);
QOV_EXPORT void glGetTexParameteriv(GLenum target, GLenum pname, GLint* params);
QOV_EXPORT void glGetUniformfv(GLuint program, GLint location, GLfloat* params);
QOV_EXPORT void glGetUniformiv(GLuint program, GLint location, GLint* params);
// Returns -1 for a name that is not an active uniform. The glUniform functions silently ignore
// location -1, so a misspelt name shows up as a missing effect and not as an error.
QOV_EXPORT GLint glGetUniformLocation(GLuint program, const char* name);
QOV_EXPORT void glGetVertexAttribfv(GLuint index, GLenum pname, GLfloat* params);
QOV_EXPORT void glGetVertexAttribiv(GLuint index, GLenum pname, GLint* params);
QOV_EXPORT void glGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer);
QOV_EXPORT void glHint(GLenum target, GLenum mode);
QOV_EXPORT GLboolean glIsBuffer(GLuint buffer);
QOV_EXPORT GLboolean glIsEnabled(GLenum cap);
QOV_EXPORT GLboolean glIsFramebuffer(GLuint framebuffer);
QOV_EXPORT GLboolean glIsProgram(GLuint program);
QOV_EXPORT GLboolean glIsRenderbuffer(GLuint renderbuffer);
QOV_EXPORT GLboolean glIsShader(GLuint shader);
QOV_EXPORT GLboolean glIsTexture(GLuint texture);
QOV_EXPORT void glLineWidth(GLfloat width);
QOV_EXPORT void glLinkProgram(GLuint program);
// The alignment applies to row starts and is 4 by default. A GL_RGB byte image 3 pixels wide has
// rows of 9 bytes, but GL steps 12 bytes per row; tightly packed data needs GL_UNPACK_ALIGNMENT 1.
QOV_EXPORT void glPixelStorei(GLenum pname, GLint param);
QOV_EXPORT void glPolygonOffset(GLfloat factor, GLfloat units);
QOV_EXPORT void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
QOV_EXPORT void glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);
QOV_EXPORT void glSampleCoverage(GLclampf value, GLboolean invert);
// Has an effect while GL_SCISSOR_TEST is enabled. The box starts at its lower left corner, so y
// counted from the top has to be converted first.
QOV_EXPORT void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
// Replaces all earlier source of the shader. With null length each string must end in a null
// character. GL copies the text, so the strings may be released after the call.
QOV_EXPORT void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length);
QOV_EXPORT void glStencilFunc(GLenum func, GLint ref, GLuint mask);
QOV_EXPORT void glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask);
QOV_EXPORT void glStencilMask(GLuint mask);
QOV_EXPORT void glStencilMaskSeparate(GLenum face, GLuint mask);
QOV_EXPORT void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
QOV_EXPORT void glStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
QOV_EXPORT void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels);
QOV_EXPORT void glTexParameterf(GLenum target, GLenum pname, GLfloat param);
QOV_EXPORT void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params);
QOV_EXPORT void glTexParameteri(GLenum target, GLenum pname, GLint param);
QOV_EXPORT void glTexParameteriv(GLenum target, GLenum pname, const GLint* params);
QOV_EXPORT void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
QOV_EXPORT void glUniform1f(GLint location, GLfloat x);
QOV_EXPORT void glUniform1fv(GLint location, GLsizei count, const GLfloat* v);
QOV_EXPORT void glUniform1i(GLint location, GLint x);
QOV_EXPORT void glUniform1iv(GLint location, GLsizei count, const GLint* v);
QOV_EXPORT void glUniform2f(GLint location, GLfloat x, GLfloat y);
// count is the number of vectors, not of floats: count 3 reads 6 floats here, and 12 in
// glUniform4fv.
QOV_EXPORT void glUniform2fv(GLint location, GLsizei count, const GLfloat* v);
QOV_EXPORT void glUniform2i(GLint location, GLint x, GLint y);
QOV_EXPORT void glUniform2iv(GLint location, GLsizei count, const GLint* v);
QOV_EXPORT void glUniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z);
QOV_EXPORT void glUniform3fv(GLint location, GLsizei count, const GLfloat* v);
QOV_EXPORT void glUniform3i(GLint location, GLint x, GLint y, GLint z);
QOV_EXPORT void glUniform3iv(GLint location, GLsizei count, const GLint* v);
QOV_EXPORT void glUniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
QOV_EXPORT void glUniform4fv(GLint location, GLsizei count, const GLfloat* v);
QOV_EXPORT void glUniform4i(GLint location, GLint x, GLint y, GLint z, GLint w);
QOV_EXPORT void glUniform4iv(GLint location, GLsizei count, const GLint* v);
QOV_EXPORT void glUniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
QOV_EXPORT void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
// Reads 16 floats per matrix, column by column. ES 2.0 demands GL_FALSE for transpose, so a
// row-major matrix has to be transposed by the caller.
QOV_EXPORT void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
QOV_EXPORT void glUseProgram(GLuint program);
QOV_EXPORT void glValidateProgram(GLuint program);
QOV_EXPORT void glVertexAttrib1f(GLuint indx, GLfloat x);
QOV_EXPORT void glVertexAttrib1fv(GLuint indx, const GLfloat* values);
QOV_EXPORT void glVertexAttrib2f(GLuint indx, GLfloat x, GLfloat y);
QOV_EXPORT void glVertexAttrib2fv(GLuint indx, const GLfloat* values);
QOV_EXPORT void glVertexAttrib3f(GLuint indx, GLfloat x, GLfloat y, GLfloat z);
QOV_EXPORT void glVertexAttrib3fv(GLuint indx, const GLfloat* values);
QOV_EXPORT void glVertexAttrib4f(GLuint indx, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
QOV_EXPORT void glVertexAttrib4fv(GLuint indx, const GLfloat* values);
// With an array buffer bound, ptr is a byte offset into it. Stride 0 means tightly packed: size 3
// with GL_FLOAT then steps 12 bytes per vertex.
QOV_EXPORT void glVertexAttribPointer(GLuint indx, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* ptr);
QOV_EXPORT void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);

} // namespace gl
} // namespace navgl
