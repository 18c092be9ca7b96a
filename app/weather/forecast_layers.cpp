/*
 * Draws one time step of one forecast type on the map, from a vector source described by a local
 * tileset file. The column names passed to showTimeStep select the step: the layers read direction
 * and value from these columns. Each step replaces the layers and the source, while the arrow
 * images are added at construction and stay. Layer ids are recorded as they are added, so that
 * removal finds exactly those. Map calls go through the style target, which must outlive the
 * overlay because the destructor still uses it.
 */
#include "app/weather/forecast_layers.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "qtapi/qnav_map.hpp"

#include <QDir>
#include <QVariantList>

#include <cmath>

namespace qov::weather {

namespace {

// Wind arrows in 15 speed bands and one wave arrow; none for the others.
int arrowImageCount(std::optional<ForecastType> type) {
    // An empty type compares unequal to both and gives 0, so the loops that add and remove images
    // then do nothing.
    return type == ForecastType::Wind ? 15 : type == ForecastType::Wave ? 1 : 0;
}

// Each upper bound is the next band's lower bound. The lower one belongs to the band and the upper
// one does not, so the bands have neither gaps nor overlaps.
const float kBandBoundsKnots[15][2] = {{0, 3},   {3, 7},   {7, 13},  {13, 17}, {17, 23}, {23, 27}, {27, 33}, {33, 37},
                                       {37, 43}, {43, 47}, {47, 53}, {53, 57}, {57, 63}, {63, 67}, {67, 9999}};

uint32_t knotsToCentiMps(float knots) {
    // A knot is 1852 metres in 3600 seconds. The result is cut, not rounded: 7 knots are 360.11
    // centimetres per second and become 360. A bound shared by two bands is cut the same way in
    // both, so they still meet.
    return static_cast<uint32_t>(static_cast<double>(knots) * 1852.0 / 3600.0 * 100.0);
}

QVariantList filterOf(const char* op, const QString& rcol) { return QVariantList{QString::fromLatin1(op), rcol}; }

QVariantList filterOf(const char* op, const QString& rcol, qlonglong value) {
    return QVariantList{QString::fromLatin1(op), rcol, value};
}

} // namespace

std::shared_ptr<const WindBandsKnots> windSpeedBandsKnots() {
    static const std::shared_ptr<const WindBandsKnots> bands = [] {
        auto b = std::make_shared<WindBandsKnots>();
        for (const auto& pair : kBandBoundsKnots) b->emplace_back(pair[0], pair[1]);
        return b;
    }();
    return bands;
}

std::shared_ptr<const WindBandsCentiMps> windSpeedBandsCentiMps() {
    static const std::shared_ptr<const WindBandsCentiMps> bands = [] {
        auto b = std::make_shared<WindBandsCentiMps>();
        for (const auto& pair : *windSpeedBandsKnots())
            b->emplace_back(knotsToCentiMps(pair.first), knotsToCentiMps(pair.second));
        return b;
    }();
    return bands;
}

// With bounds of 154, 360 and 668, a speed of 359 falls in band 1 and 360 in band 2. A speed
// beyond the last upper bound gets the last band too, which agrees with the open-ended filter of
// the last wind layer.
int windSpeedBandIndex(uint32_t v) {
    const auto bands = windSpeedBandsCentiMps();
    for (size_t i = 0; i < bands->size(); ++i)
        if ((*bands)[i].first <= v && v < (*bands)[i].second) return static_cast<int>(i);
    return static_cast<int>(bands->size()) - 1;
}

QString windArrowImagePath(int band) { return nautImageAsset(QStringLiteral("qov_wind_arrow_") + QString::number(band)); }

QString waveArrowImagePath() { return nautImageAsset(QStringLiteral("qov_wave_arrow_0")); }

QString overlayAssetFilePath(const QString& assetFolder, const QString& relative) {
    return assetFilePath(assetFolder, relative);
}

QImage readAssetImage(const QString& assetFolder, const QString& relative) {
    bool ok = false;
    const QByteArray bytes = readScrambledFile(overlayAssetFilePath(assetFolder, relative), &ok);
    // An unreadable or empty file gives a null image, which callers must test for.
    if (!ok || bytes.isEmpty()) return QImage();
    return QImage::fromData(bytes);
}

// Callers share one vector that is not constant, so a change made through one pointer would be
// seen by the others.
std::shared_ptr<std::vector<uint8_t>> weatherTileKey() {
    static const auto key =
        std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x3c, 0x9e, 0x51, 0xd7, 0x08, 0xb4, 0x6a, 0xe2});
    return key;
}

