#include "engine/geojson/tiler.hpp"

#include "engine/base/freed_memory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace navgl {
namespace geojson {

namespace {

constexpr double pi = 3.14159265358979323846;

// A projected point; `z` is its simplification weight (the squared distance by
// which it holds the line away from a straight cut), 1 for points that are
// always kept (ends and clip intersections).
struct VPoint {
    double x, y, z;
};

using VPoints = std::vector<VPoint>;

// A line or ring. `dist` is the length of the whole original line (lines) or
// the absolute area of the ring (rings); `start` and `end` are the distances
// along the original line at which this piece starts and ends.
struct VLine {
    VPoints pts;
    double dist = 0;
    double start = 0;
    double end = 0;
};

struct VMultiLine { std::vector<VLine> lines; };
struct VPolygon { std::vector<VLine> rings; };
struct VMultiPolygon { std::vector<VPolygon> polys; };
struct VMultiPoint { VPoints pts; };
struct VGeom;
struct VCollection { std::vector<VGeom> geoms; };

using VGeomBase = std::variant<std::monostate, VPoint, VMultiPoint, VLine, VMultiLine, VPolygon, VMultiPolygon,
                               VCollection>;
struct VGeom : VGeomBase {
    using VGeomBase::VGeomBase;
    VGeom() = default;
    bool isEmpty() const { return std::holds_alternative<std::monostate>(*this); }
};

// The geometry is shared: a feature wholly inside a child tile goes to it
// as it is, so cutting down a zoom level copies no points of such features.
struct VFeature {
    std::shared_ptr<const VGeom> geom;
    CompactPropertyMap props;
    std::optional<FeatureIdentifier> id;
    double minX = 2, minY = 1, maxX = -1, maxY = 0;
    uint32_t numPoints = 0;
};

using VFeatures = std::vector<VFeature>;

// A document's features are read on one thread and converted on another,
// whose allocations never reuse the memory they leave (it stays with the
// reading thread's arena): without giving the freed pages back, the whole
// document would stay resident beside the converted features. Each batch's
// pages go back at once; the threads that trim their own arenas are woken
// once, when the whole document has gone.
void returnFreedPages() { giveFreedPagesBack(); }
void returnDocumentsPages() { giveFreedMemoryBack(); }

// How many features are let go between two returns of their pages.
constexpr std::size_t kFeaturesPerReturn = 4096;

// ---- projection and simplification ----

double projectX(double lon) { return lon / 360.0 + 0.5; }

double projectY(double lat) {
    double s = std::sin(lat * pi / 180.0);
    double y = 0.5 - 0.25 * std::log((1 + s) / (1 - s)) / pi;
    return y < 0 ? 0 : y > 1 ? 1 : y;
}

double sqSegDist(const VPoint& p, const VPoint& a, const VPoint& b) {
    double x = a.x, y = a.y;
    double dx = b.x - a.x, dy = b.y - a.y;
    if (dx != 0 || dy != 0) {
        double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        if (t > 1) {
            x = b.x;
            y = b.y;
        } else if (t > 0) {
            x += dx * t;
            y += dy * t;
        }
    }
    dx = p.x - x;
    dy = p.y - y;
    return dx * dx + dy * dy;
}

// Douglas-Peucker weights; iterative so long lines cannot exhaust the stack.
void simplify(VPoints& pts, double sqTolerance) {
    if (pts.size() < 2) {
        for (auto& p : pts) p.z = 1;
        return;
    }
    pts.front().z = 1;
    pts.back().z = 1;
    std::vector<std::pair<size_t, size_t>> stack{{0, pts.size() - 1}};
    while (!stack.empty()) {
        auto [first, last] = stack.back();
        stack.pop_back();
        double maxSq = sqTolerance;
        size_t index = 0;
        for (size_t i = first + 1; i < last; ++i) {
            double d = sqSegDist(pts[i], pts[first], pts[last]);
            if (d > maxSq) {
                index = i;
                maxSq = d;
            }
        }
        if (index) {
            pts[index].z = maxSq;
            if (index - first > 1) stack.emplace_back(first, index);
            if (last - index > 1) stack.emplace_back(index, last);
        }
    }
}

double lineLength(const VPoints& pts) {
    double len = 0;
    for (size_t i = 1; i < pts.size(); ++i) len += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    return len;
}

double ringArea(const VPoints& pts) {
    double a = 0;
    for (size_t i = 0, j = pts.size() ? pts.size() - 1 : 0; i < pts.size(); j = i++)
        a += (pts[j].x - pts[i].x) * (pts[i].y + pts[j].y);
    return std::abs(a / 2);
}

// ---- conversion from GeoJSON ----

struct Converter {
    double sqTolerance;

