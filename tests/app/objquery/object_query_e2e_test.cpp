// End to end on the demo chart: the map draws the harbour, a tap beside the
// harbour light (its sectors drawn over the basin) finds the light, the
// basin's depth area and what else is charted there, and the object query
// lists them with their icons. Runs on an offscreen GL surface.

#include "app/core/app_options.hpp"
#include "app/objquery/object_query_dialog.hpp"
#include "engine/base/nearby_feature.hpp"
#include "engine/globals/chart_settings.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/qtapi/offscreen_map.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"
#include "tests/support/wait.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int W = 512;
constexpr int H = 512;
const QString kAssets = QStringLiteral(QOV_ASSETS_DIR);
const QNav::Coordinate kHarbourLight(54.531, 10.316);

// The built-in chart source reads its tiles with its keys.
void setUpBuiltInSources() {
    const std::string descriptionKey = "0x3B,0xA7,0x0D,0xC1,0x5E,0x86,0x12,0xD8";
    navgl::addToTmpParsedSourceUpdates("charts", "dodiradod", "asset://styles/dodiradod.json", false, 2, "",
                                       "0x7A,0x1F,0xB3,0x4D,0xE6,0x08,0x9C,0x31", descriptionKey);
    navgl::addToTmpParsedSourceUpdates("qovweather", "qovweather", "asset://styles/qovweather.json", false, 1, "",
                                       "", descriptionKey);
    navgl::commitTmpParsedSourceUpdates();
}

} // namespace

TEST(ObjectQueryOnTheDemoChart, ATapOnTheHarbourLightListsWhatIsChartedThere) {
    qovtest::GlTestContext gl;
    ASSERT_TRUE(gl.error().empty()) << gl.error();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(QFile::copy(kAssets + "/charts/dodiradod.db", work.filePath("dodiradod.db")));
    navgl::setTopDirForFiles((work.path() + "/").toStdString());
    setUpBuiltInSources();
    qov::AppOptions::instance().setDepthUnit(1);
    qov::AppOptions::instance().setDepthOffset(0.0f);

    const QString style = qovtest::readStyleFile(kAssets + "/styles/plain/nautical-v6.json");
    ASSERT_FALSE(style.isEmpty());

    auto view = std::make_unique<qovtest::OffscreenMap>(QSize(W, H), work.filePath("cache.sqlite"), kAssets);
    QNavMap* map = view->map.get();
    map->setStyleJson(style);
    map->setCoordinateZoom(kHarbourLight, 14.5);

    qovtest::waitFor(
        [&] {
            view->renderOnce();
            return map->isFullyLoaded();
        },
        15000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    view->renderOnce();
    const QImage chart = view->image();
    qovtest::savePng(chart, "object_query_demo_chart.png");

    const QPointF light = map->pixelForCoordinate(kHarbourLight);
    EXPECT_NEAR(light.x(), W / 2, 1.0);
    EXPECT_NEAR(light.y(), H / 2, 1.0);
    // 40 pixels west of the light: over the basin (its edge lies 32 pixels
    // west of the light), within the light's reach (45 pixels at this zoom).
    const QPointF at = light - QPointF(40, 0);
    auto result = std::make_shared<navgl::FeaturesAtPoint>();
    map->findFeaturesAtPoint(at.x(), at.y(), "charts", result.get(), false);
    ASSERT_FALSE(result->error) << result->errorMessage;
    std::vector<std::string> classes;
    for (const auto& f : result->features) {
        classes.push_back(f->className());
        std::cerr << f->className() << ": " << f->propertiesText() << "\n";
    }
    ASSERT_FALSE(classes.empty());
    EXPECT_NE(std::find(classes.begin(), classes.end(), "LIGHTS"), classes.end());
    EXPECT_NE(std::find(classes.begin(), classes.end(), "DEPARE"), classes.end());
    EXPECT_EQ(classes.back(), "DEPARE"); // areas after points and lines

    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* dialog = qov::objquery::createObjectQueryDetailsDialog(&window, result, kAssets);
    dialog->resize(800, 500);
    dialog->show();
    QCoreApplication::processEvents();
    QListWidget* list = dialog->listWidget();
    ASSERT_EQ(list->count(), int(result->features.size()));
    bool depthArea = false, sectorLight = false;
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        if (text.startsWith("LIGHTS (") && text.contains("Fl WRG 3s")) {
            sectorLight = true;
            EXPECT_TRUE(text.endsWith("[Light]")) << text.toStdString();
            EXPECT_FALSE(list->item(i)->icon().isNull()); // its sector arc
        }
        if (text.startsWith("DEPARE (")) {
            depthArea = true;
            EXPECT_TRUE(text.endsWith("[Depth area]")) << text.toStdString();
            EXPECT_FALSE(list->item(i)->icon().isNull()); // its fill sample
        }
    }
    EXPECT_TRUE(depthArea);
    EXPECT_TRUE(sectorLight);
    qovtest::savePng(dialog->grab().toImage(), "object_query_demo_dialog.png");
    delete dialog;

    view.reset();
    navgl::setTopDirForFiles(std::string());
}
