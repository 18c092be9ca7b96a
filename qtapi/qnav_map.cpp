/*
 * Implements the Qt map object on top of the engine's map. QNavMap converts Qt arguments and calls
 * the map, its style or the file source held by QNavMapPrivate, which also receives the engine's
 * callbacks and passes them on as queued signals. Frames are drawn on demand: invalidate asks the
 * host once, and the host answers with render, which clears the request. Several camera calls
 * share the margins stored by setMargins. Overlays are prepared before a style URL is loaded and
 * restored when loading succeeds or fails.
 */
#include "qtapi/qnav_map.hpp"

#include "engine/base/latlng.hpp"
#include "engine/base/latlng_bounds.hpp"
#include "engine/camera/projection.hpp"
#include "engine/chart/arc_instruction.hpp"
#include "engine/base/nearby_feature.hpp"
#include "engine/base/web_mercator.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "engine/globals/gl_functions.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/map/map_renderer.hpp"
#include "engine/parser/filter_conversion.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/parser/layer_conversion.hpp"
#include "engine/parser/property_setters.hpp"
#include "engine/parser/source_conversion.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/storage_offline/offline_style_reader.hpp"
#include "engine/base/qov_sqlite_part.hpp"
#include "engine/style/image.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/custom_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/util/image_convert.hpp"
#include "engine/util/network_status.hpp"
#include "engine/util/run_loop.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/qnav_conversions.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "qtapi/qnav_map_renderer_frontend.hpp"

#include <QDebug>
#include <QOpenGLContext>
#include <QThreadStorage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace conv = navgl::style::conversion;

namespace {

// The engine run loop of each thread that made a map; it stays until the
// thread ends.
QThreadStorage<std::shared_ptr<navgl::util::RunLoop>> threadRunLoops;

// Makes at most one loop per thread, so a second map on the same thread shares the first one's.
// takeFinishedWork later runs the work queued on it.
void ensureRunLoop() {
    if (!threadRunLoops.hasLocalData() || !threadRunLoops.localData()) {
        threadRunLoops.setLocalData(std::make_shared<navgl::util::RunLoop>(navgl::util::RunLoop::Type::Default));
    }
}

// Both sides put latitude first here, so nothing is swapped, unlike in asEnginePoint.
navgl::LatLng asLatLng(const QNav::Coordinate& coordinate) {
    return navgl::LatLng(coordinate.first, coordinate.second);
}

QNav::Coordinate asCoordinate(const navgl::LatLng& latLng) { return {latLng.latitude(), latLng.longitude()}; }

navgl::ScreenCoordinate asScreen(const QPointF& point) { return {point.x(), point.y()}; }

// The engine's size of a Qt size; an invalid or empty side becomes 1 (the
// engine refuses an empty viewport, and -1 must not wrap round).
navgl::Size asEngineSize(const QSize& size) {
    return {uint32_t(std::max(1, size.width())), uint32_t(std::max(1, size.height()))};
}

// Red and blue swapped, premultiplied ARGB: then the bytes in memory are
// red, green, blue, alpha.
navgl::PremultipliedImage asEngineImage(const QImage& image) {
    const QImage converted =
        navgl::util::convertedOnThisThread(image.rgbSwapped(), QImage::Format_ARGB32_Premultiplied);
    const auto width = uint32_t(converted.width());
    const auto height = uint32_t(converted.height());
    navgl::PremultipliedImage out({width, height});
    const std::size_t rowBytes = std::size_t(width) * 4;
    // Copying row by row means the Qt image's row stride need not equal width * 4; the engine's
    // rows are packed without gaps.
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(out.data.get() + y * rowBytes, converted.constScanLine(int(y)), rowBytes);
    }
    return out;
}

// The values are longitude, latitude pairs for four corners, and LatLng takes latitude first.
// Indices 0 to 7 are read without a check, so callers must make sure of at least eight values;
// further ones are ignored.
navgl::style::ImageCorners asCorners(const std::vector<double>& c) {
    return {{navgl::LatLng(c[1], c[0]), navgl::LatLng(c[3], c[2]), navgl::LatLng(c[5], c[4]),
             navgl::LatLng(c[7], c[6])}};
}

navgl::ShapeAnnotationGeometry asShapeGeometry(const QNav::ShapeAnnotationGeometry& shape) {
    using Type = QNav::ShapeAnnotationGeometry::Type;
    // A line string reads the first list of the first part, a polygon and a multi-line string read
    // the lists of the first part, and a multi-polygon reads all parts. Where a level is missing
    // the result is an empty shape of the same type.
    const QNav::CoordinatesCollections& parts = shape.geometry;
    switch (shape.type) {
    case Type::LineStringType: {
        navgl::geometry::line_string<double> line;
        if (!parts.isEmpty() && !parts.first().isEmpty()) {
            for (const auto& point : navgl::qt::asEnginePointList(parts.first().first())) line.push_back(point);
        }
        return line;
    }
    case Type::PolygonType:
        return parts.isEmpty() ? navgl::geometry::polygon<double>() : navgl::qt::asEnginePolygon(parts.first());
    case Type::MultiLineStringType:
        return parts.isEmpty() ? navgl::geometry::multi_line_string<double>()
                               : navgl::qt::asEngineLineStrings(parts.first());
    case Type::MultiPolygonType:
        return navgl::qt::asEngineMultiPolygon(parts);
    }
    return navgl::geometry::line_string<double>();
}

// QColor::name() gives "#RRGGBB" without alpha, so transparency reaches an annotation only through
// its separate opacity. Text that cannot be parsed gives black.
navgl::Color asEngineColor(const QColor& color) {
    return navgl::Color::parse(color.name().toStdString()).value_or(navgl::Color::black());
}

