/*
 * Prepares lines for labelling in three independent steps: joining features of equal text, cutting
 * lines to a box, and choosing anchors. Merging keeps two hash maps from line ends to feature
 * indices and moves points between features without removing any feature, so the indices stay
 * valid. For anchors, lineLabelAnchors turns label size and spacing into a first offset and a
 * step, and sampleLineAnchors walks the line with them and drops places that lack room, lie
 * outside the tile or bend too sharply.
 */
#include "engine/symbols/line_labels.hpp"

#include "engine/symbols/tile_distance.hpp"

#include "engine/symbols/quads.hpp"

#include <cmath>
#include <unordered_map>

namespace navgl {

namespace {

constexpr float tileExtent = 8192;

int16_t roundToInt16(float v) { return int16_t(std::round(v)); }

// Moves the end of a segment that lies beyond a bound onto it; `axis` 0
// clips x, 1 clips y. Returns false when the whole segment lies beyond.
bool clipAgainst(GeometryCoordinate& p0, GeometryCoordinate& p1, int axis, int16_t bound, bool below) {
    auto coord = [axis](const GeometryCoordinate& p) -> int16_t { return axis == 0 ? p.x : p.y; };
    auto other = [axis](const GeometryCoordinate& p) -> int16_t { return axis == 0 ? p.y : p.x; };
    auto outside = [&](const GeometryCoordinate& p) { return below ? coord(p) < bound : coord(p) >= bound; };
    const bool out0 = outside(p0), out1 = outside(p1);
    // Past this test, a segment with one end outside has two different coordinates on the axis, so
    // the division below cannot be by zero.
    if (out0 && out1) return false;
    if (out0 || out1) {
        // From (-10, 0) to (10, 20) with the lower x bound 0, t is 10 / 20 = 0.5 and the outer end
        // moves to (0, 10).
        const float t = float(bound - coord(p0)) / float(coord(p1) - coord(p0));
        const int16_t o = roundToInt16(float(other(p0)) + t * float(other(p1) - other(p0)));
        GeometryCoordinate moved = axis == 0 ? GeometryCoordinate{bound, o} : GeometryCoordinate{o, bound};
        (out0 ? p0 : p1) = moved;
    }
    return true;
}

using EndMap = std::unordered_map<uint64_t, std::size_t>;

GeometryCoordinates& firstLine(SymbolFeature& f) { return f.geometry[0]; }

// Appends a line to the feature that ends at its start: [A, B] and [B, C] become [A, B, C], the
// shared point kept once. The feature's entry in the starts map stays right, since its first point
// does not change.
std::size_t mergeFromLeft(std::vector<SymbolFeature>& features, EndMap& ends, EndMap::iterator entry,
                          uint64_t rightKey, GeometryCoordinates& appended) {
    const std::size_t i = entry->second;
    // Erased before the new key is set: for a closed line both keys are equal, and the other order
    // would delete the new entry.
    ends.erase(entry);
    ends[rightKey] = i;
    auto& line = firstLine(features[i]);
    if (!line.empty()) line.pop_back();
    line.insert(line.end(), appended.begin(), appended.end());
    appended.clear();
    return i;
}

// Puts a line in front of the feature that starts at its end. The swap leaves the result in that
// feature, so its entry in the ends map still names the right index, and the current line becomes
// empty.
std::size_t mergeFromRight(std::vector<SymbolFeature>& features, EndMap& starts, EndMap::iterator entry,
                           uint64_t leftKey, GeometryCoordinates& current) {
    const std::size_t j = entry->second;
    starts.erase(entry);
    starts[leftKey] = j;
    auto& other = firstLine(features[j]);
    if (!current.empty()) current.pop_back();
    current.insert(current.end(), other.begin(), other.end());
    other.clear();
    std::swap(current, other);
    return j;
}

} // namespace

uint64_t lineEndKey(const std::u16string& text, const GeometryCoordinate& point) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char16_t c : text) {
        for (uint64_t byte : {uint64_t(c & 0xFF), uint64_t(c >> 8)}) {
            h = (h ^ byte) * 0x100000001B3ull;
        }
    }
    constexpr uint64_t M = 0xC6A4A7935BD1E995ull;
    // Each coordinate goes through a full mixing round, so (1, 2) and (2, 1) give different keys.
    for (int64_t v : {int64_t(point.x), int64_t(point.y)}) {
        uint64_t k = uint64_t(v) * M;
        k ^= k >> 47;
        k *= M;
        h ^= k;
        h *= M;
        h += 0xE6546B64ull;
    }
    return h;
}

void mergeLineFeatures(std::vector<SymbolFeature>& features) {
    EndMap starts, ends;
    for (std::size_t k = 0; k < features.size(); ++k) {
        SymbolFeature& feature = features[k];
        if (!feature.text || feature.geometry.empty() || feature.geometry[0].empty()) continue;
        const std::u16string& text = *feature.text;
        auto& line = firstLine(feature);
        // Both keys are taken before any merge, because merging empties or moves this line.
        const uint64_t leftKey = lineEndKey(text, line.front());
        const uint64_t rightKey = lineEndKey(text, line.back());
        auto left = ends.find(leftKey);
        auto right = starts.find(rightKey);
        const bool hasLeft = left != ends.end(), hasRight = right != starts.end();

        // When the same feature lies on both sides, the line closes a ring and is appended once:
        // [A, B, C] with [C, A] gives [A, B, C, A]. Joining on the right as well would append the
        // feature to itself.
        if (hasLeft && (!hasRight || right->second == left->second)) {
            mergeFromLeft(features, ends, left, rightKey, line);
        } else if (hasLeft && hasRight) {
            // The line bridges two features: with [A, B], [B, C] and [C, D] the right one first
            // becomes [B, C, D], then the left one [A, B, C, D]. The iterator into ends survives
            // the first call, which changes only starts.
            const std::size_t j = mergeFromRight(features, starts, right, leftKey, line);
            const std::size_t i = mergeFromLeft(features, ends, left, rightKey, firstLine(features[j]));
            // B and C are now inner points, so their entries go, and the end at D is pointed from
            // the emptied feature to the merged one.
            starts.erase(leftKey);
            ends.erase(rightKey);
            ends[lineEndKey(text, firstLine(features[i]).back())] = i;
        } else if (hasRight) {
            mergeFromRight(features, starts, right, leftKey, line);
        } else {
            starts[leftKey] = k;
            ends[rightKey] = k;
        }
    }
}

