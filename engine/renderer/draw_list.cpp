/*
 * Records the draw arguments of runs that the regular path has drawn and issues them again from
 * one flat segment array. Runs point into that array by first index and count, while a record per
 * kind holds the program and bindings its runs share. capture appends segments and marks the run
 * Captured only at its end, and draw reads them back. Dropping a run leaves its segments in place
 * and lowers liveSegments, which finish compares with the array's size to decide when to start
 * over.
 */
#include "engine/renderer/draw_list.hpp"

#include "engine/gl/context.hpp"
#include "engine/tiles/bucket.hpp"

#include <atomic>
#include <limits>
#include <type_traits>

namespace navgl {

namespace {

std::atomic<bool> listsEnabled{true};

template <class T>
bool followsCompositeFunction(const std::unique_ptr<PaintPropertyBinder<T>>& binder) {
    // The cast of a null binder gives null, so an empty pointer counts as not composite.
    return dynamic_cast<const CompositeFunctionPaintPropertyBinder<T>*>(binder.get()) != nullptr;
}

// Whether the binder follows a composite function (it has an interpolation
// factor of its own).
bool isCompositeBinder(const PaintPropertyBinders::AnyBinder& binder) {
    return std::visit([](const auto& p) { return followsCompositeFunction(p); }, binder);
}

std::atomic<uint64_t> drawStamps{0};

} // namespace

uint64_t newDrawStamp() {
    // fetch_add returns the old value, so the first stamp is 1 and 0 stays free to mean no stamp.
    // Relaxed order is enough, as only the number itself has to be unique.
    return drawStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t lastDrawStamp() {
    return drawStamps.load(std::memory_order_relaxed);
}

void DrawList::setEnabled(bool enabled) {
    listsEnabled.store(enabled, std::memory_order_relaxed);
}

bool DrawList::isEnabled() {
    return listsEnabled.load(std::memory_order_relaxed);
}

void DrawList::dropRuns(Tile& tile) {
    for (Run& run : tile.runs) {
        // The count has to be subtracted before the reset below sets it to 0.
        if (run.state == RunState::Captured) liveSegments -= run.count;
        run = Run{};
    }
}

void DrawList::dropKind(std::size_t kind) {
    for (Tile& tile : tiles) {
        Run& run = tile.runs[kind];
        if (run.state == RunState::Captured) liveSegments -= run.count;
        run = Run{};
    }
    // Also clears hasBindings, so the next capture of this kind may set different bindings.
    kinds[kind] = Kind{};
}

void DrawList::follow(std::size_t k, const RenderTile& renderTile, Bucket* bucket) {
    if (k >= tiles.size()) tiles.resize(k + 1);
    Tile& tile = tiles[k];
    const uint64_t stamp = bucket ? bucket->drawStamp : 0;
    // Nothing changed here: the runs keep their states, Regular ones included.
    if (tile.tile == &renderTile && tile.bucket == bucket && tile.stamp == stamp) return;
    dropRuns(tile);
    tile.tile = &renderTile;
    tile.bucket = bucket;
    tile.stamp = stamp;
    // Without a bucket or a stamp a later upload could not be noticed, so no run here may be
    // captured. A new stamp brings the position back through the reset above.
    if (stamp == 0) {
        for (Run& run : tile.runs) run.state = RunState::Regular;
    }
}

void DrawList::begin() {
    following = false;
    // Read before any bucket is followed: if this reads 7 and an upload then makes stamp 8,
    // isFollowing reports false and the tiles are followed again.
    followedStamp = lastDrawStamp();
}

void DrawList::finish(std::size_t count) {
    following = true;
    // Runs are dropped before the resize, or liveSegments would go on counting those of the
    // removed tiles.
    for (std::size_t k = count; k < tiles.size(); ++k) dropRuns(tiles[k]);
    if (tiles.size() > count) tiles.resize(count);
    // Dropped runs leave their segments behind; start again once they are
    // the greater part (the regular path captures the runs anew).
    if (segments.size() > 2 * liveSegments + 64) {
        for (Tile& tile : tiles) {
            for (Run& run : tile.runs) {
                // These runs index the array cleared below, so they return to Unknown. Regular
                // runs hold no segments and stay as they are. With 100 live segments this happens
                // from 265 stored ones on.
                if (run.state == RunState::Captured) run = Run{};
            }
        }
        segments.clear();
        liveSegments = 0;
    }
}

void DrawList::clear() {
    tiles.clear();
    segments.clear();
    kinds = {};
    liveSegments = 0;
    following = false;
}

void DrawList::markRegular(std::size_t k, std::size_t kind) {
    Run& run = tiles[k].runs[kind];
    if (run.state == RunState::Captured) liveSegments -= run.count;
    run = Run{};
    run.state = RunState::Regular;
}

void DrawList::capture(std::size_t k, std::size_t kindIndex, gl::Context& context, const gl::Program& program,
                       const SegmentVector& list, LayerKey layer, const gl::AttributeBindings& layout,
                       const PaintPropertyBinders& binders, const EvaluatedPaintProperties& evaluated,
                       uint32_t indexBuffer) {
    Kind& kind = kinds[kindIndex];
    // Another program for the kind: the runs of the old one are stale.
    if (kind.program && kind.program != &program) dropKind(kindIndex);
    // Each early return below leaves the run Regular. This has to follow dropKind, which would set
    // it back to Unknown.
    markRegular(k, kindIndex);
    Run& run = tiles[k].runs[kindIndex];

    // The uniforms are set from the constant values alone: every binder
    // must be one whose factor is 0 and whose value is the evaluated one.
    const std::size_t n = binders.size();
    if (n != evaluated.size() || n > 64) return;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isConstantNow(evaluated[i])) return;
        // Both variants must hold the same alternative, since draw picks the uniform's type from
        // the evaluated value alone.
        if (binders.binder(i).index() != evaluated[i].index()) return;
        if (isCompositeBinder(binders.binder(i))) return;
    }

