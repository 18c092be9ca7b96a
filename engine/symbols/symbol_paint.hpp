#pragma once

// The paint values of a symbol layer: fourteen values (the icon group, then
// the text group) evaluated at a zoom, the two paint records (icon and text)
// that the symbol programs and the symbol layout read, and the decision
// whether the layer draws at all.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"
#include "engine/style/types.hpp"

#include <array>

namespace navgl {

// The paint record of one group (icon or text).
struct QOV_EXPORT SymbolGroupPaint {
    EvaluatedPaintValue<float> opacity = 1.0f;
    EvaluatedPaintValue<Color> color = Color::black();
    EvaluatedPaintValue<Color> haloColor = Color::transparent();
    EvaluatedPaintValue<float> haloWidth = 0.0f;
    EvaluatedPaintValue<float> haloBlur = 0.0f;
    style::Float2 translate{{0, 0}};
    style::TranslateAnchorType translateAnchor = style::TranslateAnchorType::Map;

    // Opacity, colour, halo colour, halo width and halo blur: the symbol
    // programs' property order.
    EvaluatedPaintProperties binderProperties() const;
    // Opacity above 0 (1 unless constant) and a colour or halo colour with
    // alpha above 0 (opaque unless constant).
    bool isVisible() const;
    // The halo colour shows (opaque unless constant) and the width is not 0
    // (1 unless constant).
    bool hasHalo() const;
    bool hasFill() const;
};

struct SymbolPaintEvaluated {
    SymbolGroupPaint icon;
    SymbolGroupPaint text;
};

QOV_EXPORT SymbolPaintEvaluated evaluateSymbolPaint(const style::SymbolPaintProperties& paint, float zoom);

} // namespace navgl
