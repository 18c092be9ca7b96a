#pragma once

// A layer's draws kept from frame to frame in one flat array, so that a
// steady frame reads a few contiguous bytes per draw instead of the
// buckets, their binders, segments and vertex arrays spread over the heap.
//
// The list holds, per render tile of the layer, up to `maxKinds` runs (one
// per program the layer draws a bucket with, e.g. the fill and its
// outline). A run is captured right after the regular path has drawn it:
// the vertex-array object, buffers and index range of each segment, and
// the attribute bindings of the program. Drawn from the list, a run issues
// through the context's state caches the same calls, in the same order,
// with the same arguments, as the regular path.
//
// What makes a run stale, and how it is noticed:
// - another tile or bucket in its place, or the same bucket uploaded again:
//   every tile's render tile, bucket and the bucket's draw stamp are
//   compared whenever the layer's tiles are set, and again before a draw
//   when any bucket was uploaded since (a stamp is renewed by every upload
//   and unique in the process, so a new bucket at a freed one's address
//   never matches);
// - another program for the kind: the program is compared at each draw;
// - the layer added, removed or reordered: the list belongs to the render
//   layer object, and depth, stencil and colour modes and the uniform
//   values are the caller's at each draw, not kept;
// - anything the list does not cover (data-driven values, patterns): the
//   caller draws through the regular path and clears the list.
// Buckets without a stamp (0) are never captured.
//
// Render thread only.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/gl/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navgl {

class Bucket;
class RenderTile;

// A fresh value of one process-wide count; never 0.
QOV_EXPORT uint64_t newDrawStamp();
// The last value newDrawStamp gave (0 before the first).
QOV_EXPORT uint64_t lastDrawStamp();

class QOV_EXPORT DrawList {
public:
    static constexpr std::size_t maxKinds = 2;

    // The modes the list's draws last set on the context in one walk, by the
    // caller's objects. A mode set again from the same object, with nothing
    // but the list's draws in between, would change no state: it is not set
    // again. The caller forgets a mode whose object takes another value, and
    // all of them after drawing anything itself.
    struct SetModes {
        const gl::DrawMode* draw = nullptr;
        const gl::DepthMode* depth = nullptr;
        const gl::StencilMode* stencil = nullptr;
        const gl::ColorMode* color = nullptr;
        void forget() { *this = SetModes{}; }
    };

    // Whether layers use their lists (on by default); off, every draw takes
    // the regular path. For tests that compare the two.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    enum class RunState : uint8_t {
        Unknown,  // not captured yet: draw through the regular path, then capture
        Captured, // drawn from the list
        Regular,  // not capturable: always the regular path
    };

    // Following the layer's tiles: begin(), then follow() for k = 0, 1, ...
    // in order, then finish(count).
    void begin();
    // Follows the render tile at position `k`: when its render tile, bucket
    // or the bucket's stamp differs from what the list holds there, that
    // position's runs are dropped.
    void follow(std::size_t k, const RenderTile& tile, Bucket* bucket);
    // Drops positions beyond `count`, and compacts the segment array once
    // dropped runs leave much of it unused.
    void finish(std::size_t count);
    // Whether the list follows `count` tiles and no bucket anywhere was
    // uploaded since begin(): then the stamps it holds are still the
    // buckets', and it need not read them again. The caller knows that its
    // tiles and buckets are the ones followed (unchanged since).
    bool isFollowing(std::size_t count) const {
        return following && count == tiles.size() && followedStamp == lastDrawStamp();
    }
    // Forgets that the list follows its tiles, keeping its runs.
    void unfollow() { following = false; }
    void clear();

    // The bucket followed at position `k`.
    Bucket* bucket(std::size_t k) const { return tiles[k].bucket; }

    RunState state(std::size_t k, std::size_t kind) const { return tiles[k].runs[kind].state; }
    // The run of position `k` cannot be captured; the regular path draws it.
    void markRegular(std::size_t k, std::size_t kind);

    // Records the run the regular path has just drawn: Program::draw of
    // `segments` with the layout bindings, binders and constant evaluated
    // properties given, for the layer of `layer`. A run that the list cannot reproduce
    // exactly is marked Regular instead.
    void capture(std::size_t k, std::size_t kind, gl::Context&, const gl::Program&, const SegmentVector& segments,
                 LayerKey layer, const gl::AttributeBindings& layout, const PaintPropertyBinders& binders,
                 const EvaluatedPaintProperties& evaluated, uint32_t indexBuffer);

    // The program the runs of a kind were captured with; null for none.
    const gl::Program* program(std::size_t kind) const { return kinds[kind].program; }

    // Draws a captured run as Program::draw would: per segment the modes,
    // the program, on the first segment the uniforms (the type's own values,
    // then for each binder an interpolation factor of 0 and the constant
    // value of `constants`), the vertex array and the draw call. The run
    // must be Captured with `program`.
    void draw(std::size_t k, std::size_t kind, gl::Context&, gl::Program&, const gl::DrawMode&, const gl::DepthMode&,
              const gl::StencilMode&, const gl::ColorMode&, const gl::UniformValue* own, std::size_t ownCount,
              const EvaluatedPaintProperties& constants, SetModes& modes);

    // Asks for the list's data of position `k` ahead of its use, and for
    // the bucket's first bytes (where its stamp is) when it is to be followed.
    void prefetch(std::size_t k, bool bucket) const;

    std::size_t tileCount() const { return tiles.size(); }
    std::size_t segmentCount() const { return segments.size(); }

private:
    // One segment's draw.
    struct Segment {
        uint32_t vertexArray;  // its own vertex-array object; 0: the context's shared state
        uint32_t indexBuffer;
        uint32_t vertexBuffer; // of the layout attributes
        uint32_t vertexOffset;
        uint32_t indexOffset;
        uint32_t indexLength;
    };
    struct Run {
        uint32_t first = 0;
        uint16_t count = 0;
        RunState state = RunState::Unknown;
    };
    struct Tile {
        const RenderTile* tile = nullptr;
        Bucket* bucket = nullptr;
        uint64_t stamp = 0;
        std::array<Run, maxKinds> runs{};
    };
    // What the runs of one kind share: the program they were captured with
    // and its attribute bindings with the buffers and offsets left out.
    struct Kind {
        const gl::Program* program = nullptr;
        bool hasBindings = false;
        uint8_t present = 0; // bit l: location l has a binding
        gl::AttributeBindingArray bindings{};
        gl::AttributeBindingArray current{}; // the bindings with a segment's buffer and offset
    };

    void dropRuns(Tile& tile);
    void dropKind(std::size_t kind);

    std::vector<Tile> tiles;
    std::vector<Segment> segments;
    std::array<Kind, maxKinds> kinds{};
    std::size_t liveSegments = 0;
    bool following = false;
    uint64_t followedStamp = 0; // lastDrawStamp() at begin()
};

} // namespace navgl