// Tries the three annotation types in turn and takes the first that the variant can convert to.
// Anything else is logged and gives nothing, which callers must check.
std::optional<navgl::Annotation> asAnnotation(const QVariant& value) {
    if (value.canConvert<QNav::SymbolAnnotation>()) {
        const auto symbol = value.value<QNav::SymbolAnnotation>();
        return navgl::Annotation(navgl::SymbolAnnotation{navgl::qt::asEnginePoint(symbol.geometry),
                                                         symbol.icon.toStdString()});
    }
    if (value.canConvert<QNav::LineAnnotation>()) {
        const auto line = value.value<QNav::LineAnnotation>();
        navgl::LineAnnotation out;
        out.geometry = asShapeGeometry(line.geometry);
        out.opacity = line.opacity;
        out.width = line.width;
        out.color = asEngineColor(line.color);
        return navgl::Annotation(std::move(out));
    }
    if (value.canConvert<QNav::FillAnnotation>()) {
        const auto fill = value.value<QNav::FillAnnotation>();
        navgl::FillAnnotation out;
        out.geometry = asShapeGeometry(fill.geometry);
        out.opacity = fill.opacity;
        out.color = asEngineColor(fill.color);
        // The outline colour is a variant and optional: without a colour in it, the engine
        // annotation keeps its default.
        if (fill.outlineColor.canConvert<QColor>()) out.outlineColor = asEngineColor(fill.outlineColor.value<QColor>());
        return navgl::Annotation(std::move(out));
    }
    qWarning() << "Unable to convert annotation:" << value;
    return std::nullopt;
}

// Sets the filter on the layer kinds that have one.
void applyFilter(navgl::style::Layer& layer, navgl::style::Filter filter) {
    using namespace navgl::style;
    if (auto* fill = layer.as<FillLayer>()) {
        fill->setFilter(std::move(filter));
    } else if (auto* line = layer.as<LineLayer>()) {
        line->setFilter(std::move(filter));
    } else if (auto* circle = layer.as<CircleLayer>()) {
        circle->setFilter(std::move(filter));
    } else if (auto* symbol = layer.as<SymbolLayer>()) {
        symbol->setFilter(std::move(filter));
    } else if (auto* extrusion = layer.as<FillExtrusionLayer>()) {
        extrusion->setFilter(std::move(filter));
    } else {
        qWarning() << "Layer doesn't support filters";
    }
}

// The host side of a custom layer: the application's callbacks, which take
// the Qt form of the render parameters. The map keeps it.
struct CustomLayerHost {
    QNavMap::CustomLayerInitializeFunction initialize;
    QNavMap::CustomLayerRenderFunction render;
    QNavMap::CustomLayerDeinitializeFunction deinitialize;
    void* context;
};

// The engine's custom layer knows the host only as a void pointer. This function and the next two
// cast it back and pass on the application's own context, and each skips a callback that is null.
void customInitialize(void* host) {
    auto* h = static_cast<CustomLayerHost*>(host);
    if (h->initialize) h->initialize(h->context);
}

void customRender(void* host, const navgl::style::CustomLayerRenderParameters& p) {
    auto* h = static_cast<CustomLayerHost*>(host);
    if (!h->render) return;
    const QNav::CustomLayerRenderParameters parameters{p.width, p.height, p.latitude, p.longitude,
                                                       p.zoom,  p.bearing, p.pitch,   p.fieldOfView};
    h->render(h->context, parameters);
}

void customDeinitialize(void* host) {
    auto* h = static_cast<CustomLayerHost*>(host);
    if (h->deinitialize) h->deinitialize(h->context);
}

} // namespace

// ---------------------------------------------------------------- QNavMap

QNavMap::QNavMap(QObject* parent, const QNavMapSettings& settings, const QSize& size, double pixelRatio)
    : QObject(parent) {
    navgl::setArcImagePixelRatio(float(pixelRatio));
    // The thread's run loop is in place before the private part builds the engine objects.
    ensureRunLoop();
    d_ptr = new QNavMapPrivate(this, settings, size, pixelRatio);
}

// The private object is also a QObject child of this one. Deleting it here takes it off the child
// list, so QObject's destructor does not delete it again, and it goes while this is still a whole
// QNavMap.
QNavMap::~QNavMap() { delete d_ptr; }

// ---- style

QString QNavMap::styleJson() const { return QString::fromStdString(d_ptr->map->getStyle().getJSON()); }

void QNavMap::setStyleJson(const QString& json) { d_ptr->map->getStyle().loadJSON(json.toStdString()); }

QString QNavMap::styleUrl() const { return QString::fromStdString(d_ptr->map->getStyle().getURL()); }

// The order matters: the overlays are prepared while the old style is still there, and only then
// does the load begin. They come back in onDidFinishLoadingStyle or onDidFailLoadingMap.
void QNavMap::setStyleUrl(const QString& url, bool scrambled) {
    d_ptr->prepareOverlaysForStyleChange();
    emit mapChanged(MapChangeWillChangeStyle);
    d_ptr->map->getStyle().loadURL(url.toStdString(), scrambled);
}

void QNavMap::setTransitionOptions(qint64 duration, qint64 delay) {
    navgl::style::TransitionOptions options;
    // Both arguments are milliseconds: 300 becomes 300000000 ns.
    options.duration = std::chrono::nanoseconds(duration * 1000000);
    options.delay = std::chrono::nanoseconds(delay * 1000000);
    d_ptr->map->getStyle().setTransitionOptions(options);
}

// ---- camera

double QNavMap::latitude() const { return d_ptr->map->getLatLng(d_ptr->margins).latitude(); }

// The other coordinate is read with the same margins that are used for writing, so that the
// longitude is carried over unchanged.
void QNavMap::setLatitude(double latitude) {
    const navgl::LatLng center = d_ptr->map->getLatLng(d_ptr->margins);
    d_ptr->map->setLatLng(navgl::LatLng(latitude, center.longitude()), d_ptr->margins);
}

double QNavMap::longitude() const { return d_ptr->map->getLatLng(d_ptr->margins).longitude(); }

void QNavMap::setLongitude(double longitude) {
    const navgl::LatLng center = d_ptr->map->getLatLng(d_ptr->margins);
    d_ptr->map->setLatLng(navgl::LatLng(center.latitude(), longitude), d_ptr->margins);
}

QNav::Coordinate QNavMap::coordinate() const { return asCoordinate(d_ptr->map->getLatLng(d_ptr->margins)); }

void QNavMap::setCoordinate(const QNav::Coordinate& coordinate) {
    d_ptr->map->setLatLng(asLatLng(coordinate), d_ptr->margins);
}

void QNavMap::setCoordinateZoom(const QNav::Coordinate& coordinate, double zoom) {
    d_ptr->map->setLatLngZoom(asLatLng(coordinate), zoom, d_ptr->margins);
}

double QNavMap::zoom() const { return d_ptr->map->getZoom(); }

