// The weather overlays over the demo chart on the real map widget under
// Xvfb: a wind forecast step (the colour field of the speeds and one arrow
// per grid point) and the lake temperature overlay (the lake raster and its
// labels). The tiles come from a loopback HTTP server that makes them from
// synthetic fields, scrambled as the tile host does; the local descriptions
// are written as the description fetch leaves them. The frames are kept in
// the test output folder.

#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "app/weather/forecast_layers.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "app/weather/lake_temps_overlay.hpp"
#include "engine/chart/colour_field.hpp"
#include "engine/globals/shared_tile_worker_data.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/shell/map_test_support.hpp"
#include "tests/engine/tiledata/vt_test_encoder.hpp"
#include "tests/support/http_test_server.hpp"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using qovtest::HttpTestServer;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kExtent = 8192;
constexpr int kGrid = 32;           // forecast points per tile side
constexpr int kForecastMaxZoom = 9; // the forecast tiles' deepest zoom

// The view: the demo chart at zoom 11.
const QNav::Coordinate kCentre{54.50, 10.30}; // latitude, longitude
constexpr double kZoom = 11.0;

// The lake: a disc of the raster around this place, and a label at it.
const QNav::Coordinate kLake{54.47, 10.35};
constexpr double kLakeRadiusDegrees = 0.008; // of latitude
const QColor kLakeColour(230, 120, 40);

struct LonLat {
    double lon, lat;
};

LonLat tilePoint(int z, int x, int y, double px, double py) {
    const double n = std::pow(2.0, z);
    const double lon = (x + px / kExtent) / n * 360.0 - 180.0;
    const double merc = kPi * (1.0 - 2.0 * (y + py / kExtent) / n);
    return {lon, std::atan(std::sinh(merc)) * 180.0 / kPi};
}

// The synthetic wind of a step: a vortex around the view's centre (the
// direction turns with the bearing from it) whose speed grows eastwards, so
// that the view holds several speed bands. Hundredths of m/s and of a degree.
uint32_t windSpeedCentis(const LonLat& p, int step) {
    const double knots = 2.0 + (p.lon - 10.1) * 110.0 + step * 8.0;
    return static_cast<uint32_t>(std::max(0.0, knots) * 1852.0 / 3600.0 * 100.0);
}

uint32_t windDirectionCentis(const LonLat& p) {
    const double bearing = std::atan2(p.lon - kCentre.second, p.lat - kCentre.first) * 180.0 / kPi;
    return static_cast<uint32_t>(std::fmod(bearing + 90.0 + 720.0, 360.0) * 100.0);
}

// The centre of grid cell (i, j) of a tile, in tile units.
double cellCentre(int i) { return (i + 0.5) * kExtent / kGrid; }

std::string scrambled(std::string bytes) {
    const auto key = qov::weather::weatherTileKey();
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ (*key)[i % key->size()]);
    return bytes;
}

// A "qov_windpred" tile: one point per grid cell with two steps' columns.
std::string windTile(int z, int x, int y) {
    vttest::LayerSpec layer;
    layer.name = "qov_windpred";
    layer.extent = kExtent;
    layer.keys = {"r0", "t0", "r1", "t1"};
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const LonLat p = tilePoint(z, x, y, cellCentre(i), cellCentre(j));
            vttest::FeatureSpec f;
            f.type = 1;
            const uint32_t base = static_cast<uint32_t>(layer.values.size());
            layer.values.push_back(vttest::RawValue::uint64(windSpeedCentis(p, 0)));
            layer.values.push_back(vttest::RawValue::uint64(windDirectionCentis(p)));
            layer.values.push_back(vttest::RawValue::uint64(windSpeedCentis(p, 1)));
            layer.values.push_back(vttest::RawValue::uint64((windDirectionCentis(p) + 9000) % 36000));
            f.tags = {0, base, 1, base + 1, 2, base + 2, 3, base + 3};
            f.geometry = vttest::Geometry()
                             .moveTo({{static_cast<int32_t>(cellCentre(i)), static_cast<int32_t>(cellCentre(j))}})
                             .out;
            layer.features.push_back(f);
        }
    return scrambled(vttest::encodeTile({layer}));
}