    // The bindings as Program::draw makes them: the layout's, then the
    // binders' (none for constant values). Only the layout's buffer and the
    // segments' first vertex vary between runs.
    const std::size_t count = layout.size() + n;
    if (count > gl::maxVertexAttributes) return;
    std::array<std::optional<gl::AttributeBinding>, gl::maxVertexAttributes> all{};
    uint32_t vertexBuffer = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (!layout[i]) continue;
        // A stored segment has room for one vertex buffer, so layout attributes from two buffers
        // cannot be kept. 0 means none seen yet.
        if (vertexBuffer != 0 && layout[i]->vertexBuffer != vertexBuffer) return;
        vertexBuffer = layout[i]->vertexBuffer;
        all[i] = layout[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (binders.attributeBinding(i, evaluated)) return;
    }
    gl::AttributeBindingArray bindings;
    try {
        bindings = program.toBindingArray(all.data(), count);
    } catch (const std::out_of_range&) {
        return;
    }
    for (auto& b : bindings) {
        if (b) {
            // With buffer and offset zeroed, runs of different buckets compare equal when their
            // attributes are laid out alike.
            b->vertexBuffer = 0;
            b->vertexOffset = 0;
        }
    }
    // The kind keeps one set of bindings for all its runs; a run that differs stays Regular and
    // leaves the others untouched.
    if (kind.hasBindings && kind.bindings != bindings) return;

    // The run's count is stored in 16 bits.
    if (list.size() > std::numeric_limits<uint16_t>::max()) return;
    const std::size_t first = segments.size();
    for (const navgl::Segment& segment : list) {
        auto& arrays = const_cast<SegmentVertexArrays&>(segment.vertexArrays);
        const gl::VertexArray* array = arrays.find(layer);
        if (!array || segment.indexOffset > std::numeric_limits<uint32_t>::max()) {
            // Takes back the segments this call has appended, as no run will refer to them.
            segments.resize(first);
            return;
        }
        uint32_t id = 0;
        if (array->isOwner()) {
            id = array->getState().vertexArray.get();
            // A stored 0 stands for the shared state, so an array of its own without a name cannot
            // be recorded.
            if (id == 0) {
                segments.resize(first);
                return;
            }
        } else if (&array->getState() != &context.globalVertexArrayState) {
            segments.resize(first);
            return;
        }
        segments.push_back({id, indexBuffer, vertexBuffer, uint32_t(segment.vertexOffset),
                            uint32_t(segment.indexOffset), uint32_t(segment.indexLength)});
    }
    // The kind is filled in only after every check has passed, so a capture given up above cannot
    // spoil the bindings other runs draw with.
    kind.program = &program;
    kind.bindings = bindings;
    kind.current = bindings;
    kind.present = 0;
    for (std::size_t l = 0; l < bindings.size(); ++l) {
        // Bindings at locations 0 and 2 give 5.
        if (bindings[l]) kind.present = uint8_t(kind.present | 1u << l);
    }
    kind.hasBindings = true;
    run.first = uint32_t(first);
    run.count = uint16_t(list.size());
    run.state = RunState::Captured;
    liveSegments += list.size();
}

