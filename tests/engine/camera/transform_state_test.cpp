#include "engine/camera/projection.hpp"
#include "engine/camera/transform.hpp"
#include "engine/camera/transform_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace navgl;

namespace {

// A camera over a viewport of the given size (y down at the transform).
struct Camera {
    explicit Camera(Size size, ConstrainMode mode = ConstrainMode::HeightOnly)
        : transform(MapObserver::nullObserver(), mode) {
        transform.resize(size);
    }
    const TransformState& state() const { return transform.getState(); }
    Transform transform;
};

} // namespace

TEST(TransformState, EmptyViewport) {
    TransformState state;
    mat4 m;
    m.fill(7);
    state.getProjMatrix(m);
    for (double v : m) EXPECT_EQ(v, 7);
    EXPECT_EQ(state.latLngToScreenCoordinate(LatLng(10, 10)), ScreenCoordinate(0, 0));
    const TileCoordinate c = state.screenCoordinateToTileCoordinate({5, 5}, 3);
    EXPECT_EQ(c.p.x, 0);
    EXPECT_EQ(c.p.y, 0);
    EXPECT_EQ(c.z, 0);
    EXPECT_DOUBLE_EQ(state.getMinZoom(), 0);
    EXPECT_DOUBLE_EQ(state.getMaxZoom(), 22);
}

TEST(TransformState, ViewportRaisesMinimumZoom) {
    Camera camera({1024, 512});
    EXPECT_DOUBLE_EQ(camera.state().getScale(), 2);
    EXPECT_DOUBLE_EQ(camera.state().getMinZoom(), 1);
}

TEST(TransformState, ZoomLimits) {
    TransformState state;
    state.setMinZoom(30); // above the maximum 22: ignored
    EXPECT_DOUBLE_EQ(state.getMinZoom(), 0);
    state.setMaxZoom(30);
    EXPECT_DOUBLE_EQ(state.getMaxZoom(), 25.5);
    state.setMinZoom(3);
    EXPECT_DOUBLE_EQ(state.getMinZoom(), 3);
    state.setMaxZoom(2); // below the minimum: ignored
    EXPECT_DOUBLE_EQ(state.getMaxZoom(), 25.5);

    // The constrained minimum counts: with a 1024-wide viewport zoom 1 is the floor.
    Camera camera({1024, 256});
    Transform& t = camera.transform;
    t.setMaxZoom(0.5);
    EXPECT_DOUBLE_EQ(camera.state().getMaxZoom(), 22);

    state.setMinPitch(2); // above the maximum pitch
    EXPECT_DOUBLE_EQ(state.getMinPitch(), 0);
    state.setMaxPitch(-1);
    EXPECT_DOUBLE_EQ(state.getMaxPitch(), M_PI / 3);
}

TEST(TransformState, PolesStayFinite) {
    TransformState state;
    state.setLatLngZoom(LatLng(90, 0), 3);
    EXPECT_TRUE(std::isfinite(state.getLatLng().latitude()));
    EXPECT_GT(state.getLatLng().latitude(), 85);
    state.setLatLngZoom(LatLng(-90, 0), 3);
    EXPECT_LT(state.getLatLng().latitude(), -85);
}

TEST(TransformState, ConstraintsFollowNorthOrientation) {
    // 800 wide, 400 high at zoom 1 (a 1024-pixel world).
    Camera camera({800, 400}, ConstrainMode::WidthAndHeight);
    camera.transform.jumpTo([] {
        CameraOptions c;
        c.zoom = 1;
        c.center = LatLng(80, 170);
        return c;
    }());
    // Upwards: x within (1024 - 800) / 2, y within (1024 - 400) / 2.
    const double xUp = -camera.state().getLatLng().longitude() * 1024 / 360;
    EXPECT_NEAR(std::abs(xUp), 112, 1e-9);

    camera.transform.setNorthOrientation(NorthOrientation::Rightwards);
    EXPECT_TRUE(camera.state().rotatedNorth());
    camera.transform.jumpTo([] {
        CameraOptions c;
        c.center = LatLng(80, 170);
        return c;
    }());
    // Rotated: x is limited by the height (312), y by the width (112 pixels).
    const double xRight = -camera.state().getLatLng().longitude() * 1024 / 360;
    EXPECT_NEAR(std::abs(xRight), 312, 1e-9);
    const double yRight = Projection::project(camera.state().getLatLng(), 1024).y;
    EXPECT_NEAR(512 - yRight, 112, 1e-6);
}