std::shared_ptr<std::vector<uint8_t>> weatherDescriptionKey() {
    // The file scrambler's data key: scrambling zeros gives the key itself.
    static const auto key = [] {
        QByteArray zeros(8, '\0');
        scrambleBytes(zeros);
        return std::make_shared<std::vector<uint8_t>>(zeros.begin(), zeros.end());
    }();
    return key;
}

// ---- QNavMapStyleTarget

bool QNavMapStyleTarget::addImage(const QString& name, const QImage& image, float pixelRatio) {
    // The members of this adapter pass their arguments on unchanged and do not test the map
    // pointer, so the map must exist for as long as the adapter is used.
    return map->addImage(name, image, pixelRatio);
}
void QNavMapStyleTarget::removeImage(const QString& name) { map->removeImage(name); }
bool QNavMapStyleTarget::sourceExists(const QString& id) const { return map->sourceExists(id); }
void QNavMapStyleTarget::addSource(const QString& id, const QVariantMap& params,
                                   std::shared_ptr<std::vector<uint8_t>> tileKey,
                                   std::shared_ptr<std::vector<uint8_t>> descriptionKey, int mode) {
    map->addSource(id, params, std::move(tileKey), std::move(descriptionKey), mode);
}
void QNavMapStyleTarget::removeSource(const QString& id) { map->removeSource(id); }
void QNavMapStyleTarget::addLayer(const QVariantMap& params) { map->addLayer(params); }
void QNavMapStyleTarget::removeLayer(const QString& id) { map->removeLayer(id); }
void QNavMapStyleTarget::setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) {
    map->setLayoutProperty(layer, name, value);
}
void QNavMapStyleTarget::setPaintProperty(const QString& layer, const QString& name, const QVariant& value) {
    map->setPaintProperty(layer, name, value);
}
void QNavMapStyleTarget::setFilter(const QString& layer, const QVariant& filter) { map->setFilter(layer, filter); }
void QNavMapStyleTarget::setAllFilter(const QString& layer, const std::vector<QVariant>& filters) {
    map->setAllFilter(layer, filters);
}

// ---- GribMapOverlay

ForecastLayerOptions forecastLayerOptionsFromSettings(int type) {
    const AppOptions& o = AppOptions::instance();
    ForecastLayerOptions out;
    out.shadingDisabled = o.weatherShadingDisabled();
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    // Wind is coloured by speed bands and needs no comfortable value, so it gets 0, as does a code
    // that is no known type.
    out.comfortableCentis = kind && kind != ForecastType::Wind ? o.comfortableValueCentis(type) : 0;
    out.tilesetJsonPath = o.weatherTilesetJsonPath(type);
    return out;
}

GribMapOverlay::GribMapOverlay(WeatherStyleTarget& style, int type, QString assetFolder,
                               std::function<ForecastLayerOptions(int)> options)
    : style(style), type(type), assetFolder(std::move(assetFolder)), options(std::move(options)) {
    // The member must be named through this: the parameter of the same name hides it and has just
    // been moved from.
    if (!this->options) this->options = forecastLayerOptionsFromSettings;
    addArrowImages();
}

// Takes its own layers, source and images off the map, so an overlay can be dropped without a
// separate clean-up call.
GribMapOverlay::~GribMapOverlay() {
    removeAll();
    traceText("GribMapOverlay::~GribMapOverlay()");
}