    VPoint point(const geometry::point<double>& p) const { return {projectX(p.x), projectY(p.y), 0}; }

    static bool finite(const geometry::point<double>& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    template <class Pts>
    VLine line(const Pts& in, bool ring) const {
        VLine l;
        l.pts.reserve(in.size());
        for (const auto& p : in)
            if (finite(p)) l.pts.push_back(point(p));
        simplify(l.pts, sqTolerance);
        l.dist = ring ? ringArea(l.pts) : lineLength(l.pts);
        l.start = 0;
        l.end = ring ? 0 : l.dist;
        return l;
    }

    VPolygon polygon(const geometry::polygon<double>& in) const {
        VPolygon p;
        for (const auto& r : in) p.rings.push_back(line(r, true));
        return p;
    }

    VGeom operator()(const geometry::empty&) const { return {}; }
    VGeom operator()(const geometry::point<double>& p) const {
        if (!finite(p)) return {};
        return point(p);
    }
    VGeom operator()(const geometry::multi_point<double>& in) const {
        VMultiPoint mp;
        for (const auto& p : in)
            if (finite(p)) mp.pts.push_back(point(p));
        return mp;
    }
    VGeom operator()(const geometry::line_string<double>& in) const { return line(in, false); }
    VGeom operator()(const geometry::multi_line_string<double>& in) const {
        VMultiLine ml;
        for (const auto& l : in) ml.lines.push_back(line(l, false));
        return ml;
    }
    VGeom operator()(const geometry::polygon<double>& in) const { return polygon(in); }
    VGeom operator()(const geometry::multi_polygon<double>& in) const {
        VMultiPolygon mp;
        for (const auto& p : in) mp.polys.push_back(polygon(p));
        return mp;
    }
    VGeom operator()(const geometry::geometry_collection<double>& in) const {
        VCollection c;
        for (const auto& g : in) c.geoms.push_back(std::visit(*this, g.base()));
        return c;
    }
};

template <class F>
void forEachVPoint(const VGeom& g, F&& f) {
    std::visit(
        [&](const auto& alt) {
            using T = std::decay_t<decltype(alt)>;
            if constexpr (std::is_same_v<T, VPoint>) f(alt);
            else if constexpr (std::is_same_v<T, VMultiPoint>) for (const auto& p : alt.pts) f(p);
            else if constexpr (std::is_same_v<T, VLine>) for (const auto& p : alt.pts) f(p);
            else if constexpr (std::is_same_v<T, VMultiLine>) {
                for (const auto& l : alt.lines) for (const auto& p : l.pts) f(p);
            } else if constexpr (std::is_same_v<T, VPolygon>) {
                for (const auto& r : alt.rings) for (const auto& p : r.pts) f(p);
            } else if constexpr (std::is_same_v<T, VMultiPolygon>) {
                for (const auto& poly : alt.polys)
                    for (const auto& r : poly.rings) for (const auto& p : r.pts) f(p);
            } else if constexpr (std::is_same_v<T, VCollection>) {
                for (const auto& c : alt.geoms) forEachVPoint(c, f);
            }
        },
        static_cast<const VGeomBase&>(g));
}

void computeBounds(VFeature& f) {
    f.minX = f.minY = std::numeric_limits<double>::infinity();
    f.maxX = f.maxY = -std::numeric_limits<double>::infinity();
    f.numPoints = 0;
    forEachVPoint(*f.geom, [&](const VPoint& p) {
        f.minX = std::min(f.minX, p.x);
        f.minY = std::min(f.minY, p.y);
        f.maxX = std::max(f.maxX, p.x);
        f.maxY = std::max(f.maxY, p.y);
        ++f.numPoints;
    });
}

void addFeature(VFeatures& out, VGeom geom, const CompactPropertyMap& props,
                const std::optional<FeatureIdentifier>& id) {
    if (geom.isEmpty()) return;
    VFeature f;
    f.geom = std::make_shared<const VGeom>(std::move(geom));
    f.props = props;
    f.id = id;
    computeBounds(f);
    if (f.numPoints) out.push_back(std::move(f));
}

void convertFeature(VFeatures& out, const Feature& in, const Converter& conv, bool lineMetrics) {
    // With line metrics every line is a feature of its own, so that each
    // keeps its own length.
    if (lineMetrics) {
        if (const auto* ml = std::get_if<geometry::multi_line_string<double>>(&in.geometry.base())) {
            for (const auto& l : *ml) addFeature(out, conv(l), in.properties, in.id);
            return;
        }
    }
    addFeature(out, std::visit(conv, in.geometry.base()), in.properties, in.id);
}

// ---- clipping ----

VPoint intersect(const VPoint& a, const VPoint& b, double k, int axis) {
    if (axis == 0) {
        double t = (k - a.x) / (b.x - a.x);
        return {k, a.y + (b.y - a.y) * t, 1};
    }
    double t = (k - a.y) / (b.y - a.y);
    return {a.x + (b.x - a.x) * t, k, 1};
}

double along(const VPoint& p, int axis) { return axis == 0 ? p.x : p.y; }

// Clips a line or ring to the strip k1 <= coordinate <= k2 of one axis. A
// ring gives at most one closed ring; a line gives one piece per stretch
// inside the strip. Points on the strip's edges count as inside.
void clipLine(const VLine& line, double k1, double k2, int axis, bool ring, std::vector<VLine>& out) {
    const VPoints& pts = line.pts;
    if (pts.empty()) return;
    double len = line.start;
    VLine slice;
    slice.dist = line.dist;
    slice.start = len;
    auto finish = [&](double endDist) {
        slice.end = endDist;
        if (ring) {
            if (!slice.pts.empty()) {
                const VPoint& f = slice.pts.front();
                const VPoint& l = slice.pts.back();
                if (f.x != l.x || f.y != l.y) slice.pts.push_back({f.x, f.y, 1});
            }
            if (slice.pts.size() >= 4) out.push_back(std::move(slice));
        } else if (slice.pts.size() >= 2) {
            out.push_back(std::move(slice));
        }
        slice = VLine();
        slice.dist = line.dist;
    };
    auto segLenTo = [&](const VPoint& a, const VPoint& p) { return std::hypot(p.x - a.x, p.y - a.y); };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const VPoint& a = pts[i];
        const VPoint& b = pts[i + 1];
        double ak = along(a, axis), bk = along(b, axis);
        double segLen = ring ? 0 : segLenTo(a, b);
        bool exited = false;
        double exitDist = 0;
        if (ak < k1) {
            if (bk > k1) {
                VPoint p = intersect(a, b, k1, axis);
                if (slice.pts.empty()) slice.start = len + (ring ? 0 : segLenTo(a, p));
                slice.pts.push_back(p);
                if (bk > k2) {
                    VPoint q = intersect(a, b, k2, axis);
                    slice.pts.push_back(q);
                    exited = true;
                    exitDist = len + (ring ? 0 : segLenTo(a, q));
                }
            }
        } else if (ak > k2) {
            if (bk < k2) {
                VPoint p = intersect(a, b, k2, axis);
                if (slice.pts.empty()) slice.start = len + (ring ? 0 : segLenTo(a, p));
                slice.pts.push_back(p);
                if (bk < k1) {
                    VPoint q = intersect(a, b, k1, axis);
                    slice.pts.push_back(q);
                    exited = true;
                    exitDist = len + (ring ? 0 : segLenTo(a, q));
                }
            }
        } else {
            if (slice.pts.empty()) slice.start = len;
            slice.pts.push_back(a);
            if (bk < k1) {
                VPoint q = intersect(a, b, k1, axis);
                slice.pts.push_back(q);
                exited = true;
                exitDist = len + (ring ? 0 : segLenTo(a, q));
            } else if (bk > k2) {
                VPoint q = intersect(a, b, k2, axis);
                slice.pts.push_back(q);
                exited = true;
                exitDist = len + (ring ? 0 : segLenTo(a, q));
            }
        }
        len += segLen;
        if (!ring && exited) finish(exitDist);
    }
    const VPoint& last = pts.back();
    double lk = along(last, axis);
    if (lk >= k1 && lk <= k2) {
        if (slice.pts.empty()) slice.start = len;
        slice.pts.push_back(last);
    }
    finish(len);
}

struct Clipper {
    double k1, k2;
    int axis;

