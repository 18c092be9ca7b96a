// The marker layer drawn by a real QNavMap on an offscreen GL surface
// (Mesa's software renderer): 10,000 markers in one group, polylines and
// circle groups, taps on markers and on empty water, and the overlays kept
// across style changes.

#include "engine/container/style_impl.hpp"
#include "engine/map/map.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "qtapi/circle_marker_group.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/overlay_manager.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/qtapi/scrambled_icon.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/png_dump.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using navglh::MarkerGroup;

namespace {

// The map, the framebuffer and the picture share this size, and the map is made with a pixel ratio
// of 1.0. A position from the map can therefore index the picture without scaling.
constexpr int W = 256;
constexpr int H = 256;

struct Rgba {
    int r, g, b, a;
};

// Compares channel by channel, with the tolerance included: with the default of 8, a red of 247
// still matches 255 but 246 does not. The slack absorbs small rounding and blending differences.
bool near(const Rgba& x, const Rgba& y, int tolerance = 8) {
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance &&
           std::abs(x.b - y.b) <= tolerance && std::abs(x.a - y.a) <= tolerance;
}

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// These must match the colours written in the style texts: water is #2060c0 and land is #e0d0a0.
// Changing one without the other makes the background checks fail.
const Rgba water{0x20, 0x60, 0xc0, 255};
const Rgba land{0xe0, 0xd0, 0xa0, 255};
const Rgba magenta{255, 0, 255, 255};
const Rgba yellow{255, 255, 0, 255};

// The colour goes in between two raw strings, so it has to be text that is valid inside JSON
// quotes. The style has no sources and one background layer, which means other colours in a
// picture come from what a test adds.
std::string backgroundStyle(const char* colour) {
    return std::string(R"({"version": 8, "glyphs": "asset://glyphs/{fontstack}/{range}.pbf", "sources": {},
        "layers": [{"id": "bg", "type": "background",
        "paint": {"background-color": ")") +
           colour + R"("}}]})";
}

// Holds one map with a framebuffer, a temporary folder and a log of map changes for the length of
// a test. Tests change overlays or the style, call renderLoaded() to let the map settle, then
// probe the picture at geographic positions through at() and pixel().
class MarkerLayerGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a GL
        // context and a writable folder.
        ASSERT_TRUE(gl.error().empty()) << gl.error();
        ASSERT_TRUE(folder.isValid());
        QOpenGLFramebufferObjectFormat format;
        // A framebuffer object has no depth or stencil buffer unless its format asks for one.
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(W, H, format);
        settings.setCacheDatabasePath(folder.filePath("cache.sqlite"));
        settings.setAssetPath(QStringLiteral(QOV_SOURCE_DIR "/assets/styles"));
        map = std::make_unique<QNavMap>(nullptr, settings, QSize(W, H), 1.0);
        map->resize(QSize(W, H), QSize(W, H));
        map->setFramebufferObject(fbo->handle());
        // Connected before the first style is set, so the changes reported for that load are
        // logged too. A test that counts changes clears the log first.
        QObject::connect(map.get(), &QNavMap::mapChanged, [this](QNavMap::MapChange c) { changes.push_back(c); });
        map->setStyleJson(QString::fromStdString(backgroundStyle("#2060c0")));
        map->setCoordinateZoom(QNav::Coordinate(0, 0), 2);
    }
    void TearDown() override {
        // Deleting GL objects needs their context to be current, and a test may have left another
        // state behind. The map and the framebuffer go here, while the context still exists,
        // instead of in the fixture's destructor.
        gl.context()->makeCurrent(gl.context()->surface());
        map.reset();
        fbo.reset();
    }

    void renderOnce() {
        fbo->bind();
        map->render();
        fbo->release();
    }
    // Runs the event loop and renders until the map is fully loaded, and
    // for at least one overlay throttle interval (300 ms), then returns the
    // picture. The interval is waited out: a redraw the throttle holds back
    // shows no state or signal of its own, and outlasting it also lets the
    // next redraw the test asks for run at once.
    QImage renderLoaded(int limitMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        // Loaded frames must come three in a row: one frame that is not fully loaded sets the
        // count back to zero. The 400 ms leave a margin over the 300 ms throttle. The outcome of
        // the wait is not checked, so after the limit the caller gets the picture as it stands;
        // the failed style step in OverlaysSurviveStyleChanges relies on that.
        qovtest::waitFor(
            [&] {
                renderOnce();
                quiet = map->isFullyLoaded() ? quiet + 1 : 0;
                return quiet >= 3 && clock.elapsed() >= 400;
            },
            limitMs);
        // GL counts rows from the bottom, so the picture is flipped to put row 0 at the top, as
        // the map's pixel positions expect. RGBA8888 fixes the byte order that save() hands on as
        // raw bytes.
        return navgl::util::convertedOnThisThread(fbo->toImage(true), QImage::Format_RGBA8888);
    }
    // Takes the pixel that contains the point, so x = 127.9 reads column 127. The caller has to
    // keep the point inside the picture.
    static Rgba pixel(const QImage& image, QPointF p) {
        const QColor c = image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    // Latitude comes first here, while the overlay calls take longitude first. A swapped pair
    // compiles and probes the wrong place.
    QPointF at(double latitude, double longitude) const {
        return map->pixelForCoordinate(QNav::Coordinate(latitude, longitude));
    }
    void save(const QImage& image, const std::string& name) {
        EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), image.width(), image.height(), image.constBits()));
    }
    // A scrambled square PNG icon, as the assets hold them.
    std::string icon(const char* name, QColor colour, int size) {
        // The file lives in the fixture's folder, and a second call with the same name writes to
        // the same path. Tests use the returned string as the marker's icon.
        return qovtest::writeScrambledIcon(folder.filePath(QString::fromLatin1(name)), colour, size);
    }
    QString styleFile(const char* name, const std::string& json) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The file is closed, and its data flushed, when it goes out of
        // scope, before the caller can load the URL.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json.data(), qint64(json.size()));
        return QStringLiteral("file://") + path;
    }
    // Counts since the log was last cleared, which includes the first style load if a test never
    // clears it.
    int count(QNavMap::MapChange change) const {
        return int(std::count(changes.begin(), changes.end(), change));
    }

    // Members are destroyed in reverse order, so the context and the folder, declared first,
    // outlive the map and the framebuffer.
    qovtest::GlTestContext gl;
    QTemporaryDir folder;
    QNavMapSettings settings;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<QNavMap> map;
    std::vector<QNavMap::MapChange> changes;
};

