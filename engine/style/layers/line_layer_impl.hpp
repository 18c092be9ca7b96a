#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/shared_flag.hpp"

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
    // is computed on first use and kept with the record. Tile workers and the
    // render thread may ask at once: the flags are atomic, each answer is
    // stored before its checked flag, and every asker computes the same
    // answer.
    bool isComposite() const;
    bool isInstruction() const;
    bool isInterpHeatmap() const;

    LineLayoutProperties layout;
    LinePaintProperties paint;

    mutable SharedFlag compositeChecked = false;
    mutable SharedFlag composite = false;
    mutable SharedFlag instructionChecked = false;
    mutable SharedFlag instruction = false;
    mutable SharedFlag interpHeatmapChecked = false;
    mutable SharedFlag interpHeatmap = false;
};

} // namespace style
} // namespace navgl