void QNavMap::setZoom(double zoom) { d_ptr->map->setZoom(zoom, d_ptr->margins); }

double QNavMap::scale() const { return std::pow(2.0, d_ptr->map->getZoom()); }

// Inverse of scale(): the zoom is the base-2 logarithm, so scale 8 means zoom 3. The scale must be
// greater than 0 for the result to be finite.
void QNavMap::setScale(double scale, const QPointF& center) {
    d_ptr->map->setZoom(std::log2(scale), std::optional<navgl::ScreenCoordinate>(asScreen(center)));
}

// Multiplying the scale adds to the zoom: factor 2 adds 1 and factor 0.5 takes 1 away. The factor
// must be greater than 0.
void QNavMap::scaleBy(double factor, const QPointF& center) {
    d_ptr->map->setZoom(d_ptr->map->getZoom() + std::log2(factor),
                        std::optional<navgl::ScreenCoordinate>(asScreen(center)));
}

double QNavMap::minimumZoom() const { return d_ptr->map->getTransformState().getMinZoom(); }

double QNavMap::maximumZoom() const { return d_ptr->map->getTransformState().getMaxZoom(); }

void QNavMap::setMinimumZoom(double zoom) { d_ptr->map->setMinZoom(zoom); }

void QNavMap::setMaximumZoom(double zoom) { d_ptr->map->setMaxZoom(zoom); }

void QNavMap::setPrefetchZoomDelta(uint8_t delta) { d_ptr->map->setPrefetchZoomDelta(delta); }

double QNavMap::bearing() const { return d_ptr->map->getBearing(); }

void QNavMap::setBearing(double degrees) { d_ptr->map->setBearing(degrees, d_ptr->margins); }

void QNavMap::setBearing(double degrees, const QPointF& center) {
    d_ptr->map->setBearing(degrees, std::optional<navgl::ScreenCoordinate>(asScreen(center)));
}

double QNavMap::pitch() const { return d_ptr->map->getPitch(); }

void QNavMap::setPitch(double degrees) { d_ptr->map->setPitch(degrees); }

// The value is cast by number in both directions, so the Qt and engine enums must keep the same
// numbering.
QNavMap::NorthOrientation QNavMap::northOrientation() const {
    return NorthOrientation(uint8_t(d_ptr->map->getNorthOrientation()));
}

void QNavMap::setNorthOrientation(NorthOrientation orientation) {
    d_ptr->map->setNorthOrientation(navgl::NorthOrientation(uint8_t(orientation)));
}

void QNavMap::setGestureInProgress(bool inProgress) { d_ptr->map->setGestureInProgress(inProgress); }

void QNavMap::cancelTransitions() { d_ptr->map->cancelTransitions(); }

// Only valid variants are passed on; the rest stay unset in the engine's options. Angles change
// from degrees to radians, and the bearing also changes sign: bearing 90 becomes about -1.571,
// while pitch 60 becomes about 1.047. The stored margins are always sent along.
void QNavMap::jumpTo(const QNavMapCameraOptions& options) {
    navgl::CameraOptions camera;
    if (options.center.isValid()) camera.center = asLatLng(options.center.value<QNav::Coordinate>());
    if (options.anchor.isValid()) camera.anchor = asScreen(options.anchor.value<QPointF>());
    if (options.zoom.isValid()) camera.zoom = options.zoom.value<double>();
    if (options.bearing.isValid()) camera.angle = options.bearing.value<double>() * -0.017453292519943295;
    if (options.pitch.isValid()) camera.pitch = options.pitch.value<double>() * 0.017453292519943295;
    camera.insets = d_ptr->margins;
    d_ptr->map->jumpTo(camera);
}

void QNavMap::moveBy(const QPointF& offset, bool animated) {
    d_ptr->map->moveBy(asScreen(offset),
                       navgl::AnimationOptions(std::chrono::nanoseconds(animated ? 300000000 : 0)));
}

// The duration is cut to whole nanoseconds: 0.25 s becomes 250000000.
void QNavMap::moveBy(const QPointF& offset, double seconds) {
    d_ptr->map->moveBy(asScreen(offset),
                       navgl::AnimationOptions(std::chrono::nanoseconds(int64_t(seconds * 1000000000.0))));
}

void QNavMap::rotateBy(const QPointF& first, const QPointF& second) {
    d_ptr->map->rotateBy(asScreen(first), asScreen(second));
}

// Only stores the margins; the camera stays where it is until a later call uses them. EdgeInsets
// takes top, left, bottom, right, whereas QMargins starts with left, hence the different order in
// margins().
void QNavMap::setMargins(const QMargins& margins) {
    d_ptr->margins = navgl::EdgeInsets(margins.top(), margins.left(), margins.bottom(), margins.right());
}

QMargins QNavMap::margins() const {
    const navgl::EdgeInsets& m = d_ptr->margins;
    return QMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
}

QPair<QNav::Coordinate, double> QNavMap::coordinateZoomForBounds(const QNav::Coordinate& sw,
                                                                 QNav::Coordinate& ne) const {
    // The hull spans both points, whichever corner comes first. If the engine gives no centre or
    // zoom, a default LatLng and zoom 0 are returned.
    const navgl::LatLngBounds bounds = navgl::LatLngBounds::hull(asLatLng(sw), asLatLng(ne));
    const navgl::CameraOptions camera = d_ptr->map->cameraForLatLngBounds(bounds, d_ptr->margins);
    const navgl::LatLng center = camera.center.value_or(navgl::LatLng());
    return {asCoordinate(center), camera.zoom.value_or(0.0)};
}

// The fit depends on the camera's present bearing and pitch, so the wanted ones are set on the
// live map, the const overload does the calculation, and the old values are put back.
QPair<QNav::Coordinate, double> QNavMap::coordinateZoomForBounds(const QNav::Coordinate& sw, QNav::Coordinate& ne,
                                                                 double newBearing, double newPitch) {
    const double oldBearing = bearing();
    const double oldPitch = pitch();
    setBearing(newBearing);
    setPitch(newPitch);
    const auto result = coordinateZoomForBounds(sw, ne);
    setBearing(oldBearing);
    setPitch(oldPitch);
    return result;
}

