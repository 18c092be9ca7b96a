#include "app/objquery/feature_icon.hpp"

#include "app/core/file_utils.hpp"
#include "engine/chart/arc_instruction.hpp"
#include "tests/app/objquery/fake_feature.hpp"
#include "tests/support/png_dump.hpp"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using qovtest::FakeFeature;
namespace oq = qov::objquery;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kDepthBlue = 0xFF9CC8F0u;

// A symbol image: the colour with a transparent top-left quarter, so that a
// picture drawn the wrong way up or not at all shows in two pixels.
QByteArray symbolPng(uint32_t argb) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(argb));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.setPixel(x, y, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FeatureIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        assets_ = dir_.path(); // no trailing "/": the path helper adds it
        ASSERT_TRUE(QDir().mkpath(assets_ + "/styles/naut_images/imak"));
        writeSymbol("boylat", symbolPng(kRed), true);
        writeSymbol("anchor", symbolPng(kGreen), true);
        writeSymbol("tide", symbolPng(kBlue), true);
        writeSymbol("current", symbolPng(kGreen), true);
        writeSymbol("actcurr", symbolPng(kRed), true);
        writeSymbol("garbage", QByteArray("not an image at all"), false);
    }

    void writeSymbol(const char* name, QByteArray bytes, bool scramble) {
        if (scramble) qov::scrambleImageBytes(bytes);
        QFile f(assets_ + "/styles/naut_images/imak/" + name + ".png");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The icon's one picture, drawn for `ratio` and saved for a look; null
    // when it holds none.
    QImage iconImage(const navgl::NearbyFeature& f, bool& made, const std::string& png, qreal ratio = 1.0) {
        QIcon icon;
        made = true; // the call must clear it
        oq::makeFeatureIcon(f, icon, made, assets_, ratio);
        const QList<QSize> sizes = icon.availableSizes();
        if (sizes.isEmpty()) return QImage();
        QImage image = icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
        if (!png.empty()) image.save(QString::fromStdString(qovtest::outputPath(png)));
        return image;
    }

    QTemporaryDir dir_;
    QString assets_;
};

struct Probe {
    int x, y;
    uint32_t argb;
};

struct IconCase {
    const char* what;
    std::function<FakeFeature()> feature;
    bool made;
    QSize size;                // of the picture, when one is made
    std::vector<Probe> probes; // exact pixels of the picture
};

const FakeFeature::Arc kSector{4, int32_t(kRed), int32_t(0xFF000000u), 0.0f, 90.0f, 1.0f, 1.0f, 6.0f};

