// Every image the program names is there: the resource images the code names
// (":name.png"), the asset images it names ("styles/naut_images/…"), the
// images of the overlays' path functions, every waypoint icon of the icon
// list and the names earlier versions stored, and every icon the chart
// styles take from their sprite sheets. A name without its image is a blank
// button or a marker that never uploads.

#include "app/overlays/overlay_images.hpp"
#include "app/core/file_utils.hpp"
#include "app/tracks/waypoint_icon_names.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>

using namespace qov;

// The resource files of the libraries, registered as the running program
// registers them when its window, map widget and route editor are made.
static void registerResources() {
    Q_INIT_RESOURCE(window_icons);
    Q_INIT_RESOURCE(map_controls);
    Q_INIT_RESOURCE(route_icons);
}

namespace {

const QString kSource = QStringLiteral(QOV_SOURCE_DIR);
const QString kAssets = kSource + QStringLiteral("/assets");

void app() {
    static int argc = 1;
    static char name[] = "image_references_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    registerResources();
    qputenv("QOV_APP_ASSETS_DIR", kAssets.toUtf8());
}

// Every capture of `pattern` in the program's sources.
QSet<QString> namedInSources(const QString& pattern) {
    const QRegularExpression re(pattern);
    QSet<QString> names;
    for (const char* folder : {"app", "qtapi", "launcher"}) {
        QDirIterator it(kSource + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.hpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = re.globalMatch(text); m.hasNext();) names.insert(m.next().captured(1));
        }
    }
    return names;
}

// A scrambled asset image, decoded.
QImage assetImage(const QString& relative) {
    bool ok = false;
    const QByteArray bytes = readScrambledFile(kAssets + QLatin1Char('/') + relative, &ok);
    return ok ? QImage::fromData(bytes) : QImage();
}

} // namespace

TEST(ImageReferences, EveryResourceImageTheCodeNamesIsCompiledIn) {
    app();
    const QSet<QString> names = namedInSources(QStringLiteral("\"(:[A-Za-z0-9_]+\\.png)\""));
    // The scan finds the toolbar's, the shell's and the overlays' images.
    for (const char* known : {":homebutton.png", ":left_arrow.png", ":list_icon.png", ":overflow.png"})
        EXPECT_TRUE(names.contains(QLatin1String(known))) << known;
    for (const QString& name : names) EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();
}

TEST(ImageReferences, EveryAssetImageTheCodeAndTheOverlaysNameIsShipped) {
    app();
    QSet<QString> names = namedInSources(QStringLiteral("\"(styles/naut_images/[A-Za-z0-9_/]+\\.png)\""));
    // And the images named through the image folders' helpers.
    for (const QString& name : namedInSources(QStringLiteral("nautImageAsset\\(QStringLiteral\\(\"([A-Za-z0-9_]+)\"\\)\\)")))
        names.insert(nautImageAsset(name));
    for (const QString& name : namedInSources(QStringLiteral("symbolIconAsset\\(QStringLiteral\\(\"([A-Za-z0-9_]+)\"\\)\\)")))
        names.insert(symbolIconAsset(name));
    for (const char* known : {"styles/naut_images/playbutton.png", "styles/naut_images/pausebutton.png",
                              "styles/naut_images/close_screen.png"})
        EXPECT_TRUE(names.contains(QLatin1String(known))) << known;
    using PathOf = void (*)(std::string&, float&);
    for (PathOf pathOf : {PathOf(darkRedMarkerImagePath), PathOf(redMarkerImagePath), PathOf(darkVioletMarkerImagePath),
                          PathOf(orangeMarkerImagePath), PathOf(purpleMarkerImagePath), PathOf(ballImagePath),
                          PathOf(myLocationImagePath), PathOf(predictedPathImagePath), PathOf(windDirectionImagePath),
                          PathOf(tideIconImagePath), PathOf(currentIconImagePath), PathOf(actcurrIconImagePath)}) {
        std::string path;
        float ratio = 0;
        pathOf(path, ratio);
        names.insert(QString::fromStdString(path));
    }
    for (unsigned int band = 0; band < 15; ++band) {
        std::string path;
        float ratio = 0;
        windArrowImagePath(path, ratio, band);
        names.insert(QString::fromStdString(path));
    }
    // AIS target images: a prefix per kind (or aged) and the round or the
    // pointed shape.
    float ratio = 0;
    for (const char* kind : {"classa_", "classb_", "bs_", "aton_", "sart_", "rest_", "aged_"})
        for (const char* shape : {"ais_circle", "ais_extended"})
            names.insert(QString::fromStdString(nautImagePath(std::string(kind) + shape, ratio)));
    std::string wave;
    waveArrowImagePath(wave, ratio, 0);
    names.insert(QString::fromStdString(wave));
    for (const QString& name : names) EXPECT_FALSE(assetImage(name).isNull()) << name.toStdString();
}

