/*
 * Gives the circle layer its handle members and decides when a changed circle record needs its
 * tiles laid out again. The accessors come from the property table, and the same table, included a
 * second time under other macros, drives the comparison of two records. Setters edit the handle's
 * record, while the comparison only reads.
 */
#include "engine/style/layers/circle_layer.hpp"

#include "engine/style/layers/layer_codegen.hpp"
#include "engine/style/layers/circle_layer_impl.hpp"

namespace navgl {
namespace style {

CircleLayer::CircleLayer(const std::string& layerID, const std::string& sourceID)
    : Layer(makeMutable<Impl>(layerID, sourceID)) {}

NAVGL_DEFINE_LAYER_BASICS(CircleLayer)
NAVGL_DEFINE_LAYER_SOURCE_LAYER_AND_FILTER(CircleLayer)

std::unique_ptr<Layer> CircleLayer::cloneRef(const std::string& id) const {
    auto copy = mutableImpl();
    copy->id = id;
    // Only id and paint are replaced, so the clone keeps source, source layer, filter, zoom limits
    // and visibility.
    copy->paint = CirclePaintProperties();
    return std::make_unique<CircleLayer>(std::move(copy));
}

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_LAYOUT_ACCESSORS(CircleLayer, Name, Kind, T, Default)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_PAINT_ACCESSORS(CircleLayer, Name, Kind, T, Default)
#include "engine/style/layers/circle_properties.def"

bool CircleLayer::Impl::hasLayoutDifference(const Layer::Impl& other) const {
    // This test has to precede the cast: static_cast checks nothing, and reading another type's
    // record as a circle would be undefined behaviour.
    if (other.type != type) return true;
    const auto& o = static_cast<const CircleLayer::Impl&>(other);
    if (filter != o.filter || visibility != o.visibility) return true;
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_LAYOUT_DIFFERENCE(Name)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_PAINT_DATA_DRIVEN_DIFFERENCE(Name)
#include "engine/style/layers/circle_properties.def"
    return false;
}

// No layout properties: nothing is written.
void CircleLayer::Impl::stringifyLayout(JSONWriter&) const {}

} // namespace style
} // namespace navgl
