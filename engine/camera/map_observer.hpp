#pragma once

// The receiver of one map's notices: camera changes, loading and rendering
// of the map, the style and its sources. Every notice does nothing unless
// overridden.

#include "engine/base/export.hpp"

#include <cstdint>
#include <exception>
#include <string>

namespace navgl {

namespace style {
class Source;
} // namespace style

class QOV_EXPORT MapObserver {
public:
    enum class CameraChangeMode : uint32_t { Immediate = 0, Animated = 1 };
    enum class RenderMode : uint32_t { Partial = 0, Full = 1 };

    virtual ~MapObserver();

    virtual void onCameraWillChange(CameraChangeMode) {}
    virtual void onCameraIsChanging() {}
    virtual void onCameraDidChange(CameraChangeMode) {}
    virtual void onWillStartLoadingMap() {}
    virtual void onDidFinishLoadingMap() {}
    virtual void onDidFailLoadingMap(std::exception_ptr) {}
    virtual void onWillStartRenderingFrame() {}
    virtual void onDidFinishRenderingFrame(RenderMode) {}
    virtual void onWillStartRenderingMap() {}
    virtual void onDidFinishRenderingMap(RenderMode) {}
    virtual void onDidFinishLoadingStyle() {}
    virtual void onSourceChanged(style::Source&) {}
    // A source's description, or a tile of it, could not be loaded: the
    // source's id and the cause. A tile's failure is told once per tile.
    virtual void onSourceError(const std::string& /*sourceID*/, std::exception_ptr) {}
    virtual void onDidBecomeIdle() {}

    // One process-wide observer that does nothing (for throw-away cameras).
    static MapObserver& nullObserver();
};

} // namespace navgl