// 100 x 100 markers over the world, 3.6 degrees apart in longitude and 1.6
// in latitude; at zoom 3 about 41 by 18 pixels apart near the equator.
constexpr int gridSide = 100;
// The grid is symmetric about zero: indexes 0 and 99 give -178.2 and 178.2, and 49 and 50 give
// -1.8 and 1.8. Latitudes run from -79.2 to 79.2 in the same way.
double gridLongitude(int i) { return -178.2 + 3.6 * i; }
double gridLatitude(int j) { return -79.2 + 1.6 * j; }

} // namespace

TEST_F(MarkerLayerGlTest, TenThousandMarkersInOneGroupAreDrawn) {
    const std::string square = icon("magenta.png", QColor(255, 0, 255), 5);
    auto group = map->makeAndAddMarkerGroup(false, 300);
    for (int j = 0; j < gridSide; ++j) {
        for (int i = 0; i < gridSide; ++i) {
            // Markers are added row by row, so the one in column i of row j gets index j * 100 +
            // i. The tap check below depends on this order.
            group->addMarkerAtLonLat(false, gridLongitude(i), gridLatitude(j), square, false, 1, 1.0f, 0.0f, 0, "");
        }
    }
    ASSERT_EQ(group->getUserMarkersV().size(), 10000u);
    map->setZoom(3);
    group->updateRenderingBucket();
    const QImage image = renderLoaded();
    save(image, "marker_layer_10000_markers.png");

    int checked = 0;
    // Rows and columns 47 to 52 surround the map's centre: longitudes -9 to 9 and latitudes -4 to
    // 4. At zoom 3 the outermost columns lie about 102 pixels from the middle, still inside the
    // 256 pixel picture.
    for (int j = 47; j <= 52; ++j) {
        for (int i = 47; i <= 52; ++i) {
            const QPointF p = at(gridLatitude(j), gridLongitude(i));
            // Stops before a pixel outside the picture is read, and leaves room for the 5 pixel
            // icon at the edge.
            ASSERT_TRUE(p.x() > 2 && p.x() < W - 2 && p.y() > 2 && p.y() < H - 2) << p.x() << "," << p.y();
            EXPECT_TRUE(near(pixel(image, p), magenta)) << i << "," << j << " " << pixel(image, p);
            // Halfway to the next marker east lies open water.
            const QPointF between = at(gridLatitude(j), gridLongitude(i) + 1.8);
            EXPECT_TRUE(near(pixel(image, between), water)) << i << "," << j << " " << pixel(image, between);
            ++checked;
        }
    }
    // Guards against loop bounds that would let the checks above pass without probing anything: 6
    // rows by 6 columns.
    EXPECT_EQ(checked, 36);

    // A tap finds the marker by its place among the 10,000.
    std::vector<int> taps;
    // The lambda captures nothing; the vector reaches it through the user pointer, so it has to
    // live as long as taps can arrive.
    group->setTapCallback(&taps, [](MarkerGroup*, int index, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(index);
    });
    // Column 48 of row 51 is longitude -5.4, latitude 2.4. The tap lands one pixel off the centre
    // in both directions, so it need not hit the marker's exact position, and the index must be
    // 5148.
    const QPointF tapped = at(gridLatitude(51), gridLongitude(48));
    EXPECT_TRUE(map->handleTapForMarkerPins(tapped.x() + 1, tapped.y() + 1));
    EXPECT_EQ(taps, std::vector<int>{51 * gridSide + 48});
    // Every marker carries one icon, uploaded once.
    ASSERT_NE(map->privatePart()->overlayManager->iconRegistry(), nullptr);
    EXPECT_EQ(map->privatePart()->overlayManager->iconRegistry()->size(), 1u);
}

