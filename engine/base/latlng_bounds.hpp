#pragma once

// A box of geographic coordinates: south-west and north-east corners in
// degrees, and the corners of tiles.

#include "engine/base/export.hpp"
#include "engine/base/latlng.hpp"
#include "engine/base/tile_id.hpp"

namespace navgl {

// The coordinate of a tile's north-west corner; the unwrapped form adds
// wrap * 360 to the longitude.
QOV_EXPORT LatLng tileNorthWest(const CanonicalTileID& id);
QOV_EXPORT LatLng tileNorthWest(const UnwrappedTileID& id);

class QOV_EXPORT LatLngBounds {
public:
    // The corners as given; nothing is reordered (see `valid`).
    LatLngBounds(const LatLng& southwest, const LatLng& northeast) : sw(southwest), ne(northeast) {}
    // The smallest box holding both points, whatever their order.
    static LatLngBounds hull(const LatLng& a, const LatLng& b);
    // The whole world: (-90, -180) to (90, 180).
    static LatLngBounds world();
    // The extent of one tile.
    explicit LatLngBounds(const CanonicalTileID& id);

    double south() const { return sw.latitude(); }
    double west() const { return sw.longitude(); }
    double north() const { return ne.latitude(); }
    double east() const { return ne.longitude(); }
    LatLng southwest() const { return sw; }
    LatLng northeast() const { return ne; }
    LatLng northwest() const { return LatLng(north(), west()); }
    LatLng southeast() const { return LatLng(south(), east()); }

    // North-east is neither south nor west of south-west.
    bool valid() const { return north() >= south() && east() >= west(); }
    bool contains(const LatLng& c) const {
        return c.latitude() >= south() && c.latitude() <= north() && c.longitude() >= west() &&
               c.longitude() <= east();
    }
    // The coordinate itself when inside, else clamped into the box (unwrapped).
    LatLng constrain(const LatLng& c) const;

    friend bool operator==(const LatLngBounds& a, const LatLngBounds& b) { return a.sw == b.sw && a.ne == b.ne; }
    friend bool operator!=(const LatLngBounds& a, const LatLngBounds& b) { return !(a == b); }

private:
    LatLng sw;
    LatLng ne;
};

} // namespace navgl
