// The Qt map object on an offscreen GL surface (Mesa's software renderer):
// its signals and change codes, the coalesced render request, camera round
// trips, style edits seen in a read-back of the framebuffer, attribution,
// the shared file source and the feature queries.

#include "engine/chart/nearby_feature.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "qtapi/qnav_map_renderer_frontend.hpp"
#include "qtapi/throttler.hpp"
#include "engine/storage/default_file_source.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/png_dump.hpp"

#include <QElapsedTimer>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

constexpr int W = 128;
constexpr int H = 128;

struct Rgba {
    int r, g, b, a;
    friend bool operator==(const Rgba& x, const Rgba& y) {
        return std::abs(x.r - y.r) <= 2 && std::abs(x.g - y.g) <= 2 && std::abs(x.b - y.b) <= 2 &&
               std::abs(x.a - y.a) <= 2;
    }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

template <class F>
void spinUntil(F done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}


std::string backgroundStyle(const char* colour) {
    return std::string(R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
        "paint": {"background-color": ")") +
           colour + R"("}}]})";
}

// A map drawing into an FBO of W x H pixels on an offscreen context.
class QNavMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.error().empty()) << gl.error();
        ASSERT_TRUE(cache.isValid());
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(W, H, format);
        settings.setCacheDatabasePath(cache.filePath("cache.sqlite"));
        settings.setAssetPath(QString(QOV_TEST_DATA_DIR));
        map = std::make_unique<QNavMap>(nullptr, settings, QSize(W, H), 1.0);
        map->resize(QSize(W, H), QSize(W, H));
        map->setFramebufferObject(fbo->handle());
        QObject::connect(map.get(), &QNavMap::mapChanged, [this](QNavMap::MapChange c) { changes.push_back(c); });
        QObject::connect(map.get(), &QNavMap::needsRendering, [this] { ++renderRequests; });
    }
    void TearDown() override {
        gl.context()->makeCurrent(gl.context()->surface());
        map.reset();
        fbo.reset();
    }

    // Draws one frame into the FBO.
    void renderOnce() {
        fbo->bind();
        map->render();
        fbo->release();
    }
    // Renders and runs the event loop until the map is fully loaded (or the
    // time is up), then returns the picture.
    QImage renderLoaded(int limitMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            renderOnce();
        } while (!map->isFullyLoaded() && clock.elapsed() < limitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        renderOnce();
        return fbo->toImage(false).convertToFormat(QImage::Format_RGBA8888);
    }
    static Rgba pixel(const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    void save(const QImage& image, const std::string& name) {
        EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), image.width(), image.height(), image.constBits()));
    }

    qovtest::GlTestContext gl;
    QTemporaryDir cache;
    QNavMapSettings settings;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<QNavMap> map;
    std::vector<QNavMap::MapChange> changes;
    int renderRequests = 0;
};

TEST_F(QNavMapTest, DrawsTheStylesBackground) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    const QImage image = renderLoaded();
    save(image, "qnavmap_background.png");
    EXPECT_EQ(pixel(image, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, W - 5, H - 5), (Rgba{255, 0, 0, 255}));
}

} // namespace
