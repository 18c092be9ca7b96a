// Map pictures without a window through the exported creater: the demo
// chart in the day style, with a margin cut away, and each quarter of it;
// the failures a caller sees; the development check's picture file.

#include "app/core/app_options.hpp"
#include "qtapi/headless_png_creater.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/support/png_dump.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");
// A harbour of the demo chart.
constexpr double kLatitude = 54.50, kLongitude = 10.30, kZoom = 12.0;

QImage decoded(const std::string& png) {
    return navgl::util::convertedOnThisThread(
        QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"), QImage::Format_RGBA8888);
}

void save(const QImage& image, const std::string& name) {
    EXPECT_TRUE(image.save(QString::fromStdString(qovtest::outputPath(name)))) << name;
}

class HeadlessPngCreaterTest : public ::testing::Test {
protected:
    // The offscreen context is a hidden GL widget: a widget application.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qov-png-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }

    // The demo chart's store where the chart source reads it, and the
    // built-in sources set up as the application sets them up, read from
    // the local stores only.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile plain(kAssets + QStringLiteral("/styles/plain/nautical-v6.json"));
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
        const QJsonObject sources = QJsonDocument::fromJson(plain.readAll()).object().value("sources").toObject();
        const QString chartKey = sources.value("charts").toObject().value("sourcekey").toString("charts");
        ASSERT_TRUE(QFile::copy(kAssets + QStringLiteral("/charts/dodiradod.db"),
                                folder.filePath(chartKey + QStringLiteral(".db"))));
        settings.setAssetPath(kAssets);
        settings.setTopDirForFiles(folder.path());
        const qov::AppOptionValues options;
        for (const char* id : {"charts", "qovraster", "qovweather"}) {
            const QJsonObject source = sources.value(id).toObject();
            if (source.isEmpty()) continue;
            // From the local stores only: there is no network here, and a
            // hybrid source would ask the chart tile server for every tile
            // the test folder lacks (the station layer's, say), failing the
            // still image.
            const int modeCode = 1;
            settings.addToTmpParsedSourceUpdate(
                id, source.value("sourcekey").toString(id).toStdString(), source.value("url").toString().toStdString(),
                source.value("disabled").toBool(), modeCode, std::string(),
                std::string(id) == "charts" ? options.chartTileKey.toStdString() : std::string(),
                options.chartDescriptionKey.toStdString());
        }
        settings.commitTmpParsedSourceUpdate();
    }

    QTemporaryDir folder;
    QNavMapSettings settings;
};

} // namespace

// With a margin the picture is the middle of a larger render, centred on the
// coordinate; each quarter is the matching quarter of that picture, pixel for
// pixel, so four quarter requests put together give the whole.
TEST_F(HeadlessPngCreaterTest, QuartersOfTheDemoChartMakeTheWholePicture) {
    auto creater = HeadlessPngCreater::createNauticalPngCreater(settings, 1.0);
    ASSERT_TRUE(creater);
    creater->loadStyle(QStringLiteral("asset://styles/nautical-v6.json"));

    std::string png;
    bool ok = false;
    creater->render(kLatitude, kLongitude, kZoom, 256, 256, &png, &ok, 64);
    ASSERT_TRUE(ok);
    const QImage whole = decoded(png);
    save(whole, "png-creater-demo-chart-margin64.png");
    ASSERT_EQ(whole.size(), QSize(256, 256));
    std::set<QRgb> colours;
    for (int y = 0; y < 256; y += 8)
        for (int x = 0; x < 256; x += 8) colours.insert(whole.pixel(x, y));
    EXPECT_GE(colours.size(), 4u) << "the chart is drawn, not only its background";

    QImage joined(256, 256, QImage::Format_RGBA8888);
    joined.fill(Qt::black);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
            std::string part;
            creater->render(kLatitude, kLongitude, kZoom, 256, 256, &part, &ok, 64, column, row);
            ASSERT_TRUE(ok);
            const QImage quarter = decoded(part);
            save(quarter, "png-creater-demo-chart-quarter-" + std::to_string(column) + std::to_string(row) + ".png");
            ASSERT_EQ(quarter.size(), QSize(128, 128));
            EXPECT_EQ(quarter, whole.copy(column * 128, row * 128, 128, 128));
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) joined.setPixel(column * 128 + x, row * 128 + y, quarter.pixel(x, y));
        }
    }
    save(joined, "png-creater-demo-chart-quarters-joined.png");
    EXPECT_EQ(joined, whole);

    // Without a margin the whole render comes back, at the pixel ratio.
    creater->render(kLatitude, kLongitude, kZoom, 200, 100, &png, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(decoded(png).size(), QSize(200, 100));
}

