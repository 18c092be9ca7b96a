#pragma once

// The per-update and per-frame parameters that tiles, render tiles and
// pyramids read.
//
// `PaintParameters` is the drawing context of one frame: the renderer
// builds it on the stack of its render pass and hands it to every render
// source and render layer. It lives here, beside the render tiles that read
// it, and carries the rules that turn a layer's slot in the draw order into
// a depth range, a tile's clip id into a stencil test and the pass into a
// blending mode.
//
// `TileParameters` are what a tile is made with: the camera state, and for
// the tiles that load and lay out their data the worker scheduler, the file
// source and the glyph and image managers. `TileDebugPainter` is the
// renderer's debug drawing as the render tiles use it (the renderer's
// DebugPainter implements it: debug text of a tile and tile borders).

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/gl/types.hpp"
#include "engine/tiles/clip_id.hpp"
#include "engine/tiles/tile_render_types.hpp"
#include "engine/util/chrono.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace navgl {

class Programs;
class ArcTextureCache;
class RenderStaticData;
class RendererBackend;
class LineAtlasTexture;
class PatternAtlasTexture;
struct EvaluatedLight;

// The render passes a layer can take part in, as bits.
enum class RenderPass : uint8_t {
    None = 0,
    Opaque = 1 << 0,
    Translucent = 1 << 1,
    Pass3D = 1 << 2,
};
constexpr RenderPass operator|(RenderPass a, RenderPass b) { return RenderPass(uint8_t(a) | uint8_t(b)); }
constexpr RenderPass operator&(RenderPass a, RenderPass b) { return RenderPass(uint8_t(a) & uint8_t(b)); }
constexpr bool any(RenderPass p) { return uint8_t(p) != 0; }

// Debug option bits of the map.
namespace MapDebugOptions {
constexpr uint32_t NoDebug = 0;
constexpr uint32_t TileBorders = 1 << 1;
constexpr uint32_t ParseStatus = 1 << 2;
constexpr uint32_t Timestamps = 1 << 3;
constexpr uint32_t Collision = 1 << 4;
constexpr uint32_t Overdraw = 1 << 5;
} // namespace MapDebugOptions

class FileSource;
class GlyphManager;
class ImageManager;
class Scheduler;
struct TileWorkerHooks;

struct TileParameters {
    float pixelRatio = 1;
    uint32_t debugOptions = MapDebugOptions::NoDebug;
    const TransformState& transformState;
    // What tiles that load and lay out their data use; null where a tile
    // of that kind is never made.
    Scheduler* workerScheduler = nullptr;
    FileSource* fileSource = nullptr;
    GlyphManager* glyphManager = nullptr;
    ImageManager* imageManager = nullptr;
    uint32_t mode = 0; // the map mode
    std::shared_ptr<const TileWorkerHooks> workerHooks{};
};

// What a tile's debug text was made from, so that its owner can tell when
// it is out of date.
struct DebugTextState {
    bool renderable = false;
    bool complete = false;
    std::optional<Timestamp> modified;
    std::optional<Timestamp> expires;
    uint32_t debugMode = 0;

    friend bool operator==(const DebugTextState& a, const DebugTextState& b) {
        return a.renderable == b.renderable && a.complete == b.complete && a.modified == b.modified &&
               a.expires == b.expires && a.debugMode == b.debugMode;
    }
    friend bool operator!=(const DebugTextState& a, const DebugTextState& b) { return !(a == b); }
};

// The debug text bucket of one tile as far as the tile code sees it.
class DebugTextBucket : public DebugBucket {
public:
    explicit DebugTextBucket(DebugTextState state_) : state(std::move(state_)) {}
    const DebugTextState state;
};

// Debug drawing of render tiles (the renderer's DebugPainter).
class TileDebugPainter {
public:
    virtual ~TileDebugPainter() = default;
    virtual std::unique_ptr<DebugTextBucket> makeDebugText(const OverscaledTileID& id, const DebugTextState& state,
                                                           gl::Context& context) = 0;
    // Line geometry with the tile matrix, the colour (r, g, b, a), a line
    // width and the stencil clip; depth test off, colour unblended.
    virtual void drawDebugText(const DebugTextBucket& bucket, const mat4& matrix, const std::array<float, 4>& colour,
                               float lineWidth, const ClipID& clip) = 0;
    virtual void drawTileBorder(const mat4& matrix, const std::array<float, 4>& colour, float lineWidth,
                                const ClipID& clip) = 0;
};