// The lake raster: the lake's disc in its colour, transparent elsewhere.
std::string lakeRasterTile(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int py = 0; py < 256; ++py)
        for (int px = 0; px < 256; ++px) {
            const LonLat p = tilePoint(z, x, y, (px + 0.5) * kExtent / 256.0, (py + 0.5) * kExtent / 256.0);
            const double dLat = p.lat - kLake.first;
            const double dLon = (p.lon - kLake.second) * std::cos(kLake.first * kPi / 180.0);
            if (dLat * dLat + dLon * dLon < kLakeRadiusDegrees * kLakeRadiusDegrees) image.setPixelColor(px, py, kLakeColour);
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// The lake labels: one "temp_e" point at the lake with its "tempe" value.
std::string lakeVectorTile(int z, int x, int y) {
    const double n = std::pow(2.0, z);
    const double fx = (kLake.second + 180.0) / 360.0 * n - x;
    const double latRad = kLake.first * kPi / 180.0;
    const double fy = (1.0 - std::log(std::tan(latRad) + 1.0 / std::cos(latRad)) / kPi) / 2.0 * n - y;
    vttest::LayerSpec layer;
    layer.name = "temp_e";
    layer.extent = kExtent;
    if (fx >= 0 && fx < 1 && fy >= 0 && fy < 1) {
        layer.keys = {"tempe"};
        layer.values = {vttest::RawValue::uint64(105)}; // degrees Fahrenheit + 41: 64 F
        vttest::FeatureSpec f;
        f.type = 1;
        f.tags = {0, 0};
        f.geometry =
            vttest::Geometry().moveTo({{static_cast<int32_t>(fx * kExtent), static_cast<int32_t>(fy * kExtent)}}).out;
        layer.features.push_back(f);
    }
    return scrambled(vttest::encodeTile({layer}));
}

// "/<name>/<z>/<x>/<y>.<ext>"
bool tileOf(const std::string& path, const std::string& name, int& z, int& x, int& y) {
    static const std::regex pattern(R"(^/([a-z_]+)/(\d+)/(\d+)/(\d+)\.(pbf|png)$)");
    std::smatch m;
    if (!std::regex_match(path, m, pattern) || m[1].str() != name) return false;
    z = std::stoi(m[2].str());
    x = std::stoi(m[3].str());
    y = std::stoi(m[4].str());
    return true;
}

QString description(const HttpTestServer& server, const std::string& name, const char* extension, int maxZoom,
                    bool raster) {
    return QStringLiteral(R"({"tiles": ["%1"], "minzoom": 0, "maxzoom": %2%3})")
        .arg(QString::fromStdString(server.url("/" + name + "/{z}/{x}/{y}." + extension)))
        .arg(maxZoom)
        .arg(raster ? QStringLiteral(R"(, "tileSize": 256)") : QString());
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The colour field over a chart pixel: the band's colour at the field's
// opacity.
QColor shaded(const QovRgbaStruct& band, const QColor& chart) {
    const double a = navgl::InterpHeatmapBucket::rasterOpacity * band.a / 255.0;
    auto mix = [&](int c, int under) { return static_cast<int>(std::lround(c * a + under * (1.0 - a))); };
    return QColor(mix(band.r, chart.red()), mix(band.g, chart.green()), mix(band.b, chart.blue()));
}

class WeatherOnTheChart : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<maptest::MapHarness>(512, 512);
        ASSERT_TRUE(harness->hasMap());
        harness->map().setCoordinateZoom(kCentre, kZoom);
        // The colour scales of the fields, from the comfortable values, as
        // the main window hands them to the engine.
        harness->window().settings.addWeatherComfortableValuesToSharedTileWorkerData(
            navglh::defaultComfortableWave, navglh::defaultComfortablePrecipitation, navglh::defaultComfortablePressure,
            navglh::defaultComfortableAirTemperature, navglh::defaultComfortableGust);
        ASSERT_TRUE(harness->loadDemoChart());
        // The chart's symbols faded in, as under the field later.
        chart = harness->grabSettled();
        ASSERT_FALSE(chart.isNull());
        server.setHandler([this](const HttpTestServer::Request& r) -> std::optional<HttpTestServer::Reply> {
            int z = 0, x = 0, y = 0;
            if (tileOf(r.path, "wind", z, x, y)) {
                if (z > kForecastMaxZoom) return HttpTestServer::Reply::withStatus(404);
                return HttpTestServer::Reply::ok(windTile(z, x, y));
            }
            if (tileOf(r.path, "lake_raster", z, x, y)) return HttpTestServer::Reply::ok(lakeRasterTile(z, x, y));
            if (tileOf(r.path, "lake_vector", z, x, y)) return HttpTestServer::Reply::ok(lakeVectorTile(z, x, y));
            return std::nullopt;
        });
    }

    QString writeDescription(const QString& file, const QString& text) {
        const QString path = harness->folder().filePath(file);
        qov::writeScrambledTextFile(path, text);
        return path;
    }

    QPoint pixelOf(const QNav::Coordinate& c) const { return harness->map().pixelForCoordinate(c).toPoint(); }

    std::unique_ptr<maptest::MapHarness> harness;
    HttpTestServer server;
    QImage chart; // the demo chart alone
};

} // namespace

