/*
 * Turns evaluated paint properties into shader inputs: a constant becomes a uniform, a function of
 * feature data becomes floats stored per vertex. The evaluators look a feature's value up in the
 * stops and fall back to defaults; the binders call them for each appended feature and collect the
 * floats. PaintPropertyBinders keeps the binders in property order, and that index ties together
 * bindings, uniforms, defines and key bits. Features are appended first, then uploaded, and only
 * then are the bindings usable. A property can have turned constant since its binder was made, so
 * the draw calls pass the current values.
 */
#include "engine/gl/paint_property_binder.hpp"

#include "engine/gl/context.hpp"
#include "engine/util/identity_stops.hpp"
#include "engine/util/interpolate.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace navgl {

bool isConstant(const EvaluatedPaintProperty& p) {
    // The outer variant selects number or colour. The inner one holds the constant at index 0 and
    // the composite function at index 2, which the PaintPropertyBinders constructor also relies
    // on.
    return std::visit([](const auto& v) { return v.index() == 0; }, p);
}

// Packs two channels into one float, the first in the high byte. For 1.0 and 0.5 that is 255 * 256
// + 127 = 65407. Results stay below 65536, which a float holds exactly.
float packColorChannels(float x, float y) {
    const long long hi = static_cast<long long>(std::trunc(255.0f * x));
    const long long lo = static_cast<long long>(std::trunc(255.0f * y));
    long long v = (hi * 256 + lo) % 65536;
    // The remainder of a negative number is negative in C++, so channels below zero are wrapped
    // back into the range 0 to 65535.
    if (v < 0) v += 65536;
    return float(v);
}

std::array<float, 2> packColor(const Color& c) {
    // Red and green share the first float, blue and alpha the second; opaque black packs to 0 and
    // 255.
    return {packColorChannels(c.r, c.g), packColorChannels(c.b, c.a)};
}

