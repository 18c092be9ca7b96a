/*
 * Runs a real map window for tests and turns its asynchronous loading and drawing into calls that
 * wait with a timeout. The harness creates the application if there is none, shows a window whose
 * cache lies in a temporary folder, and waits for its map. A test then loads a style or the demo
 * chart, which returns once style and tiles are in, and grabs an image. The waits run the event
 * loop and count map signals through connections that are removed before the local variables they
 * capture go away.
 */
#include "map_test_support.hpp"

#include "tests/support/png_dump.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace maptest {

// QApplication keeps a reference to argc and uses argv for its whole life, so both are static. The
// application is never deleted, and one that the test program already made is used as it is.
void app() {
    static int argc = 1;
    static char name[] = "qov-shell-map-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
}

QString assetsFolder() { return QStringLiteral(QOV_SOURCE_DIR "/assets"); }

QString backgroundStyle(const QString& colour) {
    return QStringLiteral(R"({"version": 8, "sources": {}, "layers": [
        {"id": "background", "type": "background", "paint": {"background-color": "%1"}}]})")
        .arg(colour);
}

// The application has to exist before the window is built. The map appears only some time after
// show(), so the constructor waits up to 10 s for it; the result is dropped, and hasMap() tells
// whether it came.
MapHarness::MapHarness(int width, int height) {
    app();
    QNavMapSettings settings;
    settings.setAssetPath(assetsFolder());
    settings.setCacheDatabasePath(folder_.filePath(QStringLiteral("cache.sqlite")));
    window_ = std::make_unique<qov::MapWindow>(settings, nullptr);
    window_->resize(width, height);
    window_->show();
    (void)QTest::qWaitFor([&] { return window_->map != nullptr; }, 10000);
}

// Destroys the window while folder_ still exists, as the cache database and the chart copy in use
// lie there.
MapHarness::~MapHarness() { window_.reset(); }

bool MapHarness::waitUntilLoaded(int timeoutMs) {
    if (!hasMap()) return false;
    // The map learns of new sources and tiles as it draws: let it draw two
    // frames after the change, then until it has every tile.
    int frames = 0;
    const auto connection = QObject::connect(&map(), &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
            change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
            ++frames;
    });
    const bool loaded = QTest::qWaitFor(
        [&] {
            // Asks for a repaint at each poll, since a map with nothing new to draw might
            // otherwise never reach the two frames.
            window_->update();
            return frames >= 2 && map().isFullyLoaded();
        },
        timeoutMs);
    QObject::disconnect(connection);
    return loaded;
}

bool MapHarness::loadStyle(const QString& json, int timeoutMs) {
    if (!hasMap()) return false;
    bool loaded = false;
    // Connected before the style is set, so a load that finishes at once is not missed. The
    // timeout applies to the style and then again to the tiles: with 10000 ms the call can take up
    // to 20 s.
    const auto connection = QObject::connect(&map(), &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishLoadingStyle) loaded = true;
    });
    map().setStyleJson(json);
    const bool styleLoaded = QTest::qWaitFor([&] { return loaded; }, timeoutMs);
    QObject::disconnect(connection);
    return styleLoaded && waitUntilLoaded(timeoutMs);
}

bool MapHarness::loadDemoChart(int timeoutMs) {
    QFile styleFile(assetsFolder() + QStringLiteral("/styles/plain/nautical-v6.json"));
    if (!styleFile.open(QIODevice::ReadOnly)) return false;
    const QByteArray styleText = styleFile.readAll();
    const QJsonObject sources = QJsonDocument::fromJson(styleText).object().value("sources").toObject();
    // The chart source reads "<source key>.db" in the folder for files: a
    // copy of the demo store, so the shipped one is never touched.
    const QString chartKey = sources.value("charts").toObject().value("sourcekey").toString("charts");
    // QFile::copy does not overwrite, so a second call on the same harness returns false here.
    if (!QFile::copy(assetsFolder() + QStringLiteral("/charts/dodiradod.db"),
                     folder_.filePath(chartKey + QStringLiteral(".db"))))
        return false;
    QNavMapSettings& settings = window_->settings;
    settings.setTopDirForFiles(folder_.path());
    // The built-in sources' keys, as the application sets them.
    const std::string tileKey = "0x7A,0x1F,0xB3,0x4D,0xE6,0x08,0x9C,0x31";
    const std::string descriptionKey = "0x3B,0xA7,0x0D,0xC1,0x5E,0x86,0x12,0xD8";
    for (const char* id : {"charts", "qovraster", "qovweather"}) {
        const QJsonObject source = sources.value(id).toObject();
        if (source.isEmpty()) continue;
        const QString mode = source.value("mode").toString();
        // "file_only" gives 1 and "hybrid_mode" gives 2; any other mode, or none, gives 0.
        const int modeCode = mode == "file_only" ? 1 : mode == "hybrid_mode" ? 2 : 0;
        settings.addToTmpParsedSourceUpdate(id, source.value("sourcekey").toString(id).toStdString(),
                                            source.value("url").toString().toStdString(),
                                            source.value("disabled").toBool(), modeCode, std::string(),
                                            std::string(id) == "charts" ? tileKey : std::string(), descriptionKey);
    }
    // The updates staged in the loop take effect together, before the style that names these
    // sources is loaded.
    settings.commitTmpParsedSourceUpdate();
    return loadStyle(QString::fromUtf8(styleText), timeoutMs);
}

QImage MapHarness::grab() { return window_->grabFramebuffer(); }

// Draws until a frame asks for no further one, so fades and late tiles have come to rest. The
// count is zeroed before each grab, so only requests from that frame matter. Needs a map, so check
// hasMap() first; a null image means it did not settle in time.
QImage MapHarness::grabSettled(int timeoutMs) {
    int requests = 0;
    const auto connection = QObject::connect(&map(), &QNavMap::needsRendering, [&] { ++requests; });
    QImage image;
    const bool settled = QTest::qWaitFor(
        [&] {
            requests = 0;
            image = grab();
            // The frame's own request for another, queued to the window.
            QCoreApplication::processEvents();
            return requests == 0;
        },
        timeoutMs);
    QObject::disconnect(connection);
    return settled ? image : QImage();
}

bool MapHarness::save(const QImage& image, const std::string& name) const {
    return image.save(QString::fromStdString(qovtest::outputPath(name)));
}

} // namespace maptest
