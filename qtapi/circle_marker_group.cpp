/*
 * Draws a set of points as one circle layer over one GeoJSON source. Setters change the stored
 * points and, if asked, invoke the throttle, whose callback updateRenderingBucketBody replaces the
 * source and adds the layer when there is none. Calls that touch the map get the manager through
 * liveManager, because the group may outlive it.
 */
#include "qtapi/circle_marker_group.hpp"

#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_layer_map.hpp"
#include "qtapi/overlay_manager.hpp"
#include "qtapi/throttler.hpp"

#include <QColor>
#include <QUuid>
#include <QVariantMap>

namespace navglh {

// The throttle's interval is converted from milliseconds to nanoseconds: 16 becomes 16000000. Its
// callback holds a bare this, so it must not run after the group is destroyed.
CircleMarkerGroup::CircleMarkerGroup(OverlayManager* manager_, double radius_, unsigned int colour_,
                                     double strokeWidth_, std::uint64_t throttleMs)
    : manager(manager_), managerAlive(manager_ ? manager_->lifetime() : std::weak_ptr<void>()), radius(radius_),
      colour(colour_), strokeWidth(strokeWidth_),
      throttle(std::make_shared<navgl::util::Throttler>(int64_t(throttleMs) * 1000000,
                                                        [this] { updateRenderingBucketBody(); })) {}

CircleMarkerGroup::~CircleMarkerGroup() {
    removeFromMap();
    points.clear();
    throttle.reset();
}

// The raw pointer is handed out only while the manager's lifetime token exists. A null manager
// gives an empty weak_ptr, which counts as expired, so it ends as null too.
OverlayManager* CircleMarkerGroup::liveManager() const { return managerAlive.expired() ? nullptr : manager; }

void CircleMarkerGroup::setPointWithLonLats(const std::vector<std::pair<double, double>>& points_, bool update) {
    // The points are replaced even without an update; the map then shows the old ones until the
    // next redraw.
    points = points_;
    if (update) throttle->invoke();
}

void CircleMarkerGroup::clear(bool update) {
    points.clear();
    if (update) throttle->invoke();
}

void CircleMarkerGroup::updateRenderingBucket() { throttle->invoke(); }

void CircleMarkerGroup::updateRenderingBucketBody() {
    OverlayManager* owner = liveManager();
    // Nothing is drawn during a style reload, but the points are kept, so a later update can draw
    // them.
    if (!owner || owner->isReloadingStyle()) return;
    MarkerLayerMap& map = owner->map();

    // As for polylines: a copy of the positions, made into features later.
    auto features = std::make_shared<const PointFeatures>(points);
    OverlayManager::sayRefused(features->refused(), refusedFeatures, "Circles");
    OverlayManager::putSource(map, sourceId, deferredGeoJsonSource(std::move(features)));
    // With a layer in place, new source data is enough; adding it again would make a second layer
    // under a new identifier.
    if (!layerId.isEmpty()) return;
    layerId = QUuid::createUuid().toString();
    QVariantMap layer;
    layer.insert(QStringLiteral("id"), layerId);
    layer.insert(QStringLiteral("type"), QStringLiteral("circle"));
    layer.insert(QStringLiteral("source"), sourceId);
    // The source is put before the layer that names it, and the paint properties are set after the
    // layer they address exists.
    map.addLayer(layer, owner->layerToAddBelow());
    map.setPaintProperty(layerId, QStringLiteral("circle-radius"), radius);
    // The mask keeps the low 24 bits: 0x80ff8000 becomes 0xff8000, drawn opaque.
    map.setPaintProperty(layerId, QStringLiteral("circle-color"), QColor::fromRgb(colour & 0xffffffu));
    map.setPaintProperty(layerId, QStringLiteral("circle-stroke-width"), strokeWidth);
}

void CircleMarkerGroup::removeFromMap() {
    OverlayManager::removeSourceAndLayer(liveManager(), sourceId, layerId);
    // A redraw after the removal would put the source and layer back, so the throttle is cancelled
    // as well.
    if (throttle) throttle->cancel();
}

void CircleMarkerGroup::setVisibility(bool visible) { OverlayManager::setLayerVisible(liveManager(), layerId, visible); }

bool CircleMarkerGroup::getVisibility() { return OverlayManager::isLayerVisible(liveManager(), layerId); }

} // namespace navglh