void DrawList::draw(std::size_t k, std::size_t kindIndex, gl::Context& context, gl::Program& program,
                    const gl::DrawMode& drawMode, const gl::DepthMode& depthMode, const gl::StencilMode& stencilMode,
                    const gl::ColorMode& colorMode, const gl::UniformValue* own, std::size_t ownCount,
                    const EvaluatedPaintProperties& constants, SetModes& modes) {
    Kind& kind = kinds[kindIndex];
    const Run run = tiles[k].runs[kindIndex];
    const uint32_t primitive = gl::primitiveOf(drawMode);
    const uint32_t programId = program.id();
    for (uint32_t i = 0; i < run.count; ++i) {
        const Segment& segment = segments[run.first + i];
        // Modes are compared by address, so a changed value in the same object goes unnoticed
        // unless the caller forgets it.
        if (modes.draw != &drawMode) {
            context.setDrawMode(drawMode);
            modes.draw = &drawMode;
        }
        if (modes.depth != &depthMode) {
            context.setDepthMode(depthMode);
            modes.depth = &depthMode;
        }
        if (modes.stencil != &stencilMode) {
            context.setStencilMode(stencilMode);
            modes.stencil = &stencilMode;
        }
        if (modes.color != &colorMode) {
            context.setColorMode(colorMode);
            modes.color = &colorMode;
        }
        // Set before the uniforms, which OpenGL applies to the program in use.
        context.program = programId;
        // Uniform values stay with the program, so the run's later segments need no second
        // setting.
        if (i == 0) {
            // As Program::setUniforms with binders of constant values.
            std::vector<gl::UniformState>& states = program.uniformStates();
            const std::size_t ownSet = std::min(states.size(), ownCount);
            for (std::size_t u = 0; u < ownSet; ++u) states[u].set(own[u]);
            gl::UniformState* binderStates = states.data() + ownSet;
            const std::size_t binderCount = states.size() - ownSet;
            const std::size_t n = constants.size();
            // The binders' states hold all factors first, then all values: after 3 own uniforms
            // and with 2 properties, states 3 and 4 get 0, states 5 and 6 the constants.
            for (std::size_t p = 0; p < n && p < binderCount; ++p) binderStates[p].set(0.0f);
            for (std::size_t p = 0; p < n && n + p < binderCount; ++p) {
                gl::UniformState& state = binderStates[n + p];
                const EvaluatedPaintProperty& value = constants[p];
                // The inner get_if is dereferenced unchecked, so each property passed in must
                // still be constant, as it was at capture.
                if (value.index() == 0) {
                    state.set(*std::get_if<float>(std::get_if<0>(&value)));
                } else {
                    state.set(*std::get_if<Color>(std::get_if<1>(&value)));
                }
            }
        }
        if (segment.vertexArray != 0) {
            // The segment's own array holds these bindings since it was
            // captured: binding it again would change nothing else.
            context.bindVertexArray = segment.vertexArray;
        } else {
            // Visits the set bits from the lowest up, clearing one each time: 5 gives location 0,
            // then 2. Only locations with a binding may be dereferenced.
            for (uint32_t bits = kind.present; bits; bits &= bits - 1) {
                gl::AttributeBinding& b = *kind.current[std::size_t(__builtin_ctz(bits))];
                b.vertexBuffer = segment.vertexBuffer;
                b.vertexOffset = segment.vertexOffset;
            }
            // Wraps the context's shared state for this one bind.
            gl::VertexArray shared(context.globalVertexArrayState);
            shared.bind(context, segment.indexBuffer, kind.current);
        }
        context.draw(primitive, segment.indexOffset, segment.indexLength);
    }
}

void DrawList::prefetch(std::size_t k, bool bucket) const {
    // Positions past the end are ignored, so a caller may look ahead without checking.
    if (k >= tiles.size()) return;
    const Tile& tile = tiles[k];
    __builtin_prefetch(&tile);
    if (bucket && tile.bucket) __builtin_prefetch(tile.bucket);
    const Run& run = tile.runs[0];
    // A prefetch is only a hint, but forming the element's address still needs an index inside the
    // array; a run captured from an empty list may start at its end.
    if (run.state == RunState::Captured && run.first < segments.size()) __builtin_prefetch(&segments[run.first]);
}

} // namespace navgl
