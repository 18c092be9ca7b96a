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
#include "engine/renderer/frame_history.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/renderer/render_static_data.hpp"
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

class RendererBackend;
class LineAtlasTexture;
class PatternAtlasTexture;
class ImageManager;
class DebugPainter;
class ArcTextureCache;
class FindNearbyFeatures;
struct FeaturesAtPoint;

class QOV_EXPORT RendererObserver {
public:
    virtual ~RendererObserver() = default;
    virtual void onInvalidate() {}
    virtual void onWillStartRenderingMap() {}
    virtual void onWillStartRenderingFrame() {}
    virtual void onDidFinishRenderingFrame(bool /*full*/, bool /*needsRepaint*/) {}
    virtual void onDidFinishRenderingMap() {}
    virtual void onResourceError(std::exception_ptr) {}
    // A tile of the source could not be loaded (told once per tile).
    virtual void onTileError(const std::string& /*sourceID*/, std::exception_ptr) {}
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
    // The style's transition options: how long a changed paint value takes
    // to reach its new value where the property has no options of its own.
    // Still images take no notice of them.
    style::TransitionOptions transitionOptions{};
    // The style's light; none keeps the light the renderer has.
    std::optional<Immutable<style::Light::Impl>> light{};
    // The style's images, for pattern fills and lines; null draws no
    // patterns. Its owner keeps it for the frame.
    ImageManager* imageManager = nullptr;
    // Custom layers to draw over a kept picture of the rest of the map, by
    // id; none keeps no picture. See Renderer::render.
    std::vector<std::string> layersOverKeptPicture{};
    // Changes whenever the sources, their tiles or the images may have
    // changed: a kept picture is drawn again after a change.
    uint64_t contentGeneration = 0;
};

// The download-grid cell under a point: its tile and its index in the tile.
struct GridCellHit {
    CanonicalTileID tile;
    int32_t cell;
};

// The grid cell at a tile coordinate of zoom z with `cellsPerSide` cells
// along a tile side. Columns wrap round the antimeridian; a row outside the
// world or a coordinate that is not finite hits nothing.
QOV_EXPORT std::optional<GridCellHit> gridCellAt(const TileCoordinate& coordinate, uint8_t z, int32_t cellsPerSide);

struct RenderItem {
    RenderLayer& layer;
    RenderSource* source;
    uint32_t layerIndex;
};

class QOV_EXPORT Renderer {
public:
    using LayerFactory = std::function<std::unique_ptr<RenderLayer>(Immutable<style::Layer::Impl>)>;

    Renderer(gl::Context& context, float pixelRatio, std::optional<std::string> programCacheDir = std::nullopt);
    ~Renderer();

    void setObserver(RendererObserver* observer);
    // The backend whose framebuffer custom layers rebind; may be null.
    void setBackend(RendererBackend* backend);
    // The GL context was lost: custom layers are told so when destroyed.
    void markContextLost() { contextLost = true; }
    // Sources are kept by their owner and looked up by id.
    void addSource(RenderSource& source);
    void removeSource(const std::string& id);
    // Makes the render layers; the default is RenderLayer::create.
    void setLayerFactory(LayerFactory factory);

    // With `layersOverKeptPicture` named, the frame is drawn without those
    // layers, the result kept as a picture, and the layers drawn over it;
    // the frames after it draw the picture and those layers alone, while the
    // camera, the layers, the light, the content generation and the
    // framebuffer stay the same. A frame that is not fully loaded or still
    // fades or transitions keeps no picture. Without names nothing is kept.
    void render(const RenderFrame& frame);
    // Whether the last frame drawn was composed from the kept picture.
    bool lastFrameFromKeptPicture() const { return drewKeptPicture; }

    RenderLayer* getRenderLayer(const std::string& id);

