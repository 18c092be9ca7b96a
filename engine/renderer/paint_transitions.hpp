#pragma once

// The paint values of a layer type on their way from earlier ones, one
// `Transitioning` per paint property of the type's property table. A layer
// keeps one record, stacks every new description onto it (`transitionPaint`)
// and, at each frame, takes the description as it looks at that moment
// (`paintAt`): values in transition are replaced by their blend at the
// frame's zoom and time, so that the layer's own evaluation stays as it is.
// How values blend is `paintvalues::TransitionMix`.

#include "engine/renderer/paint_evaluation.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/background_layer_impl.hpp"
#include "engine/style/layers/circle_layer_impl.hpp"
#include "engine/style/layers/fill_extrusion_layer_impl.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"

#include <utility>
#include <variant>

namespace navgl {
namespace style {

// Each record's `each` calls `f(paint.Name, self.Name, default)` for every
// property, in table order (paint_transitions_record.inl).
struct BackgroundPaintTransitions {
    using Paint = BackgroundPaintProperties;
#define NAVGL_TRANSITIONS_TABLE "engine/style/layers/background_properties.def"
#include "engine/renderer/paint_transitions_record.inl"
};

struct RasterPaintTransitions {
    using Paint = RasterPaintProperties;
#define NAVGL_TRANSITIONS_TABLE "engine/style/layers/raster_properties.def"
#include "engine/renderer/paint_transitions_record.inl"
};

struct SymbolPaintTransitions {
    using Paint = SymbolPaintProperties;
#define NAVGL_TRANSITIONS_TABLE "engine/style/layers/symbol_properties.def"
#include "engine/renderer/paint_transitions_record.inl"
};

struct CirclePaintTransitions {
    using Paint = CirclePaintProperties;
#define NAVGL_TRANSITIONS_TABLE "engine/style/layers/circle_properties.def"
#include "engine/renderer/paint_transitions_record.inl"
};

struct LinePaintTransitions {
    using Paint = LinePaintProperties;
#define NAVGL_TRANSITIONS_TABLE "engine/style/layers/line_properties.def"
#include "engine/renderer/paint_transitions_record.inl"
};

struct FillExtrusionPaintTransitions {
    using Paint = FillExtrusionPaintProperties;
#define NAVGL_TRANSITIONS_TABLE "engine/style/layers/fill_extrusion_properties.def"
#include "engine/renderer/paint_transitions_record.inl"
};

} // namespace style

namespace paintvalues {

// The description's values, with no transition running.
template <class Transitions>
Transitions untransitioned(const typename Transitions::Paint& paint) {
    Transitions t;
    Transitions::each(t, paint, [](const auto& target, auto& state, const auto&) {
        state = std::decay_t<decltype(state)>(target.value);
    });
    return t;
}

// The description replacing the current values at the parameters' time,
// with each property's own transition options, else the style's. A value
// that stays as it was starts no transition.
template <class Transitions>
void transitionPaint(Transitions& t, const typename Transitions::Paint& paint, const TransitionParameters& p) {
    Transitions::each(t, paint, [&p](const auto& target, auto& state, const auto&) {
        state = transitioned(target, std::move(state), p.defaults, p.now);
    });
}

template <class Transitions>
bool hasTransition(const Transitions& t, const typename Transitions::Paint& paint) {
    bool any = false;
    Transitions::each(t, paint, [&any](const auto&, const auto& state, const auto&) { any = any || state.hasPrior(); });
    return any;
}

namespace detail {
template <class T>
style::PropertyValue<T> asValue(const T& constant, const style::PropertyValue<T>&) {
    return style::PropertyValue<T>(constant);
}
template <class T>
style::DataDrivenPropertyValue<T> asValue(const EvaluatedPaintValue<T>& mixed,
                                          const style::DataDrivenPropertyValue<T>& target) {
    if (const T* constant = std::get_if<T>(&mixed)) return style::DataDrivenPropertyValue<T>(*constant);
    return target;
}
} // namespace detail

// The description as it looks at `now`: values still in transition are the
// constants they have blended to at zoom `z`; finished transitions are
// dropped.
template <class Transitions>
typename Transitions::Paint paintAt(Transitions& t, const typename Transitions::Paint& paint, float z,
                                    TimePoint now) {
    typename Transitions::Paint out = paint;
    Transitions::each(t, out, [&](auto& target, auto& state, const auto& fallback) {
        if (!state.hasPrior()) return;
        auto evaluateAt = [&](const auto& value) { return evaluate(value, z, fallback); };
        const auto mixed = evaluateTransitioning(state, now, evaluateAt, TransitionMix{});
        if (state.hasPrior()) target.value = detail::asValue(mixed, target.value);
    });
    return out;
}

} // namespace paintvalues
} // namespace navgl
