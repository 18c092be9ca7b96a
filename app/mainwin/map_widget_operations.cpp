// The embeddable widget's operations, forwarded to MapWidgetCalls.

#include "app/mainwin/map_widget_operations.hpp"

namespace qov {

// The map widget goes into `calls`, which every operation below goes through. The host stays here,
// because only getQovMapWidgetOpts passes it on.
void MapWidgetOperations::setOperationsTarget(MapWindow* mapWindow, OptionsDialogHost* host) {
    calls.setWindow(mapWindow);
    optionsHost = host;
}

// Longitude comes before latitude here and in the other coordinate methods of this class. Both are
// doubles, so swapped arguments would compile unnoticed.
void MapWidgetOperations::setCenterCoordinate(double longitude, double latitude) {
    calls.setCenterCoordinate(longitude, latitude);
}
// The caller's variables are handed on by reference and not set here first, so a caller should
// initialise them before it relies on them.
void MapWidgetOperations::getCenterCoordinate(double& longitude, double& latitude) const {
    calls.getCenterCoordinate(longitude, latitude);
}
void MapWidgetOperations::setZoom(double zoom) { calls.setZoom(zoom); }
double MapWidgetOperations::getZoom() const { return calls.getZoom(); }
double MapWidgetOperations::getBearing() const { return calls.getBearing(); }
// Const although it turns the map, because it overrides a const virtual. `calls` is therefore
// const in here, and MapWidgetCalls::setBearing has to be const as well.
void MapWidgetOperations::setBearing(double degrees) const { calls.setBearing(degrees); }
void MapWidgetOperations::moveUp() { calls.moveUp(); }
void MapWidgetOperations::moveDown() { calls.moveDown(); }
void MapWidgetOperations::moveLeft() { calls.moveLeft(); }
void MapWidgetOperations::moveRight() { calls.moveRight(); }
// Despite the name, the longitude is the first of the two results.
void MapWidgetOperations::pixelToLatLon(double x, double y, double& longitude, double& latitude) {
    calls.pixelToLatLon(x, y, longitude, latitude);
}
void MapWidgetOperations::latlonToPixel(double longitude, double latitude, double& x, double& y) {
    calls.latlonToPixel(longitude, latitude, x, y);
}
QImage MapWidgetOperations::grabScreenshot() { return calls.grabScreenshot(); }
void MapWidgetOperations::enableCompassControl(bool show) { calls.enableCompassControl(show); }
void MapWidgetOperations::addSource(const QByteArray& json) { calls.addSource(json); }
void MapWidgetOperations::addLayer(const QByteArray& json) { calls.addLayer(json); }
void MapWidgetOperations::updateLayerProperties(const QString& layerId, const QByteArray& json) {
    calls.updateLayerProperties(layerId, json);
}
// The type of the second argument alone picks among the three overloads: numbers, an image or JSON
// bytes.
void MapWidgetOperations::updateSourceData(const QString& sourceId, const std::vector<double>& numbers) {
    calls.updateSourceData(sourceId, numbers);
}
void MapWidgetOperations::updateSourceData(const QString& sourceId, const QImage& image) {
    calls.updateSourceData(sourceId, image);
}
void MapWidgetOperations::updateSourceData(const QString& sourceId, const QByteArray& json) {
    calls.updateSourceData(sourceId, json);
}
void MapWidgetOperations::removeLayer(const QString& layerId) { calls.removeLayer(layerId); }
void MapWidgetOperations::removeSource(const QString& sourceId) { calls.removeSource(sourceId); }
// The one source, layer or image operation with a return value; the others are void and give their
// caller no result to test.
bool MapWidgetOperations::addImage(const QString& name, const QImage& image, float pixelRatio) {
    return calls.addImage(name, image, pixelRatio);
}
void MapWidgetOperations::removeImage(const QString& name) { calls.removeImage(name); }
// The host is read at each call and is null until setOperationsTarget has run. The caller owns the
// returned object.
std::unique_ptr<QovMapWidgetOpts> MapWidgetOperations::getQovMapWidgetOpts() {
    return calls.getQovMapWidgetOpts(optionsHost);
}
// The caller owns the list and each object in it. The pointer itself can be null, which is not the
// same as an empty list.
std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> MapWidgetOperations::getVisibleMapObjects(double x,
                                                                                                       double y) {
    return calls.getVisibleMapObjects(x, y);
}
// `layerIds` is a plain pointer, passed on without a null test; this method neither keeps nor
// frees it.
std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>> MapWidgetOperations::getVisibleLayerObjects(
    double x, double y, const std::vector<std::string>* layerIds) {
    return calls.getVisibleLayerObjects(x, y, layerIds);
}

} // namespace qov
