#pragma once

// One immutable snapshot of everything a frame needs, made by the map at
// every update and shared with the renderer frontend. The record lists are
// the style's shared snapshots: later style edits make new lists and never
// touch one already handed over.

#include "engine/camera/transform_state.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/sources/source.hpp"
#include "engine/style/image.hpp"
#include "engine/style/layer.hpp"
#include "engine/style/light.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/util/chrono.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

class AnnotationManager;

struct UpdateParameters {
    const MapMode mode;
    const float pixelRatio;
    const uint32_t debugOptions;
    const TimePoint timePoint;
    const TransformState transformState;

    const std::string glyphURL;
    const bool styleLoaded;
    const style::TransitionOptions transitionOptions;
    const std::optional<Immutable<style::Light::Impl>> light;
    const Immutable<std::vector<Immutable<style::Image::Impl>>> images;
    const Immutable<std::vector<Immutable<style::Source::Impl>>> sources;
    const Immutable<std::vector<Immutable<style::Layer::Impl>>> layers;

    // Lives as long as the map; the renderer brings its tiles up to date.
    AnnotationManager& annotationManager;

    const uint8_t prefetchZoomDelta;
    const bool stillImageRequest;
    // False while the sprite of a new display ratio is coming: the frame
    // draws the earlier images and is not a fully rendered one.
    const bool spriteAtPixelRatio;
};

// Receives the map's snapshots and arranges their rendering. The frontend
// keeps only the newest snapshot.
class QOV_EXPORT RendererFrontend {
public:
    virtual ~RendererFrontend();
    // Drops the renderer; called when the map goes.
    virtual void reset() = 0;
    virtual void setObserver(RendererObserver& observer) = 0;
    virtual void update(std::shared_ptr<UpdateParameters> parameters) = 0;
};

} // namespace navgl