QString GribMapOverlay::sourceId() const { return predictionTypeSourceId(type); }

// Adding, removing and using an image must agree on this id, so they take it from here. Types
// without arrows get an empty string.
QString GribMapOverlay::arrowImageId(int i, int type) {
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    if (kind == ForecastType::Wind) return QStringLiteral("qov_windarrow_") + QString::number(i);
    if (kind == ForecastType::Wave) return QStringLiteral("qov_wavearrow_") + QString::number(i);
    return QString();
}

void GribMapOverlay::addArrowImages() {
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    const int count = arrowImageCount(kind);
    for (int i = 0; i < count; ++i) {
        const QImage image =
            readAssetImage(assetFolder, kind == ForecastType::Wind ? windArrowImagePath(i) : waveArrowImagePath());
        // An image that cannot be read is skipped and the others are still added. The ratio of 2
        // declares two image pixels per logical pixel, so an arrow 48 pixels wide would cover 24.
        if (!image.isNull()) style.addImage(arrowImageId(i, type), image, 2.0f);
    }
}

// Goes through the same ids as the adding loop, including those whose image was not read and so
// not added.
void GribMapOverlay::removeArrowImages() {
    const int count = arrowImageCount(forecastTypeFromCode(type));
    for (int i = 0; i < count; ++i) style.removeImage(arrowImageId(i, type));
}

// Puts back the images only. The source and the layers return with the next showTimeStep.
void GribMapOverlay::restoreImages() { addArrowImages(); }

// Layers go first because they refer to the source and the images; those can be removed once
// nothing draws with them.
void GribMapOverlay::removeAll() {
    removeLayers();
    removeSource();
    removeArrowImages();
}

// Leaves the layers and their recorded ids alone, so the next removeLayers still asks the style to
// remove them.
void GribMapOverlay::removeSourceAndImages() {
    removeSource();
    removeArrowImages();
}

void GribMapOverlay::removeLayers() {
    for (const QString& id : layers) style.removeLayer(id);
    // Emptying the list makes a second call harmless: it finds no ids left to remove.
    layers.clear();
}

void GribMapOverlay::removeSource() {
    // The first time step finds no source yet, hence the test before removing.
    if (style.sourceExists(sourceId())) style.removeSource(sourceId());
}

void GribMapOverlay::addSource(const ForecastLayerOptions& o) {
    QVariantMap params;
    params[QStringLiteral("type")] = QStringLiteral("vector");
    params[QStringLiteral("url")] = QStringLiteral("file://") + QDir::toNativeSeparators(o.tilesetJsonPath);
    style.addSource(sourceId(), params, weatherTileKey(), weatherDescriptionKey(), 2);
}

void GribMapOverlay::showTimeStep(const QString& tcol, const QString& rcol) {
    // Options are read anew for each step, so a changed setting shows from the next step on.
    const ForecastLayerOptions o = options(type);
    // Layers must be gone before their source is removed, and the new source must be there before
    // layers that name it are added.
    removeLayers();
    removeSource();
    addSource(o);
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    if (kind == ForecastType::Wind) {
        // Added before the arrows and labels so that it lies beneath them, as later layers are
        // drawn on top.
        addShadingLayer(rcol, o);
        addWindLayers(tcol, rcol);
    } else if (kind == ForecastType::Wave) {
        addShadingLayer(rcol, o);
        addWaveLayers(tcol, rcol, o);
    } else if (isPptgForecast(kind)) {
        addShadingLayer(rcol, o);
        addValueLabelLayers(rcol, o);
    }
}

