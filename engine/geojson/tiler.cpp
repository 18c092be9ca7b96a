#include "engine/geojson/tiler.hpp"

#include "engine/base/freed_memory.hpp"
#include "engine/base/segment_distance.hpp"
#include "engine/geojson/unit_mercator.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace navgl {
namespace geojson {

namespace {

constexpr double pi = 3.14159265358979323846;

// A point's simplification weight is the squared distance by which it holds
// its line away from a straight cut, 1 for the ends and for the points a
// clip makes; a tile of zoom z keeps the points whose weight exceeds the
// squared tolerance of zoom z. A point holds the outcome rather than the
// weight: the first zoom that keeps it, or one of these two marks.
constexpr uint8_t kKeptFromWeightOne = 254; // weight 1: kept where 1 exceeds the tolerance
constexpr uint8_t kNeverKept = 255;

// The squared simplification tolerance of zoom z, in world units.
double sqToleranceAt(const TilerOptions& options, uint8_t z) {
    const double z2 = double(uint64_t(1) << z);
    const double tol = options.tolerance / (z2 * options.extent);
    return tol * tol;
}

// A projected point and the zoom from which it is kept.
struct VPoint {
    double x, y;
    uint8_t keep;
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

// A feature's identifier, held in half the room of the identifier
// itself: a number in place, a text shared by the pieces cut from the
// feature.
class HeldId {
public:
    HeldId() = default;
    explicit HeldId(const std::optional<FeatureIdentifier>& id) {
        if (!id) return;
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) value = std::make_shared<const std::string>(v);
                else value = v;
            },
            *id);
    }

    std::optional<FeatureIdentifier> get() const {
        return std::visit(
            [](const auto& v) -> std::optional<FeatureIdentifier> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) return std::nullopt;
                else if constexpr (std::is_same_v<T, std::shared_ptr<const std::string>>) return FeatureIdentifier(*v);
                else return FeatureIdentifier(v);
            },
            value);
    }

private:
    std::variant<std::monostate, uint64_t, int64_t, double, std::shared_ptr<const std::string>> value;
};

// The geometry is shared: a feature wholly inside a child tile goes to it
// as it is, so cutting down a zoom level copies no points of such features.
struct VFeature {
    std::shared_ptr<const VGeom> geom;
    CompactPropertyMap props;
    HeldId id;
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

// ---- simplification ----

// Douglas-Peucker weights, iterative so long lines cannot exhaust the stack,
// turned into the first zoom that keeps each point. `sqTolerances` holds the
// squared tolerance of every zoom from 0 to the deepest; a weight at or below
// the deepest one's is never kept.
void simplify(VPoints& pts, const std::vector<double>& sqTolerances) {
    if (pts.size() < 2) {
        for (auto& p : pts) p.keep = kKeptFromWeightOne;
        return;
    }
    const double sqTolerance = sqTolerances.back();
    thread_local std::vector<double> weights;
    weights.assign(pts.size(), 0.0);
    std::vector<std::pair<size_t, size_t>> stack{{0, pts.size() - 1}};
    while (!stack.empty()) {
        auto [first, last] = stack.back();
        stack.pop_back();
        double maxSq = sqTolerance;
        size_t index = 0;
        for (size_t i = first + 1; i < last; ++i) {
            double d = geometry::segmentDistanceSquared(pts[i].x, pts[i].y, pts[first], pts[last]);
            if (d > maxSq) {
                index = i;
                maxSq = d;
            }
        }
        if (index) {
            weights[index] = maxSq;
            if (index - first > 1) stack.emplace_back(first, index);
            if (last - index > 1) stack.emplace_back(index, last);
        }
    }
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        uint8_t keep = kNeverKept;
        if (weights[i] > 0) {
            for (size_t z = 0; z < sqTolerances.size(); ++z) {
                if (weights[i] > sqTolerances[z]) {
                    keep = uint8_t(z);
                    break;
                }
            }
        }
        pts[i].keep = keep;
    }
    pts.front().keep = kKeptFromWeightOne;
    pts.back().keep = kKeptFromWeightOne;
    if (weights.capacity() > 65536) std::vector<double>().swap(weights);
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
    // The squared tolerance of each zoom down to the deepest.
    std::vector<double> sqTolerances;

