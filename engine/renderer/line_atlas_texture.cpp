/*
 * Brings the GPU copy of the line atlas up to date at bind time and then binds it.
 */
#include "engine/renderer/line_atlas_texture.hpp"

#include "engine/gl/context.hpp"

namespace navgl {

void LineAtlasTexture::bind(gl::Context& context, uint8_t unit) {
    if (!texture) {
        texture = context.createAlphaTexture(atlas.getImage(), unit);
        // Clears the dirty state, so the next bind does not send the same image again.
        atlas.markUploaded();
    } else if (atlas.isDirty()) {
        context.updateTexture(texture->texture.get(), atlas.getSize(), atlas.getImage().data.get(),
                              gl::TextureFormat::Alpha, unit);
        atlas.markUploaded();
    }
    // Dash rows repeat along the line.
    context.bindTexture(*texture, unit, gl::TextureFilter::Linear, gl::TextureMipMap::No, gl::TextureWrap::Repeat,
                        gl::TextureWrap::Clamp);
}

} // namespace navgl
