#pragma once

// The frame renderer. Each render call takes one frame's view of the style
// (its layers in style order, bottom first, and the camera) and draws it
// through the GL context: it brings its render layers up to date with the
// style's differences, builds the draw list from the top layer down (each
// drawn layer taking as many depth slots as its buckets have parts), draws
// the tiles' clipping masks into the stencil buffer, then the opaque pass
// top layer first and the translucent pass bottom layer first.
//
// A layer whose drawing throws (a framebuffer, shader or image failure) is
// reported once to the observer and logged once; the rest of the frame is
// drawn. Render thread only, with the context current.

#include "engine/base/export.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/extrusion_pass.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/renderer/render_light.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/renderer/style_difference.hpp"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

class Programs;

class QOV_EXPORT RendererObserver {
public:
    virtual ~RendererObserver() = default;
    virtual void onInvalidate() {}
    virtual void onWillStartRenderingMap() {}
    virtual void onWillStartRenderingFrame() {}
    virtual void onDidFinishRenderingFrame(bool /*full*/, bool /*needsRepaint*/) {}
    virtual void onDidFinishRenderingMap() {}
    virtual void onResourceError(std::exception_ptr) {}
};

enum class MapMode : uint32_t { Continuous = 0, Still = 1 };

// What one frame draws.
struct RenderFrame {
    const TransformState& state;
    std::vector<Immutable<style::Layer::Impl>> layers; // style order, bottom first
    MapMode mapMode = MapMode::Continuous;
    bool stillImageRequested = false;
    bool styleLoaded = true;
    uint32_t debugOptions = MapDebugOptions::NoDebug;
    TimePoint timePoint{};
    // The style's light; none keeps the light the renderer has.
    std::optional<Immutable<style::Light::Impl>> light{};
};

struct RenderItem {
    RenderLayer& layer;
    RenderSource* source;
    uint32_t layerIndex;
};

class QOV_EXPORT Renderer {
public:
    using LayerFactory = std::function<std::unique_ptr<RenderLayer>(Immutable<style::Layer::Impl>)>;

    Renderer(gl::Context& context, float pixelRatio);
    ~Renderer();

    void setObserver(RendererObserver* observer);
    // Sources are kept by their owner and looked up by id.
    void addSource(RenderSource& source);
    void removeSource(const std::string& id);
    // Makes the render layers; the default is RenderLayer::create.
    void setLayerFactory(LayerFactory factory);

    void render(const RenderFrame& frame);

    RenderLayer* getRenderLayer(const std::string& id);
    // The draw list of the last frame drawn, top layer first.
    const std::vector<RenderItem>& drawList() const { return items; }
    Color lastClearColor() const { return clearColor; }
    float lastDepthRangeSize() const { return depthRangeSize; }

private:
    void updateLayers(const RenderFrame& frame, bool zoomChanged);
    void buildDrawList(const RenderFrame& frame, PaintParameters& parameters);
    void drawClippingMasks(PaintParameters& parameters);
    // The 3D pass of fill-extrusion layers, into their offscreen textures;
    // the frame's framebuffer and viewport are bound again afterwards.
    void render3D(PaintParameters& parameters);
    void renderItem(const RenderItem& item, PaintParameters& parameters);
    void reportLayerError(const std::string& layerID, std::exception_ptr error);

    gl::Context& context;
    const float pixelRatio;
    RendererObserver* observer;
    LayerFactory factory;

    enum class State { Never, Partial, Full } renderState = State::Never;
    std::optional<float> lastZoom;

    std::vector<Immutable<style::Layer::Impl>> layerSnapshot;
    std::unordered_map<std::string, std::unique_ptr<RenderLayer>> renderLayers;
    std::unordered_map<std::string, RenderSource*> renderSources;

    // Built on the first frame.
    std::unique_ptr<Programs> programs;
    std::optional<gl::VertexBuffer> tileQuad;
    std::optional<gl::IndexBuffer> tileQuadTriangles;
    SegmentVector tileQuadSegments;

    RenderLight light;
    ExtrusionPassResources extrusionPass;

    std::vector<RenderItem> items;
    // Layers whose drawing failed, reported once until they draw again.
    std::set<std::string> failedLayers;
    Color clearColor{0, 0, 0, 0};
    float depthRangeSize = 1;
};

} // namespace navgl
