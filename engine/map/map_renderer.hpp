#pragma once

// The renderer side of one map, shared by every renderer frontend: it owns
// the frame renderer, the render sources of the style's sources, and the
// glyph and image managers that symbol tiles ask. Each `render` brings the
// render sources and images up to the snapshot and draws it; the queries
// answer from the last frame drawn.
//
// Render thread only (the GUI thread), with the backend's GL context current
// for `render`, `reset` and the destructor.

#include "engine/annotation/annotation.hpp"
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
#include <unordered_set>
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

class QOV_EXPORT MapRenderer : private GlyphManagerObserver, private RenderSourceObserver {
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
    // made with the context on the first frame. A snapshot of another pixel
    // ratio than the renderer's makes the renderer anew at that ratio and
    // lays the tiles out again at it; until a tile's new layout is in, its
    // old one is drawn at its logical size.
    void render(gl::Context& context, RendererBackend* backend, const UpdateParameters& frame);
    // Brings the render sources up to the snapshot without drawing, so the
    // tiles whose data changed go to the workers at once (their results ask
    // for the frame that shows them). False before the first frame, which
    // makes the renderer: that frame does it; false as well for a snapshot
    // of a new pixel ratio, whose frame makes the renderer anew.
    bool prepareSources(const UpdateParameters& frame);
    // Drops the renderer and the render sources; the next frame starts anew.
    void reset();
    // Custom layers drawn over a kept picture of the rest of the map while
    // nothing else changes (Renderer::render); empty: every frame is drawn
    // whole. New sources, images or tiles draw the picture again.
    void setLayersOverKeptPicture(std::vector<std::string> ids) { liveLayers = std::move(ids); }
    const std::vector<std::string>& layersOverKeptPicture() const { return liveLayers; }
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
    // The rendered features under a screen line string (a closed ring is an
    // area, one point a point), top layer first, each layer's features in
    // the order its tiles give them.
    std::vector<Feature> queryRenderedFeatures(const std::vector<ScreenCoordinate>& geometry,
                                               const RenderedQueryOptions& options = {}) const;
    std::vector<Feature> queryRenderedFeatures(const ScreenCoordinate& point,
                                               const RenderedQueryOptions& options = {}) const;
    // The box as the closed ring min, (max.x, min.y), max, (min.x, max.y), min.
    std::vector<Feature> queryRenderedFeatures(const ScreenBox& box, const RenderedQueryOptions& options = {}) const;
    // The ids of the point (or shape) annotations drawn in the box, each
    // once, ascending. A feature of those layers without an unsigned
    // integer id throws std::bad_variant_access.
    AnnotationIDs queryPointAnnotations(const ScreenBox& box) const;
    AnnotationIDs queryShapeAnnotations(const ScreenBox& box) const;
    // The features loaded in the tiles of one source; none for an unknown
    // source or one without tiles of features.
    std::vector<Feature> querySourceFeatures(const std::string& sourceID, const SourceQueryOptions& options = {}) const;

    // Logs the state of every render source and of the image manager.
    void dumpDebugLogs() const;
    // With the backend's context made current: deletes the GL objects that
    // wait for deletion, lets every render source drop its cached tiles,
    // then asks the observer for a new frame.
    void reduceMemoryUse(RendererBackend& backend);

private:
    // A tile laid out, placed, failed or sent elsewhere arrives between
    // frames: the observer is asked for a frame to show it, since an
    // interactive frontend draws only when asked. The tiles of a GeoJSON
    // source ask once all of them are in (a failed one asks at once).
    void onTileChanged(RenderSource&, const OverscaledTileID&) override;
    void onTileError(RenderSource&, const OverscaledTileID&, std::exception_ptr) override;
    void onTileRedirected(RenderSource&) override;
    // A glyph range or a tile that failed is logged and reported to the
    // observer as a resource error once, however often its retries fail (a
    // tile also as the tile error of its source); true the first time.
    void onGlyphsError(const FontStack&, const GlyphRange&, std::exception_ptr) override;
    bool reportResourceError(const std::string& resource, const std::string& message, std::exception_ptr);
    void askForFrame();

    // The rendered-feature query over the layers that `wanted` accepts.
    template <typename Wanted>
    std::vector<Feature> queryLayers(const std::vector<ScreenCoordinate>& geometry,
                                     const RenderedQueryOptions& options, Wanted wanted) const;

    void updateSources(const UpdateParameters& frame);
    // True when an image was replaced by one of another pixel ratio.
    bool updateImages(const UpdateParameters& frame);

    float pixelRatio;
    FileSource* fileSource;
    std::shared_ptr<ThreadPool> workers;
    RendererObserver* observer = nullptr;
    // The failed resources already reported, by a key naming each.
    std::unordered_set<std::string> reportedFailures;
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
    // The pixel ratio the render sources' tiles were last laid out for.
    std::optional<float> layoutRatio;
    // The camera of the last frame drawn, for the rendered-feature query.
    std::optional<TransformState> lastState;
    std::vector<std::string> liveLayers;
    // Counts the changes of what the sources and images give the frame.
    uint64_t contentGeneration = 0;
    std::optional<Immutable<std::vector<Immutable<style::Source::Impl>>>> lastSources;
};

} // namespace navgl
