/*
 * Mirrors the packed pattern image in one texture, refilled in place rather than recreated when
 * the image changes.
 */
#include "engine/renderer/pattern_atlas_texture.hpp"

#include "engine/gl/context.hpp"
#include "engine/symbols/image_manager.hpp"

namespace navgl {

Size PatternAtlasTexture::bind(gl::Context& context, ImageManager& images, uint8_t unit) {
    const PremultipliedImage& image = images.getAtlasImage();
    if (image.size.width == 0 || image.size.height == 0 || !image.data) return {};
    if (!texture) {
        // The manager's address is compared besides the revision because two managers can stand at
        // the same revision number with different images.
        texture = context.createTextureFromImage(image, unit);
    } else if (uploadedFrom != &images || revision != images.atlasRevision() || texture->size != image.size) {
        context.updateTexture(texture->texture.get(), image.size, image.data.get(), gl::TextureFormat::RGBA, unit);
        texture->size = image.size;
    }
    // Recorded after the upload, so an unchanged atlas is only bound next time.
    uploadedFrom = &images;
    revision = images.atlasRevision();
    context.bindTexture(*texture, unit, gl::TextureFilter::Linear);
    return texture->size;
}

} // namespace navgl
