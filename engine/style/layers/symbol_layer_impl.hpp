/*
 * Defines the record behind a symbol layer handle, with layout and paint kept in separate classes
 * that are both generated from symbol_properties.def.
 */
#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/symbol_layer.hpp"

namespace navgl {
namespace style {

class SymbolLayoutProperties {
public:
// Layout values are held plain, without the Transitionable wrapper that paint values get.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) Kind<T> Name;
#include "engine/style/layers/symbol_properties.def"
};

class SymbolPaintProperties {
public:
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitionable<Kind<T>> Name;
#include "engine/style/layers/symbol_properties.def"
};

class QOV_EXPORT SymbolLayer::Impl : public Layer::Impl {
public:
    Impl(std::string layerID, std::string sourceID)
        : Layer::Impl(LayerType::Symbol, std::move(layerID), std::move(sourceID)) {}

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;

    SymbolLayoutProperties layout;
    // Kept apart from layout so that cloneRef can reset it alone.
    SymbolPaintProperties paint;
};

} // namespace style
} // namespace navgl
