#pragma once

// The container's view of the sprite loader: load a sprite address with its
// key bytes and report the images or an error. The symbol subsystem's
// loader plugs in through this interface; without one the container uses a
// loader that reports an empty sprite at once.

#include "engine/sources/source.hpp"
#include "engine/style/image.hpp"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace navgl {
class FileSource;
class Scheduler;
namespace style {

class StyleSpriteObserver {
public:
    virtual ~StyleSpriteObserver() = default;
    virtual void onSpriteLoaded(std::vector<std::unique_ptr<Image>>) = 0;
    virtual void onSpriteError(std::exception_ptr) = 0;
};

class StyleSpriteLoader {
public:
    virtual ~StyleSpriteLoader() = default;
    virtual void setObserver(StyleSpriteObserver* observer) = 0;
    // Starts loading (a new call replaces the previous load); the answer goes
    // to the observer, possibly before this returns.
    virtual void load(const std::string& url, Scheduler& scheduler, FileSource& fileSource,
                      SharedKeyBytes keyBytes) = 0;
    // The display's ratio for the loads from now on (which sheet is asked
    // for); a loader with one sheet for all ratios ignores it.
    virtual void setPixelRatio(float) {}
};

} // namespace style
} // namespace navgl
