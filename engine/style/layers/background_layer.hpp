#pragma once

#include "engine/style/layer.hpp"

namespace navgl {
namespace style {

class QOV_EXPORT BackgroundLayer : public Layer {
public:
    static constexpr LayerType layerType = LayerType::Background;
    class Impl;

    BackgroundLayer(const std::string& layerID);
    explicit BackgroundLayer(Immutable<Impl> impl);
    ~BackgroundLayer() override;

    const Impl& impl() const;
    Mutable<Impl> mutableImpl() const;
    // The record to edit (see `editableRecord`).
    Impl& editImpl();

    void setVisibility(VisibilityType value) override;
    void setMinZoom(float value) override;
    void setMaxZoom(float value) override;
    std::unique_ptr<Layer> cloneRef(const std::string& id) const override;

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_DECLARE_LAYOUT_ACCESSORS(Name, Kind, T)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_DECLARE_PAINT_ACCESSORS(Name, Kind, T)
#include "engine/style/layers/background_properties.def"
};

} // namespace style
} // namespace navgl
