#pragma once

#include "engine/style/layer.hpp"

namespace navgl {
namespace style {

class QOV_EXPORT FillLayer : public Layer {
public:
    static constexpr LayerType layerType = LayerType::Fill;
    class Impl;

    FillLayer(const std::string& layerID, const std::string& sourceID);
    explicit FillLayer(Immutable<Impl> impl);
    ~FillLayer() override;

    const Impl& impl() const;
    Mutable<Impl> mutableImpl() const;
    // The record to edit (see `editableRecord`).
    Impl& editImpl();

    void setSourceLayer(const std::string& sourceLayer);
    void setFilter(Filter filter);

    void setVisibility(VisibilityType value) override;
    void setMinZoom(float value) override;
    void setMaxZoom(float value) override;
    std::unique_ptr<Layer> cloneRef(const std::string& id) const override;

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_DECLARE_LAYOUT_ACCESSORS(Name, Kind, T)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_DECLARE_PAINT_ACCESSORS(Name, Kind, T)
#include "engine/style/layers/fill_properties.def"

    // The names under which the style parser also knows the first two
    // layout texts.
    void setPriority(PropertyValue<std::string> value) { setLayoutPriority(std::move(value)); }
    void setFillImage(PropertyValue<std::string> value) { setLayoutFillImage(std::move(value)); }
};

} // namespace style
} // namespace navgl