struct QOV_EXPORT PaintParameters {
    gl::Context& context;
    const TransformState& state;
    uint32_t debugOptions = MapDebugOptions::NoDebug;
    float pixelRatio = 1;
    // Near plane at 1, and at 100.
    mat4 projMatrix{};
    mat4 nearClippedProjMatrix{};
    ClipIDGenerator clipIDGenerator{};
    TileDebugPainter* debugPainter = nullptr;

    // The renderer's programs; null for drawing that needs none.
    Programs* programs = nullptr;
    // The renderer's shared quads and buffers; null for drawing that needs none.
    RenderStaticData* staticData = nullptr;
    // Bound again after foreign drawing; may be null.
    RendererBackend* backend = nullptr;
    // The renderer's dash atlas; null where dashes are not drawn.
    LineAtlasTexture* lineAtlas = nullptr;
    // The style's images and the texture of their pattern atlas; null where
    // patterns are not drawn.
    ImageManager* imageManager = nullptr;
    PatternAtlasTexture* patternAtlas = nullptr;
    // Light-sector textures shared by a renderer's arc buckets; null: each
    // bucket keeps its own.
    ArcTextureCache* arcTextures = nullptr;
    // 1 while rendering a still image, 0 for continuous rendering.
    uint32_t mapMode = 0;
    // The frame's light; null where no renderer sets it.
    const EvaluatedLight* evaluatedLight = nullptr;
    RenderPass pass = RenderPass::Opaque;
    // (2 / width, -2 / height) of the viewport; +2 / height with a flipped y.
    std::array<float, 2> pixelsToGLUnits{};
    uint32_t numSublayers = 3;
    // The layer slot being drawn; upper layers have lower slots.
    uint32_t currentLayer = 0;
    // The number of layer slots of the frame.
    uint32_t layerCount = 0;
    float depthRangeSize = 1;
    float depthEpsilon = 1.0f / (1 << 16);
    // The uppermost slot whose drawing writes depth (opaque passes, 3D and
    // custom layers): slots above it find only farther depths in the
    // buffer, so their depth test passes everywhere. 0 where not known.
    uint32_t firstDepthWritingSlot = 0;
    // Set once the frame's clip masks are drawn: tiles may then be clipped
    // by their exact scissor boxes.
    bool tileClipsReady = false;

    // Sets both projection matrices and the pixel units from the camera.
    void setUpFromState();
    mat4 matrixForTile(const UnwrappedTileID& id) const;
    // The window box {x, y (from the bottom), width, height} that holds
    // every pixel of the tile's clip mask (its square, projected), a pixel
    // wider on each side and cut to the current viewport; none without a
    // viewport or when a corner lies behind the camera or is not a number.
    std::optional<std::array<int32_t, 4>> tileScissorBox(const UnwrappedTileID& id) const;
    // The window box, in the form of tileScissorBox, of exactly the pixels
    // that the tile's clip mask covers, when its square lies on the window
    // as an upright rectangle whose edges keep clear of pixel centres (the
    // pixels whose centres it holds are then those, however the rasterizer
    // breaks ties). None otherwise.
    std::optional<std::array<int32_t, 4>> exactTileClipBox(const UnwrappedTileID& id) const;

    // The number of layer slots that get a depth range of their own; slots
    // beyond it share the last one (drawn in order, without depth
    // separation) rather than wrapping round to the front.
    uint32_t maxLayerSlots() const;
    // 1 - (slots + 2) x sublayers x epsilon, with the slots capped.
    void setDepthRangeForLayerCount();

    gl::DepthMode depthModeForSublayer(uint8_t n, gl::DepthMode::Mask mask) const;
    // As depthModeForSublayer(n, ReadOnly), with no depth test at all for
    // a slot above every depth writer, where the test cannot fail.
    gl::DepthMode depthModeForReadOnlySublayer(uint8_t n) const;
    gl::DepthMode depthModeFor3D(gl::DepthMode::Mask mask) const;
    gl::StencilMode stencilModeForClipping(const ClipID& clip) const;
    gl::ColorMode colorModeForRenderPass() const;
    // Logs, and goes on, when the current slot lies beyond the slot count.
    void currentLayerConsistencyCheck() const;

    // What maxLayerSlots() worked out last, and for which epsilon and
    // sublayers: every draw asks, and it divides. Its own; not to be set.
    mutable float slotsEpsilon = 0;
    mutable uint32_t slotsSublayers = 0;
    mutable uint32_t slotCount = 0;
};

} // namespace navgl