namespace {

// a (1 - t) + b t in double precision.
float interpolate(float a, float b, double t) { return float(double(a) * (1.0 - t) + double(b) * t); }
Color interpolate(const Color& a, const Color& b, double t) {
    return {interpolate(a.r, b.r, t), interpolate(a.g, b.g, t), interpolate(a.b, b.b, t),
            interpolate(a.a, b.a, t)};
}

std::optional<float> numeric(const Value& value) { return style::identity_detail::toFloat(value); }

// Blends between the stops on either side of the value. A value below the first stop takes the
// first result, and one at or above the last stop takes the last, so nothing is extrapolated.
// Between results 1 and 5, a factor of 0.5 gives 3. No number or no stops gives an empty result,
// which the callers replace with a default.
template <class T>
std::optional<T> evaluateExponential(const std::map<float, T>& stops, float base, const Value& value) {
    auto x = numeric(value);
    if (!x || stops.empty()) return std::nullopt;
    // The first stop strictly above the value, so a value equal to a key starts the interval at
    // that key.
    auto it = stops.upper_bound(*x);
    if (it == stops.end()) return std::prev(stops.end())->second;
    if (it == stops.begin()) return it->second;
    auto prev = std::prev(it);
    const float t = util::interpolationFactor(base, Range<float>(prev->first, it->first), *x);
    return interpolate(prev->second, it->second, t);
}

// Takes the stop with the greatest key not above the value. With keys 0, 10 and 20, the value 10
// picks the stop at 10 and 19 still does; -5 lies before them all and picks the first.
template <class T>
std::optional<T> evaluateInterval(const std::map<float, T>& stops, const Value& value) {
    auto x = numeric(value);
    if (!x || stops.empty()) return std::nullopt;
    auto it = stops.upper_bound(*x);
    if (it == stops.begin()) return it->second;
    return std::prev(it)->second;
}

template <class T>
std::optional<T> evaluateCategorical(const std::map<style::CategoricalValue, T>& stops, const Value& value) {
    // Wrapping the bare map reuses the matching rules of CategoricalStops, so inner stops of
    // composite functions match like those of source functions.
    return style::CategoricalStops<T>(stops).evaluate(value);
}

// These overloads let std::visit in evaluateSourceFunction choose the evaluator by the type of the
// stops.
template <class T>
std::optional<T> evaluateStops(const style::ExponentialStops<T>& s, const Value& v) {
    return evaluateExponential(s.stops, s.base, v);
}
template <class T>
std::optional<T> evaluateStops(const style::IntervalStops<T>& s, const Value& v) {
    return evaluateInterval(s.stops, v);
}
template <class T>
std::optional<T> evaluateStops(const style::CategoricalStops<T>& s, const Value& v) {
    return s.evaluate(v);
}
template <class T>
std::optional<T> evaluateStops(const style::IdentityStops<T>& s, const Value& v) {
    return s.evaluate(v);
}

// The zoom keys of a composite function's stops, in order.
template <class T>
std::vector<float> zoomKeys(const style::CompositeFunction<T>& f) {
    std::vector<float> keys;
    std::visit([&](const auto& s) {
        for (const auto& kv : s.stops) keys.push_back(kv.first);
    }, f.stops);
    return keys;
}

// The inner stops at the zoom stop with index i, evaluated for a value.
template <class T>
std::optional<T> evaluateInner(const style::CompositeFunction<T>& f, std::size_t i, const Value& value) {
    return std::visit(
        [&](const auto& s) -> std::optional<T> {
            using S = std::decay_t<decltype(s)>;
            // The index must come from a covering range of the same function; advancing past the
            // last stop would be undefined.
            auto it = std::next(s.stops.begin(), std::ptrdiff_t(i));
            if constexpr (std::is_same<S, style::CompositeIntervalStops<T>>::value) {
                return evaluateInterval(it->second, value);
            } else if constexpr (std::is_same<S, style::CompositeCategoricalStops<T>>::value) {
                return evaluateCategorical(it->second, value);
            } else {
                // Reached for every kind that is neither interval nor categorical, so such a kind
                // needs numeric inner stops and a base.
                return evaluateExponential(it->second, s.base, value);
            }
        },
        f.stops);
}

// The function's own default goes before the default of the property.
template <class T>
T orDefault(const std::optional<T>& v, const std::optional<T>& functionDefault, const T& fallback) {
    if (v) return *v;
    if (functionDefault) return *functionDefault;
    return fallback;
}

// The attribute value of one number or colour.
void attributeValue(float v, std::vector<float>& out) { out.push_back(v); }
// Appends two floats, a count that componentsOf has to match, since it sets the size of a vertex
// in the buffer.
void attributeValue(const Color& c, std::vector<float>& out) {
    auto p = packColor(c);
    out.push_back(p[0]);
    out.push_back(p[1]);
}

void noteLargest(std::optional<float>& largest, float v) {
    // The first value is taken as it is rather than compared with zero, so a set of negative
    // values keeps its true maximum.
    largest = largest ? std::max(*largest, v) : v;
}
// Colours have no order; the empty overload lets the templated binders make the same call for both
// types.
void noteLargest(std::optional<float>&, const Color&) {}

template <class T>
constexpr uint8_t componentsOf() {
    return std::is_same<T, Color>::value ? 2 : 1;
}

template <class T>
T zeroOf() {
    return T{};
}

} // namespace

// The default applies in two cases: the feature lacks the property, or it has one that the stops
// give no result for.
template <class T>
T evaluateSourceFunction(const style::SourceFunction<T>& f, const PaintFeature& feature, const T& fallback) {
    auto value = feature.getValue(f.property);
    if (!value) return orDefault<T>(std::nullopt, f.defaultValue, fallback);
    auto result = std::visit([&](const auto& s) { return evaluateStops(s, *value); }, f.stops);
    return orDefault(result, f.defaultValue, fallback);
}

