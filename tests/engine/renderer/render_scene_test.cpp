// The render_scene tool: a style with inline GeoJSON drawn to a PNG whose
// pixels show the background, a fill with a hole and a filtered, translucent
// fill; a gallery of one picture per layer type; a chart tile store made by
// GDAL drawn with its fills, lines and labels at three zooms; usage, file and
// JSON errors give their exit codes.

#include "engine/util/image.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/wait.h>

using qovtest::Rgba;

namespace {

const std::string tool = RENDER_SCENE_PROGRAM;
const std::string data = QOV_TEST_DATA_DIR;
const std::string assets = QOV_ASSETS_DIR;

// Runs the tool; what it prints on either channel goes to this test's log,
// so that a sanitizer's report behind an unexpected exit code can be read.
int run(const std::string& arguments) {
    FILE* out = popen((tool + " " + arguments + " 2>&1").c_str(), "r");
    if (!out) return -1;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    const int status = pclose(out);
    if (!text.empty()) std::cout << "render_scene " << arguments << ":\n" << text << std::flush;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string outputFile(const std::string& name) {
    const char* dir = std::getenv("QOV_TEST_OUTPUT_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

navgl::PremultipliedImage readPNG(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return navgl::decodeImage(s.str());
}

} // namespace

TEST(RenderScene, DrawsTheStyleToAPNG) {
    const std::string out = outputFile("render-scene-fixture.png");
    std::remove(out.c_str());
    ASSERT_EQ(run(data + "/render/scene.json " + out + " --size 400x200 --center 0,100 --zoom 0.5"), 0);
    const navgl::PremultipliedImage image = readPNG(out);
    ASSERT_EQ(image.size, (navgl::Size{400, 200}));
    // 362 px per world: lon 100 at x 200, one degree ~1.006 px.
    const Rgba sea{16, 64, 160, 255};
    const Rgba land{224, 192, 128, 255};
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 390, 20), sea, 1)) << qovtest::pixel(image, 390, 20);
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 60, 30), land, 1)) << qovtest::pixel(image, 60, 30);
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 20, 100), sea, 1)) << "the hole " << qovtest::pixel(image, 20, 100);
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 240, 100), Rgba{136, 32, 80, 255}, 2))
        << "half red over the sea " << qovtest::pixel(image, 240, 100);
}

namespace {

struct Point {
    double x, y;
};

// Web Mercator with 512-pixel tiles, as the map draws, relative to a view
// of `size` centred on (centreLat, centreLon).
Point toPixel(double lat, double lon, double zoom, double centreLat, double centreLon, navgl::Size size) {
    const double world = 512 * std::pow(2.0, zoom);
    auto project = [&](double la, double lo) {
        const double y = std::log(std::tan(la * M_PI / 180) + 1 / std::cos(la * M_PI / 180));
        return Point{(lo + 180) / 360 * world, (1 - y / M_PI) / 2 * world};
    };
    const Point p = project(lat, lon), c = project(centreLat, centreLon);
    return {p.x - c.x + size.width / 2.0, p.y - c.y + size.height / 2.0};
}

// Pixels within `tolerance` of `colour` in the box of half-size (dx, dy)
// around `p`.
int countNear(const navgl::PremultipliedImage& image, Point p, int dx, int dy, const Rgba& colour, int tolerance) {
    int count = 0;
    for (int y = int(p.y) - dy; y <= int(p.y) + dy; ++y) {
        for (int x = int(p.x) - dx; x <= int(p.x) + dx; ++x) {
            if (x < 0 || y < 0 || x >= int(image.size.width) || y >= int(image.size.height)) continue;
            if (qovtest::near(qovtest::pixel(image, uint32_t(x), uint32_t(y)), colour, tolerance)) ++count;
        }
    }
    return count;
}

} // namespace

