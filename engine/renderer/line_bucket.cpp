/*
 * Turns the lines and polygon outlines of tile features into extruded vertices and triangle
 * indices, then hands them to the GPU. addFeature calls addGeometry per line, which walks the
 * points, picks a join or cap at each and emits vertex pairs through addCurrentVertex or single
 * vertices through addPieSliceVertex. Between those calls e1 and e2 hold the open edge of the
 * strip, counted from the line's first vertex. storeTriangles then places the finished line in a
 * segment of 16-bit indices. Layers need adding before features, whose values go to the binders
 * present at that moment, and upload comes last.
 */
#include "engine/renderer/line_bucket.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/line_program.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {

namespace {

using style::LineCapType;
using style::LineJoinType;

// T is deduced from both the property and the fallback, so a fallback must have exactly the
// property's type: 1.0f rather than 1.0, std::string() rather than a literal.
template <class T>
T atZoom(const style::PropertyValue<T>& v, float zoom, const T& fallback) {
    return paintvalues::evaluate(v, zoom, fallback);
}

// Looks a feature's value up in one kind of property stops. An empty result means no match and
// lets orDefault choose; stop kinds other than categorical and interval give that too.
template <class Stops>
std::optional<LineJoinType> joinForValue(const Stops& stops, const Value& value) {
    using S = std::decay_t<Stops>;
    if constexpr (std::is_same_v<S, style::CategoricalStops<LineJoinType>>) {
        return stops.evaluate(value);
    } else if constexpr (std::is_same_v<S, style::IntervalStops<LineJoinType>>) {
        // Interval stops compare numbers, so each of the three numeric alternatives is widened to
        // double first. A value of another type leaves `number` empty and yields no join.
        const auto* n = std::get_if<double>(&value);
        std::optional<double> number;
        if (n) number = *n;
        if (const auto* i = std::get_if<int64_t>(&value)) number = double(*i);
        if (const auto* u = std::get_if<uint64_t>(&value)) number = double(*u);
        if (!number || stops.stops.empty()) return std::nullopt;
        // The lookup is done in single precision: integers above 16777216 may round to a neighbour
        // before they are compared with the stops.
        return util::intervalStopValue(stops.stops, float(*number));
    } else {
        return std::nullopt;
    }
}

// Order of precedence: the matched stop, then the function's own default, then miter.
LineJoinType orDefault(std::optional<LineJoinType> v, const std::optional<LineJoinType>& def) {
    if (v) return *v;
    return def.value_or(LineJoinType::Miter);
}

// An optional point that the compiler can follow through the loop below.
struct MaybePoint {
    GeometryCoordinate p{0, 0};
    bool set = false;
    explicit operator bool() const { return set; }
    const GeometryCoordinate& operator*() const { return p; }
    const GeometryCoordinate* operator->() const { return &p; }
    MaybePoint& operator=(const GeometryCoordinate& q) {
        p = q;
        set = true;
        return *this;
    }
    // Clears the flag and leaves the old point in p. The accessors do not look at the flag, so
    // callers have to test it before they dereference.
    void reset() { set = false; }
};

struct Unit {
    double x, y;
};
// (x, y) / l, where l is the vector's length.
Unit unit(double x, double y, double l) {
    // Two equal points have no direction. The zero vector keeps NaN and infinity out of the
    // normals.
    if (l == 0) return {0, 0};
    const double inverse = 1.0 / l;
    return {x * inverse, y * inverse};
}
Unit unit(double x, double y) {
    return unit(x, y, std::sqrt(x * x + y * y));
}

int16_t roundToShort(double v) {
    return int16_t(std::round(v)); // halves away from zero
}

// v x 63 rounded half away from zero, + 128, kept within a byte.
// Room for `more` elements, at least doubling so that reserving for every
// line keeps appends amortised.
template <class T>
void reserveMore(std::vector<T>& v, std::size_t more) {
    const std::size_t needed = v.size() + more;
    if (needed > v.capacity()) v.reserve(std::max(needed, 2 * v.capacity()));
}

inline uint8_t extrudeByte(double v) {
    // The first clamp keeps a huge extrusion within the range of int before the cast; the second
    // fits the byte. 1 becomes 63 + 128 = 191, -1 becomes 65 and 2 becomes 254, while 3 gives 317
    // and is cut to 255. Extrusions much longer than 2 are therefore shortened.
    const double scaled = std::max(-200.0, std::min(200.0, v * 63.0));
    const int rounded = int(scaled + (scaled >= 0 ? 0.5 : -0.5)); // the cast truncates toward zero
    return uint8_t(std::max(0, std::min(255, rounded + 128)));
}

} // namespace

