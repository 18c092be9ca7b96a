/*
 * Decides for each symbol instance the scale from which its text and icon show, and records both
 * in the collision tile. Instances are handled one at a time, and the boxes of one are inserted
 * before the next is tested, so their order decides which labels win the space. The optional sort
 * therefore has to come first. It reorders the caller's vector itself, and the returned decisions
 * match that new order index by index.
 */
#include "engine/symbols/symbol_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {

namespace {

// The larger of two scales; a scale that is not a number gives way.
float largerScale(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

// Each doubling of the scale adds one zoom level: scale 2 at zoom 14 gives 15, while scale 0.5 at
// zoom 0 gives -1 and is raised to 0.
float placementZoom(float scale, float zoom) {
    const float z = std::log2(scale) + zoom;
    return z > 0 ? z : 0;  // a NaN gives 0 too
}

// Truncation toward zero to 32 bits, saturating, with 0 for a NaN.
int32_t sortKey(float v) {
    if (std::isnan(v)) return 0;
    // This is the largest float below 2^31. Converting a float outside the int32_t range is
    // undefined, so both ends are caught before the cast.
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

} // namespace

void sortInstancesForPlacement(std::vector<SymbolInstance>& instances, float angle,
                               const SymbolPlacementFlags& flags) {
    if (!(flags.textAllowOverlap || flags.iconAllowOverlap || flags.textIgnorePlacement ||
          flags.iconIgnorePlacement)) {
        return;
    }
    const float sin = std::sin(angle), cos = std::cos(angle);
    // The keys are computed once, so that the order is a strict one whatever
    // the angle (a key of NaN would otherwise break the sort).
    std::vector<std::pair<int32_t, std::size_t>> keys;
    keys.reserve(instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const Anchor& a = instances[i].anchor;
        // At angle 0 the key is the anchor's y, at a quarter turn its x. The fraction is dropped,
        // so anchors less than a unit apart can tie.
        keys.emplace_back(sortKey(sin * a.x + cos * a.y), i);
    }
    std::sort(keys.begin(), keys.end(), [&](const auto& l, const auto& r) {
        if (l.first != r.first) return l.first < r.first;
        const uint32_t li = instances[l.second].index, ri = instances[r.second].index;
        if (li != ri) return li > ri;
        // std::sort is not stable, so the position settles what key and index leave equal.
        return l.second < r.second;
    });
    std::vector<SymbolInstance> sorted;
    sorted.reserve(instances.size());
    for (const auto& k : keys) sorted.push_back(std::move(instances[k.second]));
    instances = std::move(sorted);
}

bool isInVerticalRange(float anchorAngle, float mapAngle) {
    // Adding a full turn before fmod brings a sum down to -2 pi into the range from 0. An anchor
    // angle of pi/2 on an unrotated map lies in the first range, and with the map turned by pi in
    // the second.
    const float angle = float(std::fmod(double(anchorAngle) + double(mapAngle) + 2 * M_PI, 2 * M_PI));
    return (angle > M_PI / 4 && angle <= 3 * M_PI / 4) || (angle > 5 * M_PI / 4 && angle <= 7 * M_PI / 4);
}

std::vector<SymbolPlacementDecision> placeSymbolInstances(std::vector<SymbolInstance>& instances,
                                                          CollisionTile& collisionTile,
                                                          const SymbolPlacementFlags& flags, float zoom) {
    sortInstancesForPlacement(instances, collisionTile.config.angle, flags);
    std::vector<SymbolPlacementDecision> decisions;
    decisions.reserve(instances.size());
    for (SymbolInstance& s : instances) {
        SymbolPlacementDecision d;
        d.textScale = s.hasText ? collisionTile.computePlacementScale(s.textCollisionFeature, flags.textAllowOverlap,
                                                                       flags.symbolAvoidEdges)
                                : collisionTile.minScale;
        d.iconScale = s.hasIcon ? collisionTile.computePlacementScale(s.iconCollisionFeature, flags.iconAllowOverlap,
                                                                       flags.symbolAvoidEdges)
                                : collisionTile.minScale;

        const bool iconWithoutText = flags.textOptional || !s.hasText;
        const bool textWithoutIcon = flags.iconOptional || !s.hasIcon;
        // When neither part may stand alone, both wait for the later one: text at 1 and icon at 2
        // both become 2. When only the text depends on its partner, text at 1 moves to 2, but text
        // at 2 leaves an icon at 1 alone. A dependent scale of 0 stays 0.
        if (!iconWithoutText && !textWithoutIcon) {
            d.textScale = d.iconScale = largerScale(d.textScale, d.iconScale);
        } else if (!textWithoutIcon && d.textScale != 0) {
            d.textScale = largerScale(d.textScale, d.iconScale);
        } else if (!iconWithoutText && d.iconScale != 0) {
            d.iconScale = largerScale(d.textScale, d.iconScale);
        }

        if (s.hasText) {
            d.textPlacementZoom = placementZoom(d.textScale, zoom);
            // The insertion uses the coupled scale and happens even when that scale is too large
            // for the text to show.
            collisionTile.insertBoxes(s.textCollisionFeature, d.textScale, flags.textIgnorePlacement);
            if (d.textScale < collisionTile.maxScale) {
                d.textShown = true;
                d.useVerticalMode = (s.writingModes & 2) != 0 &&
                                    isInVerticalRange(s.anchor.angle, collisionTile.config.angle);
            }
        }
        if (s.hasIcon) {
            d.iconPlacementZoom = placementZoom(d.iconScale, zoom);
            collisionTile.insertBoxes(s.iconCollisionFeature, d.iconScale, flags.iconIgnorePlacement);
            // An icon without a quad has had its boxes inserted all the same, but there is nothing
            // to draw.
            d.iconShown = d.iconScale < collisionTile.maxScale && s.iconQuad.has_value();
        }
        decisions.push_back(d);
    }
    return decisions;
}

} // namespace navgl