// Finds the zoom stops around a zoom, both indexes clamped to the list. With keys 0, 10 and 20,
// zoom 12 gives the range 10 to 20 with indexes 1 and 2. Zoom 25 gives 20 to 20 and zoom -1 gives
// 0 to 0, so outside the stops both ends are the same one. The searches need the keys in ascending
// order.
template <class T>
CoveringRange coveringRange(const style::CompositeFunction<T>& f, float zoom) {
    const std::vector<float> keys = zoomKeys(f);
    // Functions reach the renderer with at least one stop; an empty one
    // covers nothing and evaluates to its default.
    if (keys.empty()) return {zoom, Range<float>(zoom, zoom), 0, 0};
    std::size_t lo = std::size_t(std::lower_bound(keys.begin(), keys.end(), zoom) - keys.begin());
    std::size_t hi = std::size_t(std::upper_bound(keys.begin(), keys.end(), zoom) - keys.begin());
    // lower_bound stops at the first key not below the zoom. Unless it hit the zoom exactly, the
    // lower end is one stop back: for zoom 12 it finds 20 and steps to 10, while for zoom 10 it
    // stays.
    if (lo != 0 && lo != keys.size() && keys[lo] > zoom) --lo;
    const std::size_t last = keys.size() - 1;
    lo = std::min(lo, last);
    hi = std::min(hi, last);
    return {zoom, Range<float>(keys[lo], keys[hi]), lo, hi};
}

// Evaluates the inner stops at both ends of the range and blends the two results by zoom. Results
// 2 and 6 with a factor of 0.2 give 2.8. Interval and categorical stops step only over the
// feature's value; across zoom they are blended too. Each end falls back to the default on its
// own, so a default can be blended with a real result.
template <class T>
T evaluateCompositeFunction(const style::CompositeFunction<T>& f, const CoveringRange& range,
                            const PaintFeature& feature, const T& fallback) {
    auto value = feature.getValue(f.property);
    if (!value || zoomKeys(f).empty()) return orDefault<T>(std::nullopt, f.defaultValue, fallback);
    const float t = util::interpolationFactor(1.0f, range.zoomRange, range.zoom);
    const T a = orDefault(evaluateInner(f, range.lower, *value), f.defaultValue, fallback);
    const T b = orDefault(evaluateInner(f, range.upper, *value), f.defaultValue, fallback);
    return interpolate(a, b, t);
}

// ---- vertex data ----------------------------------------------------------

void BinderVertexData::appendUntil(std::size_t count, const float* vertex) {
    while (vertexCount() < count) values.insert(values.end(), vertex, vertex + components);
}

// Uploads all the values gathered so far, and keeps them, so a later call sends the whole set
// again. The new buffer is complete before it replaces the old one; if creating it throws, the old
// one stays in place.
void BinderVertexData::upload(gl::Context& context) {
    gl::VertexBuffer fresh;
    fresh.vertexCount = vertexCount();
    fresh.buffer = context.createVertexBuffer(values.data(), values.size() * sizeof(float),
                                              gl::BufferUsage::StaticDraw);
    buffer = std::move(fresh); // a buffer made before goes to the abandon queue
}

gl::AttributeBinding BinderVertexData::binding() const {
    // The buffer id is 0 until upload has run. The values are tightly packed, so the stride is the
    // size of one vertex: 16 bytes for a composite colour with its four floats.
    return {0x1406 /* GL_FLOAT */, components, 0, buffer ? buffer->buffer.get() : 0u,
            uint32_t(components * sizeof(float)), 0};
}

// ---- binders --------------------------------------------------------------

template <class T>
std::unique_ptr<PaintPropertyBinder<T>> PaintPropertyBinder<T>::create(const EvaluatedPaintValue<T>& value,
                                                                       float zoom, T defaultValue) {
    // The kind of value at creation fixes the kind of binder. Only the composite binder takes the
    // zoom, because it stores results for that zoom and the next.
    if (auto c = std::get_if<T>(&value)) return std::make_unique<ConstantPaintPropertyBinder<T>>(*c);
    if (auto s = std::get_if<style::SourceFunction<T>>(&value)) {
        return std::make_unique<SourceFunctionPaintPropertyBinder<T>>(*s, defaultValue);
    }
    return std::make_unique<CompositeFunctionPaintPropertyBinder<T>>(
        std::get<style::CompositeFunction<T>>(value), zoom, defaultValue);
}

template <class T>
SourceFunctionPaintPropertyBinder<T>::SourceFunctionPaintPropertyBinder(style::SourceFunction<T> function_,
                                                                        T defaultValue_)
    : function(std::move(function_)), defaultValue(std::move(defaultValue_)), data(componentsOf<T>()) {}

