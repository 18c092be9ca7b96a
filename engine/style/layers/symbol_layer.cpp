/*
 * Implements the symbol layer handle and the parts of its record that decide about tile layout.
 * The property list is expanded several times, with the macros defined anew before each include:
 * for accessors, for comparing two records and for writing the layout as JSON.
 */
#include "engine/style/layers/symbol_layer.hpp"

#include "engine/style/layers/layer_codegen.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"

namespace navgl {
namespace style {

StringList TextFont::defaultValue() { return {"Open Sans Regular", "Arial Unicode MS Regular"}; }

SymbolLayer::SymbolLayer(const std::string& layerID, const std::string& sourceID)
    : Layer(makeMutable<Impl>(layerID, sourceID)) {}

NAVGL_DEFINE_LAYER_BASICS(SymbolLayer)
NAVGL_DEFINE_LAYER_SOURCE_LAYER_AND_FILTER(SymbolLayer)

std::unique_ptr<Layer> SymbolLayer::cloneRef(const std::string& id) const {
    auto copy = mutableImpl();
    copy->id = id;
    // Only paint goes back to its defaults; layout, filter and source stay as copied.
    copy->paint = SymbolPaintProperties();
    return std::make_unique<SymbolLayer>(std::move(copy));
}

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_LAYOUT_ACCESSORS(SymbolLayer, Name, Kind, T, Default)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_PAINT_ACCESSORS(SymbolLayer, Name, Kind, T, Default)
#include "engine/style/layers/symbol_properties.def"

bool SymbolLayer::Impl::hasLayoutDifference(const Layer::Impl& other) const {
    // This test has to come first: the cast below is valid only when both records are of the
    // symbol type.
    if (other.type != type) return true;
    const auto& o = static_cast<const SymbolLayer::Impl&>(other);
    if (filter != o.filter || visibility != o.visibility) return true;
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_LAYOUT_DIFFERENCE(Name)
// Paint counts only where a data-driven value is involved: constant 1 to constant 2 is no layout
// difference, constant 1 to a source function is.
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_PAINT_DATA_DRIVEN_DIFFERENCE(Name)
#include "engine/style/layers/symbol_properties.def"
    return false;
}

void SymbolLayer::Impl::stringifyLayout(JSONWriter& writer) const {
    writer.StartObject();
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_STRINGIFY_LAYOUT(Name, Key)
#include "engine/style/layers/symbol_properties.def"
    writer.EndObject();
}

} // namespace style
} // namespace navgl
