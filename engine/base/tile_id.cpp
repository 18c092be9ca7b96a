/*
 * Validates tile positions, moves them up and down the zoom pyramid and writes them as text. Going
 * up one zoom drops the lowest bit of column and row, and going down doubles them, so ancestry
 * tests are shifts and compares. The unwrapped and overscaled forms delegate that arithmetic to
 * their canonical tile and add rules for the world copy or the overscaled zoom.
 */
#include "engine/base/tile_id.hpp"

#include <ostream>
#include <stdexcept>

namespace navgl {

CanonicalTileID::CanonicalTileID(uint8_t z_, uint32_t x_, uint32_t y_) : z(z_), x(x_), y(y_) {
    if (z > 32) throw std::domain_error("tile zoom out of range");
    // 64 bits wide because at zoom 32 the count 2^32 does not fit in 32.
    const uint64_t n = uint64_t(1) << z;
    if (x >= n || y >= n) throw std::domain_error("tile column or row out of range");
}

bool CanonicalTileID::isChildOf(const CanonicalTileID& p) const {
    if (p.z >= z) return false;
    const unsigned shift = z - p.z;
    // Example: 3/5/2 lies in 1/1/0, as 5 >> 2 is 1 and 2 >> 2 is 0.
    return (x >> shift) == p.x && (y >> shift) == p.y;
}

CanonicalTileID CanonicalTileID::scaledTo(uint8_t targetZ) const {
    if (targetZ >= z) return *this;
    CanonicalTileID r;
    r.z = targetZ;
    r.x = x >> (z - targetZ);
    r.y = y >> (z - targetZ);
    return r;
}

std::array<CanonicalTileID, 4> CanonicalTileID::children() const {
    const uint8_t cz = uint8_t(z + 1);
    const uint32_t cx = x * 2, cy = y * 2;
    // For a tile at zoom 32 the constructor throws, since its children would be at zoom 33.
    return {{CanonicalTileID(cz, cx, cy), CanonicalTileID(cz, cx, cy + 1),
             CanonicalTileID(cz, cx + 1, cy), CanonicalTileID(cz, cx + 1, cy + 1)}};
}

namespace {
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Division truncates toward zero, so a negative inexact quotient is lowered by one: -1 / 8
    // gives 0, then -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
} // namespace

UnwrappedTileID::UnwrappedTileID(uint8_t z, int64_t x, int64_t y) {
    if (z > 32) throw std::domain_error("tile zoom out of range");
    const int64_t n = int64_t(1) << z;
    const int64_t w = floorDiv(x, n);
    if (w < INT16_MIN || w > INT16_MAX) throw std::domain_error("world copy out of range");
    wrap = int16_t(w);
    // Rows do not wrap: one beyond the north or south edge is clamped to the edge row.
    const int64_t cy = y < 0 ? 0 : (y >= n ? n - 1 : y);
    // Subtracting the whole worlds leaves a column in [0, n): at zoom 3, x = -1 has w = -1 and
    // column 7.
    canonical = CanonicalTileID(z, uint32_t(x - w * n), uint32_t(cy));
}

UnwrappedTileID::UnwrappedTileID(int16_t wrap_, const CanonicalTileID& c) : wrap(wrap_), canonical(c) {}

bool UnwrappedTileID::isChildOf(const UnwrappedTileID& p) const {
    return wrap == p.wrap && canonical.isChildOf(p.canonical);
}

UnwrappedTileID UnwrappedTileID::scaledTo(uint8_t targetZ) const {
    return {wrap, canonical.scaledTo(targetZ)};
}

std::array<UnwrappedTileID, 4> UnwrappedTileID::children() const {
    const auto c = canonical.children();
    return {{{wrap, c[0]}, {wrap, c[1]}, {wrap, c[2]}, {wrap, c[3]}}};
}

OverscaledTileID::OverscaledTileID(uint8_t oz, int16_t w, const CanonicalTileID& c)
    : overscaledZ(oz), wrap(w), canonical(c) {
    if (overscaledZ < canonical.z) throw std::domain_error("overscaled zoom below the tile zoom");
}

OverscaledTileID::OverscaledTileID(uint8_t oz, int16_t w, uint8_t z, uint32_t x, uint32_t y)
    : OverscaledTileID(oz, w, CanonicalTileID(z, x, y)) {}

OverscaledTileID::OverscaledTileID(uint8_t z, uint32_t x, uint32_t y)
    : OverscaledTileID(z, 0, CanonicalTileID(z, x, y)) {}

OverscaledTileID::OverscaledTileID(const CanonicalTileID& c) : OverscaledTileID(c.z, 0, c) {}

uint32_t OverscaledTileID::overscaleFactor() const {
    const unsigned d = unsigned(overscaledZ - canonical.z);
    // Saturates at 2^31, the largest power of two the result can hold.
    return d >= 32 ? 0x80000000u : (uint32_t(1) << d);
}

// Overscaling alone can make a child: 4/3/5=>6 is a child of 4/3/5=>5, though both share one
// canonical tile.
bool OverscaledTileID::isChildOf(const OverscaledTileID& p) const {
    return wrap == p.wrap && overscaledZ > p.overscaledZ && p.canonical.z <= canonical.z &&
           canonical.scaledTo(p.canonical.z) == p.canonical;
}

OverscaledTileID OverscaledTileID::scaledTo(uint8_t z) const {
    OverscaledTileID r;
    r.overscaledZ = z;
    r.wrap = wrap;
    // Changes the tile only for a zoom below the canonical one: 4/3/5=>6 scaled to 5 gives
    // 4/3/5=>5, scaled to 2 gives 2/0/1=>2.
    r.canonical = canonical.scaledTo(z);
    return r;
}

std::string toString(const CanonicalTileID& id) {
    return std::to_string(unsigned(id.z)) + "/" + std::to_string(id.x) + "/" + std::to_string(id.y);
}

std::string toString(const UnwrappedTileID& id) {
    // A negative wrap brings its own minus sign, so only the plus is added.
    return toString(id.canonical) + (id.wrap >= 0 ? "+" : "") + std::to_string(int(id.wrap));
}

std::string toString(const OverscaledTileID& id) {
    return toString(id.canonical) + "=>" + std::to_string(unsigned(id.overscaledZ));
}

std::ostream& operator<<(std::ostream& os, const CanonicalTileID& id) { return os << toString(id); }
std::ostream& operator<<(std::ostream& os, const UnwrappedTileID& id) { return os << toString(id); }
std::ostream& operator<<(std::ostream& os, const OverscaledTileID& id) { return os << toString(id); }

} // namespace navgl