// Length of the parallel at this latitude divided by the width of the world in pixels, 512 at zoom
// 0 and doubling with each level. At latitude 60 and zoom 1 that is half the equator over 1024.
// Clamping keeps out-of-range input from giving a result beyond the map's limits.
double QNavMap::metersPerPixelAtLatitude(double latitude, double zoom) const {
    const double z = std::clamp(zoom, 0.0, 25.5);
    const double lat = std::clamp(latitude, -navgl::LATITUDE_MAX, navgl::LATITUDE_MAX);
    return std::cos(lat * M_PI / 180.0) * 2.0 * M_PI * navgl::EARTH_RADIUS_M / (std::pow(2.0, z) * 512.0);
}

// The pair is northing first, then easting, and coordinateForProjectedMeters expects the same
// order.
QPair<double, double> QNavMap::projectedMetersForCoordinate(const QNav::Coordinate& coordinate) const {
    const navgl::ProjectedMeters meters = navgl::Projection::projectedMetersForLatLng(asLatLng(coordinate));
    return {meters.northing(), meters.easting()};
}

QNav::Coordinate QNavMap::coordinateForProjectedMeters(const QPair<double, double>& meters) const {
    return asCoordinate(
        navgl::Projection::latLngForProjectedMeters(navgl::ProjectedMeters(meters.first, meters.second)));
}

QPointF QNavMap::pixelForCoordinate(const QNav::Coordinate& coordinate) const {
    const navgl::ScreenCoordinate pixel = d_ptr->map->pixelForLatLng(asLatLng(coordinate));
    return QPointF(pixel.x, pixel.y);
}

QPointF QNavMap::pixelForCoordinateAsGiven(const QNav::Coordinate& coordinate) const {
    const navgl::ScreenCoordinate pixel = d_ptr->map->pixelForLatLngAsGiven(asLatLng(coordinate));
    return QPointF(pixel.x, pixel.y);
}

QNav::Coordinate QNavMap::coordinateForPixel(const QPointF& pixel) const {
    return asCoordinate(d_ptr->map->latLngForPixel(asScreen(pixel)));
}

bool QNavMap::isFullyLoaded() const { return d_ptr->map->isFullyLoaded(); }

// ---- debug drawing

bool QNavMap::getDebug() const { return d_ptr->map->getDebug() != 0; }

void QNavMap::toggleDebug() { d_ptr->map->setDebug(d_ptr->map->getDebug() == 0 ? 22 : 0); }

void QNavMap::cycleDebugOptions() {
    // Starting from 0, the calls step through 2, 6, 14, 30, 32 and back to 0: each adds the next
    // bit, until bit 32 stands alone. The highest bit is tested first because the lower ones stay
    // set. From the 22 of toggleDebug the next step is 32, since bit 16 is set.
    uint32_t bits = d_ptr->map->getDebug();
    if (bits & 32) {
        bits = 0;
    } else if (bits & 16) {
        bits = 32;
    } else if (bits & 8) {
        bits += 16;
    } else if (bits & 4) {
        bits += 8;
    } else if (bits & 2) {
        bits += 4;
    } else {
        bits = 2;
    }
    d_ptr->map->setDebug(bits);
}

// ---- size and rendering

void QNavMap::resize(const QSize& size, const QSize& framebufferSize) {
    // Only the logical size goes to the engine map. The framebuffer size is kept for bind and
    // updateAssumedState, so a change in either one must get past this check.
    if (size == d_ptr->size && framebufferSize == d_ptr->framebufferSize) return;
    d_ptr->size = size;
    d_ptr->framebufferSize = framebufferSize;
    d_ptr->map->setSize(asEngineSize(size));
}

// Takes effect the next time bind or updateAssumedState runs.
void QNavMap::setFramebufferObject(quint32 fbo) { d_ptr->framebufferObject = fbo; }

qreal QNavMap::pixelRatio() const { return qreal(d_ptr->map->getPixelRatio()); }

void QNavMap::setPixelRatio(qreal ratio) {
    d_ptr->map->setPixelRatio(float(ratio));
    // The light-sector images are drawn for the display's ratio.
    navgl::setArcImagePixelRatio(float(ratio));
}

void QNavMap::render() {
    // Cleared before drawing, so that a change made during the frame can queue another one.
    // Cleared afterwards, that request would be lost.
    d_ptr->renderQueued = false;
    d_ptr->render();
}

// Runs the tasks waiting on this thread's loop, if it has one, and then tells whether a frame is
// wanted. The answer is also true when the frame was asked for before this call and not yet drawn.
bool QNavMap::takeFinishedWork() {
    if (navgl::util::RunLoop* loop = navgl::util::RunLoop::Get()) loop->runQueued();
    return d_ptr->renderQueued;
}

void QNavMap::connectionEstablished() { d_ptr->connectionEstablished(); }

// ---- sources

namespace {

// Features that the marker layer hands over as values instead of text under
// "data"; null for anything else.
navglh::SharedDeferredFeatures deferredFeatures(const QVariantMap& params) {
    const auto data = params.find(QStringLiteral("data"));
    // The exact type is compared, so a value that could merely be converted still takes the
    // ordinary GeoJSON path.
    if (data == params.end() || data.value().userType() != qMetaTypeId<navglh::SharedDeferredFeatures>()) {
        return nullptr;
    }
    return data.value().value<navglh::SharedDeferredFeatures>();
}

bool holdsDeferredFeatures(const QVariantMap& params) {
    const auto data = params.find(QStringLiteral("data"));
    return data != params.end() && data.value().userType() == qMetaTypeId<navglh::SharedDeferredFeatures>();
}

} // namespace

void QNavMap::addSource(const QString& id, const QVariantMap& params) {
    addSource(id, params, nullptr, nullptr, 0);
}

