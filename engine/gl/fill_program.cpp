/*
 * Describes the two fill programs as constant tables and packs their per-draw uniforms and vertex
 * layout.
 */
#include "engine/gl/fill_program.hpp"

#include "engine/gl/shaders/shaders.hpp"

namespace navgl {
namespace programs {

const PaintPropertyInfos& fillProperties() {
    // Built on the first call and kept for the process, so the returned reference stays valid.
    static const PaintPropertyInfos infos = {
        {"opacity", 1.0f},
        {"color", Color::black()},
        {"outline_color", Color::transparent()},
    };
    return infos;
}

const gl::ProgramInfo& fillProgram() {
    static const gl::ProgramInfo info{"fill", shaders::fillVertex, shaders::fillFragment, {"a_pos"},
                                      {"u_matrix", "u_world"}, fillProperties()};
    return info;
}

const gl::ProgramInfo& fillOutlineProgram() {
    static const gl::ProgramInfo info{"fill_outline", shaders::fillOutlineVertex, shaders::fillOutlineFragment,
                                      {"a_pos"}, {"u_matrix", "u_world"}, fillProperties()};
    return info;
}

std::vector<gl::UniformValue> fillUniformValues(const gl::Mat4& matrix, Size world) {
    // The values carry no names here, so their order must match the {"u_matrix", "u_world"} lists
    // above.
    return {matrix, world};
}

gl::AttributeBinding fillPositionBinding(const gl::VertexBuffer& vertices) {
    // Two 2-byte shorts make the stride of 4.
    return gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, vertices, 4);
}

} // namespace programs
} // namespace navgl