    VGeom operator()(const std::monostate&) const { return {}; }
    VGeom operator()(const VPoint& p) const {
        double v = along(p, axis);
        if (v >= k1 && v <= k2) return p;
        return {};
    }
    VGeom operator()(const VMultiPoint& mp) const {
        VMultiPoint out;
        for (const auto& p : mp.pts) {
            double v = along(p, axis);
            if (v >= k1 && v <= k2) out.pts.push_back(p);
        }
        if (out.pts.empty()) return {};
        return out;
    }
    VGeom operator()(const VLine& l) const {
        std::vector<VLine> pieces;
        clipLine(l, k1, k2, axis, false, pieces);
        if (pieces.empty()) return {};
        if (pieces.size() == 1) return std::move(pieces.front());
        return VMultiLine{std::move(pieces)};
    }
    VGeom operator()(const VMultiLine& ml) const {
        VMultiLine out;
        for (const auto& l : ml.lines) clipLine(l, k1, k2, axis, false, out.lines);
        if (out.lines.empty()) return {};
        return out;
    }
    bool polygon(const VPolygon& p, VPolygon& out) const {
        for (size_t i = 0; i < p.rings.size(); ++i) {
            size_t before = out.rings.size();
            clipLine(p.rings[i], k1, k2, axis, true, out.rings);
            if (i == 0 && out.rings.size() == before) return false; // outer ring gone: holes are too
        }
        return !out.rings.empty();
    }
    VGeom operator()(const VPolygon& p) const {
        VPolygon out;
        if (!polygon(p, out)) return {};
        return out;
    }
    VGeom operator()(const VMultiPolygon& mp) const {
        VMultiPolygon out;
        for (const auto& p : mp.polys) {
            VPolygon o;
            if (polygon(p, o)) out.polys.push_back(std::move(o));
        }
        if (out.polys.empty()) return {};
        return out;
    }
    VGeom operator()(const VCollection& c) const {
        VCollection out;
        for (const auto& g : c.geoms) {
            VGeom r = std::visit(*this, static_cast<const VGeomBase&>(g));
            if (!r.isEmpty()) out.geoms.push_back(std::move(r));
        }
        if (out.geoms.empty()) return {};
        return out;
    }
};

VFeatures clip(const VFeatures& features, double k1, double k2, int axis, bool lineMetrics) {
    VFeatures out;
    Clipper clipper{k1, k2, axis};
    for (const auto& f : features) {
        double mn = axis == 0 ? f.minX : f.minY;
        double mx = axis == 0 ? f.maxX : f.maxY;
        if (mn >= k1 && mx <= k2) {
            out.push_back(f); // wholly inside
            continue;
        }
        if (mx < k1 || mn > k2) continue; // wholly outside
        VGeom g = std::visit(clipper, static_cast<const VGeomBase&>(*f.geom));
        if (lineMetrics) {
            if (auto* ml = std::get_if<VMultiLine>(&g); ml && std::holds_alternative<VLine>(*f.geom)) {
                for (auto& l : ml->lines) addFeature(out, std::move(l), f.props, f.id);
                continue;
            }
        }
        addFeature(out, std::move(g), f.props, f.id);
    }
    return out;
}

void shiftX(VFeatures& features, double offset) {
    for (auto& f : features) {
        auto shiftPts = [&](VPoints& pts) {
            for (auto& p : pts) p.x += offset;
        };
        std::function<void(VGeom&)> shiftGeom = [&](VGeom& g) {
            std::visit(
                [&](auto& alt) {
                    using T = std::decay_t<decltype(alt)>;
                    if constexpr (std::is_same_v<T, VPoint>) alt.x += offset;
                    else if constexpr (std::is_same_v<T, VMultiPoint>) shiftPts(alt.pts);
                    else if constexpr (std::is_same_v<T, VLine>) shiftPts(alt.pts);
                    else if constexpr (std::is_same_v<T, VMultiLine>) {
                        for (auto& l : alt.lines) shiftPts(l.pts);
                    } else if constexpr (std::is_same_v<T, VPolygon>) {
                        for (auto& r : alt.rings) shiftPts(r.pts);
                    } else if constexpr (std::is_same_v<T, VMultiPolygon>) {
                        for (auto& p : alt.polys) for (auto& r : p.rings) shiftPts(r.pts);
                    } else if constexpr (std::is_same_v<T, VCollection>) {
                        for (auto& c : alt.geoms) shiftGeom(c);
                    }
                },
                static_cast<VGeomBase&>(g));
        };
        // Shifted in a copy of its own: the geometry may be shared.
        auto shifted = std::make_shared<VGeom>(*f.geom);
        shiftGeom(*shifted);
        f.geom = std::move(shifted);
        f.minX += offset;
        f.maxX += offset;
    }
}

// ---- transformation into tile units ----

struct Transformer {
    double z2;
    double tx, ty;
    double extent;
    double sqTolerance;