    VPoint point(const geometry::point<double>& p) const { return {projectX(p.x), projectY(p.y), kNeverKept}; }

    static bool finite(const geometry::point<double>& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    template <class Pts>
    VLine line(const Pts& in, bool ring) const {
        VLine l;
        l.pts.reserve(in.size());
        for (const auto& p : in)
            if (finite(p)) l.pts.push_back(point(p));
        simplify(l.pts, sqTolerances);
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
                const HeldId& id) {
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
            const HeldId id(in.id);
            for (const auto& l : *ml) addFeature(out, conv(l), in.properties, id);
            return;
        }
    }
    addFeature(out, std::visit(conv, in.geometry.base()), in.properties, HeldId(in.id));
}

// ---- clipping ----

VPoint intersect(const VPoint& a, const VPoint& b, double k, int axis) {
    if (axis == 0) {
        double t = (k - a.x) / (b.x - a.x);
        return {k, a.y + (b.y - a.y) * t, kKeptFromWeightOne};
    }
    double t = (k - a.y) / (b.y - a.y);
    return {a.x + (b.x - a.x) * t, k, kKeptFromWeightOne};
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
                if (f.x != l.x || f.y != l.y) slice.pts.push_back({f.x, f.y, kKeptFromWeightOne});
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
    uint8_t zoom;

    bool kept(const VPoint& p) const { return p.keep == kKeptFromWeightOne ? 1 > sqTolerance : p.keep <= zoom; }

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
            if (!simplifyPts || kept(p)) out.push_back(pt(p));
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
    Transformer t{double(uint64_t(1) << z), double(x), double(y), double(options.extent), sqToleranceAt(options, z), z};
    out.reserve(out.size() + features.size());
    for (const auto& f : features) {
        auto g = std::visit(t, static_cast<const VGeomBase&>(*f.geom));
        if (std::holds_alternative<geometry::empty>(g.base())) continue;
        TileFeature feature;
        feature.geometry = std::move(g);
        feature.properties = f.props;
        feature.id = f.id.get();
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

// Wrapping: what lies beyond the antimeridian on either side reappears on
// the other. Each converted feature gives what lies within the world and its
// buffer (`within`), what lies west of the world and the buffer east of its
// west edge (`west`, to be moved one world east) and the same from the east
// (`east`, to be moved one world west); the world's features are all the
// `within` pieces in order, then the `west` and then the `east` ones.
template <class Out>
void wrap(VFeatures& converted, double b, bool lineMetrics, Out& out) {
    for (auto& f : clip(converted, -1 - b, b, 0, lineMetrics)) out.west(std::move(f));
    for (auto& f : clip(converted, 1 - b, 2 + b, 0, lineMetrics)) out.east(std::move(f));
    VFeatures one(1);
    for (auto& f : converted) {
        // Usually a feature lies within the world and its buffer, and the
        // cut to it would be a copy.
        if (f.minX >= -b && f.maxX <= 1 + b) {
            out.within(std::move(f));
            continue;
        }
        one.front() = std::move(f);
        for (auto& piece : clip(one, -b, 1 + b, 0, lineMetrics)) out.within(std::move(piece));
    }
    converted.clear();
}

// The features of `data` projected, simplified and wrapped, given to `out`
// as `wrap` gives them: the input of the zoom-0 tile. `o` is normalized. A
// document given to be changed is emptied feature by feature as it is
// converted, so that its geometry and the converted one are not both held
// for the whole document; a document's features are converted and given a
// batch at a time.
template <class Document, class Out>
void convertWorld(Document& data, const TilerOptions& o, uint32_t buffer, Out& out) {
    constexpr bool consume = !std::is_const_v<Document>;
    Converter conv;
    for (uint8_t z = 0; z <= o.maxZoom; ++z) conv.sqTolerances.push_back(sqToleranceAt(o, z));
    const double b = double(buffer) / o.extent;
    VFeatures batch;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FeatureCollection>) {
                out.expect(v.size());
                batch.reserve(std::min(v.size(), kFeaturesPerReturn));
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
                            convertFeature(batch, v[i], conv, o.lineMetrics);
                            v[i] = Feature();
                        }
                        wrap(batch, b, o.lineMetrics, out);
                        returnFreedPages();
                    }
                    FeatureCollection().swap(v);
                    returnDocumentsPages();
                } else {
                    for (std::size_t begin = 0; begin < v.size(); begin += kFeaturesPerReturn) {
                        const std::size_t end = std::min(v.size(), begin + kFeaturesPerReturn);
                        for (std::size_t i = begin; i < end; ++i) convertFeature(batch, v[i], conv, o.lineMetrics);
                        wrap(batch, b, o.lineMetrics, out);
                    }
                }
            } else if constexpr (std::is_same_v<T, Feature>) {
                convertFeature(batch, v, conv, o.lineMetrics);
                if constexpr (consume) v = Feature();
            } else {
                Feature f;
                f.geometry = v;
                convertFeature(batch, f, conv, o.lineMetrics);
                if constexpr (consume) v = geometry::geometry<double>();
            }
        },
        data.base());
    wrap(batch, b, o.lineMetrics, out);
    out.finish();
}

