/*
 * Builds a background layer handle around one record that holds its id, common fields and paint
 * values, with the property accessors expanded from the type's table.
 */
#include "engine/style/layers/background_layer.hpp"

#include "engine/style/layers/layer_codegen.hpp"
#include "engine/style/layers/background_layer_impl.hpp"

namespace navgl {
namespace style {

BackgroundLayer::BackgroundLayer(const std::string& layerID)
    : Layer(makeMutable<Impl>(layerID)) {}

NAVGL_DEFINE_LAYER_BASICS(BackgroundLayer)

std::unique_ptr<Layer> BackgroundLayer::cloneRef(const std::string& id) const {
    auto copy = mutableImpl();
    copy->id = id;
    // The clone keeps the visibility and zoom limits but starts with freshly constructed paint, so
    // neither paint values nor transition options carry over.
    copy->paint = BackgroundPaintProperties();
    return std::make_unique<BackgroundLayer>(std::move(copy));
}

// Both macros must be defined before the table is included, since its rows expand through them.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_LAYOUT_ACCESSORS(BackgroundLayer, Name, Kind, T, Default)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_PAINT_ACCESSORS(BackgroundLayer, Name, Kind, T, Default)
#include "engine/style/layers/background_properties.def"

// Nothing of this type changes how its tiles are laid out.
bool BackgroundLayer::Impl::hasLayoutDifference(const Layer::Impl&) const { return false; }

// No layout properties: nothing is written.
void BackgroundLayer::Impl::stringifyLayout(JSONWriter&) const {}

} // namespace style
} // namespace navgl
