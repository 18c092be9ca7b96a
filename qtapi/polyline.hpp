#pragma once

// Lines of the application's own over the chart (tracks, routes, the anchor
// circle): a list of segments drawn as one GeoJSON source with one line
// layer and, when a segment carries a label, one symbol layer that writes
// the labels along the lines. The polyline adds its source and layers to the
// current style itself, rebuilds its features through a 300 ms throttle
// (handing the map a copy of the vertices, see `LineFeatures`) and is taken
// off the map and put back around style changes by the map's overlay
// manager.
//
// Made by QNavMap::makeAndAddPolyline. GUI thread only.

#include "engine/base/export.hpp"
#include "qtapi/marker_layer_types.hpp"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace navgl {
namespace util {
class Throttler;
} // namespace util
} // namespace navgl

namespace navglh {

class MarkerLayerMap;
class OverlayManager;
struct MarkerLayerTestAccess;

class QOV_EXPORT Polyline {
public:
    using Segment = std::vector<CLLocationCoordinate2D>;

    explicit Polyline(OverlayManager* manager);
    ~Polyline();
    Polyline(const Polyline&) = delete;
    Polyline& operator=(const Polyline&) = delete;

    // 0xAARRGGBB; the alpha byte becomes the line opacity.
    void setLineColor(unsigned int argb);
    void setLineWidth(float width);
    float getLineWidth() const { return static_cast<float>(width); }
    // Whether the line layer is drawn (the default); without it only the
    // labels are, for a caller that draws the line itself. Takes effect
    // when the layers are next created.
    void setLineShown(bool shown);

    // count positions as two parallel arrays. With exactly count - 1 labels
    // each leg becomes its own labelled segment; otherwise all positions
    // make one unlabelled segment. Fewer than 2 positions add nothing.
    void addLineSegment(const double* longitudes, const double* latitudes, unsigned int count, bool update,
                        std::shared_ptr<std::vector<std::string>> labels);
    // count values, alternately longitude and latitude; as above for
    // count / 2 positions.
    void addLineSegment(const double* values, unsigned int count, bool update,
                        std::shared_ptr<std::vector<std::string>> labels);
    // count values, alternately longitude and latitude: one segment of
    // count / 2 positions carrying one label (a leg drawn through the points
    // of its curve). Fewer than 2 positions add nothing.
    void addLabelledSegment(const double* values, unsigned int count, bool update, const std::string& label);
    void clear(bool update);

    void updateRenderingBucket();
    void removeFromMap();
    void setVisibility(bool visible);
    bool getVisibility();

    // Empty while off the map.
    const QString& getSourceId() const { return sourceId; }
    const QString& getLineLayerId() const { return lineLayerId; }
    const QString& getLabelLayerId() const { return labelLayerId; }
    const std::vector<std::shared_ptr<Segment>>& getSegments() const { return segments; }
    const std::vector<std::string>& getLabels() const { return labels; }

private:
    friend struct MarkerLayerTestAccess;

    void commonInit();
    void updateLineProperties();
    void applyLineProperties();
    void updateRenderingBucketBody();
    void addSegments(const std::vector<CLLocationCoordinate2D>& vertices, bool update,
                     const std::shared_ptr<std::vector<std::string>>& legLabels);
    OverlayManager* liveManager() const;

    OverlayManager* manager;
    std::weak_ptr<void> managerAlive;
    std::vector<std::shared_ptr<Segment>> segments;
    std::vector<std::string> labels;
    QString sourceId;
    QString lineLayerId;
    QString labelLayerId;
    double width = 8.0;
    int red = 0;
    int green = 0;
    int blue = 0;
    double opacity = 1.0;
    bool lineShown = true;
    std::shared_ptr<navgl::util::Throttler> throttle;
    // Features the last redraw left out for a number that is not finite.
    std::size_t refusedFeatures = 0;
};

} // namespace navglh
