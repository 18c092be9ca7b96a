/*
 * Keeps a list of coordinate segments, each with one label, and draws them on the overlay
 * manager's map from a single GeoJSON source. The adding methods and clear change two parallel
 * lists and, when asked, start the throttle, whose callback updateRenderingBucketBody gives the
 * source new features and creates the layers. Colour and width skip the throttle and go straight
 * to an existing line layer. Access to the map goes through liveManager, which gives null once the
 * manager is gone; from then on calls change local state only.
 */
#include "qtapi/polyline.hpp"

#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_layer_map.hpp"
#include "qtapi/overlay_manager.hpp"
#include "qtapi/throttler.hpp"

#include <QColor>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

namespace navglh {

namespace {

// 300 ms in nanoseconds, 300000000. The LL factor makes the product 64-bit, so an interval above
// about 2147 ms would not overflow an int.
constexpr int64_t polylineThrottleNs = 300 * 1000000LL;

QVariantMap layerDescription(const QString& id, const char* type, const QString& source) {
    QVariantMap layer;
    layer.insert(QStringLiteral("id"), id);
    layer.insert(QStringLiteral("type"), QString::fromLatin1(type));
    layer.insert(QStringLiteral("source"), source);
    return layer;
}

} // namespace

// A null manager leaves managerAlive empty, which counts as expired, so the polyline then behaves
// as if off the map. The throttle's callback captures this, so it must not run after destruction.
Polyline::Polyline(OverlayManager* manager_)
    : manager(manager_), managerAlive(manager_ ? manager_->lifetime() : std::weak_ptr<void>()),
      throttle(std::make_shared<navgl::util::Throttler>(polylineThrottleNs, [this] { updateRenderingBucketBody(); })) {
    commonInit();
}

// removeFromMap comes first, while the ids are still known; it also cancels a pending redraw. The
// throttle goes next, because its callback points at this object.
Polyline::~Polyline() {
    removeFromMap();
    throttle.reset();
    segments.clear();
    labels.clear();
}

void Polyline::commonInit() {
    width = 8.0;
    red = green = blue = 0;
    opacity = 1.0;
}

OverlayManager* Polyline::liveManager() const { return managerAlive.expired() ? nullptr : manager; }

// 0x80FF0000 gives red 255, green 0, blue 0 and opacity 128 / 255, about 0.502.
void Polyline::setLineColor(unsigned int argb) {
    red = int((argb >> 16) & 0xff);
    green = int((argb >> 8) & 0xff);
    blue = int(argb & 0xff);
    opacity = double((argb >> 24) & 0xff) / 255.0;
    updateLineProperties();
}

void Polyline::setLineWidth(float width_) {
    width = double(width_);
    updateLineProperties();
}

void Polyline::setLineShown(bool shown) { lineShown = shown; }

// During a style reload the new values stay in the fields alone; applyLineProperties writes them
// when the line layer is next created.
void Polyline::updateLineProperties() {
    OverlayManager* owner = liveManager();
    if (owner && !owner->isReloadingStyle()) applyLineProperties();
}

void Polyline::applyLineProperties() {
    OverlayManager* owner = liveManager();
    if (!owner || lineLayerId.isEmpty()) return;
    MarkerLayerMap& map = owner->map();
    // The colour goes out with full alpha because the transparency is sent separately as
    // line-opacity; using it in both places would apply it twice.
    map.setPaintProperty(lineLayerId, QStringLiteral("line-color"), QColor::fromRgb(red, green, blue, 255));
    map.setPaintProperty(lineLayerId, QStringLiteral("line-width"), width);
    map.setPaintProperty(lineLayerId, QStringLiteral("line-opacity"), opacity);
    map.setLayoutProperty(lineLayerId, QStringLiteral("line-join"), QStringLiteral("round"));
}

void Polyline::addSegments(const std::vector<CLLocationCoordinate2D>& vertices, bool update,
                           const std::shared_ptr<std::vector<std::string>>& legLabels) {
    // Both branches add to segments and labels together, so labels[k] always belongs to
    // segments[k]. Three vertices with two labels give the segments (v0, v1) and (v1, v2); with
    // three labels the counts do not match, and the result is one segment with an empty label.
    if (vertices.size() >= 2) {
        if (legLabels && legLabels->size() == vertices.size() - 1) {
            for (std::size_t k = 0; k + 1 < vertices.size(); ++k) {
                segments.push_back(std::make_shared<Segment>(Segment{vertices[k], vertices[k + 1]}));
                labels.push_back((*legLabels)[k]);
            }
        } else {
            segments.push_back(std::make_shared<Segment>(vertices));
            labels.emplace_back();
        }
    }
    // Runs even if nothing was added. A caller with many segments can pass false until the last
    // one.
    if (update) throttle->invoke();
}

void Polyline::addLineSegment(const double* longitudes, const double* latitudes, unsigned int count, bool update,
                              std::shared_ptr<std::vector<std::string>> legLabels) {
    std::vector<CLLocationCoordinate2D> vertices;
    if (count >= 2 && longitudes && latitudes) {
        vertices.reserve(count);
        for (unsigned int k = 0; k < count; ++k) vertices.emplace_back(latitudes[k], longitudes[k]);
    }
    addSegments(vertices, update, legLabels);
}

namespace {

// The positions of `count` values, alternately longitude and latitude; none
// for fewer than two positions.
std::vector<CLLocationCoordinate2D> interleavedVertices(const double* values, unsigned int count) {
    std::vector<CLLocationCoordinate2D> vertices;
    if (count >= 4 && values) {
        vertices.reserve(count / 2);
        // Each pair is turned round, since the coordinate takes latitude first. An odd last value
        // is dropped: 5 values give 2 positions.
        for (unsigned int j = 0; j < count / 2; ++j) vertices.emplace_back(values[2 * j + 1], values[2 * j]);
    }
    return vertices;
}

} // namespace

void Polyline::addLineSegment(const double* values, unsigned int count, bool update,
                              std::shared_ptr<std::vector<std::string>> legLabels) {
    addSegments(interleavedVertices(values, count), update, legLabels);
}

void Polyline::addLabelledSegment(const double* values, unsigned int count, bool update, const std::string& label) {
    std::vector<CLLocationCoordinate2D> vertices = interleavedVertices(values, count);
    if (!vertices.empty()) {
        segments.push_back(std::make_shared<Segment>(std::move(vertices)));
        labels.push_back(label);
    }
    if (update) throttle->invoke();
}

void Polyline::clear(bool update) {
    segments.clear();
    labels.clear();
    if (update) throttle->invoke();
}

void Polyline::updateRenderingBucket() { throttle->invoke(); }

void Polyline::updateRenderingBucketBody() {
    OverlayManager* owner = liveManager();
    // A redraw that falls due during a style reload is dropped here, not postponed.
    if (!owner || owner->isReloadingStyle()) return;
    MarkerLayerMap& map = owner->map();

    // The segments go to the map as a copy of their vertices, made into
    // GeoJSON values when the first tile is cut: no text to write or read.
    auto features = std::make_shared<const LineFeatures>(segments, labels);
    // These results are read before the features are moved into the source below; afterwards the
    // pointer is empty.
    const std::size_t written = features->written();
    const bool anyLabel = features->anyLabel();
    OverlayManager::sayRefused(features->refused(), refusedFeatures, "Line segments");
    OverlayManager::putSource(map, sourceId, deferredGeoJsonSource(std::move(features)));

    // The layers are made once, together, with the first features.
    if (written == 0) return;
    // A layer id that is not empty means the layer was already made, so later redraws only replace
    // the source data and stop here.
    if (lineShown) {
        if (!lineLayerId.isEmpty()) return;
        lineLayerId = QUuid::createUuid().toString();
        map.addLayer(layerDescription(lineLayerId, "line", sourceId), owner->layerToAddBelow());
        applyLineProperties();
    } else if (!labelLayerId.isEmpty()) {
        return;
    }

    if (!anyLabel || !labelLayerId.isEmpty()) return;
    labelLayerId = QUuid::createUuid().toString();
    map.addLayer(layerDescription(labelLayerId, "symbol", sourceId), owner->layerToAddBelow());
    auto layout = [&](const char* name, const QVariant& value) {
        map.setLayoutProperty(labelLayerId, QString::fromLatin1(name), value);
    };
    auto paint = [&](const char* name, const QVariant& value) {
        map.setPaintProperty(labelLayerId, QString::fromLatin1(name), value);
    };
    layout("symbol-placement", QStringLiteral("line"));
    // The text of each label comes from the feature property "t".
    layout("text-field", QStringLiteral("{t}"));
    layout("disable-intl-vert-char", true);
    layout("text-pitch-alignment", QStringLiteral("viewport"));
    paint("text-halo-color", QColor(QStringLiteral("#000000")));
    paint("text-halo-width", 1);
    paint("text-color", QColor(QStringLiteral("#FFFFFF")));
    layout("text-size", 12);
    layout("text-font", QVariantList{QStringLiteral("osb")});
}

// The segments and labels are kept, so a later redraw can build everything again. If the manager
// is gone, the map cannot be reached and the ids are merely forgotten.
void Polyline::removeFromMap() {
    OverlayManager* owner = liveManager();
    if (owner && !sourceId.isEmpty()) {
        MarkerLayerMap& map = owner->map();
        for (QString* id : {&lineLayerId, &labelLayerId}) {
            if (id->isEmpty()) continue;
            // Layers go before the source they read from. The existence checks cover a style that
            // no longer holds them.
            if (map.layerExists(*id)) map.removeLayer(*id);
            id->clear();
        }
        if (map.sourceExists(sourceId)) map.removeSource(sourceId);
        sourceId.clear();
    } else if (!owner) {
        sourceId.clear();
        lineLayerId.clear();
        labelLayerId.clear();
    }
    // Without this, a redraw already waiting would put the line back on the map.
    if (throttle) throttle->cancel();
}

void Polyline::setVisibility(bool visible) {
    OverlayManager* owner = liveManager();
    if (!owner || (lineLayerId.isEmpty() && labelLayerId.isEmpty())) return;
    if (!lineLayerId.isEmpty()) owner->map().setLayerVisible(lineLayerId, visible);
    if (!labelLayerId.isEmpty()) owner->map().setLayerVisible(labelLayerId, visible);
}

bool Polyline::getVisibility() {
    OverlayManager* owner = liveManager();
    // The line layer answers for both; the label layer is asked only when there is no line layer.
    const QString& shown = lineLayerId.isEmpty() ? labelLayerId : lineLayerId;
    return owner && !shown.isEmpty() && owner->map().getLayerVisible(shown);
}

} // namespace navglh
