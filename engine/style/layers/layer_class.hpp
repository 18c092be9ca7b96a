// The handle class of one layer type, declared from a few parameters and the
// type's property table. Each <type>_layer.hpp defines the parameters and
// includes this file (hence no include guard); nothing else includes it.
//
//   NAVGL_LAYER_CLASS       the class name, e.g. FillLayer
//   NAVGL_LAYER_TYPE        its LayerType value, e.g. Fill
//   NAVGL_LAYER_SOURCE      NAVGL_LAYER_NO_SOURCE: constructed from an id;
//                           NAVGL_LAYER_WITH_SOURCE: from an id and a source
//                           id; NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER: so,
//                           and with a source layer and a filter
//   NAVGL_LAYER_PROPERTIES  the property table, e.g.
//                           "engine/style/layers/fill_properties.def"
//   NAVGL_LAYER_EXTRA       optional: more members, declared last
//
// Every layer type gets the constructors, record access (`impl`,
// `mutableImpl`, `editImpl`), the common edits, `cloneRef` and the accessors
// of every property of its table (NAVGL_DECLARE_*_ACCESSORS, layer.hpp); the
// definitions come from layer_codegen.hpp. The parameters are undefined at
// the end.

#include "engine/style/layer.hpp"

#ifndef NAVGL_LAYER_NO_SOURCE
#define NAVGL_LAYER_NO_SOURCE 0
#define NAVGL_LAYER_WITH_SOURCE 1
#define NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER 2
#endif

namespace navgl {
namespace style {

class QOV_EXPORT NAVGL_LAYER_CLASS : public Layer {
public:
    static constexpr LayerType layerType = LayerType::NAVGL_LAYER_TYPE;
    class Impl;

#if NAVGL_LAYER_SOURCE == NAVGL_LAYER_NO_SOURCE
    NAVGL_LAYER_CLASS(const std::string& layerID);
#else
    NAVGL_LAYER_CLASS(const std::string& layerID, const std::string& sourceID);
#endif
    explicit NAVGL_LAYER_CLASS(Immutable<Impl> impl);
    ~NAVGL_LAYER_CLASS() override;

    const Impl& impl() const;
    Mutable<Impl> mutableImpl() const;
    // The record to edit (see `editableRecord`).
    Impl& editImpl();

#if NAVGL_LAYER_SOURCE == NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER
    void setSourceLayer(const std::string& sourceLayer);
    void setFilter(Filter filter);

#endif
    void setVisibility(VisibilityType value) override;
    void setMinZoom(float value) override;
    void setMaxZoom(float value) override;
    std::unique_ptr<Layer> cloneRef(const std::string& id) const override;

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_DECLARE_LAYOUT_ACCESSORS(Name, Kind, T)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_DECLARE_PAINT_ACCESSORS(Name, Kind, T)
#include NAVGL_LAYER_PROPERTIES

#ifdef NAVGL_LAYER_EXTRA
    NAVGL_LAYER_EXTRA
#endif
};

} // namespace style
} // namespace navgl

#undef NAVGL_LAYER_CLASS
#undef NAVGL_LAYER_TYPE
#undef NAVGL_LAYER_SOURCE
#undef NAVGL_LAYER_PROPERTIES
#undef NAVGL_LAYER_EXTRA
