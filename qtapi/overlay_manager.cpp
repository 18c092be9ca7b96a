/*
 * Keeps the overlays of one map in three lists and moves them off and back onto the map's style as
 * styles change. A style change by URL runs prepareForStyleChange and then either onStyleLoaded or
 * onStyleLoadFailed, with reloadingStyle set in between; the lists stay intact throughout, so
 * putOverlaysBack can ask the same overlays to redraw. The static helpers hold the source and
 * layer bookkeeping for single-source overlays, where an empty id means "not on the map".
 */
#include "qtapi/overlay_manager.hpp"

#include "qtapi/circle_marker_group.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_map.hpp"
#include "qtapi/polyline.hpp"

#include <QDebug>
#include <QUuid>

#include <algorithm>

namespace navglh {

namespace {

template <class T>
bool removeFirst(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&item](const std::shared_ptr<T>& entry) { return entry.get() == item.get(); });
    // The null test matters when the list itself holds a null entry, which a null item would
    // otherwise match and erase.
    if (found == list.end() || !item) return false;
    list.erase(found);
    return true;
}

} // namespace

MarkerLayerMap::~MarkerLayerMap() = default;

OverlayManager::OverlayManager(QNavMap* map) : OverlayManager(markerLayerMapOf(*map)) {}

// The int's value is never read; the shared pointer exists so that the weak pointers from
// lifetime() expire with the manager.
OverlayManager::OverlayManager(std::unique_ptr<MarkerLayerMap> map)
    : mapAccess(std::move(map)), alive(std::make_shared<int>(0)) {}

OverlayManager::~OverlayManager() {
    // Overlays whose last reference goes with a list take their layers and
    // source out of the style, through the map view that is still here.
    circleGroups.clear();
    markerGroups.clear();
    iconManager.reset();
    polylines.clear();
    // Those that callers still hold find the manager gone from here on.
    alive.reset();
}

void OverlayManager::addMarkerGroup(std::shared_ptr<MarkerGroup> group) { markerGroups.push_back(std::move(group)); }

// With groups A (ordinary), B and C (both kept on top and drawn), a new layer for A goes below
// B's, while a new layer for C gets an empty string and lands above B. A kept group with no layer
// yet is passed over.
QString OverlayManager::layerToAddBelow(const MarkerGroup* adding) const {
    if (adding && adding->isKeptOnTop()) return QString();
    // Groups kept on top go onto the map on top, in creation order: the
    // first one on the map is the lowest.
    for (const auto& group : markerGroups)
        if (group.get() != adding && group->isKeptOnTop() && !group->getLayerId().isEmpty()) return group->getLayerId();
    return QString();
}

void OverlayManager::addPolyline(std::shared_ptr<Polyline> polyline) { polylines.push_back(std::move(polyline)); }

void OverlayManager::addCircleGroup(std::shared_ptr<CircleMarkerGroup> group) {
    circleGroups.push_back(std::move(group));
}

// Drops only the registry's reference. A group that a caller still holds is from then on left out
// of style changes and taps.
bool OverlayManager::removeMarkerGroup(const std::shared_ptr<MarkerGroup>& group) {
    return removeFirst(markerGroups, group);
}

bool OverlayManager::removePolyline(const std::shared_ptr<Polyline>& polyline) {
    return removeFirst(polylines, polyline);
}

bool OverlayManager::removeCircleGroup(const std::shared_ptr<CircleMarkerGroup>& group) {
    return removeFirst(circleGroups, group);
}

bool OverlayManager::addIconToSprite(const std::string& path, float pixelRatio, std::string& spriteName) {
    if (!iconManager) iconManager = std::make_shared<MGLUserIconManger>();
    return iconManager->addIconToSprite(*mapAccess, path, pixelRatio, spriteName);
}