// The count n is the total number of vertices after this feature, not the number it adds. With 8
// vertices stored and n at 12, the value is written four times. A feature that adds no vertices
// still counts towards the largest value.
template <class T>
void SourceFunctionPaintPropertyBinder<T>::appendFeatureValues(const PaintFeature& feature, std::size_t n) {
    const T v = evaluateSourceFunction(function, feature, defaultValue);
    noteLargest(this->largestValue, v);
    std::vector<float> vertex;
    attributeValue(v, vertex);
    data.appendUntil(n, vertex.data());
}

template <class T>
std::optional<gl::AttributeBinding> SourceFunctionPaintPropertyBinder<T>::attributeBinding(
    const EvaluatedPaintValue<T>& current) const {
    // The binder was made for a function, but a property that is constant now is read from its
    // uniform, so the stored vertices are left unbound.
    if (isConstant(current)) return std::nullopt;
    return data.binding();
}

template <class T>
T SourceFunctionPaintPropertyBinder<T>::uniformValue(const EvaluatedPaintValue<T>& current) const {
    if (auto c = std::get_if<T>(&current)) return *c;
    // The vertex attribute carries the value in this case; the zero only fills the uniform's slot.
    return zeroOf<T>();
}

// Fixes the covering ranges for the creation zoom and one level above. They are computed from the
// member because the parameter has been moved from, so the function must be declared before both
// ranges. Each vertex holds two results, hence the doubled component count.
template <class T>
CompositeFunctionPaintPropertyBinder<T>::CompositeFunctionPaintPropertyBinder(
    style::CompositeFunction<T> function_, float zoom, T defaultValue_)
    : function(std::move(function_)),
      defaultValue(std::move(defaultValue_)),
      rangeAtZoom(coveringRange(function, zoom)),
      rangeAtNextZoom(coveringRange(function, zoom + 1.0f)),
      data(uint8_t(componentsOf<T>() * 2)) {}

// Stores the result at the lower zoom, then the one at the next zoom, for the shader to mix. A
// width of 2 growing to 3 is stored as (2, 3); a colour takes four floats, its lower pair first.
// Both results count towards the largest value, so it covers either end of the zoom step.
template <class T>
void CompositeFunctionPaintPropertyBinder<T>::appendFeatureValues(const PaintFeature& feature, std::size_t n) {
    const T lo = evaluateCompositeFunction(function, rangeAtZoom, feature, defaultValue);
    const T hi = evaluateCompositeFunction(function, rangeAtNextZoom, feature, defaultValue);
    noteLargest(this->largestValue, lo);
    noteLargest(this->largestValue, hi);
    std::vector<float> vertex;
    attributeValue(lo, vertex);
    attributeValue(hi, vertex);
    data.appendUntil(n, vertex.data());
}

template <class T>
std::optional<gl::AttributeBinding> CompositeFunctionPaintPropertyBinder<T>::attributeBinding(
    const EvaluatedPaintValue<T>& current) const {
    if (isConstant(current)) return std::nullopt;
    return data.binding();
}

template <class T>
float CompositeFunctionPaintPropertyBinder<T>::interpolationFactor(float zoom) const {
    // With integer zoom the factor holds still between levels: a binder made at zoom 14 and drawn
    // at 14.25 is asked for 14, the start of its range.
    const float x = function.useIntegerZoom ? std::floor(zoom) : zoom;
    return util::interpolationFactor(1.0f, Range<float>(rangeAtZoom.zoom, rangeAtNextZoom.zoom), x);
}

template <class T>
T CompositeFunctionPaintPropertyBinder<T>::uniformValue(const EvaluatedPaintValue<T>& current) const {
    if (auto c = std::get_if<T>(&current)) return *c;
    return zeroOf<T>();
}

// The template bodies are in this source file, so other files can link only the types instantiated
// here. A new property type needs its own set of these lines.
template class PaintPropertyBinder<float>;
template class PaintPropertyBinder<Color>;
template class ConstantPaintPropertyBinder<float>;
template class ConstantPaintPropertyBinder<Color>;
template class SourceFunctionPaintPropertyBinder<float>;
template class SourceFunctionPaintPropertyBinder<Color>;
template class CompositeFunctionPaintPropertyBinder<float>;
template class CompositeFunctionPaintPropertyBinder<Color>;
template float evaluateSourceFunction(const style::SourceFunction<float>&, const PaintFeature&, const float&);
template Color evaluateSourceFunction(const style::SourceFunction<Color>&, const PaintFeature&, const Color&);
template CoveringRange coveringRange(const style::CompositeFunction<float>&, float);
template CoveringRange coveringRange(const style::CompositeFunction<Color>&, float);
template float evaluateCompositeFunction(const style::CompositeFunction<float>&, const CoveringRange&,
                                         const PaintFeature&, const float&);