TEST_F(FeatureIconTest, TableOfFeaturesChoosesAndDrawsTheirIcon) {
    const std::vector<IconCase> cases = {
        {"lit buoy with its symbol",
         [] { return FakeFeature("BOYLAT", {{"imak", "boylat"}}, 0).arc(kSector); },
         true, {16, 16}, {{2, 2, 0}, {12, 12, kRed}, {12, 2, kRed}}},
        {"depth area filled with its colour",
         [] { return FakeFeature("DEPARE", {{"real0", "5"}, {"real1", "10"}}, 2).colour(kDepthBlue); },
         true, {32, 32}, {{0, 0, kDepthBlue}, {16, 16, kDepthBlue}, {31, 31, kDepthBlue}}},
        {"wreck whose symbol file is missing gets none, arc not tried",
         [] { return FakeFeature("WRECKS", {{"imak", "wreck"}}, 0).arc(kSector); }, false, {}, {}},
        {"anchorage point with its symbol",
         [] { return FakeFeature("ACHBRT", {{"imak", "anchor"}}, 0); },
         true, {16, 16}, {{3, 3, 0}, {10, 10, kGreen}}},
        {"unknown class without symbol", [] { return FakeFeature("XYZARE", {}, 0); }, false, {}, {}},
        {"tide station gets the tide symbol", [] { return FakeFeature("TIDESTN", {}, 0); },
         true, {16, 16}, {{12, 12, kBlue}}},
        {"current station gets the current symbol", [] { return FakeFeature("CURRSTN", {}, 0); },
         true, {16, 16}, {{12, 12, kGreen}}},
        {"active current station gets its symbol", [] { return FakeFeature("ACTISTN", {}, 0); },
         true, {16, 16}, {{12, 12, kRed}}},
        {"tide station with its own symbol", [] { return FakeFeature("TIDESTN", {{"imak", "anchor"}}, 0); },
         true, {16, 16}, {{12, 12, kGreen}}},
        {"fishing point circle", [] { return FakeFeature("FISHING_POINT_AI", {}, 0); },
         true, {32, 32}, {{16, 16, 0xFFFFA07Au}, {0, 0, 0}, {31, 31, 0}}},
        {"line with a symbol", [] { return FakeFeature("NAVLNE", {{"imak", "anchor"}}, 1).colour(kRed); },
         true, {16, 16}, {{12, 12, kGreen}}},
        {"line without colour or symbol", [] { return FakeFeature("NAVLNE", {}, 1); }, false, {}, {}},
        {"area without colour or symbol", [] { return FakeFeature("ACHARE", {}, 2); }, false, {}, {}},
        {"missing chart data pseudo-feature",
         [] { return FakeFeature("ERRORD", {{"imak", "anchor"}}, -1).colour(kRed); }, false, {}, {}},
        {"unknown geometry kind", [] { return FakeFeature("BOYLAT", {{"imak", "boylat"}}, 7); }, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeFeature f = c.feature();
        bool made = false;
        std::string png = std::string("icon-") + f.className() + "-" + std::to_string(f.geometryKind()) + ".png";
        const QImage image = iconImage(f, made, png);
        EXPECT_EQ(made, c.made);
        if (!c.made) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        for (const Probe& p : c.probes)
            EXPECT_EQ(uint32_t(image.pixel(p.x, p.y)), p.argb) << "at " << p.x << "," << p.y;
    }
}

TEST_F(FeatureIconTest, LightSectorDrawsItsArcFromTheValuesInOrder) {
    const FakeFeature light = FakeFeature("LIGHTS", {}, 0).arc(kSector);
    bool made = false;
    const QImage image = iconImage(light, made, "icon-light-sector.png");
    ASSERT_TRUE(made);
    ASSERT_FALSE(image.isNull());
    const QImage expected =
        navgl::drawArcImage(kSector.radius, uint32_t(kSector.arcColour), uint32_t(kSector.outlineColour),
                            kSector.start, kSector.end, kSector.outlineWidth, kSector.arcWidth, kSector.leg)
            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image, expected);
    // The sector is red, the corners stay clear.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kRed) ++red;
    EXPECT_GT(red, 20);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);

    // A radius the arc image refuses gives no icon rather than a crash.
    FakeFeature::Arc huge = kSector;
    huge.radius = 1 << 30;
    const QImage none = iconImage(FakeFeature("LIGHTS", {}, 0).arc(huge), made, "");
    EXPECT_FALSE(made);
    EXPECT_TRUE(none.isNull());
}

TEST_F(FeatureIconTest, LineSampleTakesColourWidthAndDash) {
    bool made = false;
    const QImage contour = iconImage(FakeFeature("DEPCNT", {}, 1).colour(0xFF585858u), made, "icon-line-contour.png");
    ASSERT_TRUE(made);
    const QImage cable = iconImage(FakeFeature("CBLSUB", {}, 1).colour(kRed), made, "icon-line-solid.png");
    ASSERT_TRUE(made);
    ASSERT_EQ(contour.size(), QSize(32, 32));
    ASSERT_EQ(cable.size(), QSize(32, 32));
    // Width 2 covers the two middle rows fully, width 1 only half of each.
    EXPECT_EQ(uint32_t(cable.pixel(10, 15)), kRed);
    EXPECT_EQ(uint32_t(cable.pixel(10, 16)), kRed);
    EXPECT_GT(qAlpha(contour.pixel(10, 15)), 0);
    EXPECT_LT(qAlpha(contour.pixel(10, 15)), 200);
    // The background stays transparent.
    for (const QImage* img : {&contour, &cable}) {
        EXPECT_EQ(qAlpha(img->pixel(10, 5)), 0);
        EXPECT_EQ(qAlpha(img->pixel(10, 26)), 0);
    }
    // A solid line has no gap; a dashed one does.
    const auto gaps = [](const QImage& img) {
        int n = 0;
        for (int x = 0; x < 32; ++x) n += qAlpha(img.pixel(x, 15)) == 0;
        return n;
    };
    EXPECT_EQ(gaps(cable), 0);
    const QImage dashed = iconImage(FakeFeature("CBLSUB", {}, 1).colour(kRed).dashed(2, 2), made, "icon-line-dashed.png");
    EXPECT_GT(gaps(dashed), 4);
    // A dash of exactly 1 is drawn as 2.
    const QImage dashOne = iconImage(FakeFeature("CBLSUB", {}, 1).colour(kRed).dashed(1, 2), made, "");
    EXPECT_EQ(dashOne, dashed);
    const QImage dashFour = iconImage(FakeFeature("CBLSUB", {}, 1).colour(kRed).dashed(4, 2), made, "");
    EXPECT_NE(dashFour, dashed);
}