bool OverlayManager::handleTapForMarkerPins(double x, double y) {
    if (reloadingStyle) return false;
    // A tap handler may remove groups: walk a copy.
    const std::vector<std::shared_ptr<MarkerGroup>> groups = markerGroups;
    for (const std::shared_ptr<MarkerGroup>& group : groups) {
        int index = -1;
        // The index stays -1 unless the group reports a hit, so the first group hit ends the walk
        // and later ones are not asked.
        group->getMarkerClicked(x, y, index);
        if (index != -1) return true;
    }
    return false;
}

void OverlayManager::prepareForStyleChange() {
    reloadingStyle = true;
    for (const auto& group : markerGroups) group->removeFromMap();
    for (const auto& polyline : polylines) polyline->removeFromMap();
    for (const auto& group : circleGroups) group->removeFromMap();
}

void OverlayManager::onStyleLoaded() {
    reloadingStyle = false;
    // Icons go in before any overlay is redrawn, because the layers refer to them by sprite name.
    if (iconManager) iconManager->reuploadAll(*mapAccess);
    // A style loaded from JSON replaced the old one without notice: whatever
    // identifiers the overlays still hold name nothing in the new style.
    for (const auto& group : markerGroups) group->removeFromMap();
    for (const auto& polyline : polylines) polyline->removeFromMap();
    for (const auto& group : circleGroups) group->removeFromMap();
    putOverlaysBack();
}

void OverlayManager::onStyleLoadFailed() {
    // Without a preceding prepareForStyleChange the overlays never left the map, so there is
    // nothing to restore.
    if (!reloadingStyle) return;
    reloadingStyle = false;
    if (iconManager) iconManager->reuploadAll(*mapAccess);
    putOverlaysBack();
}

void OverlayManager::putOverlaysBack() {
    for (const auto& group : markerGroups) group->updateRenderingBucket();
    for (const auto& polyline : polylines) polyline->updateRenderingBucket();
    for (const auto& group : circleGroups) group->updateRenderingBucket();
}

// The id decides between update and add. One left over from a replaced style would lead to an
// update of a source that the new style lacks, so it must be cleared first.
void OverlayManager::putSource(MarkerLayerMap& map, QString& sourceId, const QVariantMap& description) {
    if (!sourceId.isEmpty()) {
        map.updateSource(sourceId, description);
    } else {
        sourceId = QUuid::createUuid().toString();
        map.addSource(sourceId, description);
    }
}

// Successive counts 0, 2, 2, 3, 0, 2 warn at the first 2, at 3 and at the last 2, since a count of
// 0 resets the memory silently.
void OverlayManager::sayRefused(std::size_t refused, std::size_t& saidBefore, const char* what) {
    if (refused != saidBefore && refused > 0) qWarning() << what << "left out for a position that is not a number:" << refused;
    saidBefore = refused;
}

void OverlayManager::removeSourceAndLayer(OverlayManager* owner, QString& sourceId, QString& layerId) {
    if (owner && !sourceId.isEmpty()) {
        MarkerLayerMap& map = owner->map();
        if (!layerId.isEmpty()) {
            // The layer goes before the source it draws from, as a source still in use cannot be
            // removed cleanly. The existence checks cover ids whose style has already been
            // replaced.
            if (map.layerExists(layerId)) map.removeLayer(layerId);
            layerId.clear();
        }
        if (map.sourceExists(sourceId)) map.removeSource(sourceId);
        sourceId.clear();
    } else if (!owner) {
        // The map has gone, and the style with it.
        sourceId.clear();
        layerId.clear();
    }
}

void OverlayManager::setLayerVisible(OverlayManager* owner, const QString& layerId, bool visible) {
    if (owner && !layerId.isEmpty()) owner->map().setLayerVisible(layerId, visible);
}

bool OverlayManager::isLayerVisible(OverlayManager* owner, const QString& layerId) {
    // Gives false for an overlay that is off the map or has outlived it; the tests run left to
    // right, so a null owner is never dereferenced.
    return owner && !layerId.isEmpty() && owner->map().getLayerVisible(layerId);
}

} // namespace navglh
