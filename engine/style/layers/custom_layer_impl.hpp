/*
 * Defines the record of a host-drawn layer: the common layer fields plus four callbacks and the
 * context pointer they take.
 */
#pragma once

#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/custom_layer.hpp"

namespace navgl {
namespace style {

class QOV_EXPORT CustomLayer::Impl : public Layer::Impl {
public:
    Impl(std::string layerID,
         CustomLayerInitializeFunction initializeFn_,
         CustomLayerRenderFunction renderFn_,
         CustomLayerContextLostFunction contextLostFn_,
         CustomLayerDeinitializeFunction deinitializeFn_,
         void* context_)
        : Layer::Impl(LayerType::Custom, std::move(layerID), std::string()),
          initializeFn(initializeFn_),
          renderFn(renderFn_),
          contextLostFn(contextLostFn_),
          deinitializeFn(deinitializeFn_),
          context(context_) {}

    // No change between two custom records counts as a layout difference, not even a change of
    // visibility.
    bool hasLayoutDifference(const Layer::Impl&) const override { return false; }
    void stringifyLayout(JSONWriter&) const override {}

    CustomLayerInitializeFunction initializeFn = nullptr;
    CustomLayerRenderFunction renderFn = nullptr;
    CustomLayerContextLostFunction contextLostFn = nullptr;
    CustomLayerDeinitializeFunction deinitializeFn = nullptr;
    // A raw pointer that the record does not own: copying the record copies only the address, and
    // nothing in this class frees it.
    void* context = nullptr;
};

} // namespace style
} // namespace navgl
