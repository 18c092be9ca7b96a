#pragma once

// The per-update and per-frame parameters that tiles, render tiles and
// pyramids read.
//
// Stand-ins: the renderer's TileParameters and PaintParameters carry more
// (schedulers, file source, managers, programs, static data); these hold
// only the fields the tile code reads, and `TileDebugPainter` stands in for
// the renderer's debug program, debug bucket factory and tile-border data.
// The renderer's records replace them.

#include "engine/base/tile_id.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/tiles/clip_id.hpp"
#include "engine/tiles/render_stand_ins.hpp"
#include "engine/util/chrono.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace navgl {

// Debug option bits of the map.
namespace MapDebugOptions {
constexpr uint32_t NoDebug = 0;
constexpr uint32_t TileBorders = 1 << 1;
constexpr uint32_t ParseStatus = 1 << 2;
constexpr uint32_t Timestamps = 1 << 3;
constexpr uint32_t Collision = 1 << 4;
} // namespace MapDebugOptions

struct TileParameters {
    float pixelRatio = 1;
    uint32_t debugOptions = MapDebugOptions::NoDebug;
    const TransformState& transformState;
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

// Debug drawing of render tiles; stands in for the renderer's debug program.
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

struct PaintParameters {
    gl::Context& context;
    const TransformState& state;
    uint32_t debugOptions = MapDebugOptions::NoDebug;
    float pixelRatio = 1;
    // Near plane at 1, and at 100.
    mat4 projMatrix{};
    mat4 nearClippedProjMatrix{};
    ClipIDGenerator clipIDGenerator;
    TileDebugPainter* debugPainter = nullptr;
};

} // namespace navgl