LineLayoutEvaluated evaluateLineLayout(const style::LineLayoutProperties& layout, float zoom) {
    LineLayoutEvaluated e;
    e.roundLimit = atZoom(layout.LineRoundLimit, zoom, 1.0f);
    e.miterLimit = atZoom(layout.LineMiterLimit, zoom, 2.0f);
    e.cap = atZoom(layout.LineCap, zoom, LineCapType::Butt);
    const auto& join = layout.LineJoin;
    // Constants and zoom functions are settled here once per bucket. A data-driven join is kept as
    // a function for evaluateLineJoin to resolve per feature, and a join of no kind keeps the
    // struct's miter.
    if (join.isConstant()) {
        e.join = join.asConstant();
    } else if (join.isCameraFunction()) {
        const auto& stops = std::get<style::IntervalStops<LineJoinType>>(join.asCameraFunction().stops).stops;
        e.join = stops.empty() ? LineJoinType::Miter
                               : util::intervalStopValue(stops, join.asCameraFunction().useIntegerZoom
                                                                    ? std::floor(zoom)
                                                                    : zoom);
    } else if (join.isDataDriven()) {
        e.join = join;
    }
    e.iconInstruction = atZoom(layout.IconInstruction, zoom, std::string());
    e.lpriority = atZoom(layout.Lpriority, zoom, std::string());
    e.color = atZoom(layout.Color, zoom, std::string());
    e.dlen = atZoom(layout.Dlen, zoom, std::string());
    e.dgap = atZoom(layout.Dgap, zoom, std::string());
    e.width = atZoom(layout.Width, zoom, std::string());
    return e;
}

LineJoinType evaluateLineJoin(const style::DataDrivenPropertyValue<LineJoinType>& join,
                              const GeometryTileFeature& feature, float zoom) {
    if (join.isConstant()) return join.asConstant();
    // A join that came through evaluateLineLayout is a constant by now if it depended on the zoom
    // alone; this branch serves callers that pass the style's property directly.
    if (join.isCameraFunction()) {
        const auto& stops = std::get<style::IntervalStops<LineJoinType>>(join.asCameraFunction().stops).stops;
        return stops.empty() ? LineJoinType::Miter : util::intervalStopValue(stops, zoom);
    }
    if (join.isSourceFunction()) {
        const auto& f = join.asSourceFunction();
        const auto value = feature.getValue(f.property);
        // A feature without the property skips the stops and takes the function's default, or
        // miter.
        if (!value) return orDefault(std::nullopt, f.defaultValue);
        return orDefault(std::visit([&](const auto& s) { return joinForValue(s, *value); }, f.stops),
                         f.defaultValue);
    }
    if (join.isCompositeFunction()) {
        const auto& f = join.asCompositeFunction();
        const auto value = feature.getValue(f.property);
        if (!value) return orDefault(std::nullopt, f.defaultValue);
        auto result = std::visit(
            [&](const auto& s) -> std::optional<LineJoinType> {
                using S = std::decay_t<decltype(s)>;
                // Without this check the iterator below would be dereferenced at the end of an
                // empty map.
                if (s.stops.empty()) return std::nullopt;
                // The property stops of the highest zoom stop at or below the
                // zoom (the first when all lie above).
                auto it = s.stops.upper_bound(zoom);
                // With zoom stops at 10 and 14, zoom 12 finds 14 and steps back to 10. Zoom 8
                // finds 10, which is already the first, and stays there.
                if (it != s.stops.begin()) --it;
                if constexpr (std::is_same_v<S, style::CompositeCategoricalStops<LineJoinType>>) {
                    return style::CategoricalStops<LineJoinType>(it->second).evaluate(*value);
                } else {
                    return joinForValue(style::IntervalStops<LineJoinType>(it->second), *value);
                }
            },
            f.stops);
        return orDefault(result, f.defaultValue);
    }
    return LineJoinType::Miter;
}

// An overscaling of 0 is stored as 1, because addGeometry divides by it.
LineBucket::LineBucket(const style::LineLayoutProperties& layout_, uint32_t overscaling_, float zoom_)
    : layout(evaluateLineLayout(layout_, zoom_)), overscaling(overscaling_ ? overscaling_ : 1), zoom(zoom_) {}

