#pragma once

// The renderer's dash atlas with its GL texture: the atlas image is sent to
// the GPU again whenever it changed since the last bind.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/symbols/line_atlas.hpp"

#include <optional>

namespace navgl {

namespace gl {
class Context;
}

class QOV_EXPORT LineAtlasTexture {
public:
    explicit LineAtlasTexture(Size size = {256, 512}) : atlas(size) {}

    // Uploads the atlas when it changed and binds it to the unit, sampled
    // linearly, repeating along x.
    void bind(gl::Context& context, uint8_t unit);

    LineAtlas atlas;

private:
    std::optional<gl::Texture> texture;
};

} // namespace navgl
