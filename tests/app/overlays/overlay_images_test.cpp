// Marker image paths and ratios, the waypoint icon rule, asset file paths,
// leg label texts and the magnetic correction of leg bearings.

#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/units.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/tracks/poi.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QDir>

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace qov;

namespace {

using ImageFn = std::function<void(std::string&, float&)>;

// The lambdas bind a band or speed so that functions with a third argument fit the same table as
// the plain ones. 3 kn is 1.543 m/s, so 153 still belongs to band 0 and 154 opens band 1; 700 is
// about 13.6 kn, band 3. The value 4000000000 exceeds a signed 32-bit integer, so it also shows
// that a huge unsigned speed ends in the last band, 14, and does not turn negative.
TEST(OverlayImages, FixedImagesHaveTheirPathAndRatio) {
    struct Case {
        const char* name;
        ImageFn fn;
        const char* path;
        float ratio;
    } cases[] = {
        {"dark red", darkRedMarkerImagePath, "styles/naut_images/darkred_marker.png", 3},
        {"red", redMarkerImagePath, "styles/naut_images/red_marker.png", 3},
        {"dark violet", darkVioletMarkerImagePath, "styles/naut_images/darkviolet_marker.png", 3},
        {"orange", orangeMarkerImagePath, "styles/naut_images/orange_marker.png", 3},
        {"purple", purpleMarkerImagePath, "styles/naut_images/purple_marker.png", 3},
        {"ball", ballImagePath, "styles/naut_images/ball.png", 3},
        {"my location", myLocationImagePath, "styles/naut_images/myloc.png", 3},
        {"predictor", predictedPathImagePath, "styles/naut_images/predicted_path.png", 2},
        {"wind", windDirectionImagePath, "styles/naut_images/wind_direction.png", 3},
        {"tide", tideIconImagePath, "styles/naut_images/imak/tide.png", 2},
        {"current", currentIconImagePath, "styles/naut_images/imak/current.png", 2},
        {"actcurr", actcurrIconImagePath, "styles/naut_images/imak/actcurr.png", 2},
        {"wind band 12", [](std::string& p, float& r) { windArrowImagePath(p, r, 12); },
         "styles/naut_images/qov_wind_arrow_12.png", 2},
        {"wind band 0", [](std::string& p, float& r) { windArrowImagePath(p, r, 0); },
         "styles/naut_images/qov_wind_arrow_0.png", 2},
        {"wave ignores its value", [](std::string& p, float& r) { waveArrowImagePath(p, r, 7); },
         "styles/naut_images/qov_wave_arrow_0.png", 2},
        // Speeds in hundredths of m/s: 3 kn (the first band's end) is 154.
        {"wind 0 m/s", [](std::string& p, float& r) { windArrowImagePathForSpeed(p, r, 0); },
         "styles/naut_images/qov_wind_arrow_0.png", 2},
        {"wind just under 3 kn", [](std::string& p, float& r) { windArrowImagePathForSpeed(p, r, 153); },
         "styles/naut_images/qov_wind_arrow_0.png", 2},
        {"wind at 3 kn", [](std::string& p, float& r) { windArrowImagePathForSpeed(p, r, 154); },
         "styles/naut_images/qov_wind_arrow_1.png", 2},
        {"wind 7 m/s", [](std::string& p, float& r) { windArrowImagePathForSpeed(p, r, 700); },
         "styles/naut_images/qov_wind_arrow_3.png", 2},
        {"wind beyond every band", [](std::string& p, float& r) { windArrowImagePathForSpeed(p, r, 4000000000u); },
         "styles/naut_images/qov_wind_arrow_14.png", 2},
    };
    for (const Case& c : cases) {
        std::string path;
        // No image has a ratio of -1, so a function that leaves the ratio unwritten fails here.
        float ratio = -1;
        c.fn(path, ratio);
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(ratio, c.ratio) << c.name;
    }
}

// Names ending in "_marker" resolve to the main image folder at ratio 3, other accepted names to
// the imak folder at ratio 2. A null name, an empty one and a rejected one all fall back to the
// dark red marker, so a waypoint still gets an image whatever name was stored.
TEST(OverlayImages, WaypointIconNameChoosesFolderAndRatio) {
    struct Case {
        QString name;
        const char* path;
        float ratio;
    } cases[] = {
        {QStringLiteral("darkviolet_marker"), "styles/naut_images/darkviolet_marker.png", 3},
        {QStringLiteral("anchor"), "styles/naut_images/imak/anchor.png", 2},
        // The suffix test is case-sensitive.
        {QStringLiteral("blue_Marker"), "styles/naut_images/imak/blue_Marker.png", 2},
        {QString(), "styles/naut_images/darkred_marker.png", 3},
        {QStringLiteral(""), "styles/naut_images/darkred_marker.png", 3},
        // Names stored by earlier versions show the icon that replaced them.
        {QStringLiteral("default"), "styles/naut_images/darkred_marker.png", 3},
        {QStringLiteral("fish"), "styles/naut_images/imak/fishing.png", 2},
        {QStringLiteral("dive"), "styles/naut_images/imak/diving.png", 2},
        {QStringLiteral("marina"), "styles/naut_images/imak/harbour.png", 2},
        // A name that is no plain file name never becomes a path.
        {QStringLiteral("../../secret"), "styles/naut_images/darkred_marker.png", 3},
    };
    for (const Case& c : cases) {
        std::string path;
        float ratio = -1;
        int anchorKind = -1;
        waypointIconImagePath(c.name, path, ratio, anchorKind);
        EXPECT_EQ(path, c.path) << c.name.toStdString();
        EXPECT_EQ(ratio, c.ratio) << c.name.toStdString();
        EXPECT_EQ(anchorKind, 0);
    }
}

// Geotagged photos get the red marker, the other two types the dark red one; ratio and anchor kind
// are the same for all three.
TEST(OverlayImages, DefaultWaypointImageDependsOnType) {
    for (PoiType type : {PoiType::Generic, PoiType::WithAltitude, PoiType::GeoTaggedPhoto}) {
        PoiSharedPtr poi = makePoiOfType(type);
        ASSERT_TRUE(poi);
        std::string path;
        float ratio = 0;
        int anchorKind = -1;
        defaultWaypointImagePath(*poi, path, ratio, anchorKind);
        EXPECT_EQ(path, type == PoiType::GeoTaggedPhoto ? "styles/naut_images/red_marker.png"
                                                        : "styles/naut_images/darkred_marker.png")
            << poiTypeCode(type);
        EXPECT_EQ(ratio, 3);
        EXPECT_EQ(anchorKind, 0);
    }
}

// The asset folder may be set with or without a trailing slash, and both spellings must give the
// same file path, without a doubled separator.
TEST(OverlayImages, AssetPathJoinsWithOneSeparator) {
    QNavMapSettings settings;
    for (const QString& folder : {QStringLiteral("/opt/assets"), QStringLiteral("/opt/assets/")}) {
        settings.setAssetPath(folder);
        EXPECT_EQ(overlayAssetFilePath(settings, "styles/anchoralarm.mp3"),
                  QDir::toNativeSeparators(QStringLiteral("/opt/assets/styles/anchoralarm.mp3")).toStdString());
    }
    EXPECT_EQ(s57TypesFilePath(), "styles/s57types.txt");
    EXPECT_EQ(waypointIconListFilePath(), "styles/wpticons.txt");
}

// The path is held for the whole process: it is empty until first prepared, and the second call
// with another folder leaves it alone. The first check therefore holds only if nothing earlier in
// the process has prepared the path.
TEST(OverlayImages, AnchorAlarmSoundPathIsComputedOnce) {
    EXPECT_EQ(anchorAlarmSoundPath(), "");
    QNavMapSettings settings;
    settings.setAssetPath(QStringLiteral("/first"));
    prepareAnchorAlarmSoundPath(settings);
    settings.setAssetPath(QStringLiteral("/second"));
    prepareAnchorAlarmSoundPath(settings);
    EXPECT_EQ(anchorAlarmSoundPath(), "/first/styles/anchoralarm.mp3");
}

// Fixes what the label texts depend on: distance unit 2 (nautical miles for these legs) and true
// bearings. A test that wants magnetic bearings switches them on itself and chooses declination()
// or noModel(); TearDown() removes the override and the switch, since both outlive the test
// object.
class LegLabels : public ::testing::Test {
protected:
    void SetUp() override {
        AppOptions& o = AppOptions::instance();
        o.setDistanceUnit(2);
        o.setShowMagneticBearing(false);
    }
    void TearDown() override {
        setDeclinationSourceOverride({});
        AppOptions::instance().setShowMagneticBearing(false);
    }
    // The source returns the same declination wherever it is asked, so the expected bearings do
    // not depend on the points labels() makes up.
    static void declination(double degrees) {
        setDeclinationSourceOverride([degrees] { return DeclinationSource([degrees](double, double) { return degrees; }); });
    }
    // An empty source stands for having no magnetic model, which is a different case from a
    // declination of 0: that one still gives the " M" suffix.
    static void noModel() {
        setDeclinationSourceOverride([] { return DeclinationSource(); });
    }
    // `points` is passed apart from the two vectors so that a test can make the counts disagree.
    // Distances are in metres.
    std::vector<std::string> labels(int points, std::vector<float> distances, std::vector<float> bearings,
                                    const QString& separator) {
        return buildLegLabels([](int i) { return 10.0 + i; }, [](int i) { return 50.0 + i; }, points, distances,
                              bearings, separator, "Tag:");
    }
};

// 2778 m is exactly 1.5 nmi of 1852 m. The bearing 47.567 must come out as 47.56; rounding would
// give 47.57. The two separators are the forms named in the test: with a space and without.
TEST_F(LegLabels, TrackAndRouteFormsTruncateDistanceAndBearing) {
    noModel();
    EXPECT_EQ(labels(2, {2778.f}, {47.567f}, QStringLiteral(", ")), std::vector<std::string>{"1.50 nmi, 47.56°"});
    EXPECT_EQ(labels(2, {2778.f}, {47.567f}, QStringLiteral(",")), std::vector<std::string>{"1.50 nmi,47.56°"});
}

// Magnetic is true minus declination, with east positive: 358 - (-5) = 363 becomes 3, and 2 - 5 =
// -3 becomes 357. The leg of 1 m shows as 0.00 nmi, which keeps the distance out of the
// comparison.
TEST_F(LegLabels, MagneticBearingsAreNormalisedIntoOneTurn) {
    AppOptions::instance().setShowMagneticBearing(true);
    struct Case {
        float bearing;
        double declination;
        const char* text;
    } cases[] = {
        {358.f, -5.0, "0.00 nmi, 3° M"},   // westerly declination wraps past 360
        {2.f, 5.0, "0.00 nmi, 357° M"},    // easterly declination wraps below 0
        {90.f, 10.0, "0.00 nmi, 80° M"},
        {0.f, 0.0, "0.00 nmi, 0° M"},
    };
    for (const Case& c : cases) {
        declination(c.declination);
        EXPECT_EQ(labels(2, {1.f}, {c.bearing}, QStringLiteral(", ")), std::vector<std::string>{c.text})
            << c.bearing << " " << c.declination;
    }
    // Checks the half-open range [0, 360) on awkward pairs. 358 with -359 gives 717, which must
    // come back to 357, and 0 with 1e-12 gives a value a hair below zero, which must end just
    // under 360 and not at 360 itself.
    for (double t : {358.0, 2.0, 359.999999, 0.0}) {
        for (double d : {-5.0, 5.0, -359.0, 0.0, 1e-12}) {
            const double m = magneticBearing(t, d);
            EXPECT_GE(m, 0.0) << t << " " << d;
            EXPECT_LT(m, 360.0) << t << " " << d;
        }
    }
}

// Magnetic display is switched on but cannot be honoured, so the label must not claim " M": the
// text equals that of the true bearing.
TEST_F(LegLabels, WithoutAModelBearingsStayTrueWithoutSuffix) {
    AppOptions::instance().setShowMagneticBearing(true);
    noModel();
    EXPECT_EQ(labels(2, {2778.f}, {47.567f}, QStringLiteral(",")), std::vector<std::string>{"1.50 nmi,47.56°"});
}

// Three points make two legs, but three distances and bearings are given. Corrections cannot be
// matched to legs then, so the bearings stay true (20, not 10) and lose the suffix, all three
// labels are still made, and the complaint goes to stderr behind the caller's tag.
TEST_F(LegLabels, MismatchedLegCountDropsTheCorrectionOnly) {
    AppOptions::instance().setShowMagneticBearing(true);
    declination(10.0);
    testing::internal::CaptureStderr();
    const std::vector<std::string> out = labels(3, {1.f, 1.f, 1.f}, {20.f, 30.f, 40.f}, QStringLiteral(", "));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Tag:IllegalStateException:Number of edges:3 != (numpts-1):2\n");
    EXPECT_EQ(out, (std::vector<std::string>{"0.00 nmi, 20°", "0.00 nmi, 30°", "0.00 nmi, 40°"}));
}

// Either vector being empty is enough to give no labels, even when the other has an entry for each
// leg.
TEST_F(LegLabels, NoLegDataGivesNoLabels) {
    EXPECT_TRUE(labels(3, {}, {10.f, 20.f}, QStringLiteral(", ")).empty());
    EXPECT_TRUE(labels(3, {10.f, 20.f}, {}, QStringLiteral(", ")).empty());
}

} // namespace