TEST_F(FeatureIconTest, MalformedTileValuesNeverBreakTheIcon) {
    bool made = false;
    // Dash values that are no usable length are drawn as the default.
    for (float bad : {0.0f, -3.0f, std::nanf("")}) {
        const QImage img = iconImage(FakeFeature("CBLSUB", {}, 1).colour(kRed).dashed(bad, bad), made, "");
        EXPECT_TRUE(made);
        EXPECT_EQ(img, iconImage(FakeFeature("CBLSUB", {}, 1).colour(kRed).dashed(2, 2), made, ""));
    }
    // A symbol name that would leave the symbol folder is a missing file.
    QDir().mkpath(assets_ + "/styles/naut_images");
    writeSymbol("../../secret", symbolPng(kRed), true);
    iconImage(FakeFeature("BOYLAT", {{"imak", "../../secret"}}, 0), made, "");
    EXPECT_FALSE(made);
    // Bytes that are no image still count as made, with no picture.
    const QImage none = iconImage(FakeFeature("BOYLAT", {{"imak", "garbage"}}, 0), made, "");
    EXPECT_TRUE(made);
    EXPECT_TRUE(none.isNull());
}

// The pattern, a scrambled symbol file like the others, is tiled over the
// fill from the top left corner: the 16 px test symbol repeats twice each
// way, and its transparent quarter lets the fill (or nothing) through.
TEST_F(FeatureIconTest, AreaSampleShowsItsPatternOverItsFill) {
    struct AreaCase {
        const char* what;
        std::function<FakeFeature()> feature;
        std::vector<Probe> probes;
    };
    const std::vector<AreaCase> cases = {
        {"pattern over a fill",
         [] { return FakeFeature("ACHARE", {{"imak", "anchor"}}, 2).colour(kDepthBlue); },
         {{2, 2, kDepthBlue}, {12, 12, kGreen}, {18, 18, kDepthBlue}, {28, 28, kGreen}, {12, 2, kGreen},
          {2, 28, kGreen}, {31, 31, kGreen}}},
        {"pattern without a fill",
         [] { return FakeFeature("ACHARE", {{"imak", "anchor"}}, 2); },
         {{2, 2, 0}, {12, 12, kGreen}, {18, 18, 0}, {28, 28, kGreen}}},
        {"missing pattern file leaves the fill",
         [] { return FakeFeature("ACHARE", {{"imak", "nosuch"}}, 2).colour(kDepthBlue); },
         {{2, 2, kDepthBlue}, {12, 12, kDepthBlue}, {28, 28, kDepthBlue}}},
        {"pattern of no image leaves the fill",
         [] { return FakeFeature("ACHARE", {{"imak", "garbage"}}, 2).colour(kDepthBlue); },
         {{2, 2, kDepthBlue}, {12, 12, kDepthBlue}}},
        {"pattern name leaving the folder is no pattern",
         [] { return FakeFeature("ACHARE", {{"imak", "../../secret"}}, 2).colour(kDepthBlue); },
         {{12, 12, kDepthBlue}, {28, 28, kDepthBlue}}},
    };
    // A red symbol outside the symbol folder, where a path built from the
    // unsafe name would reach.
    writeSymbol("../../secret", symbolPng(kRed), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool made = false;
        const QImage image = iconImage(c.feature(), made, std::string("icon-area-") +
                                                              QString(c.what).replace(' ', '-').toStdString() + ".png");
        ASSERT_TRUE(made);
        ASSERT_EQ(image.size(), QSize(32, 32));
        for (const Probe& p : c.probes)
            EXPECT_EQ(uint32_t(image.pixel(p.x, p.y)), p.argb) << "at " << p.x << "," << p.y;
    }
}

