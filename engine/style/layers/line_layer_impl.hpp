#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/line_layer.hpp"

namespace navgl {
namespace style {

class LineLayoutProperties {
public:
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) Kind<T> Name;
#include "engine/style/layers/line_properties.def"
};

class LinePaintProperties {
public:
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitionable<Kind<T>> Name;
#include "engine/style/layers/line_properties.def"
};

class QOV_EXPORT LineLayer::Impl : public Layer::Impl {
public:
    Impl(std::string layerID, std::string sourceID)
        : Layer::Impl(LayerType::Line, std::move(layerID), std::move(sourceID)) {}

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;

    // Whether the id starts with the composite ("__comp__"), instruction
    // ("__carc__") or interpolated heat-map ("__ihmap__") marker. Each answer
    // is computed on first use and kept with the record; the render layer
    // asks on the GUI thread only.
    bool isComposite() const;
    bool isInstruction() const;
    bool isInterpHeatmap() const;

    LineLayoutProperties layout;
    LinePaintProperties paint;

    mutable bool compositeChecked = false;
    mutable bool composite = false;
    mutable bool instructionChecked = false;
    mutable bool instruction = false;
    mutable bool interpHeatmapChecked = false;
    mutable bool interpHeatmap = false;
};

} // namespace style
} // namespace navgl