namespace {

// 92 values are 46 longitude and latitude pairs: 45 points 8 degrees apart, then the first one
// again. Values 90 and 91 must equal 0 and 1 exactly, so the ring closes without a gap.
TEST(AnchorCircle, IsAClosedGeodesicRingAroundTheAnchor) {
    const std::vector<double> v = anchorCircleValues(10.0, 60.0, 50.0);
    ASSERT_EQ(v.size(), 92u);
    EXPECT_EQ(v[0], v[90]);
    EXPECT_EQ(v[1], v[91]);
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        minLon = std::min(minLon, v[i]);
        maxLon = std::max(maxLon, v[i]);
        minLat = std::min(minLat, v[i + 1]);
        maxLat = std::max(maxLat, v[i + 1]);
    }
    // 100 m across: 0.0009° of latitude, twice that of longitude at 60°.
    EXPECT_NEAR(maxLat - minLat, 0.000899, 0.00001);
    EXPECT_NEAR(maxLon - minLon, 0.001797, 0.00002);
    // The first point lies due north.
    EXPECT_NEAR(v[0], 10.0, 1e-12);
    // 50 m of meridian north of 60 degrees on the ellipsoid (to 5 micrometres).
    EXPECT_NEAR(v[1] - 60.0, wgs84test::northDegrees(60.0, 50.0), 5e-11);