// The world's features as the tiler cuts them.
struct WorldFeatures {
    VFeatures features, westPieces, eastPieces;

    void expect(std::size_t count) { features.reserve(count); }
    void within(VFeature&& f) { features.push_back(std::move(f)); }
    void west(VFeature&& f) { westPieces.push_back(std::move(f)); }
    void east(VFeature&& f) { eastPieces.push_back(std::move(f)); }
    void finish() {
        if (westPieces.empty() && eastPieces.empty()) return;
        shiftX(westPieces, 1);
        shiftX(eastPieces, -1);
        features.reserve(features.size() + westPieces.size() + eastPieces.size());
        for (auto& f : westPieces) features.push_back(std::move(f));
        for (auto& f : eastPieces) features.push_back(std::move(f));
        VFeatures().swap(westPieces);
        VFeatures().swap(eastPieces);
    }
};

// ---- the cutter's form of the world's features ----
//
// A feature's identifier and geometry packed into one block of bytes. A
// line's points are held as positions on a grid of 1e-7 degrees wherever
// projecting the grid position gives back the very same point, which is so
// for the positions of most documents (written with 7 decimals or fewer),
// each position as its difference from the one before; the other lines (and
// the points a cut makes) keep their projected coordinates. Unpacking gives
// exactly the feature that was packed.
//
// Layout: the feature's bounds, four floats a little wider than the exact
// ones (min x, min y, max x, max y); the identifier (a tag: none, unsigned,
// signed, double or text, then the number, a varint (zigzag where signed),
// or the length and the text); a signed byte of whole worlds to add to x;
// then the geometry: a tag (the index of its alternative), then for a point
// its points block of one point, for a line its lengths and its points
// block, for the others a count and as many members. A line's lengths are a
// byte saying which of dist, start and end follow: a ring has none but dist
// (start and end 0), a whole line none but dist (start 0, end dist). A
// points block is a count, a byte of form, the coordinates (grid: zigzag
// varints of the differences; projected: two doubles a point) and then the
// weights, a byte a point. Counts and lengths are varints.

constexpr double kGridPerDegree = 1e7;

enum class PointForm : uint8_t { Grid, Projected };
enum class Lengths : uint8_t { Ring, WholeLine, All };
enum class IdKind : uint8_t { None, Unsigned, Signed, Double, Text };

double gridLon(int32_t g) { return projectX(double(g) / kGridPerDegree); }
double gridLat(int32_t g) { return projectY(double(g) / kGridPerDegree); }

