/*
 * Keeps the style's images by id, answers requestors that need them and packs those used as
 * patterns into one atlas. Requests that cannot be met yet wait until setLoaded(true) releases
 * them. The atlas fills lazily: getPattern packs an image on first use and remembers its place,
 * and removeImage gives that place back.
 */
#include "engine/symbols/image_manager.hpp"

#include "engine/util/log.hpp"

namespace navgl {

ImageManager::ImageManager() : shelfPack(64, 64, true) {}

ImageManager::~ImageManager() = default;

// Only the change to true answers anyone; going back to false makes later incomplete requests wait
// again.
void ImageManager::setLoaded(bool value) {
    if (loaded == value) return;
    loaded = value;
    if (loaded) answerWaiting();
}

void ImageManager::answerWaiting() {
    // The list is taken out first because a callback may call getImages or removeRequestor and
    // change the map during the loop.
    auto waiting = std::move(requestors);
    requestors.clear();
    for (const auto& entry : waiting) notify(*entry.first, entry.second);
}

// The pointer is borrowed and should not be kept beyond the image's removal or update.
const style::Image::Impl* ImageManager::getImage(const std::string& id) const {
    const auto it = images.find(id);
    return it == images.end() ? nullptr : it->second.get();
}

void ImageManager::addImage(Immutable<style::Image::Impl> image) {
    // The id is copied before `image` is moved from. emplace does not overwrite, so adding an id
    // that exists keeps the old image; updateImage removes it first for that reason.
    const std::string id = image->id;
    images.emplace(id, std::move(image));
}

void ImageManager::updateImage(Immutable<style::Image::Impl> image) {
    // This also drops the packed pattern, so the next getPattern packs the new pixels.
    removeImage(image->id);
    addImage(std::move(image));
}

void ImageManager::removeImage(const std::string& id) {
    images.erase(id);
    const auto it = patterns.find(id);
    if (it == patterns.end()) return;
    Bin& bin = *it->second.bin;
    if (atlasImage.valid()) {
        // The bin includes the one-pixel frame, so the frame is cleared along with the image.
        Image<ImageAlphaMode::Premultiplied>::clear(
            atlasImage, {uint32_t(bin.x), uint32_t(bin.y)}, Size(uint32_t(bin.w), uint32_t(bin.h)));
    }
    shelfPack.unref(bin);
    patterns.erase(it);
}

// Before loading is finished, a request is answered at once only if all its images exist, which an
// empty request satisfies. Afterwards it is answered with whatever there is.
void ImageManager::getImages(ImageRequestor& requestor, ImageRequestPair pair) {
    bool hasAll = true;
    if (!loaded) {
        for (const std::string& id : pair.first) {
            if (images.find(id) == images.end()) hasAll = false;
        }
    }
    if (loaded || hasAll) {
        // Drops an older waiting request of the same requestor, which would otherwise be answered
        // later as well.
        requestors.erase(&requestor);
        notify(requestor, pair);
    } else {
        requestors[&requestor] = std::move(pair);
    }
}

void ImageManager::removeRequestor(ImageRequestor& requestor) { requestors.erase(&requestor); }

ImageMap ImageManager::currentImages(const ImageDependencies& ids) const {
    ImageMap found;
    if (!loaded) return found;
    for (const std::string& id : ids) {
        const auto it = images.find(id);
        if (it != images.end()) found.emplace(id, it->second);
    }
    return found;
}

// Unknown ids are simply left out of the answer, and the second half of the pair is handed back
// unchanged.
void ImageManager::notify(ImageRequestor& requestor, const ImageRequestPair& pair) const {
    ImageMap response;
    for (const std::string& id : pair.first) {
        const auto it = images.find(id);
        if (it != images.end()) response.emplace(id, it->second);
    }
    requestor.onImagesAvailable(std::move(response), pair.second);
}

std::optional<ImagePosition> ImageManager::getPattern(const std::string& id) {
    const auto found = patterns.find(id);
    if (found != patterns.end()) return found->second.position;

    const auto it = images.find(id);
    if (it == images.end()) return std::nullopt;
    const style::Image::Impl& image = *it->second;
    const uint32_t w = image.image.size.width;
    const uint32_t h = image.image.size.height;

    // Two extra pixels per side length make room for the frame: a 20 × 10 image takes a 22 × 12
    // bin. In a bin at (0, 0) its pixels start at (1, 1), and textureRect becomes {1, 1, 20, 10},
    // without the frame.
    Bin* bin = w <= maxPatternSide && h <= maxPatternSide ? shelfPack.packOne(int32_t(w + 2), int32_t(h + 2))
                                                          : nullptr;
    // Positions are stored as uint16_t, so a bin reaching past 65535 is given back. The failure is
    // not remembered; the next call tries again.
    if (!bin || uint64_t(bin->x) + w + 2 > 65535 || uint64_t(bin->y) + h + 2 > 65535) {
        if (bin) shelfPack.unref(*bin);
        Log::record(EventSeverity::Error, Event::General, "Unable to pack image:" + id);
        return std::nullopt;
    }

    // Has to come before the copies, because packing may have enlarged the pack beyond the current
    // image.
    atlasImage.resize(getPixelSize());

    using Img = PremultipliedImage;
    const uint32_t x = uint32_t(bin->x) + 1;
    const uint32_t y = uint32_t(bin->y) + 1;
    const Img& src = image.image;
    Img::copy(src, atlasImage, {0, 0}, {x, y}, Size(w, h));
    // The frame repeats the opposite edges, so a repeating pattern wraps.
    Img::copy(src, atlasImage, {0, h - 1}, {x, y - 1}, Size(w, 1));
    Img::copy(src, atlasImage, {0, 0}, {x, y + h}, Size(w, 1));
    Img::copy(src, atlasImage, {w - 1, 0}, {x - 1, y}, Size(1, h));
    Img::copy(src, atlasImage, {0, 0}, {x + w, y}, Size(1, h));

    dirty = true;
    ++revision;

    ImagePosition position;
    position.pixelRatio = image.pixelRatio;
    position.textureRect = {{uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h)}};
    // The bin is kept with the position so that removeImage can clear and release it.
    patterns.emplace(id, Pattern{bin, position});
    return position;
}

Size ImageManager::getPixelSize() const {
    return Size(uint32_t(shelfPack.width()), uint32_t(shelfPack.height()));
}

void ImageManager::dumpDebugLogs() const {
    Log::record(EventSeverity::Info, Event::General, "ImageManager::loaded: %d", loaded ? 1 : 0);
}

} // namespace navgl
