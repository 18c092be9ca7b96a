/*
 * Keeps a picture and its four corners in a record that is replaced, not edited, whenever either
 * changes. Pixels come from setImage, or from a request that loadDescription starts and
 * handleResponse finishes by decoding the answer. The loaded flag and the request pointer together
 * decide whether a fetch is still due.
 */
#include "engine/sources/image_source.hpp"

#include <stdexcept>

namespace navgl {
namespace style {

ImageSource::Impl::Impl(std::string id_, ImageCorners coordinates_)
    : Source::Impl(SourceType::Image, std::move(id_)), coordinates(coordinates_) {}

// Copies the shared pointer only, so moving the corners costs no pixel copy and older records keep
// the same picture.
ImageSource::Impl::Impl(const Impl& other, ImageCorners coordinates_)
    : Source::Impl(other), coordinates(coordinates_), image(other.image) {}

ImageSource::Impl::Impl(const Impl& other, PremultipliedImage image_)
    : Source::Impl(other), coordinates(other.coordinates),
      image(std::make_shared<const PremultipliedImage>(std::move(image_))) {}

ImageSource::Impl::~Impl() = default;

std::optional<std::string> ImageSource::Impl::getAttribution() const { return std::nullopt; }

ImageSource::ImageSource(std::string id, ImageCorners coordinates)
    : Source(makeMutable<Impl>(std::move(id), coordinates)) {}

// The request's callback captures this, so the request is released first, while the members it
// uses still exist.
ImageSource::~ImageSource() { req.reset(); }

const ImageSource::Impl& ImageSource::impl() const { return static_cast<const Impl&>(*baseImpl); }

void ImageSource::setURL(const std::string& url_) {
    url = url_;
    // Before the first load there is nothing to undo, so only the address is stored. Otherwise the
    // flag and request are cleared before the observer is told, so a loadDescription made from
    // that call fetches again.
    if (loaded || req) {
        loaded = false;
        req.reset();
        observer->onSourceDescriptionChanged(*this);
    }
}

void ImageSource::setImage(PremultipliedImage image) {
    // Given pixels replace the address: without a URL, a later loadDescription finds nothing to
    // fetch.
    url.reset();
    req.reset();
    loaded = true;
    baseImpl = makeMutable<Impl>(impl(), std::move(image));
    observer->onSourceChanged(*this);
}

void ImageSource::setCoordinates(const ImageCorners& coordinates) {
    baseImpl = makeMutable<Impl>(impl(), coordinates);
    observer->onSourceChanged(*this);
}

void ImageSource::loadDescription(FileSource& fileSource) {
    // Must precede the next test: a source without a URL counts as loaded, so *url is not read
    // when empty.
    if (!url) loaded = true;
    if (req || loaded) return;
    req = fileSource.request(Resource::image(*url), [this](Response response) {
        // Nothing may escape an answer's callback: report it as a load error.
        try {
            handleResponse(std::move(response));
        } catch (...) {
            observer->onSourceError(*this, std::current_exception());
        }
    });
}

void ImageSource::handleResponse(Response response) {
    // A failed answer leaves loaded false but req set, so loadDescription starts no second request
    // until setURL clears it.
    if (response.error) {
        observer->onSourceError(*this, std::make_exception_ptr(std::runtime_error(response.error->message)));
        return;
    }
    if (response.notModified) return;
    if (response.noContent || !response.data) {
        observer->onSourceError(*this,
                                std::make_exception_ptr(std::runtime_error("unexpectedly empty image url")));
        return;
    }
    try {
        baseImpl = makeMutable<Impl>(impl(), decodeImage(*response.data));
    } catch (...) {
        observer->onSourceError(*this, std::current_exception());
    }
    loaded = true;
    observer->onSourceLoaded(*this);
}

} // namespace style
} // namespace navgl
