#pragma once

// A named style image: an icon or pattern of the sprite or one added at run
// time. The pixels are shared read-only; the image never changes once made.

#include "engine/base/export.hpp"
#include "engine/style/immutable.hpp"
#include "engine/util/image.hpp"

#include <string>

namespace navgl {
namespace style {

class QOV_EXPORT Image {
public:
    class Impl;

    // Throws util::SpriteImageException for an empty image or a pixel ratio
    // of zero or less.
    Image(std::string id, PremultipliedImage&& image, float pixelRatio, bool sdf = false);
    Image(const Image&) = default;
    Image& operator=(const Image&) = default;

    std::string getID() const;
    const PremultipliedImage& getImage() const;
    float getPixelRatio() const;
    bool isSdf() const;

    Immutable<Impl> baseImpl;
};

class QOV_EXPORT Image::Impl {
public:
    Impl(std::string id, PremultipliedImage&& image, float pixelRatio, bool sdf = false);
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const std::string id;
    const PremultipliedImage image;
    const float pixelRatio;
    const bool sdf;
};

} // namespace style
} // namespace navgl
