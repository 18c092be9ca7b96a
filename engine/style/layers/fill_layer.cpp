/*
 * Implements the fill layer's handle, the layout comparison and JSON output of its record, and a
 * cached test of the layer id. The property table is included once for each of the first three,
 * with the macros defined anew each time. The cached answer depends on the id, so code that
 * changes a record's id must also clear the flags.
 */
#include "engine/style/layers/fill_layer.hpp"

#include "engine/style/layers/chart_markers.hpp"
#include "engine/style/layers/layer_codegen.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"

namespace navgl {
namespace style {

FillLayer::FillLayer(const std::string& layerID, const std::string& sourceID)
    : Layer(makeMutable<Impl>(layerID, sourceID)) {}

NAVGL_DEFINE_LAYER_BASICS(FillLayer)
NAVGL_DEFINE_LAYER_SOURCE_LAYER_AND_FILTER(FillLayer)

std::unique_ptr<Layer> FillLayer::cloneRef(const std::string& id) const {
    auto copy = mutableImpl();
    copy->id = id;
    copy->paint = FillPaintProperties();
    // The copied flags may hold the answer for the old id: a clone of "__comp__a" named "b" could
    // otherwise still count as composite.
    copy->compositeChecked = copy->composite = false;
    return std::make_unique<FillLayer>(std::move(copy));
}

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_LAYOUT_ACCESSORS(FillLayer, Name, Kind, T, Default)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_PAINT_ACCESSORS(FillLayer, Name, Kind, T, Default)
#include "engine/style/layers/fill_properties.def"

bool FillLayer::Impl::hasLayoutDifference(const Layer::Impl& other) const {
    if (other.type != type) return true;
    const auto& o = static_cast<const FillLayer::Impl&>(other);
    if (filter != o.filter || visibility != o.visibility) return true;
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_LAYOUT_DIFFERENCE(Name)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_PAINT_DATA_DRIVEN_DIFFERENCE(Name)
#include "engine/style/layers/fill_properties.def"
    return false;
}

void FillLayer::Impl::stringifyLayout(JSONWriter& writer) const {
    // The object is opened and closed whatever the properties hold, so with none defined the
    // result is {}.
    writer.StartObject();
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_STRINGIFY_LAYOUT(Name, Key)
#include "engine/style/layers/fill_properties.def"
    writer.EndObject();
}

bool FillLayer::Impl::isComposite() const {
    if (!compositeChecked) {
        // For "__comp__road" the first 8 characters match and the answer is true; an id shorter
        // than the marker cannot match.
        composite = layerIdHasMarker(id, compositeLayerMarker);
        compositeChecked = true;
    }
    return composite;
}

} // namespace style
} // namespace navgl