// A redraw replaces the source's features: moved markers are drawn at
// their new places only, and a marker taken out is gone.
TEST_F(MarkerLayerGlTest, MovedMarkersAreDrawnWhereTheyWentAfterTheRedraw) {
    const std::string square = icon("yellow.png", QColor(255, 255, 0), 7);
    auto group = map->makeAndAddMarkerGroup(false, 300);
    std::vector<std::shared_ptr<navglh::Marker>> markers;
    for (int i = 0; i < 3; ++i) {
        markers.push_back(group->addMarkerAtLonLat(false, -10.0 + 10 * i, 8, square, false, 1, 1.0f, 0.0f, 0, ""));
    }
    group->updateRenderingBucket();
    const QImage before = renderLoaded();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(pixel(before, at(8, -10.0 + 10 * i)), yellow)) << i;

    // The third marker is moved and then removed, so it must be missing from its old place and
    // from its new one. The single updateRenderingBucket() call follows once all the changes are
    // made.
    for (int i = 0; i < 3; ++i) group->moveMarker(markers[size_t(i)], -10.0 + 10 * i, -8, false);
    group->removeMarker(markers[2], false);
    group->updateRenderingBucket();
    const QImage after = renderLoaded();
    save(after, "marker_layer_moved_markers.png");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(pixel(after, at(8, -10.0 + 10 * i)), water)) << i << " " << pixel(after, at(8, -10.0 + 10 * i));
        // The comparison with i < 2 covers both outcomes: the first two markers must be yellow
        // here and the third must not be.
        EXPECT_EQ(near(pixel(after, at(-8, -10.0 + 10 * i)), yellow), i < 2) << i << " " << pixel(after, at(-8, -10.0 + 10 * i));
    }
}

