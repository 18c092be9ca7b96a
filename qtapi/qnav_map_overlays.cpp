// The marker layer on a QNavMap: the map's view for the overlays, the
// factory methods that register overlays with the map's overlay manager, tap
// routing, and the JSON layer property sets.

#include "engine/container/style_impl.hpp"
#include "engine/map/map.hpp"
#include "engine/style/layer.hpp"
#include "qtapi/circle_marker_group.hpp"
#include "qtapi/layer_property_set.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_map.hpp"
#include "qtapi/overlay_manager.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"

#include <QJsonObject>

namespace navglh {

namespace {

// Gives overlay code access to a QNavMap through the MarkerLayerMap interface by forwarding each
// call to the map's public methods. It keeps no copy of sources, layers or images, so two views of
// one map see the same style, and changes made past a view show in it at once. Behind the QNavMap
// methods further down, one overlay manager per map is the shared state: the factory methods
// create it on demand, while removals, taps and the style hooks only use one that exists.
class QNavMapView final : public MarkerLayerMap {
public:
    explicit QNavMapView(QNavMap& map_) : map(map_) {}

    void addSource(const QString& id, const QVariantMap& params) override { map.addSource(id, params); }
    void updateSource(const QString& id, const QVariantMap& params) override { map.updateSource(id, params); }
    bool sourceExists(const QString& id) override { return map.sourceExists(id); }
    void removeSource(const QString& id) override { map.removeSource(id); }
    void addLayer(const QVariantMap& params, const QString& before) override { map.addLayer(params, before); }
    bool layerExists(const QString& id) override { return map.layerExists(id); }
    void removeLayer(const QString& id) override { map.removeLayer(id); }
    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) override {
        map.setLayoutProperty(layer, name, value);
    }
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) override {
        map.setPaintProperty(layer, name, value);
    }
    void setLayerVisible(const QString& id, bool visible) override { map.setLayerVisible(id, visible); }
    bool getLayerVisible(const QString& id) override { return map.getLayerVisible(id); }
    bool addImage(const QString& name, const QImage& image, float pixelRatio) override {
        return map.addImage(name, image, pixelRatio);
    }
    // Needs the map's GL context current, as the forwarded query does. Matches are appended
    // without clearing out: a vector holding 3 entries and a box with 2 hits gives 5. A null
    // layerIds queries without a layer restriction.
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                            std::vector<FeatureProperties>& out) override {
        map.featuresInsideRect(x1, y1, x2, y2, layerIds, out);
    }

private:
    // Not owned; the map must outlive this view.
    QNavMap& map;
};

} // namespace

// The caller owns the view but not the map behind it, so the view has to be dropped before the map
// is destroyed.
std::unique_ptr<MarkerLayerMap> markerLayerMapOf(QNavMap& map) { return std::make_unique<QNavMapView>(map); }

} // namespace navglh

namespace {

// The check and the creation take no lock, which relies on the map being used from the GUI thread
// only. If construction throws, the pointer stays null and the next call tries again.
navglh::OverlayManager& managerOf(QNavMapPrivate& d, QNavMap* map) {
    if (!d.overlayManager) d.overlayManager = std::make_shared<navglh::OverlayManager>(map);
    return *d.overlayManager;
}

} // namespace

std::shared_ptr<navglh::MarkerGroup> QNavMap::makeAndAddMarkerGroup(bool rotateWithMap, std::uint64_t throttleMs) {
    navglh::OverlayManager& manager = managerOf(*d_ptr, this);
    auto group = std::make_shared<navglh::MarkerGroup>(&manager, throttleMs);
    // Set before registration, so the manager never receives a group with the orientation still
    // unset.
    group->setRotateWithMap(rotateWithMap);
    manager.addMarkerGroup(group);
    return group;
}

bool QNavMap::removeMarkerGroup(std::shared_ptr<navglh::MarkerGroup> group) {
    // Without a manager the && stops at the null pointer and the result is false; a removal never
    // creates a manager.
    return d_ptr->overlayManager && d_ptr->overlayManager->removeMarkerGroup(group);
}

std::shared_ptr<navglh::Polyline> QNavMap::makeAndAddPolyline() {
    navglh::OverlayManager& manager = managerOf(*d_ptr, this);
    auto polyline = std::make_shared<navglh::Polyline>(&manager);
    manager.addPolyline(polyline);
    return polyline;
}

bool QNavMap::removePolyline(std::shared_ptr<navglh::Polyline> polyline) {
    return d_ptr->overlayManager && d_ptr->overlayManager->removePolyline(polyline);
}

std::shared_ptr<navglh::CircleMarkerGroup> QNavMap::makeAndAddCircleGroup(double radius, unsigned int colour,
                                                                          double strokeWidth,
                                                                          std::uint64_t throttleMs) {
    navglh::OverlayManager& manager = managerOf(*d_ptr, this);
    auto group = std::make_shared<navglh::CircleMarkerGroup>(&manager, radius, colour, strokeWidth, throttleMs);
    manager.addCircleGroup(group);
    return group;
}

bool QNavMap::removeCircleGroup(std::shared_ptr<navglh::CircleMarkerGroup> group) {
    return d_ptr->overlayManager && d_ptr->overlayManager->removeCircleGroup(group);
}

bool QNavMap::handleTapForMarkerPins(double x, double y) {
    // False also covers a map that never had an overlay, so a caller can pass the tap on to other
    // handling.
    return d_ptr->overlayManager && d_ptr->overlayManager->handleTapForMarkerPins(x, y);
}

void QNavMap::setLayerProperties(const QString& layerId, const QJsonObject& properties) {
    navgl::style::Layer* layer = d_ptr->map->getStyle().getLayer(layerId.toStdString());
    // An unknown layer id is ignored without a warning.
    if (!layer) return;
    navglh::applyLayerPropertySet(
        layer->getType(), properties,
        [&](const QString& name, const QVariant& value) { setLayoutProperty(layerId, name, value); },
        [&](const QString& name, const QVariant& value) { setPaintProperty(layerId, name, value); });
}

// ---- the private part's hooks around style changes ----

void QNavMapPrivate::prepareOverlaysForStyleChange() {
    // Has to run while the old style is still in place; one of the two restore hooks below then
    // ends the change, depending on whether the load succeeded.
    if (overlayManager) overlayManager->prepareForStyleChange();
}

void QNavMapPrivate::restoreOverlaysAfterStyleLoad() {
    if (overlayManager) overlayManager->onStyleLoaded();
}

void QNavMapPrivate::restoreOverlaysAfterStyleFailure() {
    if (overlayManager) overlayManager->onStyleLoadFailed();
}
