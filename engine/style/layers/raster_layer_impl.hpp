/*
 * Defines the record behind a raster layer handle: the common layer fields of the base plus paint
 * values, whose members are generated from raster_properties.def.
 */
#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/raster_layer.hpp"

namespace navgl {
namespace style {

class RasterPaintProperties {
public:
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitionable<Kind<T>> Name;
#include "engine/style/layers/raster_properties.def"
};

class QOV_EXPORT RasterLayer::Impl : public Layer::Impl {
public:
    Impl(std::string layerID, std::string sourceID)
        : Layer::Impl(LayerType::Raster, std::move(layerID), std::move(sourceID)) {}

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;

    // Replaced as a whole in cloneRef, so it has to stay default-constructible and assignable.
    RasterPaintProperties paint;
};

} // namespace style
} // namespace navgl
