/*
 * Gives the raster layer handle its constructor, its clone and, by expanding raster_properties.def
 * through the two macros below, its property accessors. The macros have to be defined before that
 * include, since they are what turns the list into functions.
 */
#include "engine/style/layers/raster_layer.hpp"

#include "engine/style/layers/layer_codegen.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"

namespace navgl {
namespace style {

RasterLayer::RasterLayer(const std::string& layerID, const std::string& sourceID)
    : Layer(makeMutable<Impl>(layerID, sourceID)) {}

NAVGL_DEFINE_LAYER_BASICS(RasterLayer)

std::unique_ptr<Layer> RasterLayer::cloneRef(const std::string& id) const {
    auto copy = mutableImpl();
    copy->id = id;
    // The clone keeps the copied source and other common fields but starts with default paint;
    // without this reset it would carry this layer's paint along.
    copy->paint = RasterPaintProperties();
    return std::make_unique<RasterLayer>(std::move(copy));
}

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_LAYOUT_ACCESSORS(RasterLayer, Name, Kind, T, Default)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_PAINT_ACCESSORS(RasterLayer, Name, Kind, T, Default)
#include "engine/style/layers/raster_properties.def"

// Nothing of this type changes how its tiles are laid out.
bool RasterLayer::Impl::hasLayoutDifference(const Layer::Impl&) const { return false; }

// No layout properties: nothing is written.
void RasterLayer::Impl::stringifyLayout(JSONWriter&) const {}

} // namespace style
} // namespace navgl