TEST_F(MarkerLayerGlTest, PolylinesAndCircleGroupsAreDrawn) {
    auto line = map->makeAndAddPolyline();
    line->setLineColor(0xFFFFFF00u); // opaque yellow
    line->setLineWidth(6.0f);
    // Longitudes and latitudes are separate arrays in this call, and the 2 passed with them counts
    // points.
    const double lons[] = {-15, 15}, lats[] = {12, 12};
    line->addLineSegment(lons, lats, 2, true, nullptr);

    auto circles = map->makeAndAddCircleGroup(7, 0x00FF00FFu, 0, 300); // alpha byte ignored: opaque magenta
    circles->setPointWithLonLats({{-10, -10}, {10, -10}}, true);

    const QImage image = renderLoaded();
    save(image, "marker_layer_polyline_circles.png");
    EXPECT_TRUE(near(pixel(image, at(12, 0)), yellow)) << pixel(image, at(12, 0));
    EXPECT_TRUE(near(pixel(image, at(12, -12)), yellow)) << pixel(image, at(12, -12));
    // Longitude 19 is 4 degrees past the end, about 23 pixels at zoom 2, far more than half the
    // line's width.
    EXPECT_TRUE(near(pixel(image, at(12, 19)), water)) << "beyond the line's end";
    const QPointF onLine = at(12, 0);
    // The line reaches 3 pixels to either side of its middle, so 8 pixels below it is clear of any
    // soft edge.
    EXPECT_TRUE(near(pixel(image, onLine + QPointF(0, 8)), water)) << "beside the 6 px line";

    for (double lon : {-10.0, 10.0}) {
        const QPointF centre = at(-10, lon);
        EXPECT_TRUE(near(pixel(image, centre), magenta)) << lon << " " << pixel(image, centre);
        // The offset (4, 3) is 5 pixels from the centre, inside the radius of 7; the next probe,
        // at 11, is well outside.
        EXPECT_TRUE(near(pixel(image, centre + QPointF(4, 3)), magenta)) << "inside the 7 px radius";
        EXPECT_TRUE(near(pixel(image, centre + QPointF(11, 0)), water)) << "outside the circle";
    }
    EXPECT_TRUE(near(pixel(image, at(-10, 0)), water));

    // Hidden overlays leave the water.
    line->setVisibility(false);
    circles->setVisibility(false);
    const QImage hidden = renderLoaded();
    EXPECT_TRUE(near(pixel(hidden, at(12, 0)), water));
    EXPECT_TRUE(near(pixel(hidden, at(-10, 10)), water));
}

// Long legs keep the line's width wherever the map is looked at: a leg
// across half the world seen at its end, one across the 180th meridian
// (its east end past 180) seen on the meridian, one whose ends lie far
// outside every tile shown seen at its middle, each at zoom 13 north up and
// turned a quarter. On a circle around the point seen, each crossing of
// the 6 px line is an arc about 6 px long.
TEST_F(MarkerLayerGlTest, LongLegsAreDrawnAtTheirWidthAtTheirEndsAndAcrossTheMeridian) {
    // The point seen is the middle of the probe circle. A leg that ends there leaves the circle
    // once, and a leg that passes through crosses it twice; this is the number in crossings.
    struct Case {
        const char* what;
        double lons[2], lats[2];
        double seenLat, seenLon;
        int crossings;
    };
    // The second leg ends at 180.01 and not at -179.99, so it runs the short way over the
    // meridian. The third goes from -170 to 170 through longitude 0, which is where it is looked
    // at.
    const Case cases[] = {
        {"half the world, seen at its end", {10.3, 179.995}, {54.5, 52.0}, 52.0, 179.995, 1},
        {"across the meridian", {179.99, 180.01}, {52.0, 52.002}, 52.001, 180.0, 2},
        {"ends outside every tile", {-170.0, 170.0}, {10.0, 10.0}, 10.0, 0.0, 2},
    };
    // A radius of 60 keeps the circle inside the picture, whose middle is 128 pixels from its
    // edges. With 2880 steps the samples are about 0.13 pixels apart, so a 6 pixel crossing covers
    // some 46 of them.
    constexpr double radius = 60.0;
    constexpr int steps = 2880;
    for (const Case& c : cases) {
        auto line = map->makeAndAddPolyline();
        line->setLineColor(0xFFFFFF00u);
        line->setLineWidth(6.0f);
        line->addLineSegment(c.lons, c.lats, 2, true, nullptr);
        for (const double bearing : {0.0, 90.0}) {
            SCOPED_TRACE(std::string(c.what) + (bearing == 0.0 ? ", north up" : ", turned"));
            map->setCoordinateZoom(QNav::Coordinate(c.seenLat, c.seenLon), 13);
            map->setBearing(bearing);
            const QImage image = renderLoaded();
            const QPointF centre = at(c.seenLat, c.seenLon);
            // The circle is only a fair probe if the point seen really is in the middle of the
            // picture.
            ASSERT_LT(std::hypot(centre.x() - W / 2.0, centre.y() - H / 2.0), 2.0);
            if (&c == cases && bearing != 0.0) save(image, "marker_layer_long_leg_turned.png");
            // The yellow arcs on the circle, in pixels of arc.
            std::vector<double> arcs;
            bool inArc = false;
            int first = -1;
            for (int k = 0; k < steps; ++k) {
                const double a = 2 * M_PI * k / steps;
                // The tolerance is wider than usual so that softened edge pixels, up to about a
                // quarter water, still count towards the line's width.
                const bool on = near(pixel(image, centre + radius * QPointF(std::cos(a), std::sin(a))), yellow, 60);
                // A step from water to yellow opens a new arc, and yellow samples then add their
                // share of the circumference to the last one.
                if (on && !inArc) arcs.push_back(0);
                if (on) arcs.back() += 2 * M_PI * radius / steps;
                if (k == 0) first = on ? 1 : 0;
                inArc = on;
            }
            // An arc across the circle's start counts once.
            if (first == 1 && inArc && arcs.size() > 1) {
                // The walk starts due east, so an eastward leg seen north up is cut in two at the
                // start, with about 3 pixels in each part. Without joining them there would be
                // three arcs instead of two. A lone arc touching both ends is the whole circle and
                // is left as it is, since popping it would leave nothing.
                arcs.front() += arcs.back();
                arcs.pop_back();
            }
            ASSERT_EQ(int(arcs.size()), c.crossings);
            for (const double arc : arcs) {
                EXPECT_GE(arc, 4.0);
                EXPECT_LE(arc, 9.0) << "a band, not a 6 px line";
            }
        }
        // The next case counts yellow arcs too, so this line has to be gone before it starts.
        EXPECT_TRUE(map->removePolyline(line));
    }
}

