#pragma once

// The renderer side of one map, shared by every renderer frontend: it owns
// the frame renderer, the render sources of the style's sources, and the
// glyph and image managers that symbol tiles ask. Each `render` brings the
// render sources and images up to the snapshot and draws it; the queries
// answer from the last frame drawn.
//
// Render thread only (the GUI thread), with the backend's GL context current
// for `render`, `reset` and the destructor.

#include "engine/base/export.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/map/update_parameters.hpp"
#include "engine/symbols/glyph_manager.hpp"
#include "engine/symbols/image_manager.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tileworker/render_tile_sources.hpp"
#include "engine/util/thread_pool.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

class FileSource;
class Renderer;
class RendererBackend;
class RendererObserver;
struct FeaturesAtPoint;

namespace gl {
class Context;
}

// A screen rectangle, y down; `min` is the first corner given.
struct ScreenBox {
    ScreenCoordinate min;
    ScreenCoordinate max;
};

class QOV_EXPORT MapRenderer : private RenderSourceObserver {
public:
    // Tiles that load resources load them through the file source; without
    // one only annotation and GeoJSON sources draw (and text has no glyphs).
    MapRenderer(float pixelRatio, FileSource* fileSource, std::shared_ptr<ThreadPool> workers);
    ~MapRenderer() override;
    MapRenderer(const MapRenderer&) = delete;
    MapRenderer& operator=(const MapRenderer&) = delete;

    // Null: no observer.
    void setObserver(RendererObserver* observer);
    // Draws the snapshot into what the backend has bound; the renderer is
    // made with the context on the first frame.
    void render(gl::Context& context, RendererBackend* backend, const UpdateParameters& frame);
    // Brings the render sources up to the snapshot without drawing, so the
    // tiles whose data changed go to the workers at once (their results ask
    // for the frame that shows them). False before the first frame, which
    // makes the renderer: that frame does it.
    bool prepareSources(const UpdateParameters& frame);
    // Drops the renderer and the render sources; the next frame starts anew.
    void reset();
    bool hasRenderer() const { return renderer != nullptr; }
    Renderer* getRenderer() { return renderer.get(); }
    float getPixelRatio() const { return pixelRatio; }

    // Queries on the last frame drawn, screen points y down. Before the
    // first frame they find nothing.
    //
    // Toggles the download-grid cell under the point; true when one changed.
    bool handleGridClick(double x, double y);
    // The charted features near the point in one source (the nearby
    // feature search); an unknown source leaves the record as it was.
    void findFeaturesAtPoint(double x, double y, const std::string& sourceID, FeaturesAtPoint& result);
    // The rendered features inside the box, top layer first, each layer's
    // features in the order its tiles give them.
    std::vector<Feature> queryRenderedFeatures(const ScreenBox& box, const RenderedQueryOptions& options = {}) const;

private:
    // A tile laid out, placed, failed or sent elsewhere arrives between
    // frames: the observer is asked for a frame to show it, since an
    // interactive frontend draws only when asked. The tiles of a GeoJSON
    // source ask once all of them are in (a failed one asks at once).
    void onTileChanged(RenderSource&, const OverscaledTileID&) override;
    void onTileError(RenderSource&, const OverscaledTileID&, std::exception_ptr) override;
    void onTileRedirected(RenderSource&) override;
    void askForFrame();

    void updateSources(const UpdateParameters& frame);
    void updateImages(const UpdateParameters& frame);

    const float pixelRatio;
    FileSource* fileSource;
    std::shared_ptr<ThreadPool> workers;
    RendererObserver* observer = nullptr;
    std::unique_ptr<Renderer> renderer;
    // What symbol tiles wait for: the style's glyphs (only with a file source
    // to load them) and images. Declared before the render sources so that
    // they outlive the tiles that ask them.
    std::unique_ptr<GlyphManager> glyphManager;
    ImageManager imageManager;
    std::optional<Immutable<std::vector<Immutable<style::Image::Impl>>>> lastImages;
    // The render sources of the style's sources, by id.
    std::unordered_map<std::string, std::unique_ptr<RenderStyleSource>> renderSources;
    std::optional<Immutable<std::vector<Immutable<style::Layer::Impl>>>> lastLayers;
    // The camera of the last frame drawn, for the rendered-feature query.
    std::optional<TransformState> lastState;
};

} // namespace navgl
