// The render_scene tool: a style with inline GeoJSON drawn to a PNG whose
// pixels show the background, a fill with a hole and a filtered, translucent
// fill; usage, file and JSON errors give their exit codes.

#include "engine/util/image.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

#include <cstdio>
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