// A redraw replaces a polyline's and a circle group's features: the line
// moved south and given a second leg is drawn where it went only, and the
// circles likewise.
TEST_F(MarkerLayerGlTest, ChangedPolylinesAndCirclesAreDrawnWhereTheyWentAfterTheRedraw) {
    auto line = map->makeAndAddPolyline();
    line->setLineColor(0xFFFFFF00u);
    line->setLineWidth(6.0f);
    const double lons[] = {-15, 15}, lats[] = {12, 12};
    line->addLineSegment(lons, lats, 2, true, nullptr);
    auto circles = map->makeAndAddCircleGroup(7, 0x00FF00FFu, 0, 300);
    circles->setPointWithLonLats({{-10, -10}}, true);
    const QImage before = renderLoaded();
    EXPECT_TRUE(near(pixel(before, at(12, 0)), yellow)) << pixel(before, at(12, 0));
    EXPECT_TRUE(near(pixel(before, at(-10, -10)), magenta)) << pixel(before, at(-10, -10));

    line->clear(false);
    const double moved[] = {-15, -3, 15, -3, 15, 20}; // longitude, latitude pairs: east, then north
    // This call takes one array of alternating values, and its count is the number of values: 6
    // for three points. The call with two arrays above counts points instead.
    line->addLineSegment(moved, 6, true, nullptr);
    circles->setPointWithLonLats({{10, 8}, {-10, 8}}, false);
    circles->updateRenderingBucket();
    const QImage after = renderLoaded();
    save(after, "marker_layer_changed_polyline_circles.png");
    // Three probes along the first leg show that the old line is gone at latitude 12 and the new
    // one is unbroken at -3.
    for (double lon : {-12.0, 0.0, 12.0}) {
        EXPECT_TRUE(near(pixel(after, at(12, lon)), water)) << lon << " " << pixel(after, at(12, lon));
        EXPECT_TRUE(near(pixel(after, at(-3, lon)), yellow)) << lon << " " << pixel(after, at(-3, lon));
    }
    EXPECT_TRUE(near(pixel(after, at(8, 15)), yellow)) << "the new leg north " << pixel(after, at(8, 15));
    EXPECT_TRUE(near(pixel(after, at(-10, -10)), water)) << pixel(after, at(-10, -10));
    for (double lon : {-10.0, 10.0}) {
        EXPECT_TRUE(near(pixel(after, at(8, lon)), magenta)) << lon << " " << pixel(after, at(8, lon));
    }
}

