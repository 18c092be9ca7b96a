/*
 * Builds the frozen record behind a style image and serves its fields to readers. The pixels are
 * moved in through a check in the record's initialiser list, so a rejected image throws before any
 * handle exists.
 */
#include "engine/style/image.hpp"

#include "engine/style/exceptions.hpp"

namespace navgl {
namespace style {

namespace {

PremultipliedImage checked(PremultipliedImage&& image, float pixelRatio) {
    if (!image.valid()) throw util::SpriteImageException("Sprite image dimensions may not be zero");
    if (pixelRatio <= 0) throw util::SpriteImageException("Sprite pixelRatio may not be <= 0");
    // The named parameter is an lvalue, so the move has to be repeated here.
    return std::move(image);
}

} // namespace

Image::Impl::Impl(std::string id_, PremultipliedImage&& image_, float pixelRatio_, bool sdf_)
    : id(std::move(id_)), image(checked(std::move(image_), pixelRatio_)), pixelRatio(pixelRatio_), sdf(sdf_) {}

Image::Image(std::string id, PremultipliedImage&& image, float pixelRatio, bool sdf)
    : baseImpl(makeMutable<Impl>(std::move(id), std::move(image), pixelRatio, sdf)) {}

std::string Image::getID() const { return baseImpl->id; }
// Refers into the shared record, so some holder must outlive its use.
const PremultipliedImage& Image::getImage() const { return baseImpl->image; }
float Image::getPixelRatio() const { return baseImpl->pixelRatio; }
bool Image::isSdf() const { return baseImpl->sdf; }

} // namespace style
} // namespace navgl
