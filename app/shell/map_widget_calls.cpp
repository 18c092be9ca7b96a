/*
 * Lets a host program embed the map and drive it with plain numbers, images and JSON text.
 * Creation first applies the host's options (storage folder, assets, depth unit) and then calls
 * the registered maker, which supplies the widget. After that each call looks up the window's
 * current map, does nothing or returns an empty result when there is none, checks its input where
 * the map needs it, and passes the work on. Calls that may fail inside the map run through one
 * wrapper that turns exceptions into log lines, so results are assigned only once the map has
 * answered.
 */
#include "app/shell/map_widget_calls.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/guarded_slot.hpp"
#include "app/core/json_text.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/objquery/feature_icon.hpp"
#include "app/objquery/feature_summary.hpp"
#include "app/objquery/object_class_names.hpp"
#include "app/objquery/settings_depth_format.hpp"
#include "app/shell/map_window.hpp"
#include "app/core/storage_root.hpp"
#include "engine/base/nearby_feature.hpp"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <cmath>
#include <exception>
#include <iostream>

namespace qov {

namespace {

// The slot is a local static, built on first use, so a maker can be registered at any point of
// start-up without depending on the order in which globals are initialised.
GuardedSlot<EmbeddedMapWidgetMaker>& embeddedMaker() {
    static GuardedSlot<EmbeddedMapWidgetMaker> slot;
    return slot;
}

// The map's own failures (a coordinate it refuses, an image it cannot take)
// become one message: nothing is thrown at the host.
template <typename F>
void attempt(const char* operation, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        warningLine() << operation << ": " << e.what();
    } catch (...) {
        warningLine() << operation << ": failed";
    }
}

// Takes longitude first, as the host's calls do, while QNav::Coordinate takes latitude first.
// Longitude only has to be finite, so 190 passes; latitude 90 passes and 90.5 does not. NaN fails
// on either.
bool validCoordinate(double longitude, double latitude) {
    return std::isfinite(latitude) && latitude >= -90.0 && latitude <= 90.0 && std::isfinite(longitude);
}

// The object of a JSON text; `parsed` false for text that is no JSON (or
// names a member twice, which Qt's reader does not free). A document that
// is not an object gives an empty object.
QJsonObject jsonObject(const QByteArray& json, bool& parsed) {
    const QJsonDocument document = readOutsideJson(json);
    // An array such as [] counts as parsed and yields an empty object, so callers need two tests:
    // a warning for unreadable text, and a quiet return for an object with nothing in it.
    parsed = !document.isNull();
    return document.object();
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The map's queries run with the widget's GL context current.
class CurrentContext {
public:
    explicit CurrentContext(MapWindow& window) : window_(window) { window_.makeCurrent(); }
    // Releasing in the destructor covers early returns and exceptions alike: the context is let go
    // while the stack unwinds, before the surrounding attempt() logs the failure.
    ~CurrentContext() { window_.doneCurrent(); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    MapWindow& window_;
};

} // namespace

// ---------------------------------------------------------------------------

bool setDepthUnitByName(const QString& unit) {
    // Left unset here on purpose of the branches below: each one either assigns it or leaves the
    // function, so the options never receive an undefined code. The names match exactly, so "Feet"
    // is refused.
    int code;
    if (unit == QLatin1String("feet")) {
        code = 0;
    } else if (unit == QLatin1String("metre")) {
        code = 1;
    } else if (unit == QLatin1String("fathom")) {
        code = 2;
    } else {
        return false;
    }
    AppOptions::instance().setDepthUnit(code);
    return true;
}

// The result is dropped: an unknown name leaves the unit as it was, without a message.
void QovMapWidgetOptsImpl::setDepthUnit(const QString& unit) { setDepthUnitByName(unit); }

void QovMapWidgetOptsImpl::apply() {
    attempt("apply", [&] {
        QString error;
        // A failed save is only logged. The restart below still happens, so the map takes up the
        // options in memory even when they could not be written.
        if (!AppOptions::instance().trySave(&error))
            warningLine() << "The settings could not be saved: " << error.toStdString();
        // Without a window there is no map to restart, and applying amounts to saving.
        if (snapshot_.needsMapRestart() && window_) window_->restartMap();
    });
}

// Returns false only for text that cannot be parsed or a storage folder that cannot be prepared;
// creation then stops. Members that are absent or of another type are skipped, so {"depthunit": 1}
// is accepted and changes nothing.
bool prepareEmbedding(const QString& options) {
    if (options.isEmpty()) return true;
    const QJsonDocument document = readOutsideJson(options.toUtf8());
    if (document.isNull()) {
        warningText("An error occured parsing json in createQovMapWidget");
        return false;
    }
    const QJsonObject object = document.object();
    const QJsonValue folder = object.value(QStringLiteral("qov_data_folder"));
    // The storage folder comes before everything else because the options are read from it. A
    // failure returns at once, with the assets folder and the depth unit still untouched.
    if (folder.isString() && !prepareDeviceContext(folder.toString())) {
        warningTextAsIs("DeviceContext could not be prepared. Application will not work correctly.");
        return false;
    }
    const QJsonValue assets = object.value(QStringLiteral("qov_assets_folder"));
    if (assets.isString() && !assets.toString().isEmpty()) setAssetsFolder(assets.toString());
    const QJsonValue depthUnit = object.value(QStringLiteral("depthunit"));
    if (depthUnit.isString()) {
        // The options are read once, from the storage folder, when first
        // used: that folder is set up first, as the window would set it up,
        // or the unit would go into defaults that the next save writes over
        // the user's options file.
        if (!deviceContextPrepared()) prepareDeviceContext(qEnvironmentVariable("QOV_STORAGE_ROOT"));
        // An unknown unit name does not fail the embedding; the stored unit stays in force.
        setDepthUnitByName(depthUnit.toString());
    }
    return true;
}

void setEmbeddedMapWidgetMaker(EmbeddedMapWidgetMaker maker) { embeddedMaker().set(std::move(maker)); }

QovMapWidget* QovMapWidget::createQovMapWidget(QovMapWidgetListener* listener, QString options) {
    try {
        // The options go in before the maker runs, so the widget is built with the storage folder,
        // assets folder and depth unit already in place.
        if (!prepareEmbedding(options)) return nullptr;
        // Kept in a local so that the test for an empty maker and the call below use the same one.
        const EmbeddedMapWidgetMaker maker = embeddedMaker().get();
        if (!maker) {
            warningText("No embeddable map widget is available in this build.");
            return nullptr;
        }
        return maker(listener);
    } catch (const std::exception& e) {
        warningLine() << "createQovMapWidget: " << e.what();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------

QNavMap* MapWidgetCalls::map() const { return window_ ? window_->map : nullptr; }

// An invalid position is refused with a warning before the map sees it, and the view does not
// move. The arguments swap on the way in, since the map's coordinate is latitude first.
void MapWidgetCalls::setCenterCoordinate(double longitude, double latitude) {
    QNavMap* m = map();
    if (!m) return;
    if (!validCoordinate(longitude, latitude)) {
        warningText("setCenterCoordinate: the coordinate is not valid; the map stays where it is");
        return;
    }
    attempt("setCenterCoordinate", [&] { m->setCoordinate(QNav::Coordinate(latitude, longitude)); });
}

// Without a map both arguments keep the values the caller gave them, so a caller should set them
// beforehand if it needs to notice that.
void MapWidgetCalls::getCenterCoordinate(double& longitude, double& latitude) const {
    QNavMap* m = map();
    if (!m) return;
    const QNav::Coordinate centre = m->coordinate();
    latitude = centre.first;
    longitude = centre.second;
}

void MapWidgetCalls::setZoom(double zoom) {
    if (QNavMap* m = map()) {
        if (!std::isfinite(zoom)) {
            warningText("setZoom: the zoom is not a number");
            return;
        }
        attempt("setZoom", [&] { m->setZoom(zoom); });
    }
}

double MapWidgetCalls::getZoom() const {
    QNavMap* m = map();
    // 0.0 stands for "no map" here, but it can also be a real zoom; the result alone does not tell
    // the two apart.
    return m ? m->zoom() : 0.0;
}

double MapWidgetCalls::getBearing() const {
    QNavMap* m = map();
    return m ? m->bearing() : 0.0;
}

void MapWidgetCalls::setBearing(double degrees) const {
    if (!map()) return;
    if (!std::isfinite(degrees)) {
        warningText("setBearing: the bearing is not a number");
        return;
    }
    // Goes through the window rather than straight to the map, so that the compass is kept in step
    // with the new bearing.
    attempt("setBearing", [&] { window_->setBearingAndCompass(degrees); });
}

void MapWidgetCalls::moveUp() {
    // A map can only come from a window, so testing the map also proves that the window pointer is
    // not null; the other moves rely on the same.
    if (map()) window_->moveUp();
}
void MapWidgetCalls::moveDown() {
    if (map()) window_->moveDown();
}
void MapWidgetCalls::moveLeft() {
    if (map()) window_->moveLeft();
}
void MapWidgetCalls::moveRight() {
    if (map()) window_->moveRight();
}

void MapWidgetCalls::pixelToLatLon(double x, double y, double& longitude, double& latitude) {
    QNavMap* m = map();
    if (!m) return;
    attempt("pixelToLatLon", [&] {
        // The conversion finishes before either output is written. If it throws, longitude and
        // latitude both keep their old values instead of ending up half updated.
        const QNav::Coordinate c = m->coordinateForPixel(QPointF(x, y));
        latitude = c.first;
        longitude = c.second;
    });
}

void MapWidgetCalls::latlonToPixel(double longitude, double latitude, double& x, double& y) {
    QNavMap* m = map();
    if (!m) return;
    if (!validCoordinate(longitude, latitude)) {
        warningText("latlonToPixel: the coordinate is not valid");
        return;
    }
    attempt("latlonToPixel", [&] {
        const QPointF p = m->pixelForCoordinate(QNav::Coordinate(latitude, longitude));
        x = p.x();
        y = p.y();
    });
}

QImage MapWidgetCalls::grabScreenshot() { return map() ? window_->grabFramebuffer() : QImage(); }

void MapWidgetCalls::enableCompassControl(bool show) {
    if (!window_ || !window_->compassButton) return;
    if (show) {
        window_->compassButton->show();
        // Setting the bearing to its present value turns nothing, but sends it through the window
        // again, which brings the newly shown compass up to date.
        setBearing(getBearing());
    } else {
        window_->compassButton->hide();
    }
}

// Accepts two shapes. An "image" source needs four corner coordinates and goes to the map as
// numbers; any other type goes as a parameter map, with its "data" object written back to compact
// JSON. Every check comes before the map is called, so refused input adds nothing.
void MapWidgetCalls::addSource(const QByteArray& json) {
    QNavMap* m = map();
    if (!m) return;
    bool parsed;
    const QJsonObject object = jsonObject(json, parsed);
    if (!parsed) return warningText("An error occured parsing json in addSource");
    if (object.isEmpty()) return;
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString()) return warningTextAsIs("id of type String must be passed in json for addSource");
    const QJsonValue type = object.value(QStringLiteral("type"));
    if (!type.isString()) return warningTextAsIs("type with value String must be passed for addSource");

    if (type.toString() != QLatin1String("image")) {
        QVariantMap parameters;
        parameters.insert(QStringLiteral("type"), type.toString());
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (data.isObject()) parameters.insert(QStringLiteral("data"), compact(data.toObject()));
        attempt("addSource", [&] { m->addSource(id.toString(), parameters); });
        return;
    }

    const QJsonValue coordinates = object.value(QStringLiteral("coordinates"));
    if (!coordinates.isArray() || coordinates.toArray().size() != 4)
        return warningTextAsIs("4 coordinates must be passed for an Image Source. ");
    // The corners are flattened in the order given, longitude before latitude:
    // [[10,50],[11,50],[11,49],[10,49]] becomes 10, 50, 11, 50, 11, 49, 10, 49.
    std::vector<double> numbers;
    for (const QJsonValue corner : coordinates.toArray()) {
        if (!corner.isArray() || corner.toArray().size() != 2)
            return warningTextAsIs("4 coordinates must be passed for an Image Source. Each coordinate is an array "
                                   "with two elements. ");
        for (const QJsonValue number : corner.toArray()) {
            if (!number.isDouble())
                return warningTextAsIs("4 coordinates must be passed for an Image Source. Each coordinate is an "
                                       "array with two elements, each element being a number. ");
            numbers.push_back(number.toDouble());
        }
    }
    // The checks above guarantee exactly 4 * 2 = 8 numbers, so i + 1 stays in range in this walk
    // over pairs.
    for (size_t i = 0; i < numbers.size(); i += 2) {
        if (!validCoordinate(numbers[i], numbers[i + 1]))
            return warningText("addSource: a corner of the image source is not a valid coordinate");
    }
    attempt("addSource", [&] { m->addImageSource(id.toString(), numbers); });
}

void MapWidgetCalls::addLayer(const QByteArray& json) {
    QNavMap* m = map();
    if (!m) return;
    bool parsed;
    const QJsonObject object = jsonObject(json, parsed);
    if (!parsed) return warningText("An error occured parsing json in addLayer");
    if (object.isEmpty()) return;
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString()) return warningText("id of type String must be passed in json for addLayer");
    const QJsonValue type = object.value(QStringLiteral("type"));
    if (!type.isString()) return warningText("type with value String must be passed for addLayer");
    const QJsonValue source = object.value(QStringLiteral("source"));
    if (!source.isString()) return warningText("source of type String must be passed in json for addLayer");

    // The layer is first made from these three members alone; the rest of the host's object is
    // applied afterwards as properties.
    QVariantMap parameters;
    parameters.insert(QStringLiteral("id"), id.toString());
    parameters.insert(QStringLiteral("type"), type.toString());
    parameters.insert(QStringLiteral("source"), source.toString());
    attempt("addLayer", [&] {
        // The layer has to exist before properties can be set on it. If adding it throws, the
        // property step is skipped along with it.
        m->addLayer(parameters, QString());
        const QString kind = type.toString();
        // Only these four types have their properties applied. A layer of another type, such as
        // "raster", is added with its id, type and source and nothing more.
        if (kind == QLatin1String("circle") || kind == QLatin1String("symbol") || kind == QLatin1String("line") ||
            kind == QLatin1String("fill"))
            m->setLayerProperties(id.toString(), object);
    });
}

void MapWidgetCalls::updateLayerProperties(const QString& layerId, const QByteArray& json) {
    QNavMap* m = map();
    if (!m) return;
    bool parsed;
    const QJsonObject object = jsonObject(json, parsed);
    if (!parsed) return warningText("An error occured parsing json in updateLayerProperties");
    if (object.isEmpty()) return;
    attempt("updateLayerProperties", [&] { m->setLayerProperties(layerId, object); });
}

void MapWidgetCalls::updateSourceData(const QString& sourceId, const std::vector<double>& numbers) {
    QNavMap* m = map();
    if (!m) return;
    // The map reads four corners without looking: check them here.
    if (numbers.size() != 8) return warningText("updateSourceData: an image source needs 8 numbers, 4 corners");
    // Eight numbers are certain here, so the pairs end at index 7. One bad corner rejects the
    // whole update and the source keeps its old position.
    for (size_t i = 0; i < numbers.size(); i += 2) {
        if (!validCoordinate(numbers[i], numbers[i + 1]))
            return warningText("updateSourceData: a corner of the image source is not a valid coordinate");
    }
    attempt("updateSourceData", [&] { m->updateSource(sourceId, numbers); });
}

void MapWidgetCalls::updateSourceData(const QString& sourceId, const QImage& image) {
    QNavMap* m = map();
    if (!m) return;
    attempt("updateSourceData", [&] { m->updateSource(sourceId, image); });
}

void MapWidgetCalls::updateSourceData(const QString& sourceId, const QByteArray& json) {
    QNavMap* m = map();
    if (!m) return;
    bool parsed;
    const QJsonObject object = jsonObject(json, parsed);
    if (!parsed) return warningText("An error occured parsing json in updateSourceData");
    if (object.isEmpty()) return;
    const QJsonValue data = object.value(QStringLiteral("data"));
    QVariantMap parameters;
    // The host may wrap the new content or send it bare: {"data": {...}} passes on the inner
    // object, while an object without a "data" object is itself taken as the content.
    parameters.insert(QStringLiteral("data"), compact(data.isObject() ? data.toObject() : object));
    attempt("updateSourceData", [&] { m->updateSource(sourceId, parameters); });
}

void MapWidgetCalls::removeLayer(const QString& layerId) {
    if (QNavMap* m = map()) attempt("removeLayer", [&] { m->removeLayer(layerId); });
}

void MapWidgetCalls::removeSource(const QString& sourceId) {
    if (QNavMap* m = map()) attempt("removeSource", [&] { m->removeSource(sourceId); });
}

bool MapWidgetCalls::addImage(const QString& name, const QImage& image, float pixelRatio) {
    QNavMap* m = map();
    if (!m) return false;
    // Zero, negative, infinite and NaN ratios all end here, before the image reaches the map.
    if (!(std::isfinite(pixelRatio) && pixelRatio > 0.0f)) {
        warningText("addImage: the pixel ratio must be a positive number");
        return false;
    }
    // Starts as false so that an exception inside the map, which attempt() swallows, is reported
    // to the caller as "not added".
    bool added = false;
    attempt("addImage", [&] { added = m->addImage(name, image, pixelRatio); });
    return added;
}

void MapWidgetCalls::removeImage(const QString& name) {
    if (QNavMap* m = map()) attempt("removeImage", [&] { m->removeImage(name); });
}

std::unique_ptr<QovMapWidgetOpts> MapWidgetCalls::getQovMapWidgetOpts(OptionsDialogHost* host) {
    return std::make_unique<QovMapWidgetOptsImpl>(host);
}

// Null means that there is no map, the query failed, nothing was found or something threw. The
// list is built aside and handed over in the last step, so the caller never gets a partly filled
// one.
std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> MapWidgetCalls::getVisibleMapObjects(double x,
                                                                                                 double y) {
    QNavMap* m = map();
    if (!m) return nullptr;
    std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> objects;
    attempt("getVisibleMapObjects", [&] {
        const QString assets = window_->settings.assetPath();
        static bool classesLoaded = false; // GUI thread only
        if (!classesLoaded) {
            objquery::loadObjectClassNames(QDir(assets).filePath(QString::fromLatin1(objquery::objectClassNamesFile())));
            // Set only after the load has returned: if it throws, the flag stays false and the
            // next query tries again. The names are shared by all widgets, so the first query's
            // assets folder serves them all.
            classesLoaded = true;
        }
        navgl::FeaturesAtPoint record;
        {
            // The inner block limits the GL context to the query itself; the icons and texts below
            // are made after it has been released.
            const CurrentContext current(*window_);
            m->findFeaturesAtPoint(x, y, "charts", &record, AppOptions::instance().tideCurrentsEnabled());
        }
        if (record.error || record.features.empty()) return;
        const objquery::DepthTextFormat depths = objquery::settingsDepthTextFormat();
        // The host shows the icons beside the map, on the map's screen.
        const qreal ratio = iconPixelRatio(window_);
        auto list = std::make_unique<std::vector<std::unique_ptr<QovMapObject>>>();
        for (const auto& feature : record.features) {
            // Null entries are left out, so the list can be shorter than the query's result, and
            // even empty without being null.
            if (!feature) continue;
            QIcon icon;
            bool made = false;
            objquery::makeFeatureIcon(*feature, icon, made, assets, ratio);
            list->push_back(std::make_unique<QovMapObjectImpl>(icon, objquery::featureSummaryText(*feature, depths)));
        }
        objects = std::move(list);
    });
    return objects;
}

std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>>
MapWidgetCalls::getVisibleLayerObjects(double x, double y, const std::vector<std::string>* layerIds) {
    QNavMap* m = map();
    if (!m) return nullptr;
    std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>> features;
    attempt("getVisibleLayerObjects", [&] {
        std::vector<FeatureProperties> found;
        const CurrentContext current(*window_);
        // A point would be hard to hit, so the query covers a 16-pixel square around it: x = 100,
        // y = 50 searches from (92, 42) to (108, 58). The layer list is passed on unchanged.
        m->featuresInsideRect(float(x - 8), float(y - 8), float(x + 8), float(y + 8), layerIds, found);
        if (found.empty()) return;
        auto list = std::make_unique<std::vector<std::unique_ptr<QovFeature>>>();
        for (const FeatureProperties& properties : found) list->push_back(std::make_unique<QovFeatureImpl>(properties));
        // Reached only when every feature has been wrapped; an earlier exception leaves the result
        // null, the same answer as for no features.
        features = std::move(list);
    });
    return features;
}

} // namespace qov