void GribMapOverlay::addShadingLayer(const QString& rcol, const ForecastLayerOptions& o) {
    // With shading off no layer is added or recorded, so removal needs no special case.
    if (o.shadingDisabled) return;
    const QString id = QStringLiteral("__ihmap__please_test_me") + predictionTypeCode(type);
    QVariantMap params;
    params[QStringLiteral("id")] = id;
    params[QStringLiteral("type")] = QStringLiteral("line");
    params[QStringLiteral("source")] = sourceId();
    params[QStringLiteral("source-layer")] = QStringLiteral("qov_windpred");
    style.addLayer(params);
    layers.push_back(id);
    // The braces make the map put in each feature's own value: for a column named r5 the pattern
    // is "{r5}", replaced by what the feature holds there.
    style.setPaintProperty(id, QStringLiteral("line-pattern"), QStringLiteral("{") + rcol + QStringLiteral("}"));
}

// Adds the bare layer and records its id. Callers set properties and filters afterwards, because
// these need an existing layer.
void GribMapOverlay::addSymbolLayer(const QString& id) {
    QVariantMap params;
    params[QStringLiteral("id")] = id;
    params[QStringLiteral("type")] = QStringLiteral("symbol");
    params[QStringLiteral("source")] = sourceId();
    params[QStringLiteral("source-layer")] = QStringLiteral("qov_windpred");
    style.addLayer(params);
    layers.push_back(id);
}

// Each speed band has its own layer with its own arrow image, and the filter lets a feature into
// one band only. Layer 2, for example, takes values from 360 up to but not including 668.
void GribMapOverlay::addWindLayers(const QString& tcol, const QString& rcol) {
    const auto bands = windSpeedBandsCentiMps();
    for (int i = 0; i < static_cast<int>(bands->size()); ++i) {
        const QString id = QStringLiteral("wind_style_layer_") + QString::number(i);
        addSymbolLayer(id);
        style.setLayoutProperty(id, QStringLiteral("icon-image"), arrowImageId(i, 0));
        style.setLayoutProperty(id, QStringLiteral("icon-padding"), 0);
        // Arrows may overlap and do not push others away, so a dense field is drawn in full
        // instead of being thinned out.
        style.setLayoutProperty(id, QStringLiteral("icon-allow-overlap"), true);
        style.setLayoutProperty(id, QStringLiteral("icon-ignore-placement"), true);
        style.setLayoutProperty(id, QStringLiteral("icon-optional"), true);
        style.setLayoutProperty(id, QStringLiteral("icon-angle"), QStringLiteral("{") + tcol + QStringLiteral("}"));
        style.setLayoutProperty(id, QStringLiteral("icon-rotation-alignment"), QStringLiteral("map"));
        const qlonglong lower = (*bands)[i].first;
        const qlonglong upper = (*bands)[i].second;
        // The last band has no upper limit, so even an extreme speed still gets an arrow.
        if (i + 1 < static_cast<int>(bands->size()))
            style.setFilter(id, QVariantList{QStringLiteral("all"), filterOf(">=", rcol, lower), filterOf("<", rcol, upper)});
        else
            style.setFilter(id, filterOf(">=", rcol, lower));
    }
}