// The grid position whose projection is `value`, if there is one.
template <class Project>
bool gridPosition(double degrees, double value, double limit, Project project, int32_t& out) {
    if (!(std::abs(degrees) < limit)) return false;
    const long long nearest = std::llround(degrees * kGridPerDegree);
    for (const long long g : {nearest, nearest - 1, nearest + 1}) {
        if (project(int32_t(g)) == value) {
            out = int32_t(g);
            return true;
        }
    }
    return false;
}

bool onGrid(const VPoint& p, int32_t& gx, int32_t& gy) {
    return gridPosition((p.x - 0.5) * 360.0, p.x, 214.0, gridLon, gx) &&
           gridPosition(std::atan(std::sinh(pi * (1 - 2 * p.y))) * 180.0 / pi, p.y, 90.0, gridLat, gy);
}

struct PackedBounds {
    float minX, minY, maxX, maxY;
};

class Packer {
public:
    std::unique_ptr<uint8_t[]> pack(const PackedBounds& bounds, const VGeom& geom,
                                    const std::optional<FeatureIdentifier>& id, int8_t worlds) {
        bytes.clear();
        put(bounds);
        identifier(id);
        put(worlds);
        geometry(geom);
        auto out = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(out.get(), bytes.data(), bytes.size());
        if (bytes.capacity() > (1u << 20)) std::string().swap(bytes);
        return out;
    }

private:
    template <class T>
    void put(T v) {
        char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes.append(raw, sizeof(T));
    }

    void putCount(uint64_t n) {
        while (n >= 0x80) {
            bytes.push_back(char(uint8_t(n) | 0x80));
            n >>= 7;
        }
        bytes.push_back(char(n));
    }

    void putVarint(int64_t v) { putCount((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }

    void identifier(const std::optional<FeatureIdentifier>& id) {
        if (!id) {
            put(IdKind::None);
            return;
        }
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, uint64_t>) put(IdKind::Unsigned), putCount(v);
                else if constexpr (std::is_same_v<T, int64_t>) put(IdKind::Signed), putVarint(v);
                else if constexpr (std::is_same_v<T, double>) put(IdKind::Double), put(v);
                else {
                    put(IdKind::Text);
                    putCount(v.size());
                    bytes.append(v);
                }
            },
            *id);
    }

    void points(const VPoint* pts, std::size_t count) {
        putCount(count);
        grid.resize(count * 2);
        bool onTheGrid = true;
        for (std::size_t i = 0; i < count && onTheGrid; ++i) onTheGrid = onGrid(pts[i], grid[2 * i], grid[2 * i + 1]);
        put(onTheGrid ? PointForm::Grid : PointForm::Projected);
        int64_t lastX = 0, lastY = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (onTheGrid) {
                putVarint(grid[2 * i] - lastX);
                putVarint(grid[2 * i + 1] - lastY);
                lastX = grid[2 * i];
                lastY = grid[2 * i + 1];
            } else {
                put(pts[i].x);
                put(pts[i].y);
            }
        }
        for (std::size_t i = 0; i < count; ++i) put(pts[i].keep);
    }

    void line(const VLine& l) {
        if (l.start == 0 && l.end == 0) {
            put(Lengths::Ring);
            put(l.dist);
        } else if (l.start == 0 && l.end == l.dist) {
            put(Lengths::WholeLine);
            put(l.dist);
        } else {
            put(Lengths::All);
            put(l.dist);
            put(l.start);
            put(l.end);
        }
        points(l.pts.data(), l.pts.size());
    }

    void polygon(const VPolygon& p) {
        putCount(p.rings.size());
        for (const auto& r : p.rings) line(r);
    }

    void geometry(const VGeom& g) {
        put(uint8_t(g.index()));
        std::visit(
            [&](const auto& alt) {
                using T = std::decay_t<decltype(alt)>;
                if constexpr (std::is_same_v<T, VPoint>) points(&alt, 1);
                else if constexpr (std::is_same_v<T, VMultiPoint>) points(alt.pts.data(), alt.pts.size());
                else if constexpr (std::is_same_v<T, VLine>) line(alt);
                else if constexpr (std::is_same_v<T, VMultiLine>) {
                    putCount(alt.lines.size());
                    for (const auto& l : alt.lines) line(l);
                } else if constexpr (std::is_same_v<T, VPolygon>) polygon(alt);
                else if constexpr (std::is_same_v<T, VMultiPolygon>) {
                    putCount(alt.polys.size());
                    for (const auto& p : alt.polys) polygon(p);
                } else if constexpr (std::is_same_v<T, VCollection>) {
                    putCount(alt.geoms.size());
                    for (const auto& c : alt.geoms) geometry(c);
                }
            },
            static_cast<const VGeomBase&>(g));
    }

    std::string bytes;
    std::vector<int32_t> grid;
};

