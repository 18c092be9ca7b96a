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
#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/render_line_layer.hpp"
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

// One part of a composite line bucket: an ordinary line bucket with the
// paint of its part, evaluated at the tile's zoom, under the part's name.
class QOV_EXPORT LineBucketWithStyle final : public LineBucket {
public:
    LineBucketWithStyle(const CompositeLinePart& part, const OverscaledTileID& tileID);

    const std::string& name() const { return name_; }
    const LineEvaluated& evaluatedPaint() const { return evaluated_; }

private:
    std::string name_;
    LineEvaluated evaluated_;
};

// The bucket of a composite line layer in one tile: its parts drawn first to
// last, the last on top.
class QOV_EXPORT CompositeLineBucketImpl final : public Bucket, public CompositeLineBucket {
public:
    void addPart(std::unique_ptr<LineBucketWithStyle> part);

    void upload(gl::Context&) override;
    bool hasData() const override { return !parts_.empty(); }
    std::size_t getPartCount() const override { return parts_.size(); }

    std::size_t partCount() const override { return parts_.size(); }
    LinePart part(std::size_t index) override;
    const LineBucketWithStyle& partAt(std::size_t index) const { return *parts_.at(index); }

private:
    std::vector<std::unique_ptr<LineBucketWithStyle>> parts_;
};

// The tile worker's entry for a composite line layer: null when no part has
// a drawable line or the tile became obsolete.
QOV_EXPORT std::shared_ptr<Bucket> buildCompositeLineBucket(const style::LineLayer::Impl& layer,
                                                            const std::atomic<bool>& obsolete,
                                                            const GeometryTileLayer& tileLayer,
                                                            const OverscaledTileID& tileID,
                                                            const StyleColorConstants& constants);

} // namespace navgl