// At pixel ratio 2 sizes are logical: a quarter of a 128 x 128 picture is
// 128 x 128 device pixels, taken from the matching place of the whole.
TEST_F(HeadlessPngCreaterTest, QuarterAtPixelRatioTwo) {
    auto creater = HeadlessPngCreater::createNauticalPngCreater(settings, 2.0);
    creater->loadStyle(QStringLiteral("asset://styles/nautical-v6.json"));
    std::string png;
    bool ok = false;
    creater->render(kLatitude, kLongitude, kZoom, 128, 128, &png, &ok);
    ASSERT_TRUE(ok);
    const QImage whole = decoded(png);
    ASSERT_EQ(whole.size(), QSize(256, 256));
    creater->render(kLatitude, kLongitude, kZoom, 128, 128, &png, &ok, 0, 1, 0);
    ASSERT_TRUE(ok);
    const QImage quarter = decoded(png);
    save(quarter, "png-creater-demo-chart-ratio2-quarter-10.png");
    EXPECT_EQ(quarter, whole.copy(128, 0, 128, 128));
}

// A quarter outside the picture and a style that cannot load give no
// picture and leave the caller's bytes alone; a coordinate that is no
// coordinate throws with *ok false. A good render afterwards still works.
TEST_F(HeadlessPngCreaterTest, FailuresLeaveThePreviousBytes) {
    auto creater = HeadlessPngCreater::createNauticalPngCreater(settings, 1.0);
    creater->loadStyle(QStringLiteral("asset://styles/nautical-v6.json"));
    std::string png = "previous";
    bool ok = true;
    creater->render(kLatitude, kLongitude, kZoom, 64, 64, &png, &ok, 0, 2, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(png, "previous");

    ok = true;
    EXPECT_THROW(creater->render(std::nan(""), kLongitude, kZoom, 64, 64, &png, &ok), std::domain_error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(png, "previous");

    creater->render(kLatitude, kLongitude, kZoom, 64, 64, &png, &ok, 16, 0, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(decoded(png).size(), QSize(32, 32));

    auto broken = HeadlessPngCreater::createNauticalPngCreater(settings, 1.0);
    broken->loadStyle(QStringLiteral("asset://styles/no-such-style.json"));
    ok = true;
    broken->render(kLatitude, kLongitude, kZoom, 64, 64, &png, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(png, "previous") << "the good render's bytes";
}

// The development check writes "out.png" into the working folder and says
// so by its status; without the assets folder it writes nothing and fails.
TEST_F(HeadlessPngCreaterTest, DevelopmentCheckWritesOutPng) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QByteArray assets = qgetenv("QOV_APP_ASSETS_DIR");
    const qov::AppOptionValues options;

    qunsetenv("QOV_APP_ASSETS_DIR");
    EXPECT_EQ(try_headless_exper(options.chartTileKey.toStdString(), options.chartDescriptionKey.toStdString()), 1);
    EXPECT_FALSE(QFile::exists(QStringLiteral("out.png")));

    qputenv("QOV_APP_ASSETS_DIR", kAssets.toLocal8Bit());
    const int status = try_headless_exper(options.chartTileKey.toStdString(), options.chartDescriptionKey.toStdString());
    if (status != 0 && !QFile::exists(QStringLiteral("out.png"))) {
        if (assets.isNull()) qunsetenv("QOV_APP_ASSETS_DIR"); else qputenv("QOV_APP_ASSETS_DIR", assets);
        QDir::setCurrent(previous);
        // Its fixed view lies outside every local store, so its hybrid
        // sources ask the chart tile server, which a machine without network
        // cannot reach; a failed tile fails a still image.
        GTEST_SKIP() << "the development check's view needs the chart tile server";
    }
    EXPECT_EQ(status, 0);
    const QImage out(QStringLiteral("out.png"));
    EXPECT_EQ(out.size(), QSize(512, 512));
    if (!out.isNull()) save(out, "png-creater-development-check.png");

    if (assets.isNull()) qunsetenv("QOV_APP_ASSETS_DIR"); else qputenv("QOV_APP_ASSETS_DIR", assets);
    QDir::setCurrent(previous);
}
