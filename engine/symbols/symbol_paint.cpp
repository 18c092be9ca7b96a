/*
 * Evaluates a symbol layer's icon and text paint values at one zoom, and answers from the result
 * whether a group draws, has a fill or has a halo. Constants and camera functions become plain
 * values here, while source and composite functions pass through unevaluated for the paint
 * binders. The predicates can therefore judge constants only, and take a remaining function as
 * something that may show.
 */
#include "engine/symbols/symbol_paint.hpp"

#include "engine/symbols/symbol_values.hpp"

namespace navgl {

namespace {

// A camera function that yields nothing at this zoom ends in the fallback, as does a value of none
// of the four kinds.
template <class T>
EvaluatedPaintValue<T> paintValue(const style::DataDrivenPropertyValue<T>& v, float zoom, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) {
        if (auto r = symbolvalues::evaluateCamera(v.asCameraFunction(), zoom)) return *r;
        return fallback;
    }
    if (v.isSourceFunction()) return v.asSourceFunction();
    if (v.isCompositeFunction()) return v.asCompositeFunction();
    return fallback;
}

// A colour that is not constant counts as opaque black.
float alphaOf(const EvaluatedPaintValue<Color>& c) {
    const Color* constant = std::get_if<Color>(&c);
    return constant ? constant->a : 1.0f;
}

} // namespace

EvaluatedPaintProperties SymbolGroupPaint::binderProperties() const {
    return {EvaluatedPaintProperty(opacity), EvaluatedPaintProperty(color), EvaluatedPaintProperty(haloColor),
            EvaluatedPaintProperty(haloWidth), EvaluatedPaintProperty(haloBlur)};
}

bool SymbolGroupPaint::isVisible() const {
    const float* o = std::get_if<float>(&opacity);
    const float op = o ? *o : 1.0f;
    // A constant opacity of 0 hides fill and halo alike, but a transparent fill with an opaque
    // halo still draws.
    return op > 0 && (alphaOf(color) > 0 || alphaOf(haloColor) > 0);
}

bool SymbolGroupPaint::hasHalo() const {
    const float* w = std::get_if<float>(&haloWidth);
    // Opacity plays no part here, so a group that isVisible rejects can still report a halo.
    return alphaOf(haloColor) > 0 && (w ? *w : 1.0f) != 0;
}

bool SymbolGroupPaint::hasFill() const { return alphaOf(color) > 0; }

SymbolPaintEvaluated evaluateSymbolPaint(const style::SymbolPaintProperties& p, float z) {
    using symbolvalues::atZoom;
    SymbolPaintEvaluated e;
    // The fallbacks repeat the default member values of SymbolGroupPaint, so a change to one
    // belongs in both.
    e.icon.opacity = paintValue(p.IconOpacity.value, z, 1.0f);
    e.icon.color = paintValue(p.IconColor.value, z, Color::black());
    e.icon.haloColor = paintValue(p.IconHaloColor.value, z, Color::transparent());
    e.icon.haloWidth = paintValue(p.IconHaloWidth.value, z, 0.0f);
    e.icon.haloBlur = paintValue(p.IconHaloBlur.value, z, 0.0f);
    e.icon.translate = atZoom(p.IconTranslate.value, z, style::Float2{{0, 0}});
    e.icon.translateAnchor = atZoom(p.IconTranslateAnchor.value, z, style::TranslateAnchorType::Map);
    e.text.opacity = paintValue(p.TextOpacity.value, z, 1.0f);
    e.text.color = paintValue(p.TextColor.value, z, Color::black());
    e.text.haloColor = paintValue(p.TextHaloColor.value, z, Color::transparent());
    e.text.haloWidth = paintValue(p.TextHaloWidth.value, z, 0.0f);
    e.text.haloBlur = paintValue(p.TextHaloBlur.value, z, 0.0f);
    e.text.translate = atZoom(p.TextTranslate.value, z, style::Float2{{0, 0}});
    e.text.translateAnchor = atZoom(p.TextTranslateAnchor.value, z, style::TranslateAnchorType::Map);
    return e;
}

} // namespace navgl