    // Toggles the selection of the download-grid cell under a screen point
    // (y from the top) in the last frame drawn; true when a cell changed.
    bool handleGridClick(double x, double y);
    // The charted features near a screen point (y from the top) in the last
    // frame drawn of one tiled source, found by `search` in the tile drawn
    // there or its nearest drawn ancestor, and in the drawn tiles of that
    // tile's zoom beside it within the search's reach. No tile drawn: the search is told
    // so (it records the error). An unknown source, one without a tileset or
    // a point west or north of the world leaves the record untouched.
    void findFeaturesAtPoint(double x, double y, const std::string& sourceID, FindNearbyFeatures& search,
                             FeaturesAtPoint& record);
    // The light-sector texture cache lent to the arc buckets while drawing;
    // without one each bucket keeps its own.
    void setArcTextureCache(std::shared_ptr<ArcTextureCache> cache) { arcTextures = std::move(cache); }
    // The draw list of the last frame drawn, top layer first.
    const std::vector<RenderItem>& drawList() const { return items; }
    Color lastClearColor() const { return clearColor; }
    float lastDepthRangeSize() const { return depthRangeSize; }
    const FrameHistory& getFrameHistory() const { return frameHistory; }
    // Null before the first frame.
    const RenderStaticData* getStaticData() const { return staticData.get(); }

private:
    void updateLayers(const RenderFrame& frame, bool zoomChanged);
    void buildDrawList(const RenderFrame& frame, PaintParameters& parameters);
    void drawClippingMasks(PaintParameters& parameters);
    // Gives the tiles that layers clip by scissor their exact boxes, and a
    // clip mask to those that cannot have one.
    void chooseTileClips(PaintParameters& parameters);
    // The slot of the uppermost item that writes depth; the largest slot
    // number for none.
    uint32_t firstDepthWritingSlot() const;
    // The 3D pass of fill-extrusion layers, into their offscreen textures;
    // the frame's framebuffer and viewport are bound again afterwards.
    void render3D(PaintParameters& parameters);
    void renderItem(const RenderItem& item, PaintParameters& parameters);
    void reportLayerError(const std::string& layerID, std::exception_ptr error);
    void setUpPaintParameters(const RenderFrame& frame, PaintParameters& parameters);
    bool keptPictureFits(const RenderFrame& frame) const;
    // Draws the kept picture and the live layers over it.
    void renderFromKeptPicture(const RenderFrame& frame);
    // After a full frame drawn without the live layers: keeps the picture
    // when it may be kept, then draws the live layers.
    void keepPictureAndDrawLiveLayers(const RenderFrame& frame, PaintParameters& parameters, bool keepable);
    std::vector<RenderItem> liveItems(const RenderFrame& frame, uint32_t firstIndex);
    bool isLive(const RenderFrame& frame, const RenderItem& item) const;
    // The opaque pass top first, then the translucent pass bottom first.
    void drawItems(const std::vector<RenderItem>& list, PaintParameters& parameters);

    gl::Context& context;
    const float pixelRatio;
    const std::optional<std::string> programCacheDir;
    RendererObserver* observer;
    LayerFactory factory;
    RendererBackend* backend = nullptr;
    bool contextLost = false;

    enum class State { Never, Partial, Full } renderState = State::Never;
    std::optional<float> lastZoom;
    std::optional<TransformState> lastState;

    std::vector<Immutable<style::Layer::Impl>> layerSnapshot;
    std::unordered_map<std::string, std::unique_ptr<RenderLayer>> renderLayers;
    std::unordered_map<std::string, RenderSource*> renderSources;

    // Built on the first frame.
    std::unique_ptr<RenderStaticData> staticData;
    FrameHistory frameHistory;
    std::unique_ptr<LineAtlasTexture> lineAtlas;
    std::unique_ptr<PatternAtlasTexture> patternAtlas;
    std::shared_ptr<ArcTextureCache> arcTextures;
    std::unique_ptr<DebugPainter> debugPainter;

    RenderLight light;

    std::vector<RenderItem> items;
    // Layers whose drawing failed, reported once until they draw again.
    std::set<std::string> failedLayers;
    Color clearColor{0, 0, 0, 0};
    Color backgroundColor{0, 0, 0, 0};
    float depthRangeSize = 1;

    // The picture of the map without the live layers, and what it showed.
    struct KeptPicture {
        gl::Texture texture;
        bool valid = false;
        std::vector<Immutable<style::Layer::Impl>> layers;
        std::vector<std::string> live;
        std::optional<TransformState> state;
        std::optional<Immutable<style::Light::Impl>> light;
        uint64_t generation = 0;
        uint32_t debugOptions = 0;
        uint32_t framebuffer = 0;
        int32_t x = 0, y = 0;
        Size size;
    };
    std::unique_ptr<KeptPicture> kept;
    bool drewKeptPicture = false;
};

} // namespace navgl
