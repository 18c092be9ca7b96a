#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/fill_layer.hpp"

#include <atomic>

namespace navgl {
namespace style {

// A flag that copies with its record and can be read and written from
// several threads at once.
class SharedFlag {
public:
    SharedFlag(bool value = false) : flag(value) {}
    SharedFlag(const SharedFlag& other) : flag(other.flag.load(std::memory_order_acquire)) {}
    SharedFlag& operator=(const SharedFlag& other) {
        flag.store(other.flag.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }
    SharedFlag& operator=(bool value) {
        flag.store(value, std::memory_order_release);
        return *this;
    }
    operator bool() const { return flag.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag;
};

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