    // Around an anchor on the 180th meridian the ring stays whole: its
    // longitudes lie beside the anchor's, some beyond 180.
    const std::vector<double> dateLine = anchorCircleValues(179.9999, -17.0, 50.0);
    // The starting values lie outside any longitude, so those beyond 180 count too. Here the
    // ring's east side reaches about 179.9999 + 0.00047 = 180.00037; folding it to -179.99963
    // would make `west` wrong by nearly a full turn.
    double east = -1000, west = 1000;
    for (std::size_t i = 0; i < dateLine.size(); i += 2) {
        east = std::max(east, dateLine[i]);
        west = std::min(west, dateLine[i]);
    }
    // The points nearest east and west lie at 88 and 272 degrees.
    const double reach = wgs84test::eastDegrees(-17.0, 50.0) * std::sin(88 * wgs84test::kPi / 180);
    // The tolerance of 1e-8 degrees is about a millimetre on the ground.
    EXPECT_NEAR(east - 179.9999, reach, 1e-8);
    EXPECT_NEAR(179.9999 - west, reach, 1e-8);
}

// Unit 2, which labels route legs in nautical miles, gives feet for a length this short: 50 /
// 0.3048 = 164.04.
TEST(AnchorCircle, MarkerTextGivesTheRadiusInTheUsersUnit) {
    AppOptions& o = AppOptions::instance();
    o.setAnchorAlarmRadius(50);
    o.setDistanceUnit(0);
    EXPECT_EQ(anchorMarkerText(), QStringLiteral("Anchor (50.00 m)"));
    o.setDistanceUnit(2);
    EXPECT_EQ(anchorMarkerText(), QStringLiteral("Anchor (164.04 ft)"));
}

} // namespace

