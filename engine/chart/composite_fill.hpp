#pragma once

// Composite fill buckets of chart area layers ("__comp__" fill layers): every
// feature gets its own colour, opacity, pattern and priority from templates in
// the layer's layout; features of the same style share one part, and the
// render layer draws the parts one above the other, each with its own paint.
//
// Depth and dredged areas are coloured from their charted depth against the
// user's shallow, safety and deep contours while custom depth shading is
// active; the colour token ("@c_DEPIT" ... "@c_DEPDW") becomes a colour
// through the style's constants.
//
// The download grid ("__comp__grid__" fill layers) uses the same classes: one
// part per grid cell, ordered by cell index so that a click can find its
// part.
//
// Builders run on tile workers; they read the chart-display values from the
// globals' snapshots and touch nothing shared.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace navgl {

class GeometryTileFeature;
class GeometryTileLayer;

// The style of one feature and the key of its part.
struct AreaStyle {
    int32_t priority = 0;
    std::string color;
    std::string opacity;
    std::string image;
    std::string state;   // download grid only
    std::string quadKey; // download grid only

    // Priority in decimal followed by colour, opacity and image, without
    // separators; state and quad key take no part.
    std::string keyText() const;
};

// The depth colour token of a depth (metres, offset already added), from the
// contours of the moment: >= deep "@c_DEPDW", >= safety "@c_DEPMD",
// >= shallow "@c_DEPMS", >= 0 "@c_DEPVS", else (and NaN) "@c_DEPIT".
QOV_EXPORT std::string depthColorToken(double depth);

// One part of a composite: a fill bucket with its own paint values.
class QOV_EXPORT FillBucketWithStyle : public FillBucket {
public:
    enum Kind : uint8_t { Plain = 0, NoCharts = 1, Downloaded = 2, Available = 3, Selected = 4 };

    FillBucketWithStyle(std::string name, uint8_t binderZoom);

    // Paint values of an ordinary composite part from its texts.
    void applyAreaStyle(const std::string& color, const std::string& image, const std::string& opacity,
                        const StyleColorConstants& constants);
    // The grid kind from the cell's state text and the quad sets; stores the key.
    void applyGridCellState(const std::string& state, const std::string& quadKey, bool rebuildBinders);
    void setStyleKind(uint8_t kind, bool rebuildBinders);

    std::size_t getPartCount() const override { return 1; }
    // Grid cells: available <-> selected, with the selected-quad set.
    bool togglePartStyle(int partIndex) override;

    const std::string& name() const { return name_; }
    const std::string& quadKey() const { return quadKey_; }
    uint8_t styleKind() const { return styleKind_; }
    const style::FillPaintProperties& unevaluatedPaint() const { return unevaluated_; }
    const FillEvaluated& evaluatedPaint() const { return evaluated_; }

private:
    void setPaint(const style::FillPaintProperties& paint, bool copyOutline, bool rebuildBinders);

    std::string quadKey_;
    std::string name_;
    uint8_t binderZoom_;
    uint8_t styleKind_ = Plain;
    style::FillPaintProperties unevaluated_;
    FillEvaluated evaluated_;
};

// The bucket of a composite fill layer in one tile: parts drawn first to last,
// the last on top.
class QOV_EXPORT CompositeFillBucketImpl final : public Bucket, public CompositeFillBucket {
public:
    void addPart(std::unique_ptr<FillBucketWithStyle> part);

    void upload(gl::Context&) override;
    bool hasData() const override { return true; }
    std::size_t getPartCount() const override { return parts_.size(); }
    bool togglePartStyle(int index) override;

    std::size_t partCount() const override { return parts_.size(); }
    FillPart part(std::size_t index) override;

    const FillBucketWithStyle& partAt(std::size_t index) const { return *parts_.at(index); }

private:
    std::vector<std::unique_ptr<FillBucketWithStyle>> parts_;
};

// Fill layers whose id begins with "__comp__" / "__comp__grid__".
QOV_EXPORT bool isCompositeFillLayer(const style::Layer::Impl& layer);
QOV_EXPORT bool isDownloadGridLayer(const style::Layer::Impl& layer);

// The tile worker's entry for a layer group led by `layer`: `taken` tells
// whether the layer is a composite fill layer at all; the result is empty when
// nothing is drawn or the tile became obsolete. Features of composite layers
// do not enter the rendered-feature index.
QOV_EXPORT std::shared_ptr<Bucket> buildCompositeFillLayerBucket(const style::FillLayer::Impl& layer,
                                                                 const std::atomic<bool>& obsolete,
                                                                 const GeometryTileLayer& tileLayer,
                                                                 const OverscaledTileID& tileID, bool& taken);

QOV_EXPORT std::shared_ptr<Bucket> buildCompositeFillBucket(const style::FillLayer::Impl& layer,
                                                            const std::atomic<bool>& obsolete,
                                                            const GeometryTileLayer& tileLayer,
                                                            const OverscaledTileID& tileID,
                                                            const StyleColorConstants& constants);

QOV_EXPORT std::shared_ptr<Bucket> buildDownloadGridBucket(const style::FillLayer::Impl& layer,
                                                           const std::atomic<bool>& obsolete,
                                                           const GeometryTileLayer& tileLayer,
                                                           const OverscaledTileID& tileID);

// A click on a download-grid tile at (fx, fy), fractions of the tile from its
// top-left corner: toggles the cell under the point through the tile's grid
// bucket. True when a cell changed; false for a point outside the tile, a
// cell that cannot be selected or a bucket without that cell.
QOV_EXPORT bool toggleGridCellAt(Bucket& gridBucket, uint8_t canonicalZ, double fx, double fy);

// Mean of every vertex (closing vertices count again), truncated; false and
// (-4096, -4096) without any vertex.
QOV_EXPORT bool featureVertexCentroid(const GeometryTileFeature& feature, int32_t& x, int32_t& y);

} // namespace navgl