template Color evaluateCompositeFunction(const style::CompositeFunction<Color>&, const CoveringRange&,
                                         const PaintFeature&, const Color&);

// ---- binder set -----------------------------------------------------------

PaintPropertyBinders::PaintPropertyBinders(const PaintPropertyInfos& infos,
                                           const EvaluatedPaintProperties& evaluated, float zoom) {
    // Makes one binder for each info, in the same order. The type of the info's default decides
    // between number and colour; an evaluated value of the other type makes std::get throw, and a
    // missing one makes at() throw.
    binders.reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const bool composite = std::visit([](const auto& v) { return v.index() == 2; }, evaluated.at(i));
        // The bits let the uniform loops skip the binder call for properties without a zoom
        // factor. Properties from index 64 on have no bit, and those loops always ask their
        // binder.
        if (composite && i < 64) compositeBits |= uint64_t(1) << i;
        if (infos[i].isColor() && i < 64) colorBits |= uint64_t(1) << i;
        if (infos[i].isColor()) {
            binders.emplace_back(PaintPropertyBinder<Color>::create(
                std::get<EvaluatedPaintValue<Color>>(evaluated.at(i)), zoom,
                std::get<Color>(infos[i].defaultValue)));
        } else {
            binders.emplace_back(PaintPropertyBinder<float>::create(
                std::get<EvaluatedPaintValue<float>>(evaluated.at(i)), zoom,
                std::get<float>(infos[i].defaultValue)));
        }
    }
}

void PaintPropertyBinders::appendFeatureValues(const PaintFeature& feature, std::size_t vertexCount) {
    // Each binder gets the same vertex total, which keeps the per-vertex data of all properties
    // the same length.
    for (auto& b : binders) std::visit([&](auto& p) { p->appendFeatureValues(feature, vertexCount); }, b);
}

void PaintPropertyBinders::upload(gl::Context& context) {
    for (auto& b : binders) std::visit([&](auto& p) { p->upload(context); }, b);
}

namespace {
// The binder argument is used only to deduce T, which selects the matching alternative of the
// evaluated value.
template <class T>
const EvaluatedPaintValue<T>& valueFor(const std::unique_ptr<PaintPropertyBinder<T>>&,
                                       const EvaluatedPaintProperty& p) {
    return std::get<EvaluatedPaintValue<T>>(p);
}
} // namespace

std::vector<std::optional<gl::AttributeBinding>> PaintPropertyBinders::attributeBindings(
    const EvaluatedPaintProperties& evaluated) const {
    std::vector<std::optional<gl::AttributeBinding>> result;
    appendAttributeBindings(evaluated, result);
    return result;
}

void PaintPropertyBinders::appendAttributeBindings(const EvaluatedPaintProperties& evaluated,
                                                   std::vector<std::optional<gl::AttributeBinding>>& out) const {
    out.reserve(out.size() + binders.size());
    // Properties without an attribute are added as empty entries, so position i after the old end
    // of the list always belongs to property i.
    for (std::size_t i = 0; i < binders.size(); ++i) out.push_back(attributeBinding(i, evaluated));
}

std::optional<gl::AttributeBinding> PaintPropertyBinders::attributeBinding(
    std::size_t i, const EvaluatedPaintProperties& evaluated) const {
    const EvaluatedPaintProperty& current = evaluated.at(i);
    // Every binder answers no attribute for a property that is constant now.
    if (matches(i, current) && isConstantNow(current)) return std::nullopt;
    return std::visit([&](const auto& p) { return p->attributeBinding(valueFor(p, current)); }, binders.at(i));
}

