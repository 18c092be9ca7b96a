/*
 * Implements the line layer's handle and the reading side of its record: layout comparison, layout
 * JSON and three tests of the id. The accessors, the comparison and the JSON come from the same
 * property table, included once for each under different macros. Each id test keeps its answer in
 * a pair of flags on the record, and cloneRef clears all three pairs because it gives the copy a
 * new id.
 */
#include "engine/style/layers/line_layer.hpp"

#include "engine/style/layers/chart_markers.hpp"
#include "engine/style/layers/layer_codegen.hpp"
#include "engine/style/layers/line_layer_impl.hpp"

namespace navgl {
namespace style {

LineLayer::LineLayer(const std::string& layerID, const std::string& sourceID)
    : Layer(makeMutable<Impl>(layerID, sourceID)) {}

NAVGL_DEFINE_LAYER_BASICS(LineLayer)
NAVGL_DEFINE_LAYER_SOURCE_LAYER_AND_FILTER(LineLayer)

std::unique_ptr<Layer> LineLayer::cloneRef(const std::string& id) const {
    auto copy = mutableImpl();
    copy->id = id;
    // Layout values stay with the clone; only paint starts afresh, transition options included.
    copy->paint = LinePaintProperties();
    copy->compositeChecked = copy->composite = false;
    copy->instructionChecked = copy->instruction = false;
    copy->interpHeatmapChecked = copy->interpHeatmap = false;
    return std::make_unique<LineLayer>(std::move(copy));
}

#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_LAYOUT_ACCESSORS(LineLayer, Name, Kind, T, Default)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    NAVGL_DEFINE_PAINT_ACCESSORS(LineLayer, Name, Kind, T, Default)
#include "engine/style/layers/line_properties.def"

bool LineLayer::Impl::hasLayoutDifference(const Layer::Impl& other) const {
    if (other.type != type) return true;
    const auto& o = static_cast<const LineLayer::Impl&>(other);
    if (filter != o.filter || visibility != o.visibility) return true;
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_LAYOUT_DIFFERENCE(Name)
// Any unequal layout row counts as a difference, while a paint row counts only if
// hasDataDrivenDifference reports it.
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_PAINT_DATA_DRIVEN_DIFFERENCE(Name)
#include "engine/style/layers/line_properties.def"
    return false;
}

void LineLayer::Impl::stringifyLayout(JSONWriter& writer) const {
    writer.StartObject();
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) NAVGL_STRINGIFY_LAYOUT(Name, Key)
#include "engine/style/layers/line_properties.def"
    writer.EndObject();
}

bool LineLayer::Impl::isComposite() const {
    if (!compositeChecked) {
        composite = layerIdHasMarker(id, compositeLayerMarker);
        compositeChecked = true;
    }
    return composite;
}

bool LineLayer::Impl::isInstruction() const {
    if (!instructionChecked) {
        // "__carc__1" matches and "x__carc__" does not, since only the start of the id is
        // compared.
        instruction = layerIdHasMarker(id, instructionLayerMarker);
        instructionChecked = true;
    }
    return instruction;
}

bool LineLayer::Impl::isInterpHeatmap() const {
    if (!interpHeatmapChecked) {
        // The length comes from the marker itself, so this test compares 9 characters where the
        // other two compare 8.
        interpHeatmap = layerIdHasMarker(id, interpHeatmapLayerMarker);
        interpHeatmapChecked = true;
    }
    return interpHeatmap;
}

} // namespace style
} // namespace navgl