// The synthetic chart (tools/chart_fixtures): four depth areas west to east
// (drying, 2.4 m, a dredged area, 25.5 m) between 60 S and 60 N, a depth
// contour along 70 S, a bridge along 70 N, soundings labelled with their
// depth and a light with its characteristic, read from a tile store made by
// GDAL's MVT writer, through the map's file source, tiles and workers, with
// glyphs from the assets.
TEST(RenderScene, DrawsAChartTileStoreWithFillsLinesAndLabels) {
    const Rgba land{0xf0, 0xe0, 0xb0, 255}, drying{0x80, 0xc0, 0x80, 255}, shallow{0x60, 0xa0, 0xe0, 255},
        dredged{0xa0, 0xc8, 0xf0, 255}, deep{255, 255, 255, 255}, contour{0x20, 0x20, 0x20, 255},
        bridge{0xc0, 0x00, 0xc0, 255}, black{0, 0, 0, 255}, red{0xd0, 0, 0, 255};
    struct Colour {
        double lat, lon;
        Rgba expected;
    };
    struct Label {
        double lat, lon;
        Rgba colour;
    };
    struct View {
        double zoom, lat, lon;
        navgl::Size size;
        std::vector<Colour> colours;
        std::vector<Label> labels;
    };
    const View views[] = {
        {0, 0, 0, {512, 512},
         {{0, -130, drying}, {-30, -45, shallow}, {-30, 45, dredged}, {-30, 130, deep}, {0, 175, land},
          {-70, 0, contour}, {70, -135, bridge}, {-75, 0, land}, {75, -135, land}},
         {{30, -45, black}, {30, 135, black}, {0, 45, red}}},
        {1.5, 10, 0, {512, 512},
         {{-20, -50, shallow}, {-20, 20, dredged}, {-20, -1, shallow}, {-20, 1, dredged}},
         {{30, -45, black}, {0, 45, red}}},
        // The store's deepest tiles: the west edge of the 2.4 m area and its sounding.
        {3, 30, -67, {640, 400},
         {{20, -92, drying}, {20, -88, shallow}, {22, -60, shallow}},
         {{30, -45, black}}},
    };
    for (const View& v : views) {
        const std::string name = "render-scene-chart-z" + std::to_string(int(v.zoom * 10)) + ".png";
        SCOPED_TRACE(name);
        const std::string out = outputFile(name);
        std::remove(out.c_str());
        char camera[128];
        std::snprintf(camera, sizeof camera, " --size %ux%u --center %g,%g --zoom %g", v.size.width, v.size.height,
                      v.lat, v.lon, v.zoom);
        ASSERT_EQ(run(data + "/render/chart_scene.json " + out + " --chart-store " + data +
                      "/render/chart_store.db --assets " + assets + camera),
                  0);
        const navgl::PremultipliedImage image = readPNG(out);
        ASSERT_EQ(image.size, v.size);
        for (const Colour& c : v.colours) {
            const Point p = toPixel(c.lat, c.lon, v.zoom, v.lat, v.lon, v.size);
            ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < v.size.width && p.y < v.size.height) << c.lat << "," << c.lon;
            const Rgba got = qovtest::pixel(image, uint32_t(p.x), uint32_t(p.y));
            EXPECT_TRUE(qovtest::near(got, c.expected, 2)) << c.lat << "," << c.lon << ": " << got;
        }
        // A label is text of its colour around its point, and no such text
        // lies on plain water beside it.
        for (const Label& l : v.labels) {
            const Point p = toPixel(l.lat, l.lon, v.zoom, v.lat, v.lon, v.size);
            EXPECT_GE(countNear(image, p, 40, 12, l.colour, 40), 15) << "label at " << l.lat << "," << l.lon;
            const Point below = toPixel(l.lat - 15, l.lon, v.zoom, v.lat, v.lon, v.size);
            EXPECT_EQ(countNear(image, below, 40, 12, l.colour, 40), 0) << "beside " << l.lat << "," << l.lon;
        }
    }
}

TEST(RenderScene, ErrorsExitWithTheirCodes) {
    const std::string out = outputFile("render-scene-error.png");
    const std::string notJSON = outputFile("render-scene-not-json.json");
    std::ofstream(notJSON) << "{ \"version\": 8, ";
    struct Case {
        std::string arguments;
        int code;
    };
    const Case cases[] = {
        {"", 2},
        {data + "/render/scene.json", 2},
        {data + "/render/scene.json " + out + " --zoom abc", 2},
        {data + "/render/scene.json " + out + " --zoom 1,5", 2},
        {data + "/render/scene.json " + out + " --size 0x10", 2},
        {data + "/render/scene.json " + out + " --center 95,0", 2},
        {data + "/render/scene.json " + out + " --bogus", 2},
        {data + "/render/no-such-style.json " + out, 2},
        {notJSON + " " + out, 1},
        {data + "/render/scene.json /no-such-folder/out.png", 1},
        // A chart store needs one vector source with a source key; it must exist.
        {data + "/render/scene.json " + out + " --chart-store " + data + "/render/chart_store.db", 2},
        {data + "/render/chart_scene.json " + out + " --chart-store " + data + "/render/no-such-store.db", 2},
        {data + "/render/chart_scene.json " + out + " --assets /no-such-folder", 2},
        {data + "/render/scene.json " + out + " --timeout 0", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.arguments), c.code) << c.arguments;
}

namespace {

const char* const square = R"({"type": "geojson", "data": {"type": "Feature", "properties": {},
    "geometry": {"type": "Polygon", "coordinates": [[[-20, -20], [20, -20], [20, 20], [-20, 20], [-20, -20]]]}}})";

bool red(const Rgba& c) { return c[0] > 200 && c[1] < 40 && c[2] < 40 && c[3] > 200; }

} // namespace