TEST_F(WeatherOnTheChart, WindStepShadesTheSpeedsAndDrawsOneArrowPerPoint) {
    using namespace qov::weather;
    const QString tileset = writeDescription("wind.json", description(server, "wind", "pbf", kForecastMaxZoom, false));
    QNavMapStyleTarget style(&harness->map());
    GribMapOverlay wind(style, 0, maptest::assetsFolder(), [&](int) {
        ForecastLayerOptions o;
        o.tilesetJsonPath = tileset;
        return o;
    });
    // Two steps in a row: the second one is what the chart shows.
    wind.showTimeStep("t1", "r1");
    ASSERT_TRUE(harness->waitUntilLoaded());
    wind.showTimeStep("t0", "r0");
    ASSERT_TRUE(harness->waitUntilLoaded());
    const QImage frame = harness->grabSettled();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(harness->save(chart, "weather-demo-chart.png"));
    EXPECT_TRUE(harness->save(frame, "weather-wind-step.png"));

    // The forecast points of the tile under the view's centre at the
    // forecast zoom, as the map shows them.
    const double n = std::pow(2.0, kForecastMaxZoom);
    const int tx = static_cast<int>((kCentre.second + 180.0) / 360.0 * n);
    const double latRad = kCentre.first * kPi / 180.0;
    const int ty = static_cast<int>((1.0 - std::log(std::tan(latRad) + 1.0 / std::cos(latRad)) / kPi) / 2.0 * n);
    auto pointAt = [&](double i, double j) {
        return tilePoint(kForecastMaxZoom, tx, ty, cellCentre(0) + i * kExtent / kGrid, cellCentre(0) + j * kExtent / kGrid);
    };
    auto pixelAt = [&](const LonLat& p) { return pixelOf({p.lat, p.lon}); };
    const std::string centreTile =
        "/wind/" + std::to_string(kForecastMaxZoom) + "/" + std::to_string(tx) + "/" + std::to_string(ty) + ".pbf";
    EXPECT_GT(server.requestCount(centreTile), 0u);

    const auto shared = navglh::SharedTileWorkderData::get();
    ASSERT_TRUE(shared);
    const auto scales = shared->getWeatherColourScales();
    int shadingChecked = 0, arrowsChecked = 0;
    std::vector<int> bandsSeen;
    for (int j = 0; j + 1 < kGrid; ++j)
        for (int i = 0; i + 1 < kGrid; ++i) {
            // Midway between four points, clear of their arrows, the field
            // has their colour when all four lie in one speed band.
            const QPoint mid = pixelAt(pointAt(i + 0.5, j + 0.5));
            if (!QRect(8, 8, 496, 496).contains(mid)) continue;
            int band = -1;
            bool oneBand = true;
            for (int dj = 0; dj < 2; ++dj)
                for (int di = 0; di < 2; ++di) {
                    const int b = windSpeedBandIndex(windSpeedCentis(pointAt(i + di, j + dj), 0));
                    if (band >= 0 && b != band) oneBand = false;
                    band = b;
                }
            if (oneBand) {
                const QovRgbaStruct colour = navgl::colourForValue(*scales, 0, windSpeedCentis(pointAt(i, j), 0));
                const QColor want = shaded(colour, chart.pixelColor(mid));
                const QColor got = frame.pixelColor(mid);
                EXPECT_LE(colourDistance(got, want), 12)
                    << "shading at " << mid.x() << "," << mid.y() << " band " << band << ": "
                    << got.name().toStdString() << " for " << want.name().toStdString();
                ++shadingChecked;
                if (std::find(bandsSeen.begin(), bandsSeen.end(), band) == bandsSeen.end()) bandsSeen.push_back(band);
            }
            // At a point its arrow covers the field.
            const QPoint at = pixelAt(pointAt(i, j));
            if (!QRect(8, 8, 496, 496).contains(at)) continue;
            const QovRgbaStruct colour = navgl::colourForValue(*scales, 0, windSpeedCentis(pointAt(i, j), 0));
            const QColor field = shaded(colour, chart.pixelColor(at));
            const QColor got = frame.pixelColor(at);
            EXPECT_GT(colourDistance(got, field), 60)
                << "arrow at " << at.x() << "," << at.y() << ": " << got.name().toStdString() << " over field "
                << field.name().toStdString();
            ++arrowsChecked;
        }
    EXPECT_GE(shadingChecked, 10);
    EXPECT_GE(bandsSeen.size(), 3u) << "the view holds several speed bands";
    EXPECT_GE(arrowsChecked, 16);
}

