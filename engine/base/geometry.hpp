#pragma once

// Geometry types of the engine, templated on the coordinate type: double for
// geographic work (x = longitude, y = latitude), int16_t for tile geometry in
// tile units (a tile spans 0..8192).
//
// Rings are closed: a linear ring repeats its first point as its last point.
// Producers (tile readers, GeoJSON reading, clipping) keep that rule and the
// chart code relies on it.

#include <cstdint>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

namespace navgl {
namespace geometry {

template <class T>
struct point {
    T x{};
    T y{};
    point() = default;
    point(T x_, T y_) : x(x_), y(y_) {}
    friend bool operator==(const point& a, const point& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const point& a, const point& b) { return !(a == b); }
};

template <class T>
struct multi_point : std::vector<point<T>> {
    using std::vector<point<T>>::vector;
};

template <class T>
struct line_string : std::vector<point<T>> {
    using std::vector<point<T>>::vector;
};

template <class T>
struct multi_line_string : std::vector<line_string<T>> {
    using std::vector<line_string<T>>::vector;
};

// Closed: front() == back() for every ring with points.
template <class T>
struct linear_ring : std::vector<point<T>> {
    using std::vector<point<T>>::vector;
    bool isClosed() const { return this->size() >= 2 && this->front() == this->back(); }
};

// The first ring is the outer ring, the others are holes.
template <class T>
struct polygon : std::vector<linear_ring<T>> {
    using std::vector<linear_ring<T>>::vector;
};

template <class T>
struct multi_polygon : std::vector<polygon<T>> {
    using std::vector<polygon<T>>::vector;
};

struct empty {
    friend bool operator==(empty, empty) { return true; }
    friend bool operator!=(empty, empty) { return false; }
};

template <class T>
struct geometry_collection;

template <class T>
using geometry_base = std::variant<empty, point<T>, line_string<T>, polygon<T>, multi_point<T>,
                                   multi_line_string<T>, multi_polygon<T>, geometry_collection<T>>;

template <class T>
struct geometry : geometry_base<T> {
    using geometry_base<T>::geometry_base;
    geometry() = default;
    const geometry_base<T>& base() const { return *this; }
    geometry_base<T>& base() { return *this; }
    friend bool operator==(const geometry& a, const geometry& b) { return a.base() == b.base(); }
    friend bool operator!=(const geometry& a, const geometry& b) { return !(a == b); }
};

template <class T>
struct geometry_collection : std::vector<geometry<T>> {
    using std::vector<geometry<T>>::vector;
};

// Calls f for every point of a geometry, in order.
template <class T, class F>
void forEachPoint(const geometry<T>& g, F&& f);

namespace detail {
template <class X>
struct IsGeometry : std::false_type {};
template <class T>
struct IsGeometry<geometry<T>> : std::true_type {};
template <class X>
struct IsPoint : std::false_type {};
template <class T>
struct IsPoint<point<T>> : std::true_type {};

template <class X, class F>
void forEachPointIn(const X& x, F& f) {
    if constexpr (IsGeometry<X>::value) {
        std::visit([&](const auto& alt) { forEachPointIn(alt, f); }, x.base());
    } else if constexpr (std::is_same_v<X, empty>) {
    } else if constexpr (IsPoint<X>::value) {
        f(x);
    } else {
        for (const auto& part : x) forEachPointIn(part, f);
    }
}
} // namespace detail

template <class T, class F>
void forEachPoint(const geometry<T>& g, F&& f) {
    detail::forEachPointIn(g, f);
}

} // namespace geometry

// Tile geometry: signed 16-bit points in tile units.
using GeometryCoordinate = geometry::point<int16_t>;

struct GeometryCoordinates : std::vector<GeometryCoordinate> {
    using std::vector<GeometryCoordinate>::vector;
};

// A list of rings, lines or point groups of one tile feature.
struct GeometryCollection : std::vector<GeometryCoordinates> {
    using std::vector<GeometryCoordinates>::vector;
};

enum class FeatureType : uint8_t { Unknown = 0, Point = 1, LineString = 2, Polygon = 3 };

} // namespace navgl

template <class T>
struct std::hash<navgl::geometry::point<T>> {
    size_t operator()(const navgl::geometry::point<T>& p) const noexcept {
        size_t h = std::hash<T>{}(p.x);
        return h ^ (std::hash<T>{}(p.y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