LineBucket::LineBucket(uint32_t overscaling_, uint8_t zoom_)
    : LineBucket(style::LineLayoutProperties(), overscaling_, float(zoom_)) {}

void LineBucket::addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float z) {
    paintPropertyBinders.try_emplace(layerID, programs::lineProperties(), evaluated, z);
}

PaintPropertyBinders* LineBucket::binders(const std::string& layerID) {
    return findBinders(paintPropertyBinders, layerID);
}

const PaintPropertyBinders* LineBucket::binders(const std::string& layerID) const {
    return findBinders(paintPropertyBinders, layerID);
}

void LineBucket::addFeature(const GeometryTileFeature& feature, const GeometryCollection& geometry) {
    // All lines go in before the binders are told the new vertex total, so the feature's values
    // can cover every vertex it produced. A feature whose lines are all too short leaves the total
    // unchanged.
    for (const auto& line : geometry) addGeometry(line, feature);
    appendFeatureValues(paintPropertyBinders, feature, vertices.size());
}

[[gnu::always_inline]] inline void LineBucket::addVertex(const GeometryCoordinate& p, bool round, int16_t up, Vec extrude, int direction,
                           double distance) {
    // The distance is stored in steps of two units and split over two bytes: the low six bits
    // share a byte with the direction, the rest fills the next. Distance 1000 gives 500, that is 7
    // * 64 + 52, so with direction 0 the bytes are 1 + 4 * 52 = 209 and 7. The pair can hold up to
    // 16383 steps, a distance just under 32768, beyond which the last byte wraps.
    const auto linesofar = uint32_t(distance * 0.5);
    LineLayoutVertex v;
    v.x = p.x;
    v.y = p.y;
    v.round = round ? 1 : 0;
    v.up = up;
    v.data = {extrudeByte(extrude.x), extrudeByte(extrude.y),
              uint8_t((direction + 1) + 4 * int(linesofar % 64)), uint8_t(linesofar / 64)};
    vertices.push_back(v);
}

// Takes indices relative to the line's first vertex. In direct mode they are shifted by directBase
// and narrowed at once, and a sum that wraps is put right by storeTriangles; otherwise they wait
// in 32 bits.
[[gnu::always_inline]] inline void LineBucket::addTriangleIndices(int64_t a, int64_t b, int64_t c) {
    if (directTriangles) {
        triangles.push_back(uint16_t(directBase + a));
        triangles.push_back(uint16_t(directBase + b));
        triangles.push_back(uint16_t(directBase + c));
    } else {
        triangleStore.push_back({uint32_t(a), uint32_t(b), uint32_t(c)});
    }
}

[[gnu::always_inline]] inline void LineBucket::addTriangle() {
    // The vertex just pushed becomes the third corner. While e1 or e2 is -1 the strip has no open
    // edge yet, so the first two vertices after a start or a break make no triangle.
    e3 = int64_t(vertices.size() - 1 - startVertex);
    if (e1 >= 0 && e2 >= 0) addTriangleIndices(e1, e2, e3);
}

