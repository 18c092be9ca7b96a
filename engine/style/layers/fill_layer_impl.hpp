#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/shared_flag.hpp"

namespace navgl {
namespace style {

class FillLayoutProperties {
public:
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) Kind<T> Name;
#include "engine/style/layers/fill_properties.def"
};

class FillPaintProperties {
public:
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitionable<Kind<T>> Name;
#include "engine/style/layers/fill_properties.def"
};

class QOV_EXPORT FillLayer::Impl : public Layer::Impl {
public:
    Impl(std::string layerID, std::string sourceID)
        : Layer::Impl(LayerType::Fill, std::move(layerID), std::move(sourceID)) {}

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;

    // Whether the id starts with the composite marker ("__comp__"); computed
    // on first use and kept with the record. Tile workers and the render
    // thread may ask at once: both flags are atomic, the answer is stored
    // before the checked flag, and every asker computes the same answer.
    bool isComposite() const;

    FillLayoutProperties layout;
    FillPaintProperties paint;

    mutable SharedFlag compositeChecked = false;
    mutable SharedFlag composite = false;
};

} // namespace style
} // namespace navgl
