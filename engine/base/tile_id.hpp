#pragma once

// Tile identifiers.
//
//   CanonicalTileID    a tile of the square grid: zoom, column (0 at the west
//                      edge) and row (0 at the north edge)
//   UnwrappedTileID    a canonical tile in one copy of the world (wrap 0 is
//                      the primary world, -1 the copy to the west)
//   OverscaledTileID   a canonical tile used at a zoom that may exceed its
//                      data zoom
//
// All three are plain values with a total order, a hash and a text form
// ("7/64/42", "3/1/2-1", "4/3/5=>6").

#include "engine/base/export.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace navgl {

// Whether a tile may only use what it gets cheaply (its cache) or must be
// fetched when the cache does not satisfy it.
enum class TileNecessity : uint8_t { Optional = 0, Required = 1 };

namespace tile_hash {
// 64-bit combine step shared by the identifiers' hashes.
constexpr uint64_t combine(uint64_t seed, uint64_t v) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    uint64_t k = v * m;
    k ^= k >> 47;
    k *= m;
    return (seed ^ k) * m + 0xe6546b64ULL;
}
} // namespace tile_hash

class QOV_EXPORT CanonicalTileID {
public:
    constexpr CanonicalTileID() = default;
    // Throws std::domain_error when z > 32 or x, y are not below 2^z.
    CanonicalTileID(uint8_t z, uint32_t x, uint32_t y);

    bool operator==(const CanonicalTileID& o) const { return z == o.z && x == o.x && y == o.y; }
    bool operator!=(const CanonicalTileID& o) const { return !(*this == o); }
    bool operator<(const CanonicalTileID& o) const {
        if (z != o.z) return z < o.z;
        if (x != o.x) return x < o.x;
        return y < o.y;
    }

    // Whether this tile lies inside `parent` (and is not `parent` itself).
    bool isChildOf(const CanonicalTileID& parent) const;
    // The ancestor at zoom `targetZ` (this tile itself when targetZ >= z).
    CanonicalTileID scaledTo(uint8_t targetZ) const;
    // The four children in the order NW, SW, NE, SE (x then y).
    std::array<CanonicalTileID, 4> children() const;

    uint8_t z = 0;
    uint32_t x = 0;
    uint32_t y = 0;
};

class QOV_EXPORT UnwrappedTileID {
public:
    constexpr UnwrappedTileID() = default;
    // `x` may lie outside [0, 2^z): it is wrapped into `wrap` and the canonical column.
    UnwrappedTileID(uint8_t z, int64_t x, int64_t y);
    UnwrappedTileID(int16_t wrap, const CanonicalTileID& canonical);

    bool operator==(const UnwrappedTileID& o) const { return wrap == o.wrap && canonical == o.canonical; }
    bool operator!=(const UnwrappedTileID& o) const { return !(*this == o); }
    bool operator<(const UnwrappedTileID& o) const {
        if (wrap != o.wrap) return wrap < o.wrap;
        return canonical < o.canonical;
    }

    bool isChildOf(const UnwrappedTileID& parent) const;
    UnwrappedTileID scaledTo(uint8_t targetZ) const;
    std::array<UnwrappedTileID, 4> children() const;
    // The tile's zoom as a double precision number.
    double zoom() const { return canonical.z; }

    int16_t wrap = 0;
    CanonicalTileID canonical;
};

class QOV_EXPORT OverscaledTileID {
public:
    constexpr OverscaledTileID() = default;
    // Throws std::domain_error when overscaledZ < canonical.z.
    OverscaledTileID(uint8_t overscaledZ, int16_t wrap, const CanonicalTileID& canonical);
    OverscaledTileID(uint8_t overscaledZ, int16_t wrap, uint8_t z, uint32_t x, uint32_t y);
    OverscaledTileID(uint8_t z, uint32_t x, uint32_t y);
    explicit OverscaledTileID(const CanonicalTileID& canonical);

    bool operator==(const OverscaledTileID& o) const {
        return overscaledZ == o.overscaledZ && wrap == o.wrap && canonical == o.canonical;
    }
    bool operator!=(const OverscaledTileID& o) const { return !(*this == o); }
    bool operator<(const OverscaledTileID& o) const {
        if (overscaledZ != o.overscaledZ) return overscaledZ < o.overscaledZ;
        if (wrap != o.wrap) return wrap < o.wrap;
        return canonical < o.canonical;
    }

    // 2^(overscaledZ - canonical.z).
    uint32_t overscaleFactor() const;
    bool isChildOf(const OverscaledTileID& parent) const;
    // Same wrap, overscaled zoom `z`; the canonical part becomes the ancestor
    // at z when z is below the canonical zoom.
    OverscaledTileID scaledTo(uint8_t z) const;
    UnwrappedTileID toUnwrapped() const { return {wrap, canonical}; }
    // The same tile in the primary world copy.
    OverscaledTileID unwrapped() const { return {overscaledZ, 0, canonical}; }

    uint8_t overscaledZ = 0;
    int16_t wrap = 0;
    CanonicalTileID canonical;
};

// "7/64/42", "3/1/2+0" / "3/1/2-1", "4/3/5=>6" (the wrap is not part of it).
QOV_EXPORT std::string toString(const CanonicalTileID&);
QOV_EXPORT std::string toString(const UnwrappedTileID&);
QOV_EXPORT std::string toString(const OverscaledTileID&);

QOV_EXPORT std::ostream& operator<<(std::ostream&, const CanonicalTileID&);
QOV_EXPORT std::ostream& operator<<(std::ostream&, const UnwrappedTileID&);
QOV_EXPORT std::ostream& operator<<(std::ostream&, const OverscaledTileID&);

} // namespace navgl

namespace std {

template <>
struct hash<navgl::CanonicalTileID> {
    size_t operator()(const navgl::CanonicalTileID& id) const noexcept {
        using navgl::tile_hash::combine;
        return size_t(combine(combine(combine(0, id.x), id.y), id.z));
    }
};

template <>
struct hash<navgl::UnwrappedTileID> {
    size_t operator()(const navgl::UnwrappedTileID& id) const noexcept {
        return size_t(navgl::tile_hash::combine(
            navgl::tile_hash::combine(0, hash<navgl::CanonicalTileID>()(id.canonical)),
            uint64_t(int64_t(id.wrap))));
    }
};

template <>
struct hash<navgl::OverscaledTileID> {
    size_t operator()(const navgl::OverscaledTileID& id) const noexcept {
        return size_t(navgl::tile_hash::combine(
            navgl::tile_hash::combine(0, hash<navgl::CanonicalTileID>()(id.canonical)),
            id.overscaledZ));
    }
};

} // namespace std