// Emits the two sides of the line at p and joins them to the strip. After vertices 0 and 1 the
// edge is (0, 1); the next pair adds triangles (0, 1, 2) and (1, 2, 3) and leaves the edge (2, 3).
// endLeft and endRight shift each side along the line, forward when positive, in units of the
// normal's length. `distance` is a reference, so a restart carries on in the caller.
inline void LineBucket::addCurrentVertex(const GeometryCoordinate& p, double& distance, Vec normal, double endLeft,
                                         double endRight, bool round) {
    const auto sign = [](double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    // Past the restart distance the pair is made again from distance 0. The
    // two triangles that would join it to the pair before lie on that pair's
    // two points (the same position and extrusion, only the distance
    // differs), so they cover no pixel and are left out; the strip goes on
    // from the new pair.
    bool again = false;
    const auto joinTriangle = [&] {
        if (again) {
            e3 = int64_t(vertices.size() - 1 - startVertex);
        } else {
            addTriangle();
        }
        e1 = e2;
        e2 = e3;
    };
    for (;;) {
        Vec extrude = normal;
        if (endLeft != 0) extrude = {extrude.x + normal.y * endLeft, extrude.y - normal.x * endLeft};
        // Truncation makes shifts shorter than 1 count as direction 0. A cap's shift of 1 or -1
        // keeps its sign, and the other side is negated so that the two sides of a cap get
        // opposite directions.
        addVertex(p, round, -1, extrude, sign(std::trunc(endLeft)), distance);
        joinTriangle();

        extrude = {-normal.x, -normal.y};
        if (endRight != 0) extrude = {extrude.x + normal.y * endRight, extrude.y - normal.x * endRight};
        addVertex(p, round, 1, extrude, sign(std::trunc(-endRight)), distance);
        joinTriangle();

        // The second pass runs with distance 0, so the loop makes at most two pairs.
        if (!(distance > lineDistanceRestart)) return;
        distance = 0;
        again = true;
    }
}

// Adds one vertex on the outer side of a bend. Only the outer end of the open edge moves on, e2
// for a left turn and e1 otherwise, so successive calls fan out around the inner vertex that
// stays. It has to follow a pair from addCurrentVertex for its triangles to have that inner
// vertex.
void LineBucket::addPieSliceVertex(const GeometryCoordinate& p, double distance, Vec extrude, bool lineTurnsLeft) {
    const double s = lineTurnsLeft ? -1 : 1;
    addVertex(p, false, lineTurnsLeft ? 1 : -1, {extrude.x * s, extrude.y * s}, 0, distance);
    e3 = int64_t(vertices.size() - 1 - startVertex);
    if (e1 >= 0 && e2 >= 0) addTriangleIndices(e1, e2, e3);
    if (lineTurnsLeft) {
        e2 = e3;
    } else {
        e1 = e3;
    }
}

void LineBucket::addGeometry(const GeometryCoordinates& coordinates, const GeometryTileFeature& feature) {
    const bool polygon = feature.getType() == FeatureType::Polygon;
    std::size_t len = coordinates.size();
    while (len >= 2 && coordinates[len - 1] == coordinates[len - 2]) --len;
    // A ring needs three points left after trimming, a line two; anything shorter adds no vertices
    // at all.
    if (len < (polygon ? 3u : 2u)) return;

    std::size_t first = 0;
    while (first < len - 1 && coordinates[first] == coordinates[first + 1]) ++first;
    if (first >= len - 1) return;

    const LineJoinType joinType = evaluateLineJoin(layout.join, feature, zoom);
    // For bevel joins the limit of 1.05 means that nearly straight bends, say a miter length of
    // 1.02, are still drawn as a plain miter pair further down.
    const double miterLimit = joinType == LineJoinType::Bevel ? 1.05 : double(layout.miterLimit);
    // Comes to 240 tile units at overscaling 1 and 120 at overscaling 2.
    const double sharpCornerOffset = 15.0 * (8192.0 / (512.0 * double(overscaling)));
    // cos 37.5 degrees in single precision.
    constexpr float sharpCornerCos = 0.7933533f;

    const LineCapType beginCap = layout.cap;
    const LineCapType endCap = polygon ? LineCapType::Butt : layout.cap;

    double distance = 0;
    // While this is set, the half of a join that would end the previous segment is left out,
    // because no vertices lead up to it. It matters for caps at the start of a line and for the
    // first point of a ring.
    bool startOfLine = true;
    MaybePoint prevCoordinate, currentCoordinate, nextCoordinate;
    std::optional<Vec> prevNormal, nextNormal;
    // Breaks the strip, so that this line is not connected to the one before it.
    e1 = e2 = e3 = -1;

    // The unit normal of from -> to; `length` becomes the distance, which
    // the next point's step along the line (and a sharp corner's cut) then
    // need not compute again.
    auto perpUnit = [](const GeometryCoordinate& to, const GeometryCoordinate& from, double& length) {
        const double x = double(to.x) - double(from.x), y = double(to.y) - double(from.y);
        length = std::sqrt(x * x + y * y);
        const Unit u = unit(x, y, length);
        return Vec{-u.y, u.x};
    };
    auto dist = [](const GeometryCoordinate& a, const GeometryCoordinate& b) {
        const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
        return std::sqrt(dx * dx + dy * dy);
    };

    // The distance from the current point to the next, when known.
    double nextLength = 0;
    bool nextLengthKnown = false;
    // A ring is expected to repeat its first point at the end. The point before that repeat is
    // then the neighbour of the first one, which gives the first point a real join instead of a
    // cap.
    if (polygon) {
        currentCoordinate = coordinates[len - 2];
        nextNormal = perpUnit(coordinates[first], *currentCoordinate, nextLength);
        nextLengthKnown = true;
    }

    startVertex = vertices.size();
    triangleStore.clear();
    triangleStart = triangles.size();
    // A point makes at most 49 vertices (cut sharp corners, a round join
    // of 16 pie slices each side, restarts of the distance): with room for
    // 64 a point, a line of up to 1023 points fits one segment.
    const std::size_t points = len - first;
    // The integer division gives 1022, the largest number of points that takes the direct path.
    directTriangles = points <= (maxSegmentVertices - 64) / 64;
    directBase = 0;
    if (directTriangles && !segments.empty() &&
        segments.back().vertexOffset + segments.back().vertexLength == startVertex) {
        // Assumes that the line will continue the last segment, which ends exactly where this line
        // starts. Whether it also fits is known when the vertices have been counted.
        directBase = uint16_t(segments.back().vertexLength);
    }
    // Butt and miter lines make two vertices a point; joins and caps more.
    reserveMore(vertices, 2 * points + 8);
    if (directTriangles) {
        reserveMore(triangles, 3 * (2 * points + 8));
    } else {
        triangleStore.reserve(2 * points + 8);
    }

    for (std::size_t i = first; i < len; ++i) {
        // The closing point of a ring looks ahead to the second point, so it is joined like any
        // other corner and meets the start.
        if (polygon && i == len - 1) {
            nextCoordinate = coordinates[first + 1];
        } else if (i + 1 < len) {
            nextCoordinate = coordinates[i + 1];
        } else {
            nextCoordinate.reset();
        }
        // Skips a repeated point before any state moves, so the previous normal and length still
        // belong to the last real segment.
        if (nextCoordinate && *nextCoordinate == coordinates[i]) continue;

        if (nextNormal) prevNormal = nextNormal;
        if (currentCoordinate) prevCoordinate = currentCoordinate;
        currentCoordinate = coordinates[i];

        // The distance from the previous point, as it was when it was current.
        const double prevLength = nextLength;
        bool prevLengthKnown = nextLengthKnown;
        if (nextCoordinate) {
            nextNormal = perpUnit(*nextCoordinate, *currentCoordinate, nextLength);
            nextLengthKnown = true;
        } else {
            // The end of an open line has no next segment, and its start no previous one.
            // Borrowing the other normal makes both count as straight, with a miter length of 1.
            nextNormal = prevNormal;
            nextLengthKnown = false;
        }
        if (!prevNormal) prevNormal = nextNormal;
        const Vec pn = *prevNormal, nn = *nextNormal;

        Vec joinNormal{pn.x + nn.x, pn.y + nn.y};
        // When the line doubles back, the normals cancel and the sum stays zero. The cosine is
        // then 0 and the miter length infinite, which the flipped bevel below handles.
        if (joinNormal.x != 0 || joinNormal.y != 0) {
            const Unit u = unit(joinNormal.x, joinNormal.y);
            joinNormal = {u.x, u.y};
        }
        // For a right angle with normals (0, 1) and (-1, 0) the join normal is (-0.707, 0.707),
        // the cosine 0.707 and the miter length 1.414.
        const double cosHalfAngle = joinNormal.x * nn.x + joinNormal.y * nn.y;
        const double miterLength =
            cosHalfAngle != 0 ? 1.0 / cosHalfAngle : std::numeric_limits<double>::infinity();
        // The cosine is of half the turn, so a corner counts as sharp when the line turns by more
        // than 75 degrees and has a neighbour on both sides.
        const bool isSharpCorner = cosHalfAngle < double(sharpCornerCos) && prevCoordinate && nextCoordinate;

        // An extra pair is laid shortly before a sharp corner, so that the slanted transition to
        // the corner's uneven sides stays within that short piece. The first point of a ring is
        // excluded, as nothing has been drawn towards it yet.
        if (isSharpCorner && i > first) {
            const double prevSegmentLength = prevLengthKnown ? prevLength : dist(*currentCoordinate, *prevCoordinate);
            // Only segments longer than both cuts together are split. At overscaling 1 a segment
            // of 600 units is cut 240 from its end; had the corner at its start already cut it,
            // 360 would be left and it would not be cut again.
            if (prevSegmentLength > 2 * sharpCornerOffset) {
                const double k = sharpCornerOffset / prevSegmentLength;
                const GeometryCoordinate newPrev{
                    int16_t(currentCoordinate->x -
                            roundToShort((double(currentCoordinate->x) - double(prevCoordinate->x)) * k)),
                    int16_t(currentCoordinate->y -
                            roundToShort((double(currentCoordinate->y) - double(prevCoordinate->y)) * k))};
                distance += dist(newPrev, *prevCoordinate);
                addCurrentVertex(newPrev, distance, pn, 0, 0, false);
                prevCoordinate = newPrev;
                // prevLength was measured from the old previous point, so the remaining piece has
                // to be measured anew before it is added to the distance.
                prevLengthKnown = false;
            }
        }

        const bool middleVertex = prevCoordinate && nextCoordinate;
        LineJoinType currentJoin = joinType;
        const LineCapType currentCap = nextCoordinate ? beginCap : endCap;

        if (middleVertex) {
            // Round joins have three forms: bends under the round limit become a miter, those up
            // to a miter length of 2 (a turn of 120 degrees) a fan of slices, and sharper ones
            // stay true round joins made of two caps.
            if (currentJoin == LineJoinType::Round) {
                if (miterLength < double(layout.roundLimit)) {
                    currentJoin = LineJoinType::Miter;
                } else if (miterLength <= 2) {
                    currentJoin = LineJoinType::FakeRound;
                }
            }
            // The order matters, since each test acts on the result of the one before. With a
            // limit of 2, a miter length of 2.5 goes from miter to bevel to flipped bevel. With a
            // limit of 1.5, a length of 1.8 stops at bevel.
            if (currentJoin == LineJoinType::Miter && miterLength > miterLimit) currentJoin = LineJoinType::Bevel;
            if (currentJoin == LineJoinType::Bevel) {
                if (miterLength > 2) currentJoin = LineJoinType::FlipBevel;
                if (miterLength < miterLimit) currentJoin = LineJoinType::Miter;
            }
        }

        if (prevCoordinate) distance += prevLengthKnown ? prevLength : dist(*currentCoordinate, *prevCoordinate);

        const GeometryCoordinate current = *currentCoordinate;
        // Positive when the inner side of the bend is the one along the normal; the bevel code
        // calls this a left turn.
        const double cross = pn.x * nn.y - pn.y * nn.x;
        if (middleVertex && currentJoin == LineJoinType::Miter) {
            addCurrentVertex(current, distance, {joinNormal.x * miterLength, joinNormal.y * miterLength}, 0, 0,
                             false);
        } else if (middleVertex && currentJoin == LineJoinType::FlipBevel) {
            Vec n;
            // Also catches the infinite miter length of a line that doubles back, where infinity
            // times a zero sum would give NaN.
            if (miterLength > 100) {
                n = {-nn.x, -nn.y};
            } else {
                const double s = cross > 0 ? -1 : 1;
                const double sumLength = std::hypot(pn.x + nn.x, pn.y + nn.y);
                const double diffLength = std::hypot(pn.x - nn.x, pn.y - nn.y);
                // Equals 1 / sin of half the turn, which approaches 1 as the corner sharpens. At
                // half a turn of 70 degrees it is 1.06, where a miter would reach 2.92.
                const double bevelLength = diffLength != 0 ? miterLength * sumLength / diffLength : 0;
                n = {-joinNormal.y * bevelLength * s, joinNormal.x * bevelLength * s};
            }
            // Two pairs at the same point with opposite extrusions swap the sides of the strip,
            // which turns it over for the way back.
            addCurrentVertex(current, distance, n, 0, 0, false);
            addCurrentVertex(current, distance, {-n.x, -n.y}, 0, 0, false);
        } else if (middleVertex &&
                   (currentJoin == LineJoinType::Bevel || currentJoin == LineJoinType::FakeRound)) {
            const bool lineTurnsLeft = cross > 0;
            // This is the tangent of half the turn, negated. It pulls the inner side of the first
            // pair back and, with the sign changed, pushes that of the second pair forward, so
            // both meet in the miter point. At a right angle it is -1: (0, 1) and (-1, 0) both end
            // at (-1, 1).
            const float offset = -std::sqrt(float(miterLength * miterLength - 1));
            const double offsetA = lineTurnsLeft ? double(offset) : 0;
            const double offsetB = lineTurnsLeft ? 0 : double(offset);
            if (!startOfLine) addCurrentVertex(current, distance, pn, offsetA, offsetB, false);
            if (currentJoin == LineJoinType::FakeRound) {
                // Works out as (1 - cosine) * 8 rounded down: 2 at a right angle and 4 at the
                // sharpest bend that gets here. With the middle one that makes 2n + 1 slices, so 5
                // and 9.
                const int n = int(std::floor((0.5 - (cosHalfAngle - 0.5)) * 8));
                for (int m = 0; m < n; ++m) {
                    const double f = double(m + 1) / double(n + 1);
                    const Unit u = unit(nn.x * f + pn.x, nn.y * f + pn.y);
                    addPieSliceVertex(current, distance, {u.x, u.y}, lineTurnsLeft);
                }
                addPieSliceVertex(current, distance, joinNormal, lineTurnsLeft);
                // Counts down so that the slices go on from the join normal towards the next
                // normal. The fan needs its outer vertices in order around the corner.
                for (int k = n - 1; k >= 0; --k) {
                    const double f = double(k + 1) / double(n + 1);
                    const Unit u = unit(pn.x * f + nn.x, pn.y * f + nn.y);
                    addPieSliceVertex(current, distance, {u.x, u.y}, lineTurnsLeft);
                }
            }
            if (nextCoordinate) addCurrentVertex(current, distance, nn, -offsetA, -offsetB, false);
        } else if ((middleVertex && currentJoin == LineJoinType::Round) ||
                   (!middleVertex && currentCap == LineCapType::Round)) {
            if (!startOfLine) {
                addCurrentVertex(current, distance, pn, 0, 0, false);
                addCurrentVertex(current, distance, pn, 1, 1, true);
                // The strip is broken after the forward half. At a round join the backward half of
                // the next segment then starts its own strip, overlapping this one.
                e1 = e2 = -1;
            }
            if (nextCoordinate) {
                addCurrentVertex(current, distance, nn, -1, -1, true);
                addCurrentVertex(current, distance, nn, 0, 0, false);
            }
        } else if (!middleVertex && currentCap == LineCapType::Square) {
            if (!startOfLine) {
                addCurrentVertex(current, distance, pn, 1, 1, false);
                e1 = e2 = -1;
            }
            if (nextCoordinate) addCurrentVertex(current, distance, nn, -1, -1, false);
        } else if (!middleVertex) { // butt
            if (!startOfLine) addCurrentVertex(current, distance, pn, 0, 0, false);
            if (nextCoordinate) addCurrentVertex(current, distance, nn, 0, 0, false);
        }

        // The counterpart after the corner. The closing point of a ring is excluded because no
        // segment is drawn beyond it.
        if (isSharpCorner && i < len - 1) {
            const double nextSegmentLength = nextLengthKnown ? nextLength : dist(*currentCoordinate, *nextCoordinate);
            if (nextSegmentLength > 2 * sharpCornerOffset) {
                const double k = sharpCornerOffset / nextSegmentLength;
                const GeometryCoordinate newCurrent{
                    int16_t(currentCoordinate->x +
                            roundToShort((double(nextCoordinate->x) - double(currentCoordinate->x)) * k)),
                    int16_t(currentCoordinate->y +
                            roundToShort((double(nextCoordinate->y) - double(currentCoordinate->y)) * k))};
                distance += dist(newCurrent, *currentCoordinate);
                addCurrentVertex(newCurrent, distance, nn, 0, 0, false);
                // The next point then sees the cut as its predecessor, and its distance is
                // measured from there, not from the corner.
                currentCoordinate = newCurrent;
                nextLengthKnown = false;
            }
        }

        startOfLine = false;
    }

    storeTriangles(startVertex);
}

void LineBucket::storeTriangles(std::size_t start) {
    const std::size_t vertexCount = vertices.size() - start;
    const std::size_t triangleCount =
        directTriangles ? (triangles.size() - triangleStart) / 3 : triangleStore.size();
    if (vertexCount == 0 && triangleCount == 0) {
        if (segments.empty()) segments.emplace_back(start, triangleStart);
        return;
    }
    if (directTriangles && vertexCount > maxSegmentVertices) {
        // Cannot happen within the bound per point; never store wrapped indices.
        Log::record(EventSeverity::Error, Event::Render, "Dropping a line of %zu vertices", vertexCount);
        vertices.resize(start);
        triangles.resize(triangleStart);
        return;
    }
    if (vertexCount <= maxSegmentVertices) {
        // A new segment is needed when there is none, when the line would overfill the last one,
        // or when the last one does not end where this line begins.
        if (segments.empty() || segments.back().vertexLength + vertexCount > maxSegmentVertices ||
            segments.back().vertexOffset + segments.back().vertexLength != start) {
            segments.emplace_back(start, triangleStart);
        }
        Segment& segment = segments.back();
        const auto index = uint16_t(segment.vertexLength);
        if (directTriangles) {
            // Written relative to directBase: move them to the segment's base
            // (16-bit arithmetic, as the indices are).
            if (index != directBase) {
                for (std::size_t k = triangleStart; k < triangles.size(); ++k) {
                    triangles[k] = uint16_t(triangles[k] - directBase + index);
                }
            }
            segment.vertexLength += vertexCount;
            segment.indexLength += 3 * triangleCount;
            return;
        }
        // Reached by lines with many points but few vertices: 2000 points with miter joins may
        // make about 4000 vertices, which fit one segment after all.
        reserveMore(triangles, 3 * triangleStore.size());
        std::size_t at = triangles.size();
        triangles.resize(at + 3 * triangleStore.size());
        for (const auto& t : triangleStore) {
            triangles[at++] = uint16_t(index + t[0]);
            triangles[at++] = uint16_t(index + t[1]);
            triangles[at++] = uint16_t(index + t[2]);
        }
        segment.vertexLength += vertexCount;
        segment.indexLength += 3 * triangleStore.size();
        return;
    }

    // Too long for 16-bit indices in one segment: the strip is cut into
    // segments over the same vertices. Each triangle reuses only vertices of
    // the triangle before it or newer ones, so a segment that starts at the
    // lowest vertex of its first triangle reaches every later one until the
    // window of 65535 vertices is full.
    Log::record(EventSeverity::Info, Event::Render, "Splitting a line of %zu vertices over several segments",
                vertexCount);
    Segment* segment = nullptr;
    uint64_t base = 0;
    for (const auto& t : triangleStore) {
        const uint64_t lo = std::min({t[0], t[1], t[2]});
        const uint64_t hi = std::max({t[0], t[1], t[2]});
        // If the base is 0, a triangle (65533, 65534, 65535) no longer fits. It opens a segment at
        // vertex 65533 and is written as (0, 1, 2), so neighbouring segments share a few vertices.
        if (!segment || lo < base || hi - base >= maxSegmentVertices) {
            segments.emplace_back(start + lo, triangles.size());
            segment = &segments.back();
            base = lo;
        }
        for (uint32_t v : t) triangles.push_back(uint16_t(v - base));
        segment->indexLength += 3;
        segment->vertexLength = std::max<uint64_t>(segment->vertexLength, hi - base + 1);
    }
    // The last segment ends with the line, so that the next line can follow
    // it in the same segment.
    if (segment) segment->vertexLength = vertexCount - base;
}

void LineBucket::upload(gl::Context& context) {
    // Both buffers are built from the vectors as they stand, so geometry added afterwards needs
    // another upload.
    vertexBuffer = context.createVertexBuffer(vertices);
    indexBuffer = context.createIndexBuffer(triangles);
    uploadBinders(paintPropertyBinders, context);
    uploaded = true;
}

bool LineBucket::hasData() const {
    return !segments.empty();
}

float LineBucket::getQueryRadius(const RenderLayer& layer) const {
    const auto* line = dynamic_cast<const RenderLineLayer*>(&layer);
    // Other kinds of layer get a radius of 0.
    if (!line) return 0;
    const LineEvaluated& e = line->evaluated;
    const PaintPropertyBinders* b = binders(layer.getID());
    // Takes the largest value the layer's binder has recorded, else the constant paint value, else
    // the fallback. The index must match the property's position in the list that addLayer builds
    // the binders from.
    auto largest = [&](std::size_t index, const EvaluatedPaintValue<float>& value, float fallback) {
        if (b && index < b->size()) {
            if (const auto* p = std::get_if<std::unique_ptr<PaintPropertyBinder<float>>>(&b->binder(index))) {
                if (*p && (*p)->largestValue) return *(*p)->largestValue;
            }
        }
        if (const float* c = std::get_if<float>(&value)) return *c;
        return fallback;
    };
    const float width = largest(2, e.width, 1.0f);
    const float gap = largest(3, e.gapWidth, 0.0f);
    const float offset = largest(4, e.offset, 0.0f);
    // With a gap the line is drawn on both sides of it. Width 2 and gap 4 make 8; with offset -3
    // and translate (3, 4) the radius is 3 + 4 + 5 = 12.
    const float lineWidth = gap != 0 ? gap + 2 * width : width;
    return std::fabs(offset) + lineWidth / 2 + std::hypot(e.translate[0], e.translate[1]);
}

} // namespace navgl
