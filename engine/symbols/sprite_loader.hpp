#pragma once

// Loading the style's sprite: the index document and the sheet are fetched
// through the file source, a worker actor decodes the sheet and cuts out the
// images, and the images (or the error) go to the observer on the thread that
// called `load`.
//
// A sprite that fails for good (not found, undecodable, or still failing after
// `maxFailures` answers of the file source's retries) is reported as an error
// and then once as loaded without images, so the style's tiles are answered
// with the images that exist instead of waiting for ever. A later good answer
// still delivers the sprite's images.

#include "engine/base/export.hpp"
#include "engine/container/sprite_loading.hpp"

#include <memory>
#include <string>
#include <vector>

namespace navgl {

class Response;

using SpriteLoaderObserver = style::StyleSpriteObserver;

class QOV_EXPORT SpriteLoader : public style::StyleSpriteLoader {
public:
    static constexpr int maxFailures = 3;

    explicit SpriteLoader(float pixelRatio);
    ~SpriteLoader() override;

    void setObserver(SpriteLoaderObserver*) override;
    // An empty URL reports an empty sprite at once. The key (the style's
    // descrambling bytes) is applied to both answers and never logged.
    void load(const std::string& url, Scheduler& scheduler, FileSource& fileSource,
              style::SharedKeyBytes key) override;
    // The sheet of the next load; a load under way keeps its own.
    void setPixelRatio(float ratio) override { pixelRatio = ratio; }

    // Answers of the worker.
    void onParsed(std::vector<std::unique_ptr<style::Image>>);
    void onError(std::exception_ptr, bool permanent);

private:
    struct Loader;

    void onResponse(const Response&, bool isImage);
    void emitData();
    void failed(std::exception_ptr, bool permanent);

    float pixelRatio;
    std::unique_ptr<Loader> loader;
    SpriteLoaderObserver* observer;
};

} // namespace navgl