TEST_F(MarkerLayerGlTest, TapsFindTheMarkerUnderThemAndNothingOnEmptyWater) {
    // Before the first overlay the map has no overlay manager.
    EXPECT_FALSE(map->handleTapForMarkerPins(W / 2, H / 2));
    // Removing a null overlay reports false, and the check after these calls makes sure that none
    // of them, nor the tap, has created the manager.
    EXPECT_FALSE(map->removeMarkerGroup(nullptr));
    EXPECT_FALSE(map->removePolyline(nullptr));
    EXPECT_FALSE(map->removeCircleGroup(nullptr));
    EXPECT_EQ(map->privatePart()->overlayManager, nullptr);

    const std::string square = icon("magenta.png", QColor(255, 0, 255), 12);
    auto group = map->makeAndAddMarkerGroup(false, 300);
    for (int k = 0; k < 5; ++k) {
        // The markers stand 8 degrees apart, about 45 pixels at zoom 2, so a tap a few pixels off
        // one of them is far from its neighbours.
        group->addMarkerAtLonLat(false, -16 + 8 * k, 8, square, false, 1, 1.0f, 0.0f, 0, "");
    }
    group->updateRenderingBucket();
    std::vector<int> taps;
    group->setTapCallback(&taps, [](MarkerGroup*, int index, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(index);
    });
    const QImage image = renderLoaded();
    save(image, "marker_layer_taps.png");
    ASSERT_TRUE(near(pixel(image, at(8, 8)), magenta));

    for (int k : {1, 2, 3}) {
        // Cleared for each tap, so the comparison below also fails if one tap reports two markers.
        taps.clear();
        const QPointF marker = at(8, -16 + 8 * k);
        // The offset stays within the 12 pixel icon, which reaches 6 pixels from its centre.
        EXPECT_TRUE(map->handleTapForMarkerPins(marker.x() + 3, marker.y() - 2)) << k;
        EXPECT_EQ(taps, std::vector<int>{k});
    }

    taps.clear();
    const QPointF water = at(-30, 10);
    EXPECT_FALSE(map->handleTapForMarkerPins(water.x(), water.y()));
    EXPECT_TRUE(taps.empty());
}

TEST_F(MarkerLayerGlTest, OverlaysSurviveStyleChanges) {
    const std::string square = icon("magenta.png", QColor(255, 0, 255), 8);
    auto group = map->makeAndAddMarkerGroup(false, 300);
    group->addMarkerAtLonLat(false, -10, 0, square, false, 1, 1.0f, 0.0f, 0, "Quote \"here\"");
    group->addMarkerAtLonLat(false, 10, 0, square, true, 1, 1.0f, 0.0f, 0, "");
    auto circles = map->makeAndAddCircleGroup(6, 0xFFFFFF00u, 0, 300);
    circles->setPointWithLonLats({{0, 12}}, true);
    QImage image = renderLoaded();
    save(image, "marker_layer_style_before.png");
    ASSERT_TRUE(near(pixel(image, at(0, -10)), magenta));
    ASSERT_TRUE(near(pixel(image, at(12, 0)), yellow));
    const QString firstLayer = group->getLayerId();
    // Read after the first picture, once the icon is in use, and compared after each style change
    // below.
    const std::string spriteName = static_cast<navglh::UserMarker*>(group->getUserMarkersV()[0].get())->icon;

    // One style change and what must be seen after it. A step without a limit of its own waits up
    // to 20 seconds.
    struct Step {
        const char* what;
        std::function<void()> change;
        Rgba background;
        QNavMap::MapChange reported; // the load's outcome
        int limitMs = 20000;
    };
    const QString landUrl = styleFile("land.json", backgroundStyle("#e0d0a0"));
    const QString waterUrl = styleFile("water.json", backgroundStyle("#2060c0"));
    // The steps build on one another and must stay in this order: the style that fails has to
    // leave the water background of the step before it, with the overlays still drawn, and the
    // last step shows that a good style loads after the failure.
    const std::vector<Step> steps = {
        {"a style URL", [&] { map->setStyleUrl(landUrl, false); }, land, QNavMap::MapChangeDidFinishLoadingStyle},
        {"a style from JSON", [&] { map->setStyleJson(QString::fromStdString(backgroundStyle("#2060c0"))); }, water,
         QNavMap::MapChangeDidFinishLoadingStyle},
        {"a style URL that fails", [&] { map->setStyleUrl(styleFile("bad.json", "{not json"), false); }, water,
         QNavMap::MapChangeDidFailLoadingMap, 1000}, // the map is never fully loaded after a failed style
        {"a style URL after the failure", [&] { map->setStyleUrl(waterUrl, false); }, water,
         QNavMap::MapChangeDidFinishLoadingStyle},
    };
    for (const Step& step : steps) {
        // Cleared before the change, so the count below sees this load alone and would reveal a
        // second report of it.
        changes.clear();
        step.change();
        image = renderLoaded(step.limitMs);
        // The index comes from the element's address, which works because the loop takes the steps
        // by reference.
        save(image, std::string("marker_layer_style_") + std::to_string(&step - steps.data()) + ".png");
        EXPECT_EQ(count(step.reported), 1) << step.what;
        // Latitude -15, longitude 15 is clear of the markers and the circle, so it shows the
        // style's own background.
        EXPECT_TRUE(near(pixel(image, at(-15, 15)), step.background)) << step.what;
        EXPECT_TRUE(near(pixel(image, at(0, -10)), magenta)) << step.what << " " << pixel(image, at(0, -10));
        EXPECT_TRUE(near(pixel(image, at(0, 10)), magenta)) << step.what;
        EXPECT_TRUE(near(pixel(image, at(12, 0)), yellow)) << step.what;
        EXPECT_FALSE(map->privatePart()->overlayManager->isReloadingStyle()) << step.what;
        EXPECT_EQ(static_cast<navglh::UserMarker*>(group->getUserMarkersV()[0].get())->icon, spriteName)
            << "the icon keeps its sprite name";
    }
    // The layer id does not survive the style changes, so code that needs it has to ask the group
    // again; the id it gives now must exist in the current style.
    EXPECT_NE(group->getLayerId(), firstLayer);
    EXPECT_TRUE(map->layerExists(group->getLayerId()));
}