    int16_t coord(double v, double origin) const {
        double c = std::round(extent * (v * z2 - origin));
        if (c > 32767) c = 32767;
        if (c < -32768) c = -32768;
        return int16_t(c);
    }
    geometry::point<int16_t> pt(const VPoint& p) const { return {coord(p.x, tx), coord(p.y, ty)}; }

    template <class Out>
    Out points(const VPoints& in, bool simplifyPts) const {
        Out out;
        out.reserve(in.size());
        for (const auto& p : in)
            if (!simplifyPts || p.z > sqTolerance) out.push_back(pt(p));
        return out;
    }

    std::optional<geometry::line_string<int16_t>> line(const VLine& l) const {
        auto out = points<geometry::line_string<int16_t>>(l.pts, true);
        if (out.size() < 2) return std::nullopt;
        return out;
    }

    std::optional<geometry::linear_ring<int16_t>> ring(const VLine& r, bool outer) const {
        if (r.dist <= sqTolerance) return std::nullopt; // too small to see at this zoom
        auto out = points<geometry::linear_ring<int16_t>>(r.pts, true);
        if (out.size() < 4) return std::nullopt;
        if (out.front() != out.back()) out.push_back(out.front());
        // Outer rings run clockwise on screen (positive area with y down), holes the other way.
        long long area = 0;
        for (size_t i = 0, j = out.size() - 1; i < out.size(); j = i++)
            area += (long long)out[j].x * out[i].y - (long long)out[i].x * out[j].y;
        if ((area > 0) != outer && area != 0) std::reverse(out.begin(), out.end());
        return out;
    }