TEST_F(WeatherOnTheChart, LakeOverlayColoursTheLakeAndLabelsItWhenAsked) {
    using namespace qov::weather;
    const QString raster = writeDescription("lake0.json", description(server, "lake_raster", "png", 12, true));
    const QString vector = writeDescription("lake1.json", description(server, "lake_vector", "pbf", 10, false));
    QNavMapStyleTarget style(&harness->map());
    LakeTempsOverlay lake(style, false, [&](int kind) { return kind == 0 ? raster : vector; });
    lake.addAll();
    ASSERT_TRUE(harness->waitUntilLoaded());
    const QImage plain = harness->grab();
    EXPECT_TRUE(harness->save(plain, "weather-lake.png"));

    const QPoint centre = pixelOf(kLake);
    const QPoint outside = pixelOf({kLake.first + 2.5 * kLakeRadiusDegrees, kLake.second});
    ASSERT_TRUE(QRect(0, 0, 512, 512).contains(centre));
    ASSERT_TRUE(QRect(0, 0, 512, 512).contains(outside));
    // Inside the disc, clear of the label's place, the lake's colour; outside it the chart.
    const QPoint inside = pixelOf({kLake.first - 0.6 * kLakeRadiusDegrees, kLake.second});
    EXPECT_LE(colourDistance(plain.pixelColor(inside), kLakeColour), 9) << plain.pixelColor(inside).name().toStdString();
    EXPECT_LE(colourDistance(plain.pixelColor(centre), kLakeColour), 9) << "no label before the box is checked";
    EXPECT_LE(colourDistance(plain.pixelColor(outside), chart.pixelColor(outside)), 9);

    lake.setTextVisible(true);
    ASSERT_TRUE(harness->waitUntilLoaded());
    const QImage labelled = harness->grab();
    EXPECT_TRUE(harness->save(labelled, "weather-lake-text.png"));
    // White text with a black halo over the lake's centre.
    int white = 0, black = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -30; dx <= 30; ++dx) {
            const QColor c = labelled.pixelColor(centre + QPoint(dx, dy));
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235) ++white;
            if (c.red() < 90 && c.green() < 90 && c.blue() < 90) ++black;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(black, 10);
    EXPECT_LE(colourDistance(labelled.pixelColor(inside), kLakeColour), 9);
}

namespace {

// The main window's side of the weather overlays, over the harness's map.
class MapHost : public qov::weather::WeatherOverlayHost {
public:
    explicit MapHost(maptest::MapHarness& h) : harness(h), style(&h.map()) {}
    QWidget* hostWidget() override { return &harness.window(); }
    qov::weather::WeatherStyleTarget& weatherStyle() override { return style; }
    QString assetFolder() const override { return maptest::assetsFolder(); }
    void setMapZoom(double) override {} // the view stays on the demo chart
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* ids,
                            std::vector<FeatureProperties>& out) override {
        harness.map().featuresInsideRect(x1, y1, x2, y2, ids, out);
    }
    QNav::Coordinate coordinateForPixel(const QPointF& p) override { return harness.map().coordinateForPixel(p); }
    QPointF pixelForCoordinate(const QNav::Coordinate& c) override { return harness.map().pixelForCoordinate(c); }
    void togglePrediction(qov::ForecastType type) override { toggled.push_back(qov::forecastTypeCode(type)); }
    qov::weather::GribOverlayViewController* currentGribOverlay() override { return current; }
    void toggleLakeTempsOverlay() override {}

