#pragma once

// Paint-property binders: for each data-driven paint property of a program,
// the per-vertex values a bucket computes while it is laid out (on a worker
// thread), their vertex buffer (uploaded on the render thread) and, at draw
// time, the property's attribute binding, interpolation factor and uniform
// value.
//
// A property p of a program has the attribute "a_" + p, the interpolation
// uniform "a_" + p + "_t" and the value uniform "u_" + p; a program variant
// compiled with "#define HAS_UNIFORM_u_" + p reads the uniform instead.

#include "engine/base/export.hpp"
#include "engine/base/value.hpp"
#include "engine/gl/resources.hpp"
#include "engine/gl/types.hpp"
#include "engine/gl/uniform.hpp"
#include "engine/style/color.hpp"
#include "engine/style/function.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace navgl {

namespace gl {
class Context;
}

// Stands in for the geometry-tile feature of the tile layer, of which the
// binders read only one property value. The tile layer's feature type
// implements it (or replaces it here with its own type).
class QOV_EXPORT PaintFeature {
public:
    virtual ~PaintFeature() = default;
    virtual std::optional<Value> getValue(const std::string& key) const = 0;
};

template <class T>
using EvaluatedPaintValue = std::variant<T, style::SourceFunction<T>, style::CompositeFunction<T>>;

// One evaluated paint property: a number or a colour.
using EvaluatedPaintProperty = std::variant<EvaluatedPaintValue<float>, EvaluatedPaintValue<Color>>;
using EvaluatedPaintProperties = std::vector<EvaluatedPaintProperty>;

template <class T>
bool isConstant(const EvaluatedPaintValue<T>& v) {
    return v.index() == 0;
}
QOV_EXPORT bool isConstant(const EvaluatedPaintProperty&);
// The same, inline: asked for every property of every draw.
inline bool isConstantNow(const EvaluatedPaintProperty& p) {
    static_assert(std::variant_size_v<EvaluatedPaintProperty> == 2, "a number or a colour");
    return p.index() == 0 ? std::get_if<0>(&p)->index() == 0 : std::get_if<1>(&p)->index() == 0;
}

// A data-driven property of a program type: short name, kind and default.
struct PaintPropertyInfo {
    std::string name;
    std::variant<float, Color> defaultValue;

    bool isColor() const { return defaultValue.index() == 1; }
    std::string attributeName() const { return "a_" + name; }
    std::string interpolationUniformName() const { return "a_" + name + "_t"; }
    std::string uniformName() const { return "u_" + name; }
};
using PaintPropertyInfos = std::vector<PaintPropertyInfo>;

// (trunc(255 x) * 256 + trunc(255 y)) mod 65536.
QOV_EXPORT float packColorChannels(float x, float y);
// (pack(r, g), pack(b, a)).
QOV_EXPORT std::array<float, 2> packColor(const Color&);

// A source function evaluated for a feature; `fallback` stands in when the
// feature lacks the property or the stops give nothing (after the function's
// own default).
template <class T>
T evaluateSourceFunction(const style::SourceFunction<T>&, const PaintFeature&, const T& fallback);

// The zoom stops that cover a zoom of a composite function.
struct CoveringRange {
    float zoom;
    Range<float> zoomRange;
    std::size_t lower; // index of the lower zoom stop
    std::size_t upper; // index of the upper zoom stop
};
template <class T>
CoveringRange coveringRange(const style::CompositeFunction<T>&, float zoom);
template <class T>
T evaluateCompositeFunction(const style::CompositeFunction<T>&, const CoveringRange&,
                            const PaintFeature&, const T& fallback);

template <class T>
class QOV_EXPORT PaintPropertyBinder {
public:
    virtual ~PaintPropertyBinder() = default;

    virtual void appendFeatureValues(const PaintFeature&, std::size_t vertexCount) = 0;
    virtual void upload(gl::Context&) = 0;
    virtual std::optional<gl::AttributeBinding> attributeBinding(const EvaluatedPaintValue<T>& current) const = 0;
    virtual float interpolationFactor(float zoom) const = 0;
    virtual T uniformValue(const EvaluatedPaintValue<T>& current) const = 0;

    // The largest value appended so far (meaningful for numbers only).
    std::optional<float> largestValue;

    static std::unique_ptr<PaintPropertyBinder> create(const EvaluatedPaintValue<T>& value, float zoom,
                                                       T defaultValue);
};

template <class T>
class QOV_EXPORT ConstantPaintPropertyBinder final : public PaintPropertyBinder<T> {
public:
    explicit ConstantPaintPropertyBinder(T constant_) : constant(std::move(constant_)) {}
    void appendFeatureValues(const PaintFeature&, std::size_t) override {}
    void upload(gl::Context&) override {}
    std::optional<gl::AttributeBinding> attributeBinding(const EvaluatedPaintValue<T>&) const override {
        return std::nullopt;
    }
    float interpolationFactor(float) const override { return 0.0f; }
    T uniformValue(const EvaluatedPaintValue<T>& current) const override {
        if (auto c = std::get_if<T>(&current)) return *c;
        return constant;
    }

private:
    T constant;
};

