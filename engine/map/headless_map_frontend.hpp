#pragma once

// The offscreen renderer frontend of a still-mode map: it keeps the map's
// newest snapshot and draws it through the renderer into the headless
// backend's framebuffer. `renderStill` asks the map for a still image and
// draws until the map answers, processing the thread's events in between
// (style and resource answers arrive through them). The wait is bounded:
// when no image has come after the frontend's time limit, it throws
// StillImageTimeout and the map's request is left to end with the map.
//
// GUI thread only, with a Qt application alive.

#include "engine/base/export.hpp"
#include "engine/gl/headless_frontend.hpp"
#include "engine/map/map_renderer.hpp"
#include "engine/map/update_parameters.hpp"
#include "engine/util/exception.hpp"
#include "engine/util/run_loop.hpp"
#include "engine/util/thread_pool.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace navgl {

class Map;

class QOV_EXPORT StillImageTimeout : public util::Exception {
public:
    using Exception::Exception;
};

class QOV_EXPORT HeadlessMapFrontend : public RendererFrontend {
public:
    static constexpr std::chrono::milliseconds defaultStillImageTimeout{30000};

    // Tiles that load resources load them through the file source; without
    // one only annotation and GeoJSON sources draw.
    HeadlessMapFrontend(Size size, float pixelRatio, FileSource* fileSource = nullptr,
                        std::chrono::milliseconds stillImageTimeout = defaultStillImageTimeout);
    ~HeadlessMapFrontend() override;

    void reset() override;
    void setObserver(RendererObserver& observer) override;
    void update(std::shared_ptr<UpdateParameters> parameters) override;

    Size getSize() const { return frontend.getSize(); }
    void setSize(Size size) { frontend.setSize(size); }
    void setStillImageTimeout(std::chrono::milliseconds timeout) { stillImageTimeout = timeout; }
    std::chrono::milliseconds getStillImageTimeout() const { return stillImageTimeout; }

    // Draws the newest snapshot once; false when there is none or the
    // frame failed (the failure goes to the renderer observer).
    bool renderFrame();

    // The map's next still image, top row first. Throws the map's error
    // (a style that failed to load, a resource error) or StillImageTimeout.
    PremultipliedImage renderStill(Map& map);

    // The renderer, whose queries answer from the last frame drawn.
    MapRenderer& getMapRenderer() { return mapRenderer; }
    // Frees what the renderer can load again, with the backend's context current.
    void reduceMemoryUse() { mapRenderer.reduceMemoryUse(*frontend.getBackend()); }

private:
    HeadlessFrontend frontend;
    std::chrono::milliseconds stillImageTimeout;
    RendererObserver* observer = nullptr;
    std::shared_ptr<UpdateParameters> parameters;
    bool pending = false;
    // Made on first use when the thread has no engine run loop yet.
    std::unique_ptr<util::RunLoop> runLoop;
    MapRenderer mapRenderer;
};

// The process-wide pool of four tile workers, alive while somebody holds it.
QOV_EXPORT std::shared_ptr<ThreadPool> sharedThreadPool();

} // namespace navgl
