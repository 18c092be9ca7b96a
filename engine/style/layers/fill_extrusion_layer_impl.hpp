/*
 * Defines the record behind a fill-extrusion layer: the common layer fields plus a paint value for
 * each paint row of the property table.
 */
#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"

namespace navgl {
namespace style {

class FillExtrusionPaintProperties {
public:
// The handle class declares its accessors from the same table, so a new paint row adds both the
// field and its accessors.
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitionable<Kind<T>> Name;
#include "engine/style/layers/fill_extrusion_properties.def"
};

class QOV_EXPORT FillExtrusionLayer::Impl : public Layer::Impl {
public:
    Impl(std::string layerID, std::string sourceID)
        : Layer::Impl(LayerType::FillExtrusion, std::move(layerID), std::move(sourceID)) {}

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;

    FillExtrusionPaintProperties paint;
};

} // namespace style
} // namespace navgl
