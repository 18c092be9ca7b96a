#include "qtapi/qnav_map.hpp"

QNavMap::QNavMap(QObject* parent, const QNavMapSettings&, const QSize&, double) : QObject(parent), d_ptr(nullptr) {}
QNavMap::~QNavMap() = default;

QString QNavMap::styleJson() const { return {}; }
void QNavMap::setStyleJson(const QString&) {}
QString QNavMap::styleUrl() const { return {}; }
void QNavMap::setStyleUrl(const QString&, bool) {}
void QNavMap::setTransitionOptions(qint64, qint64) {}
double QNavMap::latitude() const { return 0; }
void QNavMap::setLatitude(double) {}
double QNavMap::longitude() const { return 0; }
void QNavMap::setLongitude(double) {}
QNav::Coordinate QNavMap::coordinate() const { return {}; }
void QNavMap::setCoordinate(const QNav::Coordinate&) {}
void QNavMap::setCoordinateZoom(const QNav::Coordinate&, double) {}
double QNavMap::zoom() const { return 0; }
void QNavMap::setZoom(double) {}
double QNavMap::scale() const { return 1; }
void QNavMap::setScale(double, const QPointF&) {}
void QNavMap::scaleBy(double, const QPointF&) {}
double QNavMap::minimumZoom() const { return 0; }
double QNavMap::maximumZoom() const { return 0; }
void QNavMap::setMinimumZoom(double) {}
void QNavMap::setMaximumZoom(double) {}
void QNavMap::setPrefetchZoomDelta(uint8_t) {}
double QNavMap::bearing() const { return 0; }
void QNavMap::setBearing(double) {}
void QNavMap::setBearing(double, const QPointF&) {}
double QNavMap::pitch() const { return 0; }
void QNavMap::setPitch(double) {}
QNavMap::NorthOrientation QNavMap::northOrientation() const { return NorthUpwards; }
void QNavMap::setNorthOrientation(NorthOrientation) {}
void QNavMap::setGestureInProgress(bool) {}
void QNavMap::cancelTransitions() {}
void QNavMap::jumpTo(const QNavMapCameraOptions&) {}
void QNavMap::moveBy(const QPointF&, bool) {}
void QNavMap::moveBy(const QPointF&, double) {}
void QNavMap::rotateBy(const QPointF&, const QPointF&) {}
void QNavMap::setMargins(const QMargins&) {}
QMargins QNavMap::margins() const { return {}; }
QPair<QNav::Coordinate, double> QNavMap::coordinateZoomForBounds(const QNav::Coordinate&, QNav::Coordinate&) const { return {}; }
QPair<QNav::Coordinate, double> QNavMap::coordinateZoomForBounds(const QNav::Coordinate&, QNav::Coordinate&, double, double) { return {}; }
double QNavMap::metersPerPixelAtLatitude(double, double) const { return 0; }
QPair<double, double> QNavMap::projectedMetersForCoordinate(const QNav::Coordinate&) const { return {}; }
QNav::Coordinate QNavMap::coordinateForProjectedMeters(const QPair<double, double>&) const { return {}; }
QPointF QNavMap::pixelForCoordinate(const QNav::Coordinate&) const { return {}; }
QNav::Coordinate QNavMap::coordinateForPixel(const QPointF&) const { return {}; }
bool QNavMap::isFullyLoaded() const { return false; }
bool QNavMap::getDebug() const { return false; }
void QNavMap::toggleDebug() {}
void QNavMap::cycleDebugOptions() {}
void QNavMap::resize(const QSize&, const QSize&) {}
void QNavMap::setFramebufferObject(quint32) {}
void QNavMap::addSource(const QString&, const QVariantMap&) {}
void QNavMap::addSource(const QString&, const QVariantMap&, std::shared_ptr<std::vector<uint8_t>>, std::shared_ptr<std::vector<uint8_t>>, int) {}
void QNavMap::addImageSource(const QString&, const std::vector<double>&) {}
void QNavMap::updateSource(const QString&, const QVariantMap&) {}
void QNavMap::updateSource(const QString&, const QImage&) {}
void QNavMap::updateSource(const QString&, const std::vector<double>&) {}
bool QNavMap::sourceExists(const QString&) const { return false; }
void QNavMap::removeSource(const QString&) {}
void QNavMap::addLayer(const QVariantMap&, const QString&) {}
void QNavMap::addCustomLayer(const QString&, CustomLayerInitializeFunction, CustomLayerRenderFunction, CustomLayerDeinitializeFunction, void*, const QString&) {}
bool QNavMap::layerExists(const QString&) const { return false; }
bool QNavMap::getLayerVisible(const QString&) const { return false; }
void QNavMap::setLayerVisible(const QString&, bool) {}
void QNavMap::removeLayer(const QString&) {}
void QNavMap::setLayoutProperty(const QString&, const QString&, const QVariant&) {}
void QNavMap::setPaintProperty(const QString&, const QString&, const QVariant&) {}
void QNavMap::setFilter(const QString&, const QVariant&) {}
void QNavMap::setAllFilter(const QString&, std::vector<QVariant>) {}
bool QNavMap::addImage(const QString&, const QImage& image, float) { return !image.isNull(); }
void QNavMap::removeImage(const QString&) {}
uint32_t QNavMap::addAnnotation(const QVariant&) { return 0; }
void QNavMap::updateAnnotation(uint32_t, const QVariant&) {}
void QNavMap::removeAnnotation(uint32_t) {}
void QNavMap::addAnnotationIcon(const QString&, const QImage&) {}
bool QNavMap::handleGridClick(double, double) { return true; }
void QNavMap::findFeaturesAtPoint(double, double, const std::string&, void*, bool) {}
void QNavMap::featuresInsideRect(float, float, float, float, const std::vector<std::string>*, std::vector<FeatureProperties>&) {}
std::shared_ptr<std::string> QNavMap::getTideStationClicked(double, double) { return nullptr; }
void QNavMap::deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreNames>, TileStoreCallback) {}
void QNavMap::deleteTilesInQovMbTilesCacheSync(std::shared_ptr<TileStoreNames>, bool& ok, std::string& error) { ok = false; error = "not built yet"; }
void QNavMap::copyQovSqliteParts(void*, TileStoreCallback) {}
QImage* QNavMap::CreateCarcImage(int, int, int, float, float, float, float, float) { return nullptr; }
uint32_t QNavMap::createCarcTexture(int, int, int, float, float, float, float, float, int*, int*) { return 0; }
void QNavMap::render() {}
void QNavMap::connectionEstablished() {}
