/*
 * Defines the starting value and the GL call for each cached piece of state. Set is called by
 * State's assignment, after it has found the cache dirty or the value different, so nothing here
 * compares or remembers values. Because a State starts dirty, its first assignment reaches GL even
 * when it equals Default. Most calls stand alone, but a vertex attribute also goes through the
 * context, since its pointer depends on the bound vertex buffer.
 */
#include "engine/gl/value.hpp"

#include "engine/gl/context.hpp"
#include "engine/globals/gl_functions.hpp"

namespace navgl {
namespace gl {
namespace value {

namespace {
void enable(GLenum cap, bool on) {
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}
} // namespace

const ClearDepth::Type ClearDepth::Default = 1.0f;
void ClearDepth::Set(const Type& v) { glClearDepthf(v); }

const ClearColor::Type ClearColor::Default = {0, 0, 0, 0};
void ClearColor::Set(const Type& v) { glClearColor(v.r, v.g, v.b, v.a); }

const ClearStencil::Type ClearStencil::Default = 0;
void ClearStencil::Set(const Type& v) { glClearStencil(v); }

// The mask limits glClear as well as drawing: stencil bits that are 0 here survive a clear.
const StencilMask::Type StencilMask::Default = 0xFFFFFFFFu;
void StencilMask::Set(const Type& v) { glStencilMask(v); }

// With false, a depth clear changes nothing either, so depth writes must be on before clearing
// depth.
const DepthMask::Type DepthMask::Default = true;
void DepthMask::Set(const Type& v) { glDepthMask(v ? GL_TRUE : GL_FALSE); }

// Channels switched off here are also left alone by a colour clear.
const ColorMask::Type ColorMask::Default = {true, true, true, true};
void ColorMask::Set(const Type& v) { glColorMask(v.r, v.g, v.b, v.a); }

// GL applies the mask to both the reference and the stored value before comparing them.
const StencilFunc::Type StencilFunc::Default = {GL_ALWAYS, 0, 0xFFFFFFFFu};
void StencilFunc::Set(const Type& v) { glStencilFunc(v.func, v.ref, v.mask); }

const StencilTest::Type StencilTest::Default = false;
void StencilTest::Set(const Type& v) { enable(GL_STENCIL_TEST, v); }

const StencilOp::Type StencilOp::Default = {GL_KEEP, GL_KEEP, GL_KEEP};
void StencilOp::Set(const Type& v) { glStencilOp(v.fail, v.depthFail, v.pass); }

const DepthRange::Type DepthRange::Default = {0.0f, 1.0f};
void DepthRange::Set(const Type& v) { glDepthRangef(v.min, v.max); }

const DepthTest::Type DepthTest::Default = false;
void DepthTest::Set(const Type& v) { enable(GL_DEPTH_TEST, v); }

const DepthFunction::Type DepthFunction::Default = GL_LESS;
void DepthFunction::Set(const Type& v) { glDepthFunc(v); }

const Blend::Type Blend::Default = true;
void Blend::Set(const Type& v) { enable(GL_BLEND, v); }

const BlendEquation::Type BlendEquation::Default = GL_FUNC_ADD;
void BlendEquation::Set(const Type& v) { glBlendEquation(v); }

// ONE and ZERO make the source replace what is in the framebuffer.
const BlendFunction::Type BlendFunction::Default = {GL_ONE, GL_ZERO};
void BlendFunction::Set(const Type& v) { glBlendFunc(v.sfactor, v.dfactor); }

const BlendColor::Type BlendColor::Default = {0, 0, 0, 0};
void BlendColor::Set(const Type& v) { glBlendColor(v.r, v.g, v.b, v.a); }

const Program::Type Program::Default = 0;
void Program::Set(const Type& v) { glUseProgram(v); }

const LineWidth::Type LineWidth::Default = 1.0f;
void LineWidth::Set(const Type& v) { glLineWidth(v); }

// The cached value is an index from 0; the GL enumerant is formed only in the call.
const ActiveTextureUnit::Type ActiveTextureUnit::Default = 0;
void ActiveTextureUnit::Set(const Type& v) { glActiveTexture(GL_TEXTURE0 + v); }

const Viewport::Type Viewport::Default = {0, 0, {0, 0}};
void Viewport::Set(const Type& v) {
    glViewport(v.x, v.y, GLsizei(v.size.width), GLsizei(v.size.height));
}

const ScissorTest::Type ScissorTest::Default = false;
void ScissorTest::Set(const Type& v) { enable(GL_SCISSOR_TEST, v); }

const BindFramebuffer::Type BindFramebuffer::Default = 0;
void BindFramebuffer::Set(const Type& v) { glBindFramebuffer(GL_FRAMEBUFFER, v); }

const BindRenderbuffer::Type BindRenderbuffer::Default = 0;
void BindRenderbuffer::Set(const Type& v) { glBindRenderbuffer(GL_RENDERBUFFER, v); }

// The binding belongs to the active texture unit, so that unit has to be selected first.
const BindTexture::Type BindTexture::Default = 0;
void BindTexture::Set(const Type& v) { glBindTexture(GL_TEXTURE_2D, v); }

const BindVertexBuffer::Type BindVertexBuffer::Default = 0;
void BindVertexBuffer::Set(const Type& v) { glBindBuffer(GL_ARRAY_BUFFER, v); }

// GL keeps this binding inside the bound vertex array, so the cached value holds only for that
// array.
const BindElementBuffer::Type BindElementBuffer::Default = 0;
void BindElementBuffer::Set(const Type& v) { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, v); }

const PixelStorePack::Type PixelStorePack::Default = 4;
void PixelStorePack::Set(const Type& v) { glPixelStorei(GL_PACK_ALIGNMENT, v); }

// Each row starts at a multiple of this many bytes: with 4, a row of 5 one-byte pixels takes up 8.
const PixelStoreUnpack::Type PixelStoreUnpack::Default = 4;
void PixelStoreUnpack::Set(const Type& v) { glPixelStorei(GL_UNPACK_ALIGNMENT, v); }

const BindVertexArray::Type BindVertexArray::Default = 0;
void BindVertexArray::Set(const Type& v, const Context& context) {
    // Without the extension nothing is bound and GL stays on its default vertex array.
    if (context.vertexArray && context.vertexArray->bindVertexArray) {
        context.vertexArray->bindVertexArray(v);
    }
}

// An empty optional stands for a disabled attribute.
const VertexAttribute::Type VertexAttribute::Default = {};
void VertexAttribute::Set(const Type& binding, Context& context, uint32_t location) {
    if (!binding) {
        glDisableVertexAttribArray(location);
        return;
    }
    // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, so this
    // has to come before it.
    context.vertexBuffer = binding->vertexBuffer;
    glEnableVertexAttribArray(location);
    // Stride 12, first vertex 10 and attribute offset 4 give byte 124. The cast comes first so
    // that the product is formed in size_t.
    const std::size_t offset =
        std::size_t(binding->vertexSize) * binding->vertexOffset + binding->attributeOffset;
    // GL_FALSE leaves integers unscaled: a short of 300 reaches the shader as 300.0. With a buffer
    // bound, the pointer argument is a byte offset into it.
    glVertexAttribPointer(location, binding->attributeSize, binding->attributeType, GL_FALSE,
                          GLsizei(binding->vertexSize), reinterpret_cast<const void*>(offset));
}

} // namespace value
} // namespace gl
} // namespace navgl
