/*
 * Checks the geographic value types and the Web Mercator conversions between degrees, metres,
 * world pixels and tile coordinates. Constructors have to refuse bad numbers with a fixed message
 * and in a fixed order, while the projection clamps latitudes and zooms outside its range.
 * Expected values are either worked out from the size of the world or obtained by converting there
 * and back.
 */
#include "engine/camera/geo.hpp"
#include "engine/base/web_mercator.hpp"
#include "engine/camera/projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace navgl;

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Returns the message of the std::domain_error that f throws, or "no error" if f returns normally.
// Other exceptions pass through and fail the test.
template <class F>
std::string domainError(F&& f) {
    try {
        f();
    } catch (const std::domain_error& e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(GeoValues, LatLngChecksInOrder) {
    struct Case {
        double lat, lon;
        const char* message;
    };
    // Rows with two bad values fix the order of the checks: latitude is reported first. An
    // infinite latitude counts as out of range, while longitude has no range and only needs to be
    // finite.
    const Case cases[] = {
        {NaN, NaN, "latitude must not be NaN"},
        {0, NaN, "longitude must not be NaN"},
        {90.000001, 0, "latitude must be between -90 and 90"},
        {Inf, 0, "latitude must be between -90 and 90"},
        {0, Inf, "longitude must not be infinite"},
        {NaN, Inf, "latitude must not be NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(domainError([&] { LatLng(c.lat, c.lon); }), c.message) << c.lat << " " << c.lon;
    }
    EXPECT_NO_THROW(LatLng(90, 0));
    EXPECT_NO_THROW(LatLng(-90, 0));
}

TEST(GeoValues, LatLngWrapping) {
    // Wrapping maps into the half-open range from -180 up to but not including 180, so 180 itself
    // becomes -180. Likewise 540 - 2 * 360 = -180 and -190 + 360 = 170.
    const double cases[][2] = {{180, -180}, {540, -180}, {-190, 170}, {-180, -180}, {179.5, 179.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(LatLng(0, c[0], LatLng::Wrapped).longitude(), c[1]) << c[0];
    }
    EXPECT_EQ(LatLng(0, 540, LatLng::Unwrapped).longitude(), 540);
}

TEST(GeoValues, InsetsAndMetresRejectNaN) {
    EXPECT_EQ(domainError([] { EdgeInsets(NaN, 0, 0, 0); }), "top must not be NaN");
    EXPECT_EQ(domainError([] { EdgeInsets(0, NaN, 0, 0); }), "left must not be NaN");
    // With both values NaN, bottom is named, so it is checked before right.
    EXPECT_EQ(domainError([] { EdgeInsets(0, 0, NaN, NaN); }), "bottom must not be NaN");
    EXPECT_EQ(domainError([] { EdgeInsets(0, 0, 0, NaN); }), "right must not be NaN");
    EXPECT_NO_THROW(EdgeInsets(Inf, -Inf, Inf, Inf));
    EXPECT_EQ(domainError([] { ProjectedMeters(NaN, NaN); }), "northing must not be NaN");
    EXPECT_EQ(domainError([] { ProjectedMeters(0, NaN); }), "easting must not be NaN");

    EXPECT_TRUE(EdgeInsets().isFlush());
    EXPECT_FALSE(EdgeInsets(0, 0, 0, 1).isFlush());
    // The insets are top, left, bottom, right. The centre is the middle of what they leave free: x
    // = (200 - 20 - 40) / 2 + 20 = 90 and y = (100 - 10 - 30) / 2 + 10 = 40.
    const ScreenCoordinate c = EdgeInsets(10, 20, 30, 40).getCenter(200, 100);
    EXPECT_DOUBLE_EQ(c.x, (200 - 20 - 40) / 2.0 + 20);
    EXPECT_DOUBLE_EQ(c.y, (100 - 10 - 30) / 2.0 + 10);
}

TEST(GeoValues, ProjectedMetres) {
    const ProjectedMeters origin = Projection::projectedMetersForLatLng(LatLng(0, 0));
    EXPECT_EQ(origin.northing(), 0);
    EXPECT_EQ(origin.easting(), 0);

    // The Mercator northing grows without limit towards the pole, so the latitude has to be
    // clamped first. The result is then half the circumference, pi * 6378137 metres.
    const ProjectedMeters pole = Projection::projectedMetersForLatLng(LatLng(90, 0));
    EXPECT_TRUE(std::isfinite(pole.northing()));
    EXPECT_NEAR(pole.northing(), 20037508.34, 0.01);
    EXPECT_NEAR(Projection::projectedMetersForLatLng(LatLng(0, 180)).easting(), 20037508.34, 0.01);

    for (const LatLng& c : {LatLng(52.5, 13.4), LatLng(-33.9, 151.2), LatLng(85, -179.9), LatLng(-85, 0.001)}) {
        const LatLng back = Projection::latLngForProjectedMeters(Projection::projectedMetersForLatLng(c));
        EXPECT_NEAR(back.latitude(), c.latitude(), 1e-9);
        EXPECT_NEAR(back.longitude(), c.longitude(), 1e-9);
    }
    // Longitude 200 lies beyond the edge of the projected world, and the way back stops at 180
    // instead of wrapping to -160.
    EXPECT_EQ(Projection::latLngForProjectedMeters(Projection::projectedMetersForLatLng(LatLng(10, 200))).longitude(),
              180);
}

TEST(GeoValues, ProjectUnprojectAndMetresPerPixel) {
    const auto p = Projection::project(LatLng(0, 0), 512);
    EXPECT_DOUBLE_EQ(p.x, 256);
    EXPECT_NEAR(p.y, 256, 1e-9);
    const auto nw = Projection::project(LatLng(LATITUDE_MAX, -180), 1024);
    EXPECT_DOUBLE_EQ(nw.x, 0);
    EXPECT_NEAR(nw.y, 0, 1e-6);
    const LatLng c(47.3, 8.5);
    // project takes the world size in pixels, here 512 * 8, but unproject takes only the scale, 8.
    const LatLng back = Projection::unproject(Projection::project(c, 512 * 8), 8);
    EXPECT_NEAR(back.latitude(), c.latitude(), 1e-12);
    EXPECT_NEAR(back.longitude(), c.longitude(), 1e-12);

    EXPECT_NEAR(Projection::getMetersPerPixelAtLatitude(0, 0), 2 * M_PI * 6378137 / 512, 1e-6);
    // Both arguments are clamped: latitude 89 to LATITUDE_MAX and zoom 30 to 25.5.
    EXPECT_DOUBLE_EQ(Projection::getMetersPerPixelAtLatitude(89, 30),
                     Projection::getMetersPerPixelAtLatitude(LATITUDE_MAX, 25.5));
}

// A pixel spans the world's circumference over the world's pixel width at
// the equator, and cos(latitude) of that on a parallel: exactly, so the
// scale of two latitudes compares without a rounding of its own.
TEST(GeoValues, APixelIsTheParallelsShareOfTheCircumference) {
    for (double z : {0.0, 7.0, 13.0, 22.0}) {
        // The world's width is a power of two here, so dividing by it and multiplying again
        // changes only the exponent, and the comparison can be exact.
        const double pixels = std::exp2(z) * 512;
        EXPECT_EQ(Projection::getMetersPerPixelAtLatitude(0, z) * pixels, EARTH_CIRCUMFERENCE_M) << z;
        // Steps of 0.25 are exact in binary, so the loop really reaches 85.
        for (double latitude = -85.0; latitude <= 85.0; latitude += 0.25) {
            const double equator = Projection::getMetersPerPixelAtLatitude(0, z);
            // Exact equality ties the function to this order of operations: the cosine times the
            // equator's value. Regrouping the factors could change the last bit.
            ASSERT_EQ(Projection::getMetersPerPixelAtLatitude(latitude, z),
                      std::cos(latitude * DEG2RAD) * equator)
                << latitude << " at z" << z;
        }
    }
}

TEST(GeoValues, TileCornersBoundsAndConstrain) {
    const LatLng nw = tileNorthWest(CanonicalTileID(1, 1, 1));
    EXPECT_NEAR(nw.latitude(), 0, 1e-12);
    EXPECT_DOUBLE_EQ(nw.longitude(), 0);
    EXPECT_NEAR(tileNorthWest(CanonicalTileID(0, 0, 0)).latitude(), LATITUDE_MAX, 1e-9);
    // The west edge of tile 1/1/0 is at longitude 0, and one world copy to the west takes off 360
    // degrees.
    EXPECT_DOUBLE_EQ(tileNorthWest(UnwrappedTileID(-1, CanonicalTileID(1, 1, 0))).longitude(), -360);

    // At zoom 2 a column spans 90 degrees, so column 1 runs from -90 to 0. Row 2 begins at the
    // equator and ends three quarters of the way down the world.
    const LatLngBounds b(CanonicalTileID(2, 1, 2));
    EXPECT_DOUBLE_EQ(b.west(), -90);
    EXPECT_DOUBLE_EQ(b.east(), 0);
    EXPECT_NEAR(b.north(), 0, 1e-12);
    EXPECT_NEAR(b.south(), -66.51326044311186, 1e-9);

    // hull accepts opposite corners in either order; here the north-east one comes first.
    const LatLngBounds box = LatLngBounds::hull(LatLng(10, 20), LatLng(-10, -20));
    EXPECT_EQ(box.southwest(), LatLng(-10, -20));
    EXPECT_EQ(box.northeast(), LatLng(10, 20));
    EXPECT_EQ(box.constrain(LatLng(5, 5)), LatLng(5, 5));
    // Latitude and longitude are clamped separately, which lands this point on the box's
    // north-west corner.
    EXPECT_EQ(box.constrain(LatLng(50, -100)), LatLng(10, -20));
    // The plain constructor keeps the corners as given, and a south edge above the north edge
    // shows only through valid().
    EXPECT_FALSE(LatLngBounds(LatLng(10, 0), LatLng(0, 10)).valid());
}

TEST(GeoValues, GeometryCoordinateOfWorldPoint) {
    const UnwrappedTileID id(1, CanonicalTileID(2, 1, 3));
    // The north-west corner of 2/1/3 in the world copy to the east.
    const geometry::point<double> corner{(4 + 1) / 4.0, 3 / 4.0};
    EXPECT_EQ(TileCoordinate::toGeometryCoordinate(id, corner), GeometryCoordinate(0, 0));
    // World points count in world widths, four tiles each at zoom 2. This one lies half a tile
    // right of the corner and a quarter down: 0.5 * 8192 = 4096 and 0.25 * 8192 = 2048.
    const geometry::point<double> inside{(4 + 1.5) / 4.0, 3.25 / 4.0};
    EXPECT_EQ(TileCoordinate::toGeometryCoordinate(id, inside), GeometryCoordinate(4096, 2048));
    // Points far outside the tile are clamped to the 16-bit range of the coordinate type instead
    // of overflowing.
    EXPECT_EQ(TileCoordinate::toGeometryCoordinate(id, {100, -100}), GeometryCoordinate(32767, -32768));
}
