#pragma once

// Spherical (Web) Mercator: coordinates to world pixels and back, and to
// projected metres and back.
//
// World pixels: the world is `worldSize` pixels square, x grows eastwards
// from the 180th meridian, y grows southwards from the northern edge.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/base/latlng.hpp"
#include "engine/camera/geo.hpp"

namespace navgl {

class QOV_EXPORT Projection {
public:
    static double worldSize(double scale) { return scale * TILE_SIZE; }

    // The latitude is not clamped: the poles give infinite y.
    static geometry::point<double> project(const LatLng& c, double worldSize);
    // World size = scale * 512.
    static LatLng unproject(const geometry::point<double>& p, double scale,
                            LatLng::WrapMode mode = LatLng::Unwrapped);

    static double getMetersPerPixelAtLatitude(double latitude, double zoom);

    // Latitude clamped to the Mercator limit, longitude to [-180, 180].
    static ProjectedMeters projectedMetersForLatLng(const LatLng& c);
    // The inverse, with the same clamps; unwrapped.
    static LatLng latLngForProjectedMeters(const ProjectedMeters& pm);
};

} // namespace navgl