// Drawn for a screen of twice the scale, the circle and the samples have
// two device pixels for each logical one and edges as sharp as at scale 1;
// a symbol read from its file stays the file's picture.
TEST_F(FeatureIconTest, IconsDrawnInCodeHaveEveryDevicePixelOfAScaledScreen) {
    struct Case {
        const char* what;
        std::function<FakeFeature()> feature;
        QSize logical;
        std::vector<Probe> probes; // in logical pixels, each seen over its whole 2 x 2 block
    };
    const std::vector<Case> cases = {
        {"fishing point circle", [] { return FakeFeature("FISHING_POINT_AI", {}, 0); }, {32, 32},
         {{16, 16, 0xFFFFA07Au}, {0, 0, 0}, {31, 31, 0}}},
        // Width 2 through the middle: rows 15 and 16 wholly, 14 and 17 not at all.
        {"line sample", [] { return FakeFeature("CBLSUB", {}, 1).colour(kRed); }, {32, 32},
         {{10, 15, kRed}, {10, 16, kRed}, {10, 14, 0}, {10, 17, 0}}},
        {"area sample", [] { return FakeFeature("DEPARE", {}, 2).colour(kDepthBlue); }, {32, 32},
         {{0, 0, kDepthBlue}, {31, 31, kDepthBlue}}},
        {"symbol from its file", [] { return FakeFeature("ACHBRT", {{"imak", "anchor"}}, 0); }, {16, 16}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool made = false;
        const FakeFeature f = c.feature();
        const QImage atOne = iconImage(f, made, "");
        ASSERT_TRUE(made);
        const QImage atTwo = iconImage(f, made, std::string("icon-") + f.className() + "-scale-2.png", 2.0);
        ASSERT_TRUE(made);
        if (c.probes.empty()) {
            EXPECT_EQ(atTwo, atOne) << "not redrawn";
            continue;
        }
        ASSERT_EQ(atOne.size(), c.logical);
        ASSERT_EQ(atTwo.size(), c.logical * 2);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(uint32_t(atOne.pixel(p.x, p.y)), p.argb) << "at " << p.x << "," << p.y;
            for (const QPoint& d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                EXPECT_EQ(uint32_t(atTwo.pixel(2 * p.x + d.x(), 2 * p.y + d.y())), p.argb)
                    << "at " << p.x << "," << p.y << " + " << d.x() << "," << d.y();
        }
        // Brought back to the logical size, it is the picture of scale 1.
        const QImage shrunk = atTwo.scaled(c.logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int differing = 0;
        for (int y = 0; y < c.logical.height(); ++y)
            for (int x = 0; x < c.logical.width(); ++x) {
                const QRgb a = shrunk.pixel(x, y), b = atOne.pixel(x, y);
                differing += std::abs(qAlpha(a) - qAlpha(b)) > 64 || std::abs(qRed(a) - qRed(b)) > 64 ||
                             std::abs(qGreen(a) - qGreen(b)) > 64 || std::abs(qBlue(a) - qBlue(b)) > 64;
            }
        EXPECT_LE(differing, c.logical.width()) << "pixels unlike the picture of scale 1";
    }
    // The circle's rim: a row across it blends about as many device pixels
    // at scale 2 as at scale 1 (magnified, the picture of scale 1 blends two
    // for each).
    bool made = false;
    const FakeFeature fishing("FISHING_POINT_AI", {}, 0);
    const QImage one = iconImage(fishing, made, ""), two = iconImage(fishing, made, "", 2.0);
    const auto blended = [](const QImage& image, int row) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, row));
            n += a > 0 && a < 255;
        }
        return n;
    };
    const QImage magnified = one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(blended(two, 20), blended(magnified, 20)) << blended(two, 20) << " against " << blended(magnified, 20);
    EXPECT_LE(blended(two, 20), blended(one, 10) + 2);
}

TEST_F(FeatureIconTest, NamedIconPathAndShippedSymbols) {
    EXPECT_EQ(oq::namedIconPath("/a/assets", "tide"),
              QDir::toNativeSeparators("/a/assets/styles/naut_images/imak/tide.png"));
    EXPECT_EQ(oq::namedIconPath("/a/assets/", "tide"),
              QDir::toNativeSeparators("/a/assets/styles/naut_images/imak/tide.png"));
    // Every shipped station symbol decodes to a picture.
    for (const char* name : {"tide", "current", "actcurr", "anchor"}) {
        SCOPED_TRACE(name);
        QIcon icon;
        bool made = false;
        oq::loadNamedIcon(QOV_ASSETS_DIR, name, icon, made);
        EXPECT_TRUE(made);
        EXPECT_FALSE(icon.availableSizes().isEmpty());
    }
}

} // namespace
