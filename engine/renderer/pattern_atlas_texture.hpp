#pragma once

// The GL texture of the image manager's pattern atlas: patterns are packed
// into the atlas when first asked for, so the image is sent to the GPU again
// whenever its revision changed since the last bind (or the images are
// another manager's).

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"

#include <cstdint>
#include <optional>

namespace navgl {

namespace gl {
class Context;
}
class ImageManager;

class QOV_EXPORT PatternAtlasTexture {
public:
    // Uploads the atlas when it changed and binds it to the unit, sampled
    // linearly. Answers the atlas size in pixels (empty when there is none
    // yet: nothing is bound then).
    Size bind(gl::Context& context, ImageManager& images, uint8_t unit);

private:
    std::optional<gl::Texture> texture;
    const ImageManager* uploadedFrom = nullptr;
    uint64_t revision = 0;
};

} // namespace navgl
