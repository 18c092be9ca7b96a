#pragma once

// The renderer's copy of the style's images and the owner of the pattern
// atlas. Tiles ask for the images their icons need and are answered once the
// sprite has loaded (a sprite that fails for good is reported loaded without
// images by the sprite loader, so tiles then get what exists). Patterns
// are packed into the atlas on first use, each with a 1-pixel frame that
// repeats the opposite edges so that sampling wraps.
//
// The atlas stays on the CPU: the renderer uploads `getAtlasImage()` whenever
// `atlasRevision()` changed since its last upload.
//
// GUI thread only; nothing is locked.

#include "engine/base/export.hpp"
#include "engine/style/image_types.hpp"
#include "engine/symbols/shelf_pack.hpp"

#include <optional>
#include <unordered_map>

namespace navgl {

class QOV_EXPORT ImageManager {
public:
    // Patterns are kept in 16-bit rectangles with a 1-pixel frame.
    static constexpr uint32_t maxPatternSide = 65533;

    ImageManager();
    ~ImageManager();

    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // True answers every waiting tile.
    void setLoaded(bool);
    bool isLoaded() const { return loaded; }

    const style::Image::Impl* getImage(const std::string& id) const;
    // An image of an id already stored is ignored.
    void addImage(Immutable<style::Image::Impl>);
    void updateImage(Immutable<style::Image::Impl>);
    void removeImage(const std::string& id);

    // A request repeated while the requestor still waits replaces the waiting
    // one, so the newest correlation number is the one answered.
    void getImages(ImageRequestor&, ImageRequestPair);
    void removeRequestor(ImageRequestor&);
    // The images of `ids` stored now; none until the images are loaded.
    ImageMap currentImages(const ImageDependencies& ids) const;

    std::optional<ImagePosition> getPattern(const std::string& id);
    Size getPixelSize() const;

    const PremultipliedImage& getAtlasImage() const { return atlasImage; }
    bool isDirty() const { return dirty; }
    uint64_t atlasRevision() const { return revision; }
    void markUploaded() { dirty = false; }

    void dumpDebugLogs() const;

private:
    struct Pattern {
        Bin* bin;
        ImagePosition position;
    };

    void notify(ImageRequestor&, const ImageRequestPair&) const;
    void answerWaiting();

    bool loaded = false;
    std::unordered_map<ImageRequestor*, ImageRequestPair> requestors;
    ImageMap images;
    ShelfPack shelfPack;
    std::unordered_map<std::string, Pattern> patterns;
    PremultipliedImage atlasImage;
    bool dirty = true;
    uint64_t revision = 0;
};

} // namespace navgl