std::vector<gl::UniformValue> PaintPropertyBinders::uniformValues(float zoom,
                                                                  const EvaluatedPaintProperties& evaluated) const {
    std::vector<gl::UniformValue> result;
    appendUniformValues(zoom, evaluated, result);
    return result;
}

// Writes all the interpolation factors first, then all the values. For seven properties, entries 0
// to 6 are factors and 7 to 13 are values. setUniforms writes the same layout, so a change to one
// must be made in both.
void PaintPropertyBinders::appendUniformValues(float zoom, const EvaluatedPaintProperties& evaluated,
                                               std::vector<gl::UniformValue>& out) const {
    out.reserve(out.size() + binders.size() * 2);
    for (std::size_t i = 0; i < binders.size(); ++i) {
        // Constant and source-function binders interpolate nothing.
        if (i >= 64 || (compositeBits >> i & 1)) {
            out.emplace_back(std::visit([&](const auto& p) { return p->interpolationFactor(zoom); }, binders[i]));
        } else {
            out.emplace_back(0.0f);
        }
    }
    for (std::size_t i = 0; i < binders.size(); ++i) {
        // Every binder answers the current constant for a constant property.
        const EvaluatedPaintProperty& current = evaluated.at(i);
        // A shortcut for constants that avoids the virtual call; whatever is not handled here
        // reaches the binder below and gets its answer.
        if (matches(i, current)) {
            if (const auto* number = std::get_if<EvaluatedPaintValue<float>>(&current)) {
                if (const float* c = std::get_if<float>(number)) {
                    out.emplace_back(*c);
                    continue;
                }
            } else if (const Color* c = std::get_if<Color>(&std::get<EvaluatedPaintValue<Color>>(current))) {
                out.emplace_back(*c);
                continue;
            }
        }
        std::visit([&](const auto& p) { out.emplace_back(p->uniformValue(valueFor(p, current))); }, binders[i]);
    }
}

// Sets the values straight into uniform states without building a list. The count limits both
// loops: with seven properties and a count of 10, the seven factors and the first three values are
// set.
void PaintPropertyBinders::setUniforms(float zoom, const EvaluatedPaintProperties& evaluated,
                                       gl::UniformState* states, std::size_t count) const {
    const std::size_t n = binders.size();
    for (std::size_t i = 0; i < n && i < count; ++i) {
        if (i >= 64 || (compositeBits >> i & 1)) {
            states[i].set(std::visit([&](const auto& p) { return p->interpolationFactor(zoom); }, binders[i]));
        } else {
            states[i].set(0.0f);
        }
    }
    for (std::size_t i = 0; i < n && n + i < count; ++i) {
        gl::UniformState& state = states[n + i];
        const EvaluatedPaintProperty& current = evaluated.at(i);
        if (matches(i, current)) {
            if (const auto* number = std::get_if<EvaluatedPaintValue<float>>(&current)) {
                if (const float* c = std::get_if<float>(number)) {
                    state.set(*c);
                    continue;
                }
            } else if (const Color* c = std::get_if<Color>(&std::get<EvaluatedPaintValue<Color>>(current))) {
                state.set(*c);
                continue;
            }
        }
        std::visit([&](const auto& p) { state.set(p->uniformValue(valueFor(p, current))); }, binders[i]);
    }
}

std::vector<std::string> PaintPropertyBinders::defines(const PaintPropertyInfos& infos,
                                                       const EvaluatedPaintProperties& evaluated) {
    std::vector<std::string> result;
    result.reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        // A property driven by data gives an empty string instead of being left out, so each index
        // still matches its property.
        result.push_back(isConstant(evaluated.at(i)) ? "#define HAS_UNIFORM_" + infos[i].uniformName()
                                                     : std::string());
    }
    return result;
}

// Sets bit i while property i is constant, so property sets with the same mix of uniforms and
// attributes get the same key. For seven properties of which 1 and 2 are driven by data, the key
// is 127 - 2 - 4 = 121. The shift limits a set to 32 properties.
uint32_t PaintPropertyBinders::key(const EvaluatedPaintProperties& evaluated) {
    uint32_t bits = 0;
    for (std::size_t i = 0; i < evaluated.size(); ++i) {
        if (isConstantNow(evaluated[i])) bits |= 1u << i;
    }
    return bits;
}

} // namespace navgl