// A group kept on top (the own ship) stays above the polylines, circles and
// marker groups made after it, also once a style change has put every
// overlay back.
TEST_F(MarkerLayerGlTest, AGroupKeptOnTopStaysAboveOverlaysMadeAfterIt) {
    auto top = map->makeAndAddMarkerGroup(false, 300);
    top->setKeptOnTop(true);
    const std::string boat = icon("boat.png", QColor(255, 255, 0), 12);
    for (const double lon : {-10.0, 10.0}) top->addMarkerAtLonLat(false, lon, 0, boat, false, 1, 1.0f, 0.0f, 0, "");
    top->updateRenderingBucket();
    ASSERT_TRUE(near(pixel(renderLoaded(), at(0, -10)), yellow));

    auto line = map->makeAndAddPolyline();
    line->setLineColor(0xFFFF00FFu);
    line->setLineWidth(6.0f);
    const double lons[] = {-20, 20}, lats[] = {0, 0};
    line->addLineSegment(lons, lats, 2, true, nullptr);
    // The circle is 18 pixels across and the later pin 16, both larger than the 12 pixel boat. If
    // either were drawn above the boat, the probe at its centre would be magenta.
    auto circles = map->makeAndAddCircleGroup(9, 0xFF00FFu, 0, 300);
    circles->setPointWithLonLats({{10, 0}}, true);
    auto later = map->makeAndAddMarkerGroup(false, 300);
    later->addMarkerAtLonLat(false, -10, 0, icon("pin.png", QColor(255, 0, 255), 16), true, 1, 1.0f, 0.0f, 0, "");

    const QString waterUrl = styleFile("water.json", backgroundStyle("#2060c0"));
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"drawn after it", [] {}},
        {"a style from JSON", [&] { map->setStyleJson(QString::fromStdString(backgroundStyle("#2060c0"))); }},
        {"a style URL", [&] { map->setStyleUrl(waterUrl, false); }},
    };
    for (const auto& step : steps) {
        step.second();
        const QImage image = renderLoaded();
        save(image, std::string("marker_layer_kept_on_top_") + std::to_string(&step - steps.data()) + ".png");
        // Without this check a line that was never drawn would pass as lying below the boats. The
        // point is about 57 pixels from both boats.
        EXPECT_TRUE(near(pixel(image, at(0, 0)), magenta)) << step.first << ": the line is drawn";
        for (const double lon : {-10.0, 10.0})
            EXPECT_TRUE(near(pixel(image, at(0, lon)), yellow)) << step.first << " " << lon << " " << pixel(image, at(0, lon));
    }
}