// Per-vertex values of the function binders, `components` floats a vertex.
class QOV_EXPORT BinderVertexData {
public:
    explicit BinderVertexData(uint8_t components_) : components(components_) {}
    std::size_t vertexCount() const { return values.size() / components; }
    void appendUntil(std::size_t vertexCount, const float* vertex);
    void upload(gl::Context&);
    gl::AttributeBinding binding() const;

    const uint8_t components;
    std::vector<float> values;
    std::optional<gl::VertexBuffer> buffer;
};

template <class T>
class QOV_EXPORT SourceFunctionPaintPropertyBinder final : public PaintPropertyBinder<T> {
public:
    SourceFunctionPaintPropertyBinder(style::SourceFunction<T> function_, T defaultValue_);
    void appendFeatureValues(const PaintFeature&, std::size_t vertexCount) override;
    void upload(gl::Context& context) override { data.upload(context); }
    std::optional<gl::AttributeBinding> attributeBinding(const EvaluatedPaintValue<T>& current) const override;
    float interpolationFactor(float) const override { return 0.0f; }
    T uniformValue(const EvaluatedPaintValue<T>& current) const override;

    const BinderVertexData& vertexData() const { return data; }

private:
    style::SourceFunction<T> function;
    T defaultValue;
    BinderVertexData data;
};

template <class T>
class QOV_EXPORT CompositeFunctionPaintPropertyBinder final : public PaintPropertyBinder<T> {
public:
    CompositeFunctionPaintPropertyBinder(style::CompositeFunction<T> function_, float zoom, T defaultValue_);
    void appendFeatureValues(const PaintFeature&, std::size_t vertexCount) override;
    void upload(gl::Context& context) override { data.upload(context); }
    std::optional<gl::AttributeBinding> attributeBinding(const EvaluatedPaintValue<T>& current) const override;
    float interpolationFactor(float zoom) const override;
    T uniformValue(const EvaluatedPaintValue<T>& current) const override;

    const BinderVertexData& vertexData() const { return data; }

private:
    style::CompositeFunction<T> function;
    T defaultValue;
    CoveringRange rangeAtZoom;
    CoveringRange rangeAtNextZoom;
    BinderVertexData data;
};

// The binders of one style layer in one bucket, one per data-driven
// property of the program type, in the type's property order.
class QOV_EXPORT PaintPropertyBinders {
public:
    using AnyBinder = std::variant<std::unique_ptr<PaintPropertyBinder<float>>,
                                   std::unique_ptr<PaintPropertyBinder<Color>>>;

    PaintPropertyBinders(const PaintPropertyInfos& infos, const EvaluatedPaintProperties& evaluated,
                         float zoom);

    void appendFeatureValues(const PaintFeature&, std::size_t vertexCount);
    void upload(gl::Context&);

    std::vector<std::optional<gl::AttributeBinding>> attributeBindings(
        const EvaluatedPaintProperties& evaluated) const;
    // The interpolation factors, then the uniform values.
    std::vector<gl::UniformValue> uniformValues(float zoom, const EvaluatedPaintProperties& evaluated) const;
    // The same, appended to a list the caller keeps.
    void appendAttributeBindings(const EvaluatedPaintProperties& evaluated,
                                 std::vector<std::optional<gl::AttributeBinding>>& out) const;
    // The attribute binding of property i alone.
    std::optional<gl::AttributeBinding> attributeBinding(std::size_t i, const EvaluatedPaintProperties& evaluated) const;
    void appendUniformValues(float zoom, const EvaluatedPaintProperties& evaluated,
                             std::vector<gl::UniformValue>& out) const;
    // The same values set straight into a program's uniform states, in the
    // same order: `states` holds the interpolation factors' states, then the
    // values'; `count` of them exist (the rest are not set).
    void setUniforms(float zoom, const EvaluatedPaintProperties& evaluated, gl::UniformState* states,
                     std::size_t count) const;

    // One line per property: "#define HAS_UNIFORM_u_" + p when constant,
    // else empty.
    static std::vector<std::string> defines(const PaintPropertyInfos&, const EvaluatedPaintProperties&);
    // Bit i set when property i is constant.
    static uint32_t key(const EvaluatedPaintProperties&);

    std::size_t size() const { return binders.size(); }
    const AnyBinder& binder(std::size_t i) const { return binders[i]; }

private:
    std::vector<AnyBinder> binders;
    // Bit i set when binder i follows a composite function: only those have
    // an interpolation factor. A property that is constant now takes its
    // value from the evaluated properties whatever its binder, so a draw of
    // constant properties never reads the binders themselves.
    uint64_t compositeBits = 0;
    uint64_t colorBits = 0; // bit i set when binder i is a colour's

    // Whether the shortcuts for property i hold: a property whose kind
    // matches its binder's, as every caller passes.
    bool matches(std::size_t i, const EvaluatedPaintProperty& p) const {
        return i < 64 && p.index() == (colorBits >> i & 1);
    }
};

} // namespace navgl