class Unpacker {
public:
    explicit Unpacker(const uint8_t* bytes) : at(bytes) {}

    void unpack(VFeature& f) {
        at += sizeof(PackedBounds);
        f.id = HeldId(identifier());
        worlds = double(take<int8_t>());
        f.geom = std::make_shared<const VGeom>(geometry());
    }

private:
    template <class T>
    T take() {
        T v;
        std::memcpy(&v, at, sizeof(T));
        at += sizeof(T);
        return v;
    }

    uint64_t takeCount() {
        uint64_t n = 0;
        for (unsigned shift = 0;; shift += 7) {
            const uint8_t byte = *at++;
            n |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return n;
        }
    }

    int64_t takeVarint() {
        const uint64_t n = takeCount();
        return int64_t(n >> 1) ^ -int64_t(n & 1);
    }

    std::optional<FeatureIdentifier> identifier() {
        switch (take<IdKind>()) {
        case IdKind::Unsigned:
            return FeatureIdentifier(takeCount());
        case IdKind::Signed:
            return FeatureIdentifier(takeVarint());
        case IdKind::Double:
            return FeatureIdentifier(take<double>());
        case IdKind::Text: {
            const std::size_t size = std::size_t(takeCount());
            std::string text(reinterpret_cast<const char*>(at), size);
            at += size;
            return FeatureIdentifier(std::move(text));
        }
        case IdKind::None:
            break;
        }
        return std::nullopt;
    }

    void points(VPoints& out) {
        const std::size_t count = std::size_t(takeCount());
        const PointForm form = take<PointForm>();
        out.resize(count);
        int64_t gx = 0, gy = 0;
        for (auto& p : out) {
            if (form == PointForm::Grid) {
                gx += takeVarint();
                gy += takeVarint();
                p.x = gridLon(int32_t(gx));
                p.y = gridLat(int32_t(gy));
            } else {
                p.x = take<double>();
                p.y = take<double>();
            }
            // As the wrap moves them: the same sum as moving the point.
            if (worlds != 0) p.x += worlds;
        }
        for (auto& p : out) p.keep = take<uint8_t>();
    }

    VLine line() {
        VLine l;
        const Lengths lengths = take<Lengths>();
        l.dist = take<double>();
        if (lengths == Lengths::WholeLine) {
            l.end = l.dist;
        } else if (lengths == Lengths::All) {
            l.start = take<double>();
            l.end = take<double>();
        }
        points(l.pts);
        return l;
    }

    VPolygon polygon() {
        VPolygon p;
        p.rings.resize(std::size_t(takeCount()));
        for (auto& r : p.rings) r = line();
        return p;
    }

    VGeom geometry() {
        switch (take<uint8_t>()) {
        case 1: {
            VPoints one;
            points(one);
            return one.front();
        }
        case 2: {
            VMultiPoint mp;
            points(mp.pts);
            return mp;
        }
        case 3:
            return line();
        case 4: {
            VMultiLine ml;
            ml.lines.resize(std::size_t(takeCount()));
            for (auto& l : ml.lines) l = line();
            return ml;
        }
        case 5:
            return polygon();
        case 6: {
            VMultiPolygon mp;
            mp.polys.resize(std::size_t(takeCount()));
            for (auto& p : mp.polys) p = polygon();
            return mp;
        }
        case 7: {
            VCollection c;
            c.geoms.resize(std::size_t(takeCount()));
            for (auto& g : c.geoms) g = geometry();
            return c;
        }
        default:
            return {};
        }
    }