    std::optional<geometry::polygon<int16_t>> polygon(const VPolygon& p) const {
        geometry::polygon<int16_t> out;
        for (size_t i = 0; i < p.rings.size(); ++i) {
            auto r = ring(p.rings[i], i == 0);
            if (r) out.push_back(std::move(*r));
            else if (i == 0) return std::nullopt;
        }
        return out;
    }

    using G = geometry::geometry<int16_t>;
    G operator()(const std::monostate&) const { return {}; }
    G operator()(const VPoint& p) const { return pt(p); }
    G operator()(const VMultiPoint& mp) const { return points<geometry::multi_point<int16_t>>(mp.pts, false); }
    G operator()(const VLine& l) const {
        auto out = line(l);
        if (!out) return {};
        return std::move(*out);
    }
    G operator()(const VMultiLine& ml) const {
        geometry::multi_line_string<int16_t> out;
        for (const auto& l : ml.lines)
            if (auto o = line(l)) out.push_back(std::move(*o));
        if (out.empty()) return {};
        return out;
    }
    G operator()(const VPolygon& p) const {
        auto out = polygon(p);
        if (!out) return {};
        return std::move(*out);
    }
    G operator()(const VMultiPolygon& mp) const {
        geometry::multi_polygon<int16_t> out;
        for (const auto& p : mp.polys)
            if (auto o = polygon(p)) out.push_back(std::move(*o));
        if (out.empty()) return {};
        return out;
    }
    G operator()(const VCollection& c) const {
        geometry::geometry_collection<int16_t> out;
        for (const auto& g : c.geoms) {
            G r = std::visit(*this, static_cast<const VGeomBase&>(g));
            if (!std::holds_alternative<geometry::empty>(r.base())) out.push_back(std::move(r));
        }
        if (out.empty()) return {};
        return out;
    }
};

// A tile's output is made when the tile is first asked for: a drill-down
// passes through many tiles (the path and its siblings) that are never
// shown, and turning every feature of each into tile units, properties
// copied, is most of a cut's work. Until then the tile keeps the features it
// was cut with: in `source` when it is a leaf, in `pending` when its
// children were cut from them.
struct InternalTile {
    TileFeatures features;
    VFeatures source;
    VFeatures pending;
    uint32_t numPoints = 0;
    uint8_t z = 0;
    uint32_t x = 0, y = 0;
    bool transformed = false;
};

uint64_t tileId(uint8_t z, uint32_t x, uint32_t y) {
    return ((((uint64_t(1) << z) * y) + x) << 5) | z;
}

// The features of tile z/x/y in tile units, appended to `out`.
void transformFeatures(TileFeatures& out, const VFeatures& features, const TilerOptions& options, uint8_t z,
                       uint32_t x, uint32_t y) {
    const double z2 = double(uint64_t(1) << z);
    const double tol = options.tolerance / (z2 * options.extent);
    Transformer t{z2, double(x), double(y), double(options.extent), tol * tol};
    out.reserve(out.size() + features.size());
    for (const auto& f : features) {
        auto g = std::visit(t, static_cast<const VGeomBase&>(*f.geom));
        if (std::holds_alternative<geometry::empty>(g.base())) continue;
        TileFeature feature;
        feature.geometry = std::move(g);
        feature.properties = f.props;
        feature.id = f.id;
        if (options.lineMetrics) {
            if (const auto* l = std::get_if<VLine>(f.geom.get()); l && l->dist > 0) {
                std::vector<CompactPropertyMap::value_type> entries(f.props.begin(), f.props.end());
                entries.emplace_back("clip_start", l->start / l->dist);
                entries.emplace_back("clip_end", l->end / l->dist);
                feature.properties = CompactPropertyMap::fromEntries(entries);
            }
        }
        out.push_back(std::move(feature));
    }
}

// Output coordinates are 16-bit, so the buffer cannot reach past that.
uint32_t bufferWithinRange(const TilerOptions& options) {
    const uint32_t room = 32767u > options.extent ? 32767u - options.extent : 0u;
    return std::min<uint32_t>(options.buffer, room);
}

} // namespace

struct GeoJSONTiler::Impl {
    TilerOptions options;
    std::unordered_map<uint64_t, InternalTile> tiles;
    TileFeatures emptyTile;