void QNavMap::addSource(const QString& id, const QVariantMap& params,
                        std::shared_ptr<std::vector<uint8_t>> tileKeyBytes,
                        std::shared_ptr<std::vector<uint8_t>> descriptionKeyBytes, int mode) {
    // Deferred features are read as an empty collection, then set as they are.
    const bool deferred = holdsDeferredFeatures(params);
    // The placeholder goes into a copy, so params still holds the deferred features for the
    // setGeoJSON call below. The style parser can then read the description as an ordinary GeoJSON
    // source.
    QVariantMap description = params;
    if (deferred) description.insert(QStringLiteral("data"), QByteArray(R"({"type":"FeatureCollection","features":[]})"));
    conv::Error error;
    std::optional<std::unique_ptr<navgl::style::Source>> source =
        conv::convert<std::unique_ptr<navgl::style::Source>>(QVariant(description), error, id.toStdString());
    if (!source) {
        qWarning() << "Unable to add source:" << QString::fromStdString(error.message);
        return;
    }
    if (deferred) {
        if (auto* geojson = dynamic_cast<navgl::style::GeoJSONSource*>(source->get())) {
            geojson->setGeoJSON(deferredFeatures(params));
        }
    }
    // A null key pointer leaves that key unset. Mode 2 means hybrid, 1 file only, and any other
    // number network only. All of this happens before addSource, which takes ownership of the
    // source.
    if (tileKeyBytes) (*source)->setEk(*tileKeyBytes);
    if (descriptionKeyBytes) (*source)->setDescriptionKey(std::make_shared<const navgl::style::KeyBytes>(*descriptionKeyBytes));
    (*source)->setMode(mode == 2   ? navgl::style::SourceMode::Hybrid
                       : mode == 1 ? navgl::style::SourceMode::FileOnly
                                   : navgl::style::SourceMode::NetworkOnly);
    d_ptr->map->getStyle().addSource(std::move(*source));
}

void QNavMap::addImageSource(const QString& id, const std::vector<double>& corners) {
    // asCorners reads eight values without checking, so shorter lists must stop here.
    if (corners.size() < 8) {
        qWarning() << "Unable to add image source: eight corner values needed, got" << corners.size();
        return;
    }
    d_ptr->map->getStyle().addSource(std::make_unique<navgl::style::ImageSource>(id.toStdString(), asCorners(corners)));
}

// An unknown id is added as a new source. Of the existing ones, only GeoJSON sources can change,
// and only through "data": without that key nothing happens. Deferred features are passed on as
// they are, other data is converted first.
void QNavMap::updateSource(const QString& id, const QVariantMap& params) {
    navgl::style::Style& style = d_ptr->map->getStyle();
    navgl::style::Source* source = style.getSource(id.toStdString());
    if (!source) {
        addSource(id, params);
        return;
    }
    auto* geojson = dynamic_cast<navgl::style::GeoJSONSource*>(source);
    if (!geojson) {
        qWarning() << "Unable to update source: only GeoJSON sources are mutable.";
        return;
    }
    const auto data = params.find(QStringLiteral("data"));
    if (data == params.end()) return;
    if (holdsDeferredFeatures(params)) {
        geojson->setGeoJSON(deferredFeatures(params));
        return;
    }
    conv::Error error;
    std::optional<navgl::GeoJSON> converted = conv::toGeoJSON(data.value(), error);
    // Data that cannot be converted leaves the source with what it had.
    if (converted) geojson->setGeoJSON(std::move(*converted));
}

void QNavMap::updateSource(const QString& id, const QImage& image) {
    // The cast gives null both for an unknown id and for a source of another kind; either way the
    // image is ignored.
    auto* source = dynamic_cast<navgl::style::ImageSource*>(d_ptr->map->getStyle().getSource(id.toStdString()));
    if (source) source->setImage(asEngineImage(image));
}

void QNavMap::updateSource(const QString& id, const std::vector<double>& corners) {
    if (corners.size() < 8) {
        qWarning() << "Unable to update source: eight corner values needed, got" << corners.size();
        return;
    }
    auto* source = dynamic_cast<navgl::style::ImageSource*>(d_ptr->map->getStyle().getSource(id.toStdString()));
    if (source) source->setCoordinates(asCorners(corners));
}

bool QNavMap::sourceExists(const QString& id) const {
    return d_ptr->map->getStyle().getSource(id.toStdString()) != nullptr;
}

void QNavMap::removeSource(const QString& id) {
    navgl::style::Style& style = d_ptr->map->getStyle();
    // The check makes removing an unknown id do nothing.
    if (style.getSource(id.toStdString())) style.removeSource(id.toStdString());
}

// ---- layers, images, filters, properties

void QNavMap::addLayer(const QVariantMap& params, const QString& before) {
    conv::Error error;
    std::optional<std::unique_ptr<navgl::style::Layer>> layer =
        conv::convert<std::unique_ptr<navgl::style::Layer>>(QVariant(params), error);
    if (!layer) {
        qWarning() << "Unable to add layer:" << QString::fromStdString(error.message);
        return;
    }
    // An empty name means no layer to insert before, which the engine expects as an unset optional
    // and not as an empty id.
    d_ptr->map->getStyle().addLayer(std::move(*layer), before.isEmpty() ? std::optional<std::string>()
                                                                        : std::optional<std::string>(before.toStdString()));
}

void QNavMap::addCustomLayer(const QString& id, CustomLayerInitializeFunction initialize,
                             CustomLayerRenderFunction render, CustomLayerDeinitializeFunction deinitialize,
                             void* context, const QString& before) {
    auto host = std::make_shared<CustomLayerHost>(CustomLayerHost{initialize, render, deinitialize, context});
    // The style layer gets only a raw pointer, so the map's private part must own the host. As a
    // member, the list is destroyed after the destructor body that resets the engine map, so the
    // host is still there while the layers go.
    d_ptr->customLayerHosts.push_back(host);
    d_ptr->map->getStyle().addLayer(
        std::make_unique<navgl::style::CustomLayer>(id.toStdString(), customInitialize, customRender,
                                                    customDeinitialize, host.get()),
        before.isEmpty() ? std::optional<std::string>() : std::optional<std::string>(before.toStdString()));
}

bool QNavMap::layerExists(const QString& id) const {
    return d_ptr->map->getStyle().getLayer(id.toStdString()) != nullptr;
}

void QNavMap::setLayersOverKeptPicture(const QStringList& ids) {
    std::vector<std::string> names;
    names.reserve(std::size_t(ids.size()));
    for (const QString& id : ids) names.push_back(id.toStdString());
    // The order of the names counts in this comparison. An unchanged list asks for no frame; a new
    // one reaches the renderer at the start of the next QNavMapPrivate::render.
    if (names == d_ptr->layersOverKeptPicture) return;
    d_ptr->layersOverKeptPicture = std::move(names);
    d_ptr->invalidate();
}

bool QNavMap::lastFrameFromKeptPicture() const {
    navgl::MapRenderer* renderer = d_ptr->frontend->mapRenderer();
    // Gives false as long as there is no renderer to ask.
    return renderer && renderer->getRenderer() && renderer->getRenderer()->lastFrameFromKeptPicture();
}