// One picture per layer type, 256 x 256 around 0,0 at zoom 1 (2.84 px a
// degree of longitude), each saved as gallery-TYPE.png in the output folder.
TEST(RenderScene, GalleryOfEveryLayerType) {
    // The raster source's tile: a 4 x 4 magenta image beside the styles, read
    // through its file address.
    navgl::PremultipliedImage magenta({4, 4});
    for (uint32_t i = 0; i < 16; ++i) {
        magenta.data[4 * i] = 255;
        magenta.data[4 * i + 2] = 255;
        magenta.data[4 * i + 3] = 255;
    }
    const std::string rasterTile = outputFile("gallery-raster-tile.png");
    std::ofstream(rasterTile, std::ios::binary) << navgl::encodePNG(magenta);

    struct Check {
        uint32_t x, y;
        std::function<bool(const Rgba&)> holds;
        const char* what;
    };
    auto is = [](Rgba want) { return [want](const Rgba& c) { return qovtest::near(c, want, 2); }; };
    const Rgba clear{0, 0, 0, 0};
    struct Case {
        std::string type, extra, sources, layers;
        std::vector<Check> checks;
    };
    const std::vector<Case> cases = {
        {"background", "", "{}", R"([{"id": "bg", "type": "background", "paint": {"background-color": "#20a040"}}])",
         {{5, 5, is({32, 160, 64, 255}), "colour everywhere"}, {250, 250, is({32, 160, 64, 255}), "colour everywhere"}}},
        {"fill", "", std::string(R"({"s": )") + square + "}",
         R"([{"id": "f", "type": "fill", "source": "s", "paint": {"fill-color": "#ff0000", "fill-antialias": false}}])",
         {{128, 128, is({255, 0, 0, 255}), "inside"}, {128, 60, is(clear), "beyond 20 degrees"}}},
        {"line", "",
         R"({"s": {"type": "geojson", "data": {"type": "Feature", "properties": {},
             "geometry": {"type": "LineString", "coordinates": [[-30, 0], [30, 0]]}}}})",
         R"([{"id": "l", "type": "line", "source": "s", "paint": {"line-color": "#0000ff", "line-width": 8}}])",
         {{128, 128, is({0, 0, 255, 255}), "on the line"},
          {128, 134, is(clear), "beside it"},
          {128 + 95, 128, is(clear), "beyond its end"}}},
        {"circle", "",
         R"({"s": {"type": "geojson", "data": {"type": "Feature", "properties": {},
             "geometry": {"type": "Point", "coordinates": [0, 0]}}}})",
         R"([{"id": "c", "type": "circle", "source": "s", "paint": {"circle-color": "#00ff00", "circle-radius": 20,
             "circle-stroke-color": "#000000", "circle-stroke-width": 4}}])",
         {{128, 128, is({0, 255, 0, 255}), "the centre"},
          {128 + 22, 128, is({0, 0, 0, 255}), "the stroke"},
          {128 + 30, 128, is(clear), "outside"}}},
        {"raster", "",
         R"({"r": {"type": "raster", "tiles": ["file://)" + QFileInfo(QString::fromStdString(rasterTile)).absoluteFilePath().toStdString() +
             R"("], "tileSize": 256}})",
         R"([{"id": "r", "type": "raster", "source": "r", "paint": {"raster-fade-duration": 0}}])",
         {{5, 5, is({255, 0, 255, 255}), "the tile image"}, {200, 60, is({255, 0, 255, 255}), "the tile image"}}},
        {"fill-extrusion", R"("pitch": 60, "bearing": 30,)",
         R"({"s": {"type": "geojson", "data": {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon",
             "coordinates": [[[-10, -10], [10, -10], [10, 10], [-10, 10], [-10, -10]]]}}}})",
         R"([{"id": "e", "type": "fill-extrusion", "source": "s",
             "paint": {"fill-extrusion-color": "#ff0000", "fill-extrusion-height": 1500000}}])",
         {{125, 88, red, "the roof"},
          {105, 115, red, "the wall facing the light"},
          {140, 120, [](const Rgba& c) { return c[3] > 200 && c[0] > 120 && c[0] < 215; }, "the wall in shade"},
          {200, 200, is(clear), "beside the box"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string style = outputFile("gallery-" + c.type + ".json");
        std::ofstream(style) << R"({"version": 8, "center": [0, 0], "zoom": 1, )" << c.extra
                             << R"( "sources": )" << c.sources << R"(, "layers": )" << c.layers << "}";
        const std::string out = outputFile("gallery-" + c.type + ".png");
        std::remove(out.c_str());
        ASSERT_EQ(run(style + " " + out + " --size 256x256"), 0);
        const navgl::PremultipliedImage image = readPNG(out);
        ASSERT_EQ(image.size, (navgl::Size{256, 256}));
        for (const Check& check : c.checks) {
            const Rgba pixel = qovtest::pixel(image, check.x, check.y);
            EXPECT_TRUE(check.holds(pixel)) << check.what << " at " << check.x << "," << check.y << ": " << pixel;
        }
    }
    // Lighter walls face the light than away from it.
    const navgl::PremultipliedImage box = readPNG(outputFile("gallery-fill-extrusion.png"));
    EXPECT_GT(qovtest::pixel(box, 105, 115)[0], qovtest::pixel(box, 140, 120)[0] + 30);
}