// Two layers split the waves at the comfortable value and differ only in the halo colour and the
// filter. With a limit of 150, a wave of 150 gets the black halo and one of 151 the red.
void GribMapOverlay::addWaveLayers(const QString& tcol, const QString& rcol, const ForecastLayerOptions& o) {
    const qlonglong w = o.comfortableCentis;
    for (int n = 0; n < 2; ++n) {
        const QString id = QStringLiteral("wind_style_layer_wave_") + QString::number(n);
        addSymbolLayer(id);
        style.setLayoutProperty(id, QStringLiteral("text-format"), QStringLiteral("{") + rcol + QStringLiteral("}I"));
        style.setLayoutProperty(id, QStringLiteral("text-allow-overlap"), false);
        style.setLayoutProperty(id, QStringLiteral("text-ignore-placement"), false);
        style.setLayoutProperty(id, QStringLiteral("text-optional"), false);
        style.setLayoutProperty(id, QStringLiteral("disable-intl-vert-char"), true);
        style.setLayoutProperty(id, QStringLiteral("text-size"), 12);
        style.setLayoutProperty(id, QStringLiteral("text-font"), QVariantList{QStringLiteral("osb")});
        style.setLayoutProperty(id, QStringLiteral("icon-image"), arrowImageId(0, 1));
        style.setLayoutProperty(id, QStringLiteral("icon-padding"), 0);
        // Unlike the wind arrows, these give way when they collide. As neither icon nor text is
        // optional, an arrow and its number appear together or not at all.
        style.setLayoutProperty(id, QStringLiteral("icon-allow-overlap"), false);
        style.setLayoutProperty(id, QStringLiteral("icon-ignore-placement"), false);
        style.setLayoutProperty(id, QStringLiteral("icon-optional"), false);
        style.setLayoutProperty(id, QStringLiteral("icon-angle"), QStringLiteral("{") + tcol + QStringLiteral("}"));
        style.setLayoutProperty(id, QStringLiteral("icon-rotation-alignment"), QStringLiteral("map"));
        style.setPaintProperty(id, QStringLiteral("text-halo-width"), 1);
        style.setPaintProperty(id, QStringLiteral("text-color"), QStringLiteral("#FFFFFF"));
        style.setPaintProperty(id, QStringLiteral("text-halo-color"),
                               n == 0 ? QStringLiteral("#000000") : QStringLiteral("#FF0000"));
        // The "has" test keeps out features with no value for this step, which would otherwise be
        // labelled without a number.
        style.setAllFilter(id, {filterOf("has", rcol), filterOf(n == 0 ? "<=" : ">", rcol, w)});
    }
}

void GribMapOverlay::addValueLabelLayers(const QString& rcol, const ForecastLayerOptions& o) {
    static const char kLetters[] = {'M', 'P', 'T', 'S'};
    // Valid for type codes 2 to 5 only, which pick M, P, T and S in turn; another code would read
    // outside the array. showTimeStep calls this only for types that isPptgForecast accepts.
    const QChar letter = QLatin1Char(kLetters[type - 2]);
    const qlonglong c = o.comfortableCentis;
    const bool pressure = forecastTypeFromCode(type) == ForecastType::Pressure;
    for (int n = 0; n < 2; ++n) {
        // The type is part of the id, so label layers of different types do not clash on one map.
        const QString id = predictionTypeStyleLayerId(type) + QStringLiteral("_") + QString::number(n);
        addSymbolLayer(id);
        style.setLayoutProperty(id, QStringLiteral("text-format"), QStringLiteral("{") + rcol + QStringLiteral("}") + letter);
        style.setLayoutProperty(id, QStringLiteral("text-allow-overlap"), false);
        style.setLayoutProperty(id, QStringLiteral("text-ignore-placement"), false);
        style.setLayoutProperty(id, QStringLiteral("text-optional"), true);
        style.setLayoutProperty(id, QStringLiteral("disable-intl-vert-char"), true);
        style.setLayoutProperty(id, QStringLiteral("text-size"), 12);
        style.setLayoutProperty(id, QStringLiteral("text-font"), QVariantList{QStringLiteral("osb")});
        style.setPaintProperty(id, QStringLiteral("text-halo-width"), 1);
        style.setPaintProperty(id, QStringLiteral("text-color"), QStringLiteral("#FFFFFF"));
        style.setPaintProperty(id, QStringLiteral("text-halo-color"),
                               n == 0 ? QStringLiteral("#000000") : QStringLiteral("#FF0000"));
        // Layer 0 is the comfortable side with the black halo, layer 1 the other with the red. For
        // pressure the low side is the uncomfortable one, so the comparisons turn round: with a
        // limit of 1000, a value of 990 is red for pressure and black for the other types. The
        // limit itself counts as comfortable in both cases.
        const char* op = n == 0 ? (pressure ? ">=" : "<=") : (pressure ? "<" : ">");
        style.setAllFilter(id, {filterOf("has", rcol), filterOf(op, rcol, c)});
    }
}

} // namespace qov::weather