bool QNavMap::getLayerVisible(const QString& id) const {
    const navgl::style::Layer* layer = static_cast<const navgl::style::Style&>(d_ptr->map->getStyle()).getLayer(id.toStdString());
    // An unknown layer counts as not visible.
    return layer && layer->getVisibility() == navgl::style::VisibilityType::Visible;
}

void QNavMap::setLayerVisible(const QString& id, bool visible) {
    navgl::style::Layer* layer = d_ptr->map->getStyle().getLayer(id.toStdString());
    if (layer) {
        layer->setVisibility(visible ? navgl::style::VisibilityType::Visible : navgl::style::VisibilityType::None);
    }
}

void QNavMap::removeLayer(const QString& id) {
    navgl::style::Style& style = d_ptr->map->getStyle();
    if (style.getLayer(id.toStdString())) style.removeLayer(id.toStdString());
}

void QNavMap::setLayoutProperty(const QString& layerId, const QString& name, const QVariant& value) {
    navgl::style::Layer* layer = d_ptr->map->getStyle().getLayer(layerId.toStdString());
    if (!layer) {
        qWarning() << "Layer not found:" << layerId;
        return;
    }
    // The call returns an error when it fails, so a true result here means the property was not
    // set.
    if (conv::setLayoutProperty<QVariant>(*layer, name.toStdString(), value)) {
        qWarning() << "Error setting layout property:" << layerId << "-" << name;
    }
}

void QNavMap::setPaintProperty(const QString& layerId, const QString& name, const QVariant& value) {
    navgl::style::Layer* layer = d_ptr->map->getStyle().getLayer(layerId.toStdString());
    if (!layer) {
        qWarning() << "Layer not found:" << layerId;
        return;
    }
    if (conv::setPaintProperty<QVariant>(*layer, name.toStdString(), value)) {
        qWarning() << "Error setting paint property:" << layerId << "-" << name;
    }
}

void QNavMap::setFilter(const QString& layerId, const QVariant& filter) {
    navgl::style::Layer* layer = d_ptr->map->getStyle().getLayer(layerId.toStdString());
    if (!layer) {
        qWarning() << "Layer not found:" << layerId;
        return;
    }
    conv::Error error;
    std::optional<navgl::style::Filter> converted = conv::convert<navgl::style::Filter>(filter, error);
    if (!converted) {
        qWarning() << "Error parsing filter:" << QString::fromStdString(error.message);
        return;
    }
    applyFilter(*layer, std::move(*converted));
}

// Works as all or nothing: the first filter that cannot be converted ends the call before
// applyFilter, and the layer keeps its earlier filter. An empty list sets an AllFilter without
// parts.
void QNavMap::setAllFilter(const QString& layerId, std::vector<QVariant> filters) {
    navgl::style::Layer* layer = d_ptr->map->getStyle().getLayer(layerId.toStdString());
    if (!layer) {
        qWarning() << "Layer not found:" << layerId;
        return;
    }
    navgl::style::AllFilter all;
    for (const QVariant& value : filters) {
        conv::Error error;
        std::optional<navgl::style::Filter> converted = conv::convert<navgl::style::Filter>(value, error);
        if (!converted) {
            qWarning() << "Error parsing filter:" << QString::fromStdString(error.message);
            return;
        }
        all.filters.push_back(std::move(*converted));
    }
    applyFilter(*layer, navgl::style::Filter(std::move(all)));
}

bool QNavMap::addImage(const QString& name, const QImage& image, float pixelRatio) {
    if (image.isNull()) return false;
    d_ptr->map->getStyle().addImage(
        std::make_unique<navgl::style::Image>(name.toStdString(), asEngineImage(image), pixelRatio, false));
    return true;
}

void QNavMap::removeImage(const QString& name) { d_ptr->map->getStyle().removeImage(name.toStdString()); }

// ---- annotations

uint32_t QNavMap::addAnnotation(const QVariant& annotation) {
    std::optional<navgl::Annotation> converted = asAnnotation(annotation);
    // 0 is what the caller gets when the variant held no known annotation; asAnnotation has
    // already logged it.
    if (!converted) return 0;
    return d_ptr->map->addAnnotation(*converted);
}

void QNavMap::updateAnnotation(uint32_t id, const QVariant& annotation) {
    std::optional<navgl::Annotation> converted = asAnnotation(annotation);
    // If the conversion fails, the annotation stays as it was.
    if (converted) d_ptr->map->updateAnnotation(id, *converted);
}

void QNavMap::removeAnnotation(uint32_t id) { d_ptr->map->removeAnnotation(id); }

void QNavMap::addAnnotationIcon(const QString& name, const QImage& image) {
    if (image.isNull()) return;
    d_ptr->map->addAnnotationImage(
        std::make_unique<navgl::style::Image>(name.toStdString(), asEngineImage(image), 1.0f, false));
}

// ---- download grid and feature queries

bool QNavMap::handleGridClick(double x, double y) {
    // Only the repaint depends on whether the frontend took the click; the result is true either
    // way.
    if (d_ptr->frontend->handleGridClick(x, y)) d_ptr->map->triggerRepaint();
    return true;
}

// The result must point to a navgl::FeaturesAtPoint, since the cast is unchecked. Weather is
// looked up second and into its own record, so an error there leaves the first answer untouched.
void QNavMap::findFeaturesAtPoint(double x, double y, const std::string& sourceId, void* result, bool alsoWeather) {
    auto& record = *static_cast<navgl::FeaturesAtPoint*>(result);
    d_ptr->frontend->findFeaturesAtPoint(x, y, sourceId, record);
    if (record.error || !alsoWeather) return;
    navgl::FeaturesAtPoint weather;
    d_ptr->frontend->findFeaturesAtPoint(x, y, "qovweather", weather);
    if (weather.error) return;
    // Each feature goes in at the front, so weather comes before the rest and in reverse: w1, w2
    // added to a gives w2, w1, a.
    for (const auto& feature : weather.features) record.features.insert(record.features.begin(), feature);
}

void QNavMap::featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                                 std::vector<FeatureProperties>& out) {
    d_ptr->frontend->featuresInsideRect(x1, y1, x2, y2, layerIds, out);
}

