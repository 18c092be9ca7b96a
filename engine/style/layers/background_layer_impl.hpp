/*
 * Defines the record behind a background layer: the common layer fields plus one transitionable
 * paint value for each paint row of the property table.
 */
#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/background_layer.hpp"

namespace navgl {
namespace style {

class BackgroundPaintProperties {
public:
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitionable<Kind<T>> Name;
#include "engine/style/layers/background_properties.def"
};

class QOV_EXPORT BackgroundLayer::Impl : public Layer::Impl {
public:
    explicit Impl(std::string layerID)
        : Layer::Impl(LayerType::Background, std::move(layerID), std::string()) {}

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;

    // Each member holds a value and its transition options, which the handle reads and sets
    // separately.
    BackgroundPaintProperties paint;
};

} // namespace style
} // namespace navgl