TEST(TransformState, ScreenRoundTripsAtPitchAndBearing) {
    for (double pitchDeg : {0.0, 60.0}) {
        for (double bearingDeg : {0.0, 90.0, 180.0}) {
            Camera camera({800, 600});
            CameraOptions c;
            c.center = LatLng(54.3, 10.1);
            c.zoom = 9;
            c.pitch = pitchDeg * M_PI / 180;
            c.angle = -bearingDeg * M_PI / 180;
            camera.transform.jumpTo(c);
            const TransformState& s = camera.state();
            EXPECT_NEAR(s.getPitch(), float(pitchDeg * M_PI / 180), 1e-6);

            for (const ScreenCoordinate& p : {ScreenCoordinate(400, 300), ScreenCoordinate(100, 450),
                                              ScreenCoordinate(700, 200), ScreenCoordinate(20, 580)}) {
                const LatLng ll = s.screenCoordinateToLatLng(p);
                const ScreenCoordinate back = s.latLngToScreenCoordinate(ll);
                EXPECT_NEAR(back.x, p.x, 1e-6) << pitchDeg << " " << bearingDeg;
                EXPECT_NEAR(back.y, p.y, 1e-6) << pitchDeg << " " << bearingDeg;
            }
            for (const LatLng& ll : {LatLng(54.3, 10.1), LatLng(54.31, 10.08), LatLng(54.28, 10.13)}) {
                const LatLng back = s.screenCoordinateToLatLng(s.latLngToScreenCoordinate(ll));
                EXPECT_NEAR(back.latitude(), ll.latitude(), 1e-9);
                EXPECT_NEAR(back.longitude(), ll.longitude(), 1e-9);
            }
            // The centre is in the middle of the viewport.
            const ScreenCoordinate centre = s.latLngToScreenCoordinate(LatLng(54.3, 10.1));
            EXPECT_NEAR(centre.x, 400, 1e-6);
            EXPECT_NEAR(centre.y, 300, 1e-6);

            // Bottom-up points: north of the centre is above it at bearing 0,
            // east of it at bearing 90 and below it at bearing 180.
            const ScreenCoordinate north = s.latLngToScreenCoordinate(LatLng(54.32, 10.1));
            if (bearingDeg == 0) {
                EXPECT_GT(north.y, 300);
                EXPECT_NEAR(north.x, 400, 1e-6);
            } else if (bearingDeg == 90) {
                EXPECT_LT(north.x, 400); // facing east, north is to the left
            } else {
                EXPECT_LT(north.y, 300);
            }
        }
    }
}

TEST(TransformState, TileMatrixAndTileCoordinates) {
    Camera camera({512, 512});
    CameraOptions c;
    c.center = LatLng(0, 0);
    c.zoom = 2;
    camera.transform.jumpTo(c);
    const TransformState& s = camera.state();

    // Tile 2/1/1 spans world pixels 512..1024 at zoom 2 (2048-pixel world).
    mat4 m;
    s.matrixFor(m, UnwrappedTileID(0, CanonicalTileID(2, 1, 1)));
    vec4 v;
    matrix::transformMat4(v, {8192, 8192, 0, 1}, m);
    EXPECT_DOUBLE_EQ(v[0], 1024);
    EXPECT_DOUBLE_EQ(v[1], 1024);
    s.matrixFor(m, UnwrappedTileID(-1, CanonicalTileID(2, 3, 0)));
    matrix::transformMat4(v, {0, 0, 0, 1}, m);
    EXPECT_DOUBLE_EQ(v[0], -512);

    // The viewport centre is at the middle of the world in tile coordinates.
    const TileCoordinate centre = s.screenCoordinateToTileCoordinate({256, 256}, 2);
    EXPECT_NEAR(centre.p.x, 2, 1e-9);
    EXPECT_NEAR(centre.p.y, 2, 1e-9);
    EXPECT_EQ(centre.z, 2);
    const TileCoordinate corner = s.screenCoordinateToTileCoordinate({0, 512}, 2);
    // 256 pixels = half a tile left of the centre; the top of the screen is
    // bottom-up y = height. (The projection's distances are single precision.)
    EXPECT_NEAR(corner.p.x, 1.5, 1e-7);
    EXPECT_NEAR(corner.p.y, 1.5, 1e-7);

    // Unpitched, every tile is at the camera's distance from the ground.
    EXPECT_NEAR(s.getCameraToTileDistance(UnwrappedTileID(0, CanonicalTileID(2, 1, 1))),
                s.getCameraToCenterDistance(), 1e-3);
    EXPECT_NEAR(s.getCameraToCenterDistance(), 0.5 * 512 / std::tan(0.6435011087932844 / 2), 1e-3);
}