    void transform(InternalTile& tile, const VFeatures& features, uint8_t z, uint32_t x, uint32_t y) const {
        transformFeatures(tile.features, features, options, z, x, y);
    }

    // The tile's output, made from the features it was cut with.
    const TileFeatures& output(InternalTile& tile) {
        if (!tile.transformed) {
            transform(tile, tile.pending.empty() ? tile.source : tile.pending, tile.z, tile.x, tile.y);
            tile.transformed = true;
            tile.pending.clear();
            tile.pending.shrink_to_fit();
        }
        return tile.features;
    }

    // Cuts the tile z/x/y from `features` and keeps cutting below it: in the
    // first pass (targetZ < 0) down to the index zoom, on demand only along
    // the path to the tile targetZ/targetX/targetY.
    void split(VFeatures features, uint8_t z, uint32_t x, uint32_t y, int targetZ, uint32_t targetX,
               uint32_t targetY) {
        struct Job {
            VFeatures features;
            uint8_t z;
            uint32_t x, y;
        };
        std::vector<Job> stack;
        stack.push_back({std::move(features), z, x, y});
        const double bufferFraction = double(effectiveBuffer()) / options.extent;
        while (!stack.empty()) {
            Job job = std::move(stack.back());
            stack.pop_back();
            const uint64_t id = tileId(job.z, job.x, job.y);
            auto it = tiles.find(id);
            if (it == tiles.end()) {
                it = tiles.emplace(id, InternalTile()).first;
                InternalTile& made = it->second;
                made.z = job.z;
                made.x = job.x;
                made.y = job.y;
                for (const auto& f : job.features) made.numPoints += f.numPoints;
            }
            InternalTile& tile = it->second;

            bool stop = job.z >= options.maxZoom;
            if (!stop) {
                if (targetZ < 0) {
                    stop = job.z >= options.indexMaxZoom || tile.numPoints <= options.indexMaxPoints;
                } else if (job.z >= targetZ) {
                    stop = true;
                } else {
                    const unsigned shift = unsigned(targetZ - job.z);
                    stop = job.x != (targetX >> shift) || job.y != (targetY >> shift);
                }
            }
            if (stop) {
                tile.source = std::move(job.features);
                continue;
            }
            tile.source.clear();
            tile.source.shrink_to_fit();
            if (job.features.empty()) continue;
            // Not yet made: the tile keeps what it was cut with, and the
            // children are cut from that.
            const bool keep = !tile.transformed;
            VFeatures& parentFeatures = keep ? tile.pending : job.features;
            if (keep) tile.pending = std::move(job.features);

            // Children, in world units.
            const double w = 1.0 / double(uint64_t(1) << job.z);
            const double half = w / 2;
            const double b = bufferFraction * half;
            const double x0 = job.x * w, y0 = job.y * w;
            VFeatures left = clip(parentFeatures, x0 - b, x0 + half + b, 0, options.lineMetrics);
            VFeatures right = clip(parentFeatures, x0 + half - b, x0 + w + b, 0, options.lineMetrics);
            job.features.clear();
            job.features.shrink_to_fit();
            const uint8_t cz = uint8_t(job.z + 1);
            auto push = [&](const VFeatures& column, uint32_t cx) {
                if (column.empty()) return;
                VFeatures top = clip(column, y0 - b, y0 + half + b, 1, options.lineMetrics);
                VFeatures bottom = clip(column, y0 + half - b, y0 + w + b, 1, options.lineMetrics);
                if (!top.empty()) stack.push_back({std::move(top), cz, cx, job.y * 2});
                if (!bottom.empty()) stack.push_back({std::move(bottom), cz, cx, job.y * 2 + 1});
            };
            push(left, job.x * 2);
            push(right, job.x * 2 + 1);
        }
    }

