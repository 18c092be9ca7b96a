#pragma once

#include "engine/style/layer.hpp"

namespace navgl {
namespace style {

class QOV_EXPORT CircleLayer : public Layer {
public:
    static constexpr LayerType layerType = LayerType::Circle;
    class Impl;

    CircleLayer(const std::string& layerID, const std::string& sourceID);
    explicit CircleLayer(Immutable<Impl> impl);
    ~CircleLayer() override;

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
#include "engine/style/layers/circle_properties.def"
};

} // namespace style
} // namespace navgl
