#pragma once

// The solid fill programs: "fill" (interiors, triangles) and "fill_outline"
// (one-pixel antialiased edges, lines of width 2). Both read a_pos (two
// shorts, stride 4) and the data-driven opacity, color and outline_color.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"

namespace navgl {
namespace programs {

// The fill paint properties in binder order: opacity 1, colour opaque black,
// outline colour transparent.
QOV_EXPORT const PaintPropertyInfos& fillProperties();

QOV_EXPORT const gl::ProgramInfo& fillProgram();
QOV_EXPORT const gl::ProgramInfo& fillOutlineProgram();

// u_matrix, u_world.
QOV_EXPORT std::vector<gl::UniformValue> fillUniformValues(const gl::Mat4& matrix, Size world);

// The a_pos binding of a fill bucket's vertex buffer.
QOV_EXPORT gl::AttributeBinding fillPositionBinding(const gl::VertexBuffer& vertices);
// The same for the GL name of the vertex buffer.
inline gl::AttributeBinding fillPositionBinding(uint32_t vertexBuffer) {
    return {0x1402 /* GL_SHORT */, 2, 0, vertexBuffer, 4, 0};
}

} // namespace programs
} // namespace navgl