TEST(ImageReferences, EveryWaypointIconHasItsOwnImage) {
    app();
    const std::vector<WayPointIconChoice> list = wayPointIconList();
    ASSERT_GT(list.size(), 1u);
    EXPECT_EQ(list[0].name, QString());
    EXPECT_EQ(list[0].title, QStringLiteral("Default Icon"));
    // In the order of the assets' list, every name from it.
    EXPECT_EQ(list[1].name, QStringLiteral("red_marker"));
    EXPECT_EQ(list.size(), 11u);
    QStringList names;
    for (const WayPointIconChoice& choice : list) names << choice.name;
    // Names that earlier versions stored.
    names << QStringLiteral("default") << QStringLiteral("fish") << QStringLiteral("dive") << QStringLiteral("marina");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString relative = waypointIconAssetPath(name);
        const QImage image = assetImage(relative);
        ASSERT_FALSE(image.isNull()) << relative.toStdString();
        // The icon the menus show is that image, not a stand-in.
        const QIcon icon = wayPointIcon(name, 1.0);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(image.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                  image.convertToFormat(QImage::Format_ARGB32));
    }
}

namespace {

// The icons of one sprite sheet ("styles/sprites/NAME.json" and its @2x
// twin, which must hold the same icons).
QSet<QString> spriteSheetIcons(const QString& sheetName) {
    QSet<QString> sheet;
    for (const QString& suffix : {QStringLiteral(".json"), QStringLiteral("@2x.json")}) {
        const QString name = sheetName + suffix;
        QFile file(kAssets + QStringLiteral("/styles/sprites/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QJsonObject entries = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_FALSE(entries.isEmpty()) << name.toStdString();
        QSet<QString> keys;
        for (const QString& key : entries.keys()) keys.insert(key);
        if (sheet.isEmpty()) sheet = keys;
        EXPECT_EQ(keys, sheet) << name.toStdString() << " holds other icons";
    }
    return sheet;
}

// Whether an icon name of a style is in the sheet; a name with "{token}"
// parts, filled in from each feature, must match at least one icon.
bool sheetHasIcon(const QSet<QString>& sheet, const QString& image) {
    if (!image.contains(QLatin1Char('{'))) return sheet.contains(image);
    QString pattern = QRegularExpression::escape(image);
    pattern.replace(QRegularExpression(QStringLiteral(R"(\\\{[^}]*\\\})")), QStringLiteral(".+"));
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    for (const QString& icon : sheet)
        if (re.match(icon).hasMatch()) return true;
    return false;
}

} // namespace

TEST(ImageReferences, EveryIconTheChartStylesNameIsInTheirSpriteSheets) {
    int named = 0;
    QDirIterator styles(kAssets + QStringLiteral("/styles/plain"), {"*.json"}, QDir::Files);
    while (styles.hasNext()) {
        QFile file(styles.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject style = QJsonDocument::fromJson(file.readAll()).object();
        const QString sprite = style.value("sprite").toString();
        if (sprite.isEmpty()) continue; // a source description, not a style
        ASSERT_TRUE(sprite.startsWith(QStringLiteral("asset://styles/sprites/"))) << sprite.toStdString();
        const QSet<QString> sheet = spriteSheetIcons(sprite.mid(int(strlen("asset://styles/sprites/"))));
        for (const QJsonValue& layer : style.value("layers").toArray()) {
            const QJsonValue image = layer.toObject().value("layout").toObject().value("icon-image");
            if (image.isUndefined()) continue;
            ASSERT_TRUE(image.isString()) << "an icon chosen by expression: extend this check";
            ++named;
            EXPECT_TRUE(sheetHasIcon(sheet, image.toString()))
                << file.fileName().toStdString() << ": " << image.toString().toStdString() << " (" << sheet.size() << " icons)";
        }
    }
    EXPECT_GT(named, 0);
}