// A style without a glyph address has nothing to draw text with: icons do
// not need it, so every marker's icon is drawn, with or without a name, and
// the map still finishes loading. A style with glyphs after it draws them
// as before.
TEST_F(MarkerLayerGlTest, IconsAreDrawnOnAStyleWithoutGlyphs) {
    const std::string plain = R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
        "paint": {"background-color": "#2060c0"}}]})";
    map->setStyleJson(QString::fromStdString(plain));
    const std::string square = icon("magenta.png", QColor(255, 0, 255), 8);
    auto group = map->makeAndAddMarkerGroup(false, 300);
    group->addMarkerAtLonLat(false, -10, 0, square, false, 1, 1.0f, 0.0f, 0, "");
    group->addMarkerAtLonLat(false, 10, 0, square, false, 1, 1.0f, 0.0f, 0, "Named");
    group->updateRenderingBucket();
    QImage image = renderLoaded();
    save(image, "marker_layer_no_glyphs.png");
    // Checked on its own because renderLoaded() also returns a picture when its limit runs out.
    EXPECT_TRUE(map->isFullyLoaded());
    for (const double longitude : {-10.0, 10.0})
        EXPECT_TRUE(near(pixel(image, at(0, longitude)), magenta)) << longitude << " " << pixel(image, at(0, longitude));
    EXPECT_TRUE(near(pixel(image, at(0, 0)), water));

    map->setStyleJson(QString::fromStdString(backgroundStyle("#2060c0")));
    image = renderLoaded();
    save(image, "marker_layer_glyphs_again.png");
    for (const double longitude : {-10.0, 10.0})
        EXPECT_TRUE(near(pixel(image, at(0, longitude)), magenta)) << longitude << " " << pixel(image, at(0, longitude));
}

// Follows a property set from JSON through the map into the style's line layer, and then into the
// drawn dashes. The two bad entries, "Round" and "x", must be dropped without taking the good ones
// with them.
TEST_F(MarkerLayerGlTest, LayerPropertySetsReachTheStyle) {
    QVariantMap source;
    source["type"] = "geojson";
    source["data"] = QByteArray(R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "geometry": {"type": "LineString", "coordinates": [[-20, 0], [20, 0]]}, "properties": {}}]})");
    map->addSource("lines", source);
    QVariantMap layer;
    layer["id"] = "route";
    layer["type"] = "line";
    layer["source"] = "lines";
    map->addLayer(layer, QString());

    const QJsonObject properties = QJsonDocument::fromJson(R"({"layout": {"line-join": "Round"},
        "paint": {"line-color": "#ffff00", "line-width": 10, "line-dasharray": [2, "x", 4]}})")
                                       .object();
    map->setLayerProperties("route", properties);
    map->setLayerProperties("no-such-layer", properties); // nothing happens

    auto* line = map->privatePart()->map->getStyle().getLayer("route")->as<navgl::style::LineLayer>();
    ASSERT_NE(line, nullptr);
    // The value can be read as a constant only if it is one, so this has to hold before the next
    // line.
    ASSERT_TRUE(line->getLineDasharray().isConstant());
    EXPECT_EQ(line->getLineDasharray().asConstant(), (std::vector<float>{2, 4}));
    EXPECT_TRUE(line->getLineJoin().isUndefined()) << "\"Round\" is not one of the choices";
    const QImage image = renderLoaded();
    save(image, "marker_layer_property_set.png");
    // Dashes of 2 line widths and gaps of 4 from the line's west end.
    const QPointF start = at(0, -20);
    // Dash lengths are multiplied by the line width of 10, giving 20 pixels of yellow and 40 of
    // water, repeated every 60. Yellow runs from 0 to 20 and from 60 to 80, so the probes at 5 and
    // 65 hit dashes and those at 35 and 95 hit gaps.
    for (const auto& probe : {std::make_pair(5.0, yellow), std::make_pair(35.0, water), std::make_pair(65.0, yellow),
                              std::make_pair(95.0, water)}) {
        const QPointF p = start + QPointF(probe.first, 0);
        EXPECT_TRUE(near(pixel(image, p), probe.second)) << probe.first << " " << pixel(image, p);
    }
}
