#include "engine/style/layers/custom_layer.hpp"

#include "engine/style/layers/custom_layer_impl.hpp"
#include "engine/style/layers/layer_codegen.hpp"

namespace navgl {
namespace style {

CustomLayer::CustomLayer(const std::string& layerID,
                         CustomLayerInitializeFunction initializeFn,
                         CustomLayerRenderFunction renderFn,
                         CustomLayerContextLostFunction contextLostFn,
                         CustomLayerDeinitializeFunction deinitializeFn,
                         void* context)
    : Layer(makeMutable<Impl>(layerID, initializeFn, renderFn, contextLostFn, deinitializeFn, context)) {}

CustomLayer::CustomLayer(const std::string& layerID,
                         CustomLayerInitializeFunction initializeFn,
                         CustomLayerRenderFunction renderFn,
                         CustomLayerDeinitializeFunction deinitializeFn,
                         void* context)
    : CustomLayer(layerID, initializeFn, renderFn, nullptr, deinitializeFn, context) {}

CustomLayer::~CustomLayer() = default;

const CustomLayer::Impl& CustomLayer::impl() const { return static_cast<const Impl&>(*baseImpl); }
Mutable<CustomLayer::Impl> CustomLayer::mutableImpl() const { return makeMutable<Impl>(impl()); }

void CustomLayer::setVisibility(VisibilityType value) {
    if (value == getVisibility()) return;
    auto copy = mutableImpl();
    copy->visibility = value;
    baseImpl = std::move(copy);
    observer->onLayerChanged(*this);
}

void CustomLayer::setMinZoom(float value) {
    auto copy = mutableImpl();
    copy->minZoom = value;
    baseImpl = std::move(copy);
}

void CustomLayer::setMaxZoom(float value) {
    auto copy = mutableImpl();
    copy->maxZoom = value;
    baseImpl = std::move(copy);
}

std::unique_ptr<Layer> CustomLayer::cloneRef(const std::string&) const { return nullptr; }

} // namespace style
} // namespace navgl
