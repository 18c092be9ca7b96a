#pragma once

// A layer that the host program draws with its own GL calls. It carries
// callbacks and a context pointer and no properties of its own.

#include "engine/style/layer.hpp"

namespace navgl {
namespace style {

struct CustomLayerRenderParameters {
    double width;
    double height;
    double latitude;
    double longitude;
    double zoom;
    double bearing;
    double pitch;
    double fieldOfView;
};

using CustomLayerInitializeFunction = void (*)(void* context);
using CustomLayerRenderFunction = void (*)(void* context, const CustomLayerRenderParameters&);
using CustomLayerContextLostFunction = void (*)(void* context);
using CustomLayerDeinitializeFunction = void (*)(void* context);

class QOV_EXPORT CustomLayer : public Layer {
public:
    static constexpr LayerType layerType = LayerType::Custom;
    class Impl;

    CustomLayer(const std::string& layerID,
                CustomLayerInitializeFunction initializeFn,
                CustomLayerRenderFunction renderFn,
                CustomLayerContextLostFunction contextLostFn,
                CustomLayerDeinitializeFunction deinitializeFn,
                void* context);
    CustomLayer(const std::string& layerID,
                CustomLayerInitializeFunction initializeFn,
                CustomLayerRenderFunction renderFn,
                CustomLayerDeinitializeFunction deinitializeFn,
                void* context);
    ~CustomLayer() override;

    const Impl& impl() const;
    Mutable<Impl> mutableImpl() const;
    // The record to edit (see `editableRecord`).
    Impl& editImpl();

    void setVisibility(VisibilityType value) override;
    void setMinZoom(float value) override;
    void setMaxZoom(float value) override;
    // Custom layers cannot be referred to: no layer.
    std::unique_ptr<Layer> cloneRef(const std::string& id) const override;
};

} // namespace style
} // namespace navgl