GeometryCollection clipLineGeometry(const GeometryCollection& lines, int16_t x1, int16_t y1, int16_t x2,
                                    int16_t y2) {
    GeometryCollection out;
    for (const auto& line : lines) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            GeometryCoordinate p0 = line[i - 1];
            GeometryCoordinate p1 = line[i];
            if (!clipAgainst(p0, p1, 0, x1, true)) continue;
            if (!clipAgainst(p0, p1, 1, y1, true)) continue;
            if (!clipAgainst(p0, p1, 0, x2, false)) continue;
            if (!clipAgainst(p0, p1, 1, y2, false)) continue;
            // A line that leaves the box and returns is split. With bounds 0 to 100, a piece
            // ending at (100, 50) is not continued by one entering at (100, 60).
            if (out.empty() || out.back().empty() || !(out.back().back() == p0)) {
                out.emplace_back();
                out.back().push_back(p0);
            }
            out.back().push_back(p1);
        }
    }
    return out;
}

Anchors lineLabelAnchors(const GeometryCoordinates& line, float spacing, float maxAngle, float textLeft,
                         float textRight, float iconLeft, float iconRight, float glyphSize, float boxScale,
                         float overscaling, bool viewportText) {
    if (line.empty()) return {};
    float angleWindowSize = 0;
    float labelWidth = 0;
    if (!viewportText) {
        // A window of 0 switches the angle test off, as happens for icons without text and for
        // viewport text.
        angleWindowSize = textLeft - textRight != 0 ? 0.6f * glyphSize * boxScale : 0;
        labelWidth = std::max(textRight - textLeft, iconRight - iconLeft);
    }
    const float labelLength = labelWidth * boxScale;
    // Leaves a gap of at least a quarter of the spacing between labels: spacing 100 with a label
    // of 90 becomes 115.
    if (spacing - labelLength < spacing * 0.25f) spacing = labelLength + spacing * 0.25f;

    const auto& first = line.front();
    const bool continuedLine = first.x == 0 || first.x == 8192 || first.y == 0 || first.y == 8192;
    const float offset = continuedLine
                             ? std::fmod(spacing / 2 * overscaling, spacing)
                             : std::fmod((labelWidth / 2 + glyphSize * 2) * boxScale * overscaling, spacing);
    return sampleLineAnchors(line, offset, spacing, angleWindowSize, maxAngle, labelLength, continuedLine, false);
}

Anchors sampleLineAnchors(const GeometryCoordinates& line, float offset, float spacing, float angleWindowSize,
                          float maxAngle, float labelLength, bool continuedLine, bool placeAtMiddle) {
    Anchors anchors;
    // A spacing that is not positive (or not a number) would never advance.
    if (!(spacing > 0)) return anchors;
    float lineLength = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) lineLength += tileDistance(line[i], line[i + 1]);

    const float halfLabelLength = labelLength / 2;
    // One step before the offset, so the first advance lands on it.
    float markedDistance = offset - spacing;
    float distance = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto& a = line[i];
        const auto& b = line[i + 1];
        const float segLength = tileDistance(a, b);
        const float angle = float(std::atan2(double(b.y - a.y), double(b.x - a.x)));
        // A mark exactly on a segment's end passes to the next segment. With an offset that is not
        // negative, a repeated point therefore takes no mark and the division by segLength is not
        // reached.
        while (markedDistance + spacing < distance + segLength) {
            markedDistance += spacing;
            if (!(markedDistance - halfLabelLength >= 0 && markedDistance + halfLabelLength <= lineLength)) {
                continue;
            }
            const double t = double(markedDistance - distance) / double(segLength);
            const float y = float(a.y * (1 - t) + b.y * t);
            const float x = float(a.x * (1 - t) + b.x * t);
            if (!(x >= 0 && x < tileExtent && y >= 0 && y < tileExtent)) continue;
            Anchor anchor(std::round(x), std::round(y), angle, 0.5f, int32_t(i));
            if (angleWindowSize != 0 && !fitsMaxAngle(line, anchor, labelLength, angleWindowSize, maxAngle)) {
                continue;
            }
            anchors.push_back(anchor);
        }
        distance += segLength;
    }
    // A line too short for the regular offset gets one more try from its middle: at length 120
    // with a label of 100, a mark at 98 lacks room but one at 60 fits. placeAtMiddle stops further
    // recursion.
    if (!placeAtMiddle && anchors.empty() && !continuedLine) {
        anchors = sampleLineAnchors(line, distance / 2, spacing, angleWindowSize, maxAngle, labelLength,
                                    continuedLine, true);
    }
    return anchors;
}

} // namespace navgl