    uint32_t effectiveBuffer() const { return bufferWithinRange(options); }
};

namespace {

TilerOptions normalized(TilerOptions o) {
    if (o.extent == 0) o.extent = 1;
    if (o.indexMaxZoom > o.maxZoom) o.indexMaxZoom = o.maxZoom;
    // Zooms beyond 24 would overflow tile numbering.
    if (o.maxZoom > 24) o.maxZoom = 24;
    if (o.indexMaxZoom > 24) o.indexMaxZoom = 24;
    return o;
}

// The features of `data` projected, simplified and wrapped: the input of the
// zoom-0 tile. `o` is normalized. A document given to be changed is
// emptied feature by feature as it is converted, so that its geometry and
// the converted one are not both held for the whole document.
template <class Document>
VFeatures worldFeatures(Document& data, const TilerOptions& o, uint32_t buffer) {
    constexpr bool consume = !std::is_const_v<Document>;
    const double tol = o.tolerance / (double(uint64_t(1) << o.maxZoom) * o.extent);
    Converter conv{tol * tol};
    VFeatures features;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FeatureCollection>) {
                features.reserve(v.size());
                if constexpr (consume) {
                    // An own document goes feature by feature, a batch at a
                    // time: the batch's properties first get blocks made on
                    // this thread, then its features are converted and let
                    // go whole, and the pages they leave empty are given
                    // back. Copying one block right after freeing another
                    // would reuse the freed memory, which then keeps its
                    // pages.
                    std::vector<CompactPropertyMap> properties;
                    properties.reserve(std::min(v.size(), kFeaturesPerReturn));
                    for (std::size_t begin = 0; begin < v.size(); begin += kFeaturesPerReturn) {
                        const std::size_t end = std::min(v.size(), begin + kFeaturesPerReturn);
                        properties.clear();
                        for (std::size_t i = begin; i < end; ++i) {
                            // Properties that others read too stay shared:
                            // their block is not freed with the feature.
                            const CompactPropertyMap& read = v[i].properties;
                            properties.push_back(read.sharesBlock() ? read : read.unshared());
                        }
                        for (std::size_t i = begin; i < end; ++i) {
                            v[i].properties = std::move(properties[i - begin]);
                            convertFeature(features, v[i], conv, o.lineMetrics);
                            v[i] = Feature();
                        }
                        returnFreedPages();
                    }
                    FeatureCollection().swap(v);
                    returnDocumentsPages();
                } else {
                    for (const auto& f : v) convertFeature(features, f, conv, o.lineMetrics);
                }
            } else if constexpr (std::is_same_v<T, Feature>) {
                convertFeature(features, v, conv, o.lineMetrics);
                if constexpr (consume) v = Feature();
            } else {
                Feature f;
                f.geometry = v;
                convertFeature(features, f, conv, o.lineMetrics);
                if constexpr (consume) v = geometry::geometry<double>();
            }
        },
        data.base());

    // Wrap: what lies beyond the antimeridian on either side reappears on the other.
    const double b = double(buffer) / o.extent;
    VFeatures left = clip(features, -1 - b, b, 0, o.lineMetrics);
    VFeatures right = clip(features, 1 - b, 2 + b, 0, o.lineMetrics);
    // Usually every feature lies within the world and its buffer, and the
    // cut to it would be a copy of them all.
    const bool within = std::all_of(features.begin(), features.end(),
                                    [&](const VFeature& f) { return f.minX >= -b && f.maxX <= 1 + b; });
    VFeatures merged = within ? std::move(features) : clip(features, -b, 1 + b, 0, o.lineMetrics);
    VFeatures().swap(features);
    if (!left.empty() || !right.empty()) {
        shiftX(left, 1);
        shiftX(right, -1);
        // `left` holds what lies west of the world (and the buffer east of its
        // west edge), moved one world east; `right` the same from the east.
        merged.reserve(merged.size() + left.size() + right.size());
        for (auto& f : left) merged.push_back(std::move(f));
        for (auto& f : right) merged.push_back(std::move(f));
    }
    return merged;
}

} // namespace

GeoJSONTiler::GeoJSONTiler(const GeoJSON& data, const TilerOptions& options) : impl(std::make_unique<Impl>()) {
    impl->options = normalized(options);
    impl->split(worldFeatures(data, impl->options, impl->effectiveBuffer()), 0, 0, 0, -1, 0, 0);
}

GeoJSONTiler::~GeoJSONTiler() = default;

const TileFeatures& GeoJSONTiler::getTile(uint8_t z, uint32_t x, uint32_t y) {
    const auto& o = impl->options;
    if (z > o.maxZoom) return impl->emptyTile;
    const uint64_t z2 = uint64_t(1) << z;
    if (y >= z2) return impl->emptyTile;
    x = uint32_t(x % z2);

    auto it = impl->tiles.find(tileId(z, x, y));
    if (it != impl->tiles.end()) return impl->output(it->second);

    uint8_t pz = z;
    uint32_t px = x, py = y;
    InternalTile* parent = nullptr;
    while (!parent && pz > 0) {
        --pz;
        px >>= 1;
        py >>= 1;
        auto pit = impl->tiles.find(tileId(pz, px, py));
        if (pit != impl->tiles.end()) parent = &pit->second;
    }
    if (!parent || parent->source.empty()) return impl->emptyTile;

    VFeatures source = std::move(parent->source);
    parent->source.clear();
    impl->split(std::move(source), pz, px, py, z, x, y);

    it = impl->tiles.find(tileId(z, x, y));
    return it != impl->tiles.end() ? impl->output(it->second) : impl->emptyTile;
}

