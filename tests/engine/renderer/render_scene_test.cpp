// The render_scene tool: a style with inline GeoJSON drawn to a PNG whose
// pixels show the background, a fill with a hole and a filtered, translucent
// fill; a gallery of one picture per layer type; usage, file and JSON errors
// give their exit codes.

#include "engine/util/image.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

using qovtest::Rgba;

namespace {

const std::string tool = RENDER_SCENE_PROGRAM;
const std::string data = QOV_TEST_DATA_DIR;

int run(const std::string& arguments) {
    const int status = std::system((tool + " " + arguments + " 2>/dev/null").c_str());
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
    // The raster source's tile: a 4 x 4 magenta image beside the styles.
    navgl::PremultipliedImage magenta({4, 4});
    for (uint32_t i = 0; i < 16; ++i) {
        magenta.data[4 * i] = 255;
        magenta.data[4 * i + 2] = 255;
        magenta.data[4 * i + 3] = 255;
    }
    std::ofstream(outputFile("gallery-raster-tile.png"), std::ios::binary) << navgl::encodePNG(magenta);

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
        {"raster", "", R"({"r": {"type": "raster", "tiles": ["gallery-raster-tile.png"], "tileSize": 256}})",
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
