#pragma once

// Per-feature line styles of chart line layers ("__comp__" line layers):
// colour, dash, gap, width and priority come from each feature's attributes
// through the layer's layout templates "color", "dlen", "dgap", "width" and
// "lpriority". Features with the same style texts form one part; each part
// is drawn as an ordinary line bucket with its own paint, the parts in the
// order given here (a later part above an earlier one).
//
// This file does the grouping and the paint of each part; the line bucket
// tessellates a part's features into its own geometry and registers the
// paint's binders under the part's name.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/style/layers/line_layer_impl.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

class GeometryTileFeature;
class GeometryTileLayer;

// The style texts of one group.
struct LineStyle {
    int32_t lpriority = 0;
    std::string color;
    std::string dlen;  // hundredths of the line width
    std::string dgap;  // hundredths of the line width
    std::string width; // hundredths of a pixel

    // Priority in decimal followed by colour, dash, gap and width.
    std::string keyText() const;
};

// The paint of a part: line-color always (black when empty or unreadable,
// alpha 1), line-dasharray [dlen/100, dgap/100] only when both read as
// integers, line-width width/100 when it reads as an integer.
QOV_EXPORT style::LinePaintProperties linePaintForStyle(const std::string& color, const std::string& dlen,
                                                        const std::string& dgap, const std::string& width,
                                                        const StyleColorConstants& constants);

struct CompositeLinePart {
    std::string name; // layer id, "_", part number
    int32_t lpriority = 0;
    style::LinePaintProperties paint;
    std::vector<std::shared_ptr<const GeometryTileFeature>> features; // in tile order
};

// Line layers whose id begins with "__comp__".
QOV_EXPORT bool isCompositeLineLayer(const style::Layer::Impl& layer);

// The parts of one tile layer in drawing order; empty when no feature has a
// style value or the tile became obsolete. Parts are sorted by priority only
// when priorities differ.
QOV_EXPORT std::vector<CompositeLinePart> buildCompositeLineParts(const style::LineLayer::Impl& layer,
                                                                  const std::atomic<bool>& obsolete,
                                                                  const GeometryTileLayer& tileLayer,
                                                                  const StyleColorConstants& constants);

} // namespace navgl