std::size_t GeoJSONTiler::tileCount() const { return impl->tiles.size(); }

const TilerOptions& GeoJSONTiler::options() const { return impl->options; }

// ---- independent tiles ----

struct GeoJSONTileCutter::Impl {
    TilerOptions options;
    VFeatures world;
};

GeoJSONTileCutter::GeoJSONTileCutter(std::shared_ptr<const GeoJSON> data, const TilerOptions& options)
    : impl(std::make_unique<Impl>()) {
    impl->options = normalized(options);
    if (data) impl->world = worldFeatures(*data, impl->options, bufferWithinRange(impl->options));
}

GeoJSONTileCutter::GeoJSONTileCutter(GeoJSON&& data, const TilerOptions& options) : impl(std::make_unique<Impl>()) {
    impl->options = normalized(options);
    impl->world = worldFeatures(data, impl->options, bufferWithinRange(impl->options));
}

GeoJSONTileCutter::~GeoJSONTileCutter() = default;

const TilerOptions& GeoJSONTileCutter::options() const { return impl->options; }

TileFeatures GeoJSONTileCutter::getTile(uint8_t z, uint32_t x, uint32_t y) const {
    const auto& o = impl->options;
    if (z > o.maxZoom) return {};
    const uint64_t z2 = uint64_t(1) << z;
    if (y >= z2) return {};
    x = uint32_t(x % z2);

    // Only features whose bounds reach the tile's buffered square can leave
    // anything in it; each is cut down the tile's ancestors as the tiler
    // cuts it, so the pieces and their order are the tiler's.
    const double bufferFraction = double(bufferWithinRange(impl->options)) / o.extent;
    const double size = 1.0 / double(z2);
    // A little wider than the square, so that rounding cannot drop what the
    // cuts themselves would keep.
    const double margin = size * 1e-6;
    const double minX = (x - bufferFraction) * size - margin, maxX = (x + 1 + bufferFraction) * size + margin;
    const double minY = (y - bufferFraction) * size - margin, maxY = (y + 1 + bufferFraction) * size + margin;
    // The strips the tiler cuts with on the way down to the tile: at each
    // zoom above it, the column and then the row of the tile's ancestor.
    struct Strip {
        double x1, x2, y1, y2;
    };
    std::vector<Strip> path;
    path.reserve(z);
    for (uint8_t level = 0; level < z; ++level) {
        const unsigned shift = unsigned(z - level - 1);
        const uint32_t cx = x >> shift, cy = y >> shift;
        const double w = 1.0 / double(uint64_t(1) << level);
        const double half = w / 2;
        const double b = bufferFraction * half;
        const double x0 = (cx >> 1) * w, y0 = (cy >> 1) * w;
        Strip strip;
        strip.x1 = (cx & 1) ? x0 + half - b : x0 - b;
        strip.x2 = (cx & 1) ? x0 + w + b : x0 + half + b;
        strip.y1 = (cy & 1) ? y0 + half - b : y0 - b;
        strip.y2 = (cy & 1) ? y0 + w + b : y0 + half + b;
        path.push_back(strip);
    }
    // A feature well inside the tile's strips is inside every ancestor's
    // too, so every cut passes it on unchanged; only the others are cut,
    // one at a time, keeping the order of the features.
    const Strip inner = path.empty() ? Strip{0, 0, 0, 0}
                                     : Strip{path.back().x1 + margin, path.back().x2 - margin,
                                             path.back().y1 + margin, path.back().y2 - margin};
    VFeatures features;
    VFeatures pieces;
    for (const auto& f : impl->world) {
        if (f.maxX < minX || f.minX > maxX || f.maxY < minY || f.minY > maxY) continue;
        if (path.empty() ||
            (f.minX >= inner.x1 && f.maxX <= inner.x2 && f.minY >= inner.y1 && f.maxY <= inner.y2)) {
            features.push_back(f);
            continue;
        }
        pieces.assign(1, f);
        for (const Strip& strip : path) {
            pieces = clip(pieces, strip.x1, strip.x2, 0, o.lineMetrics);
            if (pieces.empty()) break;
            pieces = clip(pieces, strip.y1, strip.y2, 1, o.lineMetrics);
            if (pieces.empty()) break;
        }
        for (auto& piece : pieces) features.push_back(std::move(piece));
    }
    TileFeatures out;
    transformFeatures(out, features, o, z, x, y);
    return out;
}

} // namespace geojson
} // namespace navgl