std::shared_ptr<std::string> QNavMap::getTideStationClicked(double x, double y) {
    // The station layers of the tide source, and the tide stations charted
    // on the marine chart (their "tstnid" names a station of the database).
    static const std::vector<std::string> stationLayers{"qov_tides_lyr", "qov_currents_lyr", "qov_actcurrents_lyr",
                                                        "chart_tidestn"};
    std::vector<FeatureProperties> found;
    // Searches a square of 16 by 16 around the point, so a click need not hit the symbol exactly.
    featuresInsideRect(float(x - 8), float(y - 8), float(x + 8), float(y + 8), &stationLayers, found);
    if (found.empty()) return nullptr;
    // Only the first feature found is examined; if it has no "tstnid", the result is null.
    for (const FeatureProperty& property : found.front().properties) {
        if (property.first == "tstnid") return std::make_shared<std::string>(property.second);
    }
    return nullptr;
}

// ---- tile-store maintenance

void QNavMap::deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreNames> tiles, TileStoreCallback callback) {
    d_ptr->fileSource->deleteTilesInQovMbTilesCache(std::move(tiles), std::move(callback));
}

void QNavMap::deleteTilesInQovMbTilesCacheSync(std::shared_ptr<TileStoreNames> tiles, bool& ok, std::string& error) {
    d_ptr->fileSource->deleteTilesInQovMbTilesCacheSync(std::move(tiles), ok, error);
}

void QNavMap::releaseTileStores(std::shared_ptr<TileStoreNames> tiles, std::function<void()> whileClosed) {
    d_ptr->fileSource->releaseTileStores(std::move(tiles), std::move(whileClosed));
}

void QNavMap::copyQovSqliteParts(void* parts, TileStoreCallback callback) {
    // The argument must be the address of a shared_ptr to a part list. The pointer is copied here,
    // so the caller's own may go away once the call returns.
    std::shared_ptr<navglh::QovSqlitePartList> list = *static_cast<std::shared_ptr<navglh::QovSqlitePartList>*>(parts);
    d_ptr->fileSource->copyQovSqliteParts(std::move(list), std::move(callback));
}

// ---- light-sector symbols

QImage* QNavMap::CreateCarcImage(int radius, int arcColor, int outlineColor, float startAngle, float endAngle,
                                 float outlineWidth, float arcWidth, float legLength) {
    // The colours arrive as int but are used as bit patterns: one with a high alpha byte is
    // negative, and -1 becomes 0xFFFFFFFF.
    QImage image = navgl::drawArcImage(radius, uint32_t(arcColor), uint32_t(outlineColor), startAngle, endAngle,
                                       outlineWidth, arcWidth, legLength);
    if (image.isNull()) return nullptr;
    // The caller owns the image and must delete it.
    return new QImage(std::move(image));
}

uint32_t QNavMap::createCarcTexture(int radius, int arcColor, int outlineColor, float startAngle, float endAngle,
                                    float outlineWidth, float arcWidth, float legLength, int* width, int* height) {
    const QImage image = navgl::drawArcImage(radius, uint32_t(arcColor), uint32_t(outlineColor), startAngle,
                                             endAngle, outlineWidth, arcWidth, legLength);
    // Needs a current OpenGL context. On failure the result is 0, and width and height are not
    // written.
    if (image.isNull() || !navgl::gl::hasCurrentContext()) return 0;
    // RGBA bytes, bottom row first.
    const QImage rgba = navgl::util::convertedOnThisThread(image, QImage::Format_RGBA8888).mirrored();
    if (width) *width = rgba.width();
    if (height) *height = rgba.height();
    GLuint texture = 0;
    navgl::gl::glGenTextures(1, &texture);
    // The new texture stays bound to GL_TEXTURE_2D on return, and the caller has to delete it.
    navgl::gl::glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps, without
    // which the texture would be incomplete. OpenGL ES 2 also requires clamping for sizes that are
    // not powers of two.
    navgl::gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    navgl::gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    navgl::gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    navgl::gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    navgl::gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba.constBits());
    return texture;
}

// ---------------------------------------------------------------- QNavMapPrivate

namespace {
// All maps share one file source, which lives as long as some map holds it; the weak pointer does
// not keep it alive. The paths and cache size come from the settings of the map that created it,
// and other maps' values are not used until it has gone and is made anew.
std::shared_ptr<navgl::DefaultFileSource> sharedDefaultFileSource(const QNavMapSettings& settings) {
    static std::weak_ptr<navgl::DefaultFileSource> weak;
    std::shared_ptr<navgl::DefaultFileSource> source = weak.lock();
    if (!source) {
        source = std::make_shared<navgl::DefaultFileSource>(settings.cacheDatabasePath().toStdString(),
                                                            settings.assetPath().toStdString(),
                                                            settings.cacheDatabaseMaximumSize(),
                                                            navgl::standardFileSourceProviders());
        weak = source;
    }
    return source;
}
} // namespace

QNavMapPrivate::QNavMapPrivate(QNavMap* owner_, const QNavMapSettings& settings, const QSize& size_,
                               qreal pixelRatio)
    : QObject(owner_), size(size_), owner(owner_) {
    // The file source and thread pool come first because the renderer and the map are both built
    // with them; the map also needs the frontend.
    fileSource = sharedDefaultFileSource(settings);
    threadPool = navgl::sharedThreadPool();
    auto renderer = std::make_unique<navgl::MapRenderer>(float(pixelRatio), fileSource.get(), threadPool);
    frontend = std::make_unique<QNavMapRendererFrontend>(std::move(renderer), *this);
    connect(frontend.get(), &QNavMapRendererFrontend::updated, this, &QNavMapPrivate::invalidate);
    map = std::make_unique<navgl::Map>(*frontend, *this, asEngineSize(size), float(pixelRatio), *fileSource,
                                       *threadPool, navgl::MapMode::Continuous,
                                       navgl::ConstrainMode(uint32_t(settings.constrainMode())),
                                       navgl::ViewportMode(uint32_t(settings.viewportMode())));
    // Queued connections store their arguments, so Qt must know this type by name.
    qRegisterMetaType<QNavMap::MapChange>("QNavMap::MapChange");
    // These three calls act on the shared source, so the settings of the map created last apply to
    // the other maps too.
    fileSource->setAccessToken(settings.accessToken().toStdString());
    fileSource->setAPIBaseURL(settings.apiBaseUrl().toStdString());
    fileSource->setChartTileURLTemplate(settings.chartTileUrlTemplate().toStdString());
    // Queued, so the application hears of a change only after the engine call that caused it has
    // returned, and may call back into the map from its slot.
    connect(this, &QNavMapPrivate::needsRendering, owner, &QNavMap::needsRendering, Qt::QueuedConnection);
    connect(this, &QNavMapPrivate::mapChanged, owner, &QNavMap::mapChanged, Qt::QueuedConnection);
    connect(this, &QNavMapPrivate::copyrightsChanged, owner, &QNavMap::copyrightsChanged, Qt::QueuedConnection);
    connect(this, &QNavMapPrivate::sourceFailed, owner, &QNavMap::sourceFailed, Qt::QueuedConnection);
}

