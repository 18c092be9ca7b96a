// Rebuilding a 10,000-marker group and a 40,000-point polyline on the GUI
// thread: their GeoJSON text or feature values, and the source update of a
// real map (the goal is one 60 Hz frame, 16 ms). Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/qtapi/marker_layer_benchmark

#include "engine/base/json.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/geojson_json.hpp"
#include "engine/geojson/tiler.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/qtapi/fake_marker_layer_map.hpp"
#include "tests/support/gl_test_context.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int markerCount = 10000;

std::vector<std::shared_ptr<navglh::Marker>> markers() {
    std::vector<std::shared_ptr<navglh::Marker>> list;
    for (int k = 0; k < markerCount; ++k) {
        list.push_back(std::make_shared<navglh::UserMarker>(-178.2 + 3.6 * (k % 100), -79.2 + 1.6 * (k / 100),
                                                            "qov_id_0", 0, float(k % 360), 1.0f,
                                                            k % 10 == 0 ? "AIS \"target\" " + std::to_string(k)
                                                                        : std::string()));
    }
    return list;
}

void GeoJsonOfTenThousandMarkers(benchmark::State& state) {
    const auto list = markers();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const navglh::GeoJsonText text = navglh::markerFeatureCollection(list);
        bytes = std::size_t(text.text.size());
        benchmark::DoNotOptimize(text.text.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(GeoJsonOfTenThousandMarkers)->Unit(benchmark::kMillisecond);

// What a redraw hands the map instead of text: a copy of the markers'
// values (GUI thread), and the features made from it for the first tile cut
// (a tile worker).
void FeatureValuesOfTenThousandMarkers(benchmark::State& state) {
    const auto list = markers();
    for (auto _ : state) {
        navglh::MarkerFeatures features(list);
        benchmark::DoNotOptimize(&features);
    }
}
BENCHMARK(FeatureValuesOfTenThousandMarkers)->Unit(benchmark::kMillisecond);

void MakeTenThousandMarkerFeaturesOnAWorker(benchmark::State& state) {
    const navglh::MarkerFeatures features(markers());
    for (auto _ : state) {
        navgl::FeatureCollection made = features.make();
        benchmark::DoNotOptimize(made.data());
    }
}
BENCHMARK(MakeTenThousandMarkerFeaturesOnAWorker)->Unit(benchmark::kMillisecond);

// The engine's share of a redraw: reading the text back, and tiling it.
void ParseTenThousandMarkerGeoJson(benchmark::State& state) {
    const QByteArray text = navglh::markerFeatureCollection(markers()).text;
    for (auto _ : state) {
        std::string error;
        auto parsed = navgl::geojson::parse(std::string_view(text.constData(), std::size_t(text.size())), error);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(ParseTenThousandMarkerGeoJson)->Unit(benchmark::kMillisecond);

// The same through a parsed JSON document, as texts that the direct reading
// declines are read: the figure to compare with.
void ParseTenThousandMarkerGeoJsonThroughADocument(benchmark::State& state) {
    const QByteArray text = navglh::markerFeatureCollection(markers()).text;
    for (auto _ : state) {
        rapidjson::Document document;
        navgl::parseJSON(document, std::string_view(text.constData(), std::size_t(text.size())));
        std::string error;
        auto parsed = navgl::geojson::toGeoJSON(document, error);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(ParseTenThousandMarkerGeoJsonThroughADocument)->Unit(benchmark::kMillisecond);

void TileTenThousandMarkers(benchmark::State& state) {
    const QByteArray text = navglh::markerFeatureCollection(markers()).text;
    std::string error;
    const auto parsed = navgl::geojson::parse(std::string_view(text.constData(), std::size_t(text.size())), error);
    navgl::geojson::TilerOptions options;
    options.indexMaxZoom = 5;
    options.indexMaxPoints = 100000;
    options.extent = 8192;
    for (auto _ : state) {
        navgl::geojson::GeoJSONTiler tiler(*parsed, options);
        benchmark::DoNotOptimize(&tiler);
    }
}
BENCHMARK(TileTenThousandMarkers)->Unit(benchmark::kMillisecond);

// A 512 x 512 map of one blue background, its cache in a folder of its own;
// without a GL context (gl.error() says why) it has no map.
struct BackgroundMap {
    BackgroundMap() {
        if (!gl.error().empty()) return;
        QNavMapSettings settings;
        settings.setCacheDatabasePath(folder.filePath("cache.sqlite"));
        map = std::make_unique<QNavMap>(nullptr, settings, QSize(512, 512), 1.0);
        map->setStyleJson(QStringLiteral(R"({"version": 8, "sources": {}, "layers": [{"id": "bg",
        "type": "background", "paint": {"background-color": "#2060c0"}}]})"));
    }
    qovtest::GlTestContext gl;
    QTemporaryDir folder;
    std::unique_ptr<QNavMap> map;
};

// Every marker moves, then one redraw hands the markers' values to the
// group's GeoJSON source in the map's style.
void RebuildTenThousandMarkerGroupOnAMap(benchmark::State& state) {
    BackgroundMap on;
    if (!on.gl.error().empty()) {
        state.SkipWithError(on.gl.error().c_str());
        return;
    }
    QNavMap& map = *on.map;
    auto group = map.makeAndAddMarkerGroup(false, 300);
    for (const auto& marker : markers()) {
        const auto* m = static_cast<const navglh::UserMarker*>(marker.get());
        group->addMarkerAtLonLat(false, m->longitude, m->latitude, m->icon, false, m->anchorKind, 1.0f, m->angle, 1,
                                 m->text);
    }
    navglh::MarkerLayerTestAccess::redraw(*group);
    double step = 0;
    for (auto _ : state) {
        step += 1e-5;
        for (const auto& marker : group->getUserMarkersV()) {
            auto* m = static_cast<navglh::UserMarker*>(marker.get());
            group->moveMarker(marker, m->longitude + step, m->latitude, false);
        }
        navglh::MarkerLayerTestAccess::redraw(*group);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(RebuildTenThousandMarkerGroupOnAMap)->Unit(benchmark::kMillisecond);

// ---- a 40,000-point polyline (an auto-route) ----

constexpr int linePoints = 40000;

// Longitude, latitude pairs along a zigzag.
std::vector<double> lineValues() {
    std::vector<double> values;
    values.reserve(std::size_t(linePoints) * 2);
    for (int i = 0; i < linePoints; ++i) {
        values.push_back(10.0 + 0.0001 * i);
        values.push_back(54.0 + 0.00005 * (i % 200));
    }
    return values;
}

std::vector<std::shared_ptr<std::vector<navglh::CLLocationCoordinate2D>>> lineSegments() {
    const std::vector<double> values = lineValues();
    auto segment = std::make_shared<std::vector<navglh::CLLocationCoordinate2D>>();
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) segment->emplace_back(values[k + 1], values[k]);
    return {segment};
}

void GeoJsonOfA40000PointPolyline(benchmark::State& state) {
    const auto segments = lineSegments();
    for (auto _ : state) {
        const navglh::GeoJsonText text = navglh::lineFeatureCollection(segments, {""});
        benchmark::DoNotOptimize(text.text.constData());
    }
}
BENCHMARK(GeoJsonOfA40000PointPolyline)->Unit(benchmark::kMillisecond);

// What a redraw hands the map instead of text: a copy of the vertices (GUI
// thread), and the features made from it for the first tile cut (a tile
// worker).
void FeatureValuesOfA40000PointPolyline(benchmark::State& state) {
    const auto segments = lineSegments();
    for (auto _ : state) {
        navglh::LineFeatures features(segments, {""});
        benchmark::DoNotOptimize(&features);
    }
}
BENCHMARK(FeatureValuesOfA40000PointPolyline)->Unit(benchmark::kMillisecond);

void MakeA40000PointPolylinesFeaturesOnAWorker(benchmark::State& state) {
    const navglh::LineFeatures features(lineSegments(), {""});
    for (auto _ : state) {
        navgl::FeatureCollection made = features.make();
        benchmark::DoNotOptimize(made.data());
    }
}
BENCHMARK(MakeA40000PointPolylinesFeaturesOnAWorker)->Unit(benchmark::kMillisecond);

// The line is set anew, then one redraw hands it to the polyline's GeoJSON
// source in the map's style.
void RebuildA40000PointPolylineOnAMap(benchmark::State& state) {
    BackgroundMap on;
    if (!on.gl.error().empty()) {
        state.SkipWithError(on.gl.error().c_str());
        return;
    }
    QNavMap& map = *on.map;
    auto line = map.makeAndAddPolyline();
    std::vector<double> values = lineValues();
    line->addLineSegment(values.data(), unsigned(values.size()), false, nullptr);
    navglh::MarkerLayerTestAccess::redraw(*line);
    for (auto _ : state) {
        for (std::size_t k = 0; k < values.size(); k += 2) values[k] += 1e-5;
        line->clear(false);
        line->addLineSegment(values.data(), unsigned(values.size()), false, nullptr);
        navglh::MarkerLayerTestAccess::redraw(*line);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(RebuildA40000PointPolylineOnAMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qovtest::guiApp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