    maptest::MapHarness& harness;
    qov::weather::QNavMapStyleTarget style;
    qov::weather::GribOverlayViewController* current = nullptr;
    std::vector<int> toggled;
};

} // namespace

// The forecast overlay's controller on the real map: its first step draws
// the arrows, and a tap on one reads the values the tile holds for it.
TEST_F(WeatherOnTheChart, TapOnAnArrowShowsTheTilesValues) {
    using namespace qov::weather;
    qov::test::TempStorage storage;
    ASSERT_TRUE(storage.prepared);
    qov::AppOptions& options = qov::AppOptions::instance();
    options.setDistanceUnit(2); // knots
    options.setWeatherShadingDisabled(false);
    qov::writeScrambledTextFile(options.weatherTilesetJsonPath(0),
                                description(server, "wind", "pbf", kForecastMaxZoom, false));
    MapHost host(*harness);
    GribOverlayViewController controller(&host, qov::ForecastType::Wind);
    host.current = &controller;
    auto steps = std::make_shared<TimeRcolTcolVec>();
    steps->emplace_back(1766102400, QStringLiteral("r0"), QStringLiteral("t0"));
    steps->emplace_back(1766113200, QStringLiteral("r1"), QStringLiteral("t1"));
    controller.predictionTimeColumnArray(
        std::make_shared<const std::pair<std::shared_ptr<const TimeRcolTcolVec>, QString>>(steps, QStringLiteral("s")));
    controller.showPredictionAt(0);
    controller.pause();
    ASSERT_NE(nullptr, controller.mapOverlay());
    ASSERT_TRUE(harness->waitUntilLoaded());
    const QImage frame = harness->grab();
    EXPECT_TRUE(harness->save(frame, "weather-wind-controller.png"));

    // A forecast point near the view's centre: its tile and cell.
    const double n = std::pow(2.0, kForecastMaxZoom);
    const double fx = (kCentre.second + 180.0) / 360.0 * n;
    const double latRad = kCentre.first * kPi / 180.0;
    const double fy = (1.0 - std::log(std::tan(latRad) + 1.0 / std::cos(latRad)) / kPi) / 2.0 * n;
    const int tx = static_cast<int>(fx), ty = static_cast<int>(fy);
    const int i = static_cast<int>((fx - tx) * kGrid), j = static_cast<int>((fy - ty) * kGrid);
    const LonLat point = tilePoint(kForecastMaxZoom, tx, ty, cellCentre(i), cellCentre(j));
    const QPoint at = pixelOf({point.lat, point.lon});
    ASSERT_TRUE(QRect(0, 0, 512, 512).contains(at));

    ASSERT_TRUE(controller.onTap(at.x(), at.y()));
    const auto& tapped = controller.tappedValues();
    ASSERT_EQ(1u, tapped.count("r0"));
    ASSERT_EQ(1u, tapped.count("t0"));
    EXPECT_EQ(windSpeedCentis(point, 0), tapped.at("r0"));
    EXPECT_EQ(windDirectionCentis(point), tapped.at("t0"));
    EXPECT_EQ(windSpeedCentis(point, 1), tapped.at("r1")) << "every step's values come with the feature";
    ASSERT_NE(nullptr, controller.bubble());
    EXPECT_TRUE(controller.bubble()->isVisible());
    // Speeds read in knots, truncated to hundredths.
    const double knots = std::floor(windSpeedCentis(point, 0) / 100.0 * 3600.0 / 1852.0 * 100.0) / 100.0;
    EXPECT_TRUE(controller.bubble()->text().startsWith(QString::number(knots, 'f', 2) + " knots, "))
        << controller.bubble()->text().toStdString() << " for " << knots;
    EXPECT_TRUE(controller.isPaused());

    // Between the points, nothing to tap: the bubble goes.
    const LonLat between = tilePoint(kForecastMaxZoom, tx, ty, cellCentre(i) + kExtent / kGrid / 2.0,
                                     cellCentre(j) + kExtent / kGrid / 2.0);
    const QPoint gap = pixelOf({between.lat, between.lon});
    EXPECT_FALSE(controller.onTap(gap.x(), gap.y()));
    EXPECT_FALSE(controller.bubble()->isVisible());
    EXPECT_TRUE(host.toggled.empty());
}

int main(int argc, char** argv) {
    maptest::app();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