// The overlays go first, while there is still a map to take them off. The map follows, since it
// was given references to the frontend, thread pool and file source, which are released after it.
QNavMapPrivate::~QNavMapPrivate() {
    overlayManager.reset();
    map.reset();
    frontend.reset();
    threadPool.reset();
    fileSource.reset();
}

void QNavMapPrivate::updateAssumedState() {
    assumeFramebufferBinding(framebufferObject);
    assumeViewport(0, 0, getFramebufferSize());
}

void QNavMapPrivate::bind() {
    setFramebufferBinding(framebufferObject);
    setViewport(0, 0, getFramebufferSize());
}

navgl::Size QNavMapPrivate::getFramebufferSize() const {
    // A size not yet set is -1 in Qt and would wrap to 4294967295 as unsigned; it becomes 0 here.
    return {uint32_t(std::max(0, framebufferSize.width())), uint32_t(std::max(0, framebufferSize.height()))};
}

navgl::gl::ProcAddress QNavMapPrivate::getExtensionFunctionPointer(const char* name) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // Without a current context no function can be looked up, and the result is null.
    return current ? reinterpret_cast<navgl::gl::ProcAddress>(current->getProcAddress(name)) : nullptr;
}

void QNavMapPrivate::onCameraWillChange(CameraChangeMode mode) {
    emit mapChanged(mode == CameraChangeMode::Immediate ? QNavMap::MapChangeRegionWillChange
                                                        : QNavMap::MapChangeRegionWillChangeAnimated);
}

void QNavMapPrivate::onCameraIsChanging() { emit mapChanged(QNavMap::MapChangeRegionIsChanging); }

void QNavMapPrivate::onCameraDidChange(CameraChangeMode mode) {
    emit mapChanged(mode == CameraChangeMode::Immediate ? QNavMap::MapChangeRegionDidChange
                                                        : QNavMap::MapChangeRegionDidChangeAnimated);
}

void QNavMapPrivate::onWillStartLoadingMap() { emit mapChanged(QNavMap::MapChangeWillStartLoadingMap); }

void QNavMapPrivate::onDidFinishLoadingMap() { emit mapChanged(QNavMap::MapChangeDidFinishLoadingMap); }

void QNavMapPrivate::onSourceError(const std::string& sourceID, std::exception_ptr error) {
    QString reason;
    // Rethrowing is the way to read the text in an exception_ptr. A null pointer, an exception not
    // derived from std::exception or a blank text all end in the fallback reason.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (reason.trimmed().isEmpty()) reason = QStringLiteral("no reason given");
    emit sourceFailed(QString::fromStdString(sourceID), reason);
}

void QNavMapPrivate::onDidFailLoadingMap(std::exception_ptr) {
    // A failed load restores the overlays too, since setStyleUrl prepared them before the outcome
    // was known.
    restoreOverlaysAfterStyleFailure();
    emit mapChanged(QNavMap::MapChangeDidFailLoadingMap);
}

void QNavMapPrivate::onWillStartRenderingFrame() { emit mapChanged(QNavMap::MapChangeWillStartRenderingFrame); }

void QNavMapPrivate::onDidFinishRenderingFrame(RenderMode mode) {
    emit mapChanged(mode == RenderMode::Partial ? QNavMap::MapChangeDidFinishRenderingFrame
                                                : QNavMap::MapChangeDidFinishRenderingFrameFullyRendered);
}

void QNavMapPrivate::onWillStartRenderingMap() {
    // The same code as the start of loading; code 11 is never sent.
    emit mapChanged(QNavMap::MapChangeWillStartLoadingMap);
}

void QNavMapPrivate::onDidFinishRenderingMap(RenderMode mode) {
    emit mapChanged(mode == RenderMode::Partial ? QNavMap::MapChangeDidFinishRenderingMap
                                                : QNavMap::MapChangeDidFinishRenderingMapFullyRendered);
}

void QNavMapPrivate::onDidFinishLoadingStyle() {
    restoreOverlaysAfterStyleLoad();
    emit mapChanged(QNavMap::MapChangeDidFinishLoadingStyle);
}

// Returns the longest attribution among the sources and does not join them. With lengths 10, 25
// and 25 the second is kept, because only a longer text replaces it. Without any attribution the
// text is empty.
QString QNavMapPrivate::attributionText() const {
    std::string kept;
    for (const navgl::style::Source* source : static_cast<const navgl::style::Style&>(map->getStyle()).getSources()) {
        const std::optional<std::string> attribution = source->getAttribution();
        if (attribution && attribution->size() > kept.size()) kept = *attribution;
    }
    return QString::fromStdString(kept);
}

void QNavMapPrivate::onSourceChanged(navgl::style::Source&) {
    emit copyrightsChanged(attributionText());
    emit mapChanged(QNavMap::MapChangeSourceDidChange);
}

void QNavMapPrivate::connectionEstablished() { navgl::NetworkStatus::Reachable(); }

void QNavMapPrivate::invalidate() {
    // However many changes come between two frames, the host is asked once. The flag is cleared
    // only by QNavMap::render, so the host must answer the signal with that call to receive
    // another.
    if (renderQueued) return;
    renderQueued = true;
    emit needsRendering();
}

void QNavMapPrivate::render() {
    if (navgl::MapRenderer* renderer = frontend->mapRenderer()) {
        // The list is handed over just before drawing because the renderer may not have existed
        // when it was set. The comparison avoids setting the same list at every frame.
        if (renderer->layersOverKeptPicture() != layersOverKeptPicture)
            renderer->setLayersOverKeptPicture(layersOverKeptPicture);
    }
    frontend->render();
}