namespace {

// A point on the Web Mercator map with the whole world one unit wide, so distances between points
// compare directly with a tolerance given as a fraction of the world's width.
struct World {
    double x, y;
};
World worldOf(double lat, double lon) {
    return {lon / 360.0, std::log(std::tan((90.0 + lat) * M_PI / 360.0)) / (2 * M_PI)};
}
// Projects p onto the line through a and b, then clamps t to [0, 1], so that a point past an end
// is measured to that end. A segment of no length keeps t at 0 and gives the distance to a,
// avoiding a division by zero.
double distanceToSegment(World p, World a, World b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

} // namespace

// A line beyond the chart's latitude limit runs along its edge: each
// latitude past 85.0511 N or S is brought to it, the others and every
// longitude (also those carried past +-180) stay as they are.
TEST(GeodesicLine, BeyondTheChartsLimitTheLineRunsAlongItsEdge) {
    // Beyond the limit a line runs where markers beyond it stand.
    const double limit = 85.0511287798066, edge = 85.05, nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double latitude, drawn;
    };
    // The limit itself must stay untouched, while 85.06, only just past it, drops to 85.05. A
    // latitude is therefore moved slightly inside the limit, not onto it, and the sign is kept for
    // the south.
    const Case cases[] = {
        {"on the chart", 60.0, 60.0},      {"the limit itself", limit, limit}, {"85.06 N", 85.06, edge},
        {"the north pole", 90.0, edge},    {"85.3 S", -85.3, -edge},         {"the south pole", -90.0, -edge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values{181.5, c.latitude};
        keepOnTheChart(values);
        EXPECT_EQ(values[0], 181.5);
        EXPECT_NEAR(values[1], c.drawn, 1e-12);
    }
    // An unknown latitude must stay unknown: turning NaN into the edge would draw a point that
    // nobody gave.
    std::vector<double> unknown{10.0, nan};
    keepOnTheChart(unknown);
    EXPECT_TRUE(std::isnan(unknown[1]));
}

// Each leg drawn through points of its geodesic, every point of the geodesic
// within the tolerance of the drawn chords (on the Mercator map), longitudes
// running on across 180 degrees; a short leg stays one chord.
TEST(GeodesicLine, EveryLegLiesOnItsGeodesicWithinAPixel) {
    struct Case {
        const char* name;
        std::vector<double> values; // longitude, latitude
        // Largest allowed gap between geodesic and chords, as a fraction of the world's width.
        double toleranceWorld;
        // Upper bound on the points drawn, so that accuracy is not bought with needless ones; 2
        // means a single chord. The leg to 88 N gets by with that because a meridian is straight
        // on Mercator.
        size_t mostPoints;
    };
    // One pixel at zoom 12, where the world is 4096 tiles of 512 pixels wide, and at zoom 22, ten
    // doublings (1024 times) finer. On the equator that is about 19 m and 2 cm.
    const double z12 = 1.0 / (512.0 * 4096.0), z22 = z12 / 1024.0;
    const std::vector<Case> cases{
        {"Tokyo to San Francisco", {139.70, 35.45, -122.47, 37.80}, z22, 40000},
        {"100 nmi along 52 N", {10.0, 52.0, 12.7, 52.0}, z22, 2000},
        {"Aleutians across 180", {179.4, 52.5, -176.0, 52.5, 176.0, 52.5}, z12, 200},
        {"10.5 degrees at 80 N", {12.0, 80.0, 22.5, 80.0}, z22, 4000},
        {"up to 88 N", {-40.0, 84.0, -40.0, 88.0}, z22, 2},
        {"Solent, 500 m", {-1.30, 50.77, -1.295, 50.773}, z22, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> starts;
        const std::vector<double> drawn = geodesicLine(c.values.data(), c.values.size(), c.toleranceWorld, &starts);
        const size_t legs = c.values.size() / 2 - 1;
        // `starts` holds the index in the drawn line of each route point, the last one included,
        // so leg n runs from starts[n] to starts[n + 1] and neighbouring legs share a point.
        ASSERT_EQ(starts.size(), legs + 1);
        EXPECT_EQ(starts.back(), drawn.size() / 2 - 1);
        EXPECT_LE(drawn.size() / 2, c.mostPoints);
        // A step of 180 degrees or more would mean the longitudes had jumped back to the other
        // side of the map, drawing a line right across it.
        for (size_t i = 2; i < drawn.size(); i += 2) ASSERT_LT(std::fabs(drawn[i] - drawn[i - 2]), 180.0) << i;
        for (size_t leg = 0; leg < legs; ++leg) {
            // The leg's ends are the route's points.
            const size_t first = starts[leg], last = starts[leg + 1];
            EXPECT_DOUBLE_EQ(drawn[2 * first + 1], c.values[2 * leg + 1]);
            EXPECT_DOUBLE_EQ(drawn[2 * last + 1], c.values[2 * leg + 3]);
            // The drawn longitude may differ from the route's by whole turns: 237.53 stands for
            // -122.47. The remainder by 360 removes them before comparing.
            EXPECT_NEAR(std::remainder(drawn[2 * last] - c.values[2 * leg + 2], 360.0), 0.0, 1e-9);
            const double latA = c.values[2 * leg + 1], lonA = c.values[2 * leg];
            const geodesy::Geodesic g = geodesy::inverse(latA, lonA, c.values[2 * leg + 3], c.values[2 * leg + 2]);
            double worst = 0;
            // Walks the true geodesic in 400 equal steps of distance, independently of where
            // geodesicLine() put its points, so a gap between two of those points shows as well.
            for (int k = 0; k <= 400; ++k) {
                const geodesy::Position p =
                    geodesy::destination(latA, lonA, g.initialBearingDegrees, g.distanceMetres * k / 400.0);
                if (std::fabs(p.latitude) > 85.05) continue; // beyond the map
                // The sample's longitude has to be on the same world copy as the chords. It is
                // unwrapped towards a value interpolated between the drawn ends: halfway to San
                // Francisco that is about 188.6, so a sample at -171 becomes 189.
                const World w = worldOf(p.latitude, geodesy::unwrapLongitude(p.longitude, drawn[2 * first] +
                                                                                  (drawn[2 * last] - drawn[2 * first]) * k / 400.0));
                double nearest = 1e9;
                // Looks only at the chords of this leg, so a neighbouring leg that passes nearby
                // cannot hide an error.
                for (size_t j = first; j < last; ++j)
                    nearest = std::min(nearest, distanceToSegment(w, worldOf(drawn[2 * j + 1], drawn[2 * j]),
                                                                  worldOf(drawn[2 * j + 3], drawn[2 * j + 2])));
                worst = std::max(worst, nearest);
            }
            EXPECT_LT(worst, c.toleranceWorld) << "leg " << leg << ": " << worst / c.toleranceWorld << " px";
        }
    }
    // The oracle: the geodesic from Tokyo crosses 180 degrees at
    // 48.11 N, 600 nmi north of the straight line.
    const std::vector<double> pacific{139.70, 35.45, -122.47, 37.80};
    const std::vector<double> drawn = geodesicLine(pacific.data(), pacific.size(), z12);
    for (size_t i = 2; i < drawn.size(); i += 2) {
        // Finds the chord that spans the 180th meridian and interpolates its latitude there; t is
        // the share of the chord's longitude lying before 180.
        if (drawn[i - 2] <= 180.0 && drawn[i] >= 180.0) {
            const double t = (180.0 - drawn[i - 2]) / (drawn[i] - drawn[i - 2]);
            EXPECT_NEAR(drawn[i - 1] + t * (drawn[i + 1] - drawn[i - 1]), 48.11, 0.01);
        }
    }
    // With the start at 139.70, this also guarantees that some chord crossed 180, so the latitude
    // check in the loop was really made.
    EXPECT_GT(drawn[drawn.size() - 2], 180.0) << "San Francisco east of 180, on the next world copy";
}

// A route leg's label gives the geodesic's initial bearing, and the rhumb
// line's (the autopilot's) after it where they differ.
TEST_F(LegLabels, ALongLegSaysWhichBearingItGives) {
    // Without a model the bearings are true, so the expected texts carry no suffix. The fixture's
    // unit gives nautical miles: one degree of equator is 60.108 of them, truncated to 60.10.
    noModel();
    struct Case {
        double lon1, lat1, lon2, lat2;
        const char* text;
    } cases[] = {
        {139.70, 35.45, -122.47, 37.80, "4481.18 nmi,54.32° great circle, rhumb 88.29°"},
        {-1.30, 50.77, -1.30, 50.80, "1.80 nmi,0°"},     // along a meridian: one bearing
        {10.0, 0.0, 11.0, 0.0, "60.10 nmi,90°"},          // along the equator too
    };
    for (const Case& c : cases) {
        EditableRouteSharedPtr route = makeEditableRoute(true);
        route->appendPointWithName(c.lon1, c.lat1, QStringLiteral("A"));
        route->appendPointWithName(c.lon2, c.lat2, QStringLiteral("B"));
        // The list for the whole route and the text for a single leg are separate calls and must
        // agree.
        EXPECT_EQ(editableRouteLegLabels(*route), std::vector<std::string>{c.text});
        EXPECT_EQ(editableRouteLegLabel(*route, 0), c.text);
    }
    // Both bearings are truncated and each gets the suffix. In the next case truncation alone
    // would give 47.56 and 47.57, yet the two are only 0.0002 apart, so the difference must be
    // judged on the full values and one bearing shown.
    EXPECT_EQ(bearingPairText(54.3178, 88.2991, QStringLiteral(" M")), QStringLiteral("54.31° M great circle, rhumb 88.29° M"));
    EXPECT_EQ(bearingPairText(47.5699, 47.5701, QString()), QStringLiteral("47.56°")) << "under 0.01° apart";
}
