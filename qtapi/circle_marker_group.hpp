#pragma once

// A set of points drawn as filled circles of one radius, one colour and one
// stroke width, as one GeoJSON source with one circle layer. Like the marker
// groups it adds its source and layer to the current style itself, rebuilds
// its GeoJSON text through a throttle and is taken off the map and put back
// around style changes by the map's overlay manager.
//
// Made by QNavMap::makeAndAddCircleGroup. GUI thread only.

#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace navgl {
namespace util {
class Throttler;
} // namespace util
} // namespace navgl

namespace navglh {

class OverlayManager;
struct MarkerLayerTestAccess;

class QOV_EXPORT CircleMarkerGroup {
public:
    // colour 0xAARRGGBB; the alpha byte is ignored (the circles are opaque).
    CircleMarkerGroup(OverlayManager* manager, double radius, unsigned int colour, double strokeWidth,
                      std::uint64_t throttleMs);
    ~CircleMarkerGroup();
    CircleMarkerGroup(const CircleMarkerGroup&) = delete;
    CircleMarkerGroup& operator=(const CircleMarkerGroup&) = delete;

    // (longitude, latitude) pairs in degrees.
    void setPointWithLonLats(const std::vector<std::pair<double, double>>& points, bool update);
    void clear(bool update);

    void updateRenderingBucket();
    void removeFromMap();
    void setVisibility(bool visible);
    bool getVisibility();

    // Empty while off the map.
    const QString& getSourceId() const { return sourceId; }
    const QString& getLayerId() const { return layerId; }

private:
    friend struct MarkerLayerTestAccess;

    void updateRenderingBucketBody();
    OverlayManager* liveManager() const;

    OverlayManager* manager;
    std::weak_ptr<void> managerAlive;
    double radius;
    unsigned int colour;
    double strokeWidth;
    QString sourceId;
    QString layerId;
    std::shared_ptr<navgl::util::Throttler> throttle;
    std::vector<std::pair<double, double>> points;
    // Features the last redraw left out for a number that is not finite.
    std::size_t refusedFeatures = 0;
};

} // namespace navglh
