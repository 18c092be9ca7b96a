/*
 * Wraps a host's callbacks and context pointer in a layer record and lets the handle change
 * visibility and zoom limits.
 */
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

// Delegates with a null context-lost callback, so whoever invokes that callback has to allow for
// null.
CustomLayer::CustomLayer(const std::string& layerID,
                         CustomLayerInitializeFunction initializeFn,
                         CustomLayerRenderFunction renderFn,
                         CustomLayerDeinitializeFunction deinitializeFn,
                         void* context)
    : CustomLayer(layerID, initializeFn, renderFn, nullptr, deinitializeFn, context) {}

CustomLayer::~CustomLayer() = default;

// The cast is unchecked and relies on baseImpl holding a CustomLayer::Impl, which the constructors
// provide.
const CustomLayer::Impl& CustomLayer::impl() const { return static_cast<const Impl&>(*baseImpl); }
Mutable<CustomLayer::Impl> CustomLayer::mutableImpl() const { return makeMutable<Impl>(impl()); }
CustomLayer::Impl& CustomLayer::editImpl() { return editableRecord<Impl>(baseImpl); }

void CustomLayer::setVisibility(VisibilityType value) {
    // An equal value returns before the record is touched, so the observer hears only of real
    // changes. It is called after the edit and can therefore read the new visibility.
    if (value == getVisibility()) return;
    editImpl().visibility = value;
    observer->onLayerChanged(*this);
}

void CustomLayer::setMinZoom(float value) {
    editImpl().minZoom = value;
}

void CustomLayer::setMaxZoom(float value) {
    editImpl().maxZoom = value;
}

// Code that clones layers through the base class must be ready for this null result.
std::unique_ptr<Layer> CustomLayer::cloneRef(const std::string&) const { return nullptr; }

} // namespace style
} // namespace navgl