    const uint8_t* at;
    double worlds = 0;
};

// Bounds a little wider than the exact ones, in floats: enough to pass over
// the features that cannot reach a tile.
float below(double v) {
    float f = float(v);
    return double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float above(double v) {
    float f = float(v);
    return double(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

struct PackedFeature {
    CompactPropertyMap props;
    std::unique_ptr<uint8_t[]> packed; // bounds, identifier and geometry

    PackedBounds bounds() const {
        PackedBounds b;
        std::memcpy(&b, packed.get(), sizeof b);
        return b;
    }

    // The feature that was packed.
    VFeature unpack() const {
        VFeature f;
        Unpacker(packed.get()).unpack(f);
        f.props = props;
        computeBounds(f);
        return f;
    }
};

// The world's features as the cutter keeps them, in blocks that grow as
// the features are converted: room for them all made at once would come on
// top of the whole document, still read in full at that moment. The wrap's
// west and east pieces are packed unmoved, with the world to add.
using PackedFeatures = std::deque<PackedFeature>;

struct PackedWorld {
    PackedFeatures features, westPieces, eastPieces;
    Packer packer;

    PackedFeature pack(const VFeature& f, int8_t worlds) {
        PackedFeature p;
        const PackedBounds bounds{below(f.minX + worlds), below(f.minY), above(f.maxX + worlds), above(f.maxY)};
        p.props = f.props;
        p.packed = packer.pack(bounds, *f.geom, f.id.get(), worlds);
        return p;
    }

    void expect(std::size_t) {}
    void within(VFeature&& f) { features.push_back(pack(f, 0)); }
    void west(VFeature&& f) { westPieces.push_back(pack(f, 1)); }
    void east(VFeature&& f) { eastPieces.push_back(pack(f, -1)); }
    void finish() {
        for (auto& f : westPieces) features.push_back(std::move(f));
        for (auto& f : eastPieces) features.push_back(std::move(f));
        PackedFeatures().swap(westPieces);
        PackedFeatures().swap(eastPieces);
    }
};

template <class Document>
VFeatures worldFeatures(Document& data, const TilerOptions& o, uint32_t buffer) {
    WorldFeatures out;
    convertWorld(data, o, buffer, out);
    return std::move(out.features);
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
    PackedFeatures world;

    void make(const GeoJSON& data) {
        PackedWorld out;
        convertWorld(data, options, bufferWithinRange(options), out);
        world = std::move(out.features);
    }
    void make(GeoJSON& data) {
        PackedWorld out;
        convertWorld(data, options, bufferWithinRange(options), out);
        world = std::move(out.features);
    }
};

GeoJSONTileCutter::GeoJSONTileCutter(std::shared_ptr<const GeoJSON> data, const TilerOptions& options)
    : impl(std::make_unique<Impl>()) {
    impl->options = normalized(options);
    if (data) impl->make(*data);
}

GeoJSONTileCutter::GeoJSONTileCutter(GeoJSON&& data, const TilerOptions& options) : impl(std::make_unique<Impl>()) {
    impl->options = normalized(options);
    impl->make(data);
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
    for (const auto& packed : impl->world) {
        const PackedBounds bounds = packed.bounds();
        if (bounds.maxX < minX || bounds.minX > maxX || bounds.maxY < minY || bounds.minY > maxY) continue;
        VFeature f = packed.unpack();
        if (f.maxX < minX || f.minX > maxX || f.maxY < minY || f.minY > maxY) continue;
        if (path.empty() ||
            (f.minX >= inner.x1 && f.maxX <= inner.x2 && f.minY >= inner.y1 && f.maxY <= inner.y2)) {
            features.push_back(std::move(f));
            continue;
        }
        pieces.assign(1, std::move(f));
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
