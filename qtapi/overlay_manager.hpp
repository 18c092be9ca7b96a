#pragma once

// The per-map registry of the marker layer: every marker group, polyline and
// circle group made on one map, the map's icon registry, and the flag that
// tells all of them that the style is being replaced.
//
// Each overlay lives as its own source and layers inside the map's style, so
// a new style would drop them: the manager takes every overlay off the map
// before a style URL is loaded, and puts every one back, icons first, after
// each style that loads (by URL or from JSON). When a style fails to load the
// map keeps drawing the previous one, and the overlays go back onto it.
//
// GUI thread only.

#include "engine/base/export.hpp"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

class QNavMap;

namespace navglh {

class CircleMarkerGroup;
class MarkerGroup;
class MarkerLayerMap;
class MGLUserIconManger;
class Polyline;

class QOV_EXPORT OverlayManager {
public:
    explicit OverlayManager(QNavMap* map);
    // A manager on another map view (tests).
    explicit OverlayManager(std::unique_ptr<MarkerLayerMap> map);
    ~OverlayManager();
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    MarkerLayerMap& map() { return *mapAccess; }
    bool isReloadingStyle() const { return reloadingStyle; }
    // Expires when the manager goes: overlays that outlive their map check it.
    std::weak_ptr<void> lifetime() const { return alive; }

    void addMarkerGroup(std::shared_ptr<MarkerGroup> group);
    void addPolyline(std::shared_ptr<Polyline> polyline);
    void addCircleGroup(std::shared_ptr<CircleMarkerGroup> group);
    // False when the overlay is not registered.
    bool removeMarkerGroup(const std::shared_ptr<MarkerGroup>& group);
    bool removePolyline(const std::shared_ptr<Polyline>& polyline);
    bool removeCircleGroup(const std::shared_ptr<CircleMarkerGroup>& group);

    // The icon registry's upload, the registry made on first use.
    bool addIconToSprite(const std::string& path, float pixelRatio, std::string& spriteName);
    // Null until the first icon upload.
    const MGLUserIconManger* iconRegistry() const { return iconManager.get(); }

    // Where an overlay's new layer goes: under the lowest layer of the marker
    // groups kept on top (`MarkerGroup::setKeptOnTop`, the own ship), so that
    // no overlay drawn later covers them; empty (the top) while none of them
    // is on the map, and for a group kept on top itself.
    QString layerToAddBelow(const MarkerGroup* adding = nullptr) const;

    // Offers the tap to the marker groups in creation order; true once one
    // has a marker there (its tap handler has been called).
    bool handleTapForMarkerPins(double x, double y);

    // Before a style URL is loaded: every overlay off the map, redraws and
    // hit tests paused.
    void prepareForStyleChange();
    // After any style has loaded: icons and overlays back onto the new style.
    void onStyleLoaded();
    // After a style failed to load: while a change is under way, the
    // overlays go back onto the style that stays.
    void onStyleLoadFailed();

    // For an overlay drawn as one source and one layer: takes both off the
    // map (owner alive) or forgets them (the map and its style are gone),
    // clearing the ids either way once nothing is left to remove.
    static void removeSourceAndLayer(OverlayManager* owner, QString& sourceId, QString& layerId);
    // For an overlay drawn as one source: puts `description` on the map as
    // the source `sourceId`, made with a new id the first time.
    static void putSource(MarkerLayerMap& map, QString& sourceId, const QVariantMap& description);
    // Says how many of an overlay's `what` were left out for a position
    // that is not a number: once for as long as the same number stays out
    // (`saidBefore`, the number last seen).
    static void sayRefused(std::size_t refused, std::size_t& saidBefore, const char* what);
    // The layer's visibility, for an overlay on a live map.
    static void setLayerVisible(OverlayManager* owner, const QString& layerId, bool visible);
    static bool isLayerVisible(OverlayManager* owner, const QString& layerId);

private:
    void putOverlaysBack();

    std::vector<std::shared_ptr<Polyline>> polylines;
    std::unique_ptr<MarkerLayerMap> mapAccess;
    bool reloadingStyle = false;
    std::shared_ptr<MGLUserIconManger> iconManager;
    std::vector<std::shared_ptr<MarkerGroup>> markerGroups;
    std::vector<std::shared_ptr<CircleMarkerGroup>> circleGroups;
    std::shared_ptr<int> alive;
};

} // namespace navglh
