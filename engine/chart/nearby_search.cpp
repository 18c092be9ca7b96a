/*
 * Finds the chart features around a point in a tile and in the tiles beside it, and lists them as
 * records with class, colour, text and distance. findAround() resets the state of the last search,
 * then searchTiles() walks the tiles, searchLayer() tests each feature and fills a record from its
 * attributes, and keep() decides whether the record is listed, merged with a neighbour's copy or
 * held as the nearest of its kind. The nearest slots, the seen list and the area flags are members
 * shared by these steps, so one object can run only one search at a time.
 */
#include "engine/chart/nearby_search.hpp"

#include "engine/chart/composite_fill.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/util/vector_tile_reader.hpp"
#include "engine/chart/chart_attributes.hpp"
#include "engine/base/number_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <iostream>

namespace navgl {

namespace {

const char* const notLoadedMessage = "Data from any map source not loaded at this point.";

struct Point64 {
    int64_t x, y;
};

// Even-odd test: counts the edges that a ray from the point towards larger x crosses. In the
// square from (0,0) to (10,10), the point (5,5) crosses only the edge at x = 10 and is inside. A
// point on the edge x = 0 counts as inside, one on x = 10 as outside. An empty ring contains
// nothing.
bool insideRing(const GeometryCoordinates& ring, int64_t x, int64_t y) {
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const int64_t xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
        // The half-open comparison counts a corner shared by two edges once, and it skips
        // horizontal edges, so the division below never has a zero divisor.
        if ((yi > y) != (yj > y)) {
            const int64_t cross = xi + (y - yi) * (xj - xi) / (yj - yi);
            if (x < cross) inside = !inside;
        }
    }
    return inside;
}

// Repeats the first point at the end where it is missing, for classifyRings(). insideRing() joins
// last and first point by itself, and the repeated point only adds an edge of no length, which it
// skips.
GeometryCoordinates closed(const GeometryCoordinates& ring) {
    GeometryCoordinates r = ring;
    if (!r.empty() && !(r.front() == r.back())) r.push_back(r.front());
    return r;
}

// Each polygon of a multipolygon with its own holes.
bool areaContains(const GeometryCollection& rings, int64_t x, int64_t y) {
    GeometryCollection closedRings;
    for (const auto& r : rings) closedRings.push_back(closed(r));
    for (const GeometryCollection& polygon : classifyRings(closedRings)) {
        // A hole is tested only against its own polygon, so a point in the hole of one polygon
        // still counts when another polygon covers it.
        if (polygon.empty() || !insideRing(polygon[0], x, y)) continue;
        bool inHole = false;
        for (std::size_t h = 1; h < polygon.size() && !inHole; ++h) inHole = insideRing(polygon[h], x, y);
        if (!inHole) return true;
    }
    return false;
}

// Maps the station codes to the class names the records use. A value that is not listed passes
// through unchanged and becomes the class itself.
std::string classOfStationType(const std::string& value) {
    if (value == "TN" || value == "TH" || value == "TS") return "TIDESTN";
    if (value == "CN" || value == "CH" || value == "CS") return "CURRSTN";
    if (value == "AN") return "ACTISTN";
    return value;
}

bool isLandClass(const std::string& type) { return type == "LNDARE" || type == "outline"; }

} // namespace

// ---- Values ---------------------------------------------------------------

std::string propertyValueText(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* d = std::get_if<double>(&value)) {
        return util::formatFixed(*d, 6);
    }
    if (const auto* u = std::get_if<uint64_t>(&value)) return std::to_string(*u);
    if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    // Reached by a value that holds none of the types above, such as a null.
    return "unknown";
}

// Distance to the nearest point of the segment, found by projecting the point onto its line. For
// the segment (0,0) to (10,0), the point (5,3) has t = 0.5 and distance 3, while (14,3) has t =
// 1.4, is measured to the end (10,0) and gives 5.
float segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    auto to = [&](double qx, double qy) { return float(std::hypot(px - qx, py - qy)); };
    // Both ends coincide, and the division for t would be by zero.
    if (length2 == 0) return to(ax, ay);
    const double t = ((px - ax) * dx + (py - ay) * dy) / length2;
    const double eps = double(0.000005f);
    if (t <= eps) return to(ax, ay);
    if (t >= 1 - eps) return to(bx, by);
    return to(ax + t * dx, ay + t * dy);
}

// ---- The record -------------------------------------------------------------

std::string NearbyFeatureImpl::propertiesText() const {
    std::string out;
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        if (i) out += ":";
        out += properties_[i].first + "=" + properties_[i].second;
    }
    return out;
}

int NearbyFeatureImpl::geometryKind() const {
    // Shifts the types 1 to 3 to 0 to 2; any other type, such as the 0 of the error record, gives
    // -1.
    return geometryType_ >= 1 && geometryType_ <= 3 ? int(geometryType_) - 1 : -1;
}

bool NearbyFeatureImpl::arcInstructionValues(int32_t& i0, int32_t& i1, int32_t& i2, float& f0, float& f1,
                                             float& f2, float& f3, float& f4) const {
    // Without an arc the output arguments keep whatever the caller put there.
    if (!arc_) return false;
    i0 = int32_t(arc_->radius);
    i1 = int32_t(arc_->arcColor);
    i2 = int32_t(arc_->outlineColor);
    f0 = arc_->startAngle;
    f1 = arc_->endAngle;
    f2 = arc_->outlineWidth;
    f3 = arc_->arcWidth;
    f4 = float(arc_->legLength);
    return true;
}

void NearbyFeatureImpl::printProperties() const {
    for (const auto& p : properties_) std::cerr << p.first << "=" << p.second << "\n";
    std::cerr.flush();
}

bool NearbyFeatureImpl::findProperty(const std::string& key, std::string& value) const {
    // The first match wins. A key can occur twice, since searchLayer() may add a second "type";
    // the lookup then gives the feature's own value, while setClass() has kept the last one.
    for (const auto& p : properties_) {
        if (p.first == key) {
            value = p.second;
            return true;
        }
    }
    return false;
}

std::string NearbyFeatureImpl::property(const std::string& key, bool& found) const {
    // Stays empty when the key is missing, so only found tells a missing property from an empty
    // one.
    std::string value;
    found = findProperty(key, value);
    return value;
}

std::string NearbyFeatureImpl::stationId() const {
    bool found = false;
    return property("tstnid", found);
}

std::string NearbyFeatureImpl::stationName() const {
    bool found = false;
    return property("tstnname", found);
}

void NearbyFeatureImpl::setClass(const std::string& type) {
    type_ = type;
    flags_ |= ClassKnown;
}

void NearbyFeatureImpl::setText(const std::string& text) {
    text_ = text;
    flags2_ |= Text;
}

void NearbyFeatureImpl::setColor(uint32_t argb) {
    color_ = argb;
    flags_ |= Colour;
}

void NearbyFeatureImpl::setDash(float length, float gap) {
    dashLength_ = length;
    dashGap_ = gap;
    flags2_ |= Dash;
}

void NearbyFeatureImpl::addProperty(const std::string& key, const std::string& value,
                                    const StyleColorConstants& constants) {
    // The pair is recorded whatever follows, even if its value is empty, malformed or of no
    // further use here, because keep() compares these lists to recognise one feature in two tiles.
    properties_.emplace_back(key, value);
    if (key == "type") {
        if (value.empty()) return;
        setClass(value);
        // The class brings its own colour. Calls run in order, so a "color" added later replaces
        // it, and one added earlier is overwritten.
        if (value == "DEPCNT") {
            setColor(0xFF585858u);
            flags_ |= ThinLine;
        }
    } else if (key == "real0" || key == "real1" || key == "real2" || key == "real3") {
        // The digit picks both the array slot and the flag: "real2" fills real_[2] and sets Real0
        // << 2. The four flags must therefore stay adjacent bits. Text without a leading number
        // sets neither.
        const int n = key[4] - '0';
        if (auto f = leadingFloat(value)) {
            real_[n] = *f;
            flags_ |= uint8_t(Real0 << n);
        }
    } else if (key == "imak") {
        if (!value.empty()) {
            icon_ = value;
            flags_ |= Icon;
        }
    } else if (key == "color") {
        uint32_t argb = 0;
        if (parseColorSpecToArgb(constants, value, argb)) {
            setColor(argb);
        } else {
            // A colour that cannot be read also removes one set before, so the record does not
            // keep a stale colour.
            clearColor();
        }
    } else if (key == "dlen" || key == "dgap") {
        if (value.empty()) return;
        // The flag is set even when the number cannot be read; the length or gap then keeps its
        // former value. Numbers are in hundredths, so "250" becomes 2.5.
        flags2_ |= Dash;
        if (auto n = leadingInt32(value)) (key == "dlen" ? dashLength_ : dashGap_) = float(*n) / 100.0f;
    } else if (key == "frmtd") {
        if (!value.empty()) setText(value);
    } else if (key == "carc") {
        // A malformed instruction leaves the record without an arc.
        if (!value.empty()) arc_ = parseCircularArcInstruction(value, constants);
    }
}

// ---- The search -------------------------------------------------------------

FindNearbyFeaturesOnTile::FindNearbyFeaturesOnTile(std::string sourceId)
    : sourceId_(std::move(sourceId)),
      // A light's height carries its unit, as the bridge's and the cable's
      // clearances do; the height and the range vanish with their values.
      lightsFormatter_(std::make_shared<TextFormatter>("{ltxt1}, !{real0}h!%h%, !{ltxt2}")),
      bridgeFormatter_(std::make_shared<TextFormatter>(
          "{frmtd}, HORCLR!:!{real0}h!%h%, VERCCL!:!{real1}h!%h%, VERCLR!:!{real2}h!%h%, VERCOP!:!{real3}h!%h%")),
      cableFormatter_(std::make_shared<TextFormatter>("sf clr!:!{real1}h!%h%, clr!:!{real0}h!%h%")) {}

double FindNearbyFeaturesOnTile::reach(int overzoom) {
    // Halves the tolerance for each level of overzoom: a tolerance of 64 would give 16 at level 2.
    // Negative levels count as 0 and levels above 31 as 31.
    return std::ldexp(double(tolerance), -std::max(0, std::min(overzoom, 31)));
}

void FindNearbyFeaturesOnTile::find(const GeometryTileData* data, int32_t x, int32_t y, int overzoom,
                                    FeaturesAtPoint* result) {
    findAround(data, x, y, overzoom, {}, result);
}

void FindNearbyFeaturesOnTile::findAround(const GeometryTileData* data, int32_t x, int32_t y, int overzoom,
                                          const std::vector<NearbyTile>& beside, FeaturesAtPoint* result) {
    if (!result) return;
    // The object is reused between searches, so records, slots and flags of the last one must go
    // before tiles are read, or they would appear in this result.
    seen_.clear();
    nearestSounding_.reset();
    nearestDepthContour_.reset();
    nearestTideStation_.reset();
    nearestCurrentStation_.reset();
    nearestActiveStation_.reset();
    areaFlags_ = 0;
    result->error = false;
    result->errorMessage.clear();
    result->features.clear();
    // Taken once per search, so all records are coloured from the same constants. searchLayer()
    // dereferences the pointer, so it must be set before any tile is searched.
    constants_ = getStyleColorConstants();

    const bool found = data && searchTiles(*data, x, y, beside, reach(overzoom), *result);
    seen_.clear();
    // A point with nothing near it also ends here, with an empty list and no error. Only a missing
    // or unreadable main tile goes on to the error record.
    if (found) return;
    result->features.clear();
    result->error = true;
    result->errorMessage = notLoadedMessage;
    auto placeholder = std::make_shared<NearbyFeatureImpl>(0, 0.0f);
    placeholder->setClass("ERRORD");
    placeholder->setText(notLoadedMessage);
    result->features.push_back(placeholder);
}

bool FindNearbyFeaturesOnTile::searchTile(const GeometryTileData& data, int32_t x, int32_t y, double reach,
                                          int tile, FeaturesAtPoint& result) {
    std::shared_ptr<const std::vector<std::string>> names;
    try {
        names = data.layerNameList();
    } catch (const vtile::Error&) {
        return false; // no layer can be read: as a tile not loaded
    }
    // False means that the tile gave no list of layers at all. A tile whose layers hold nothing
    // near the point still counts as read.
    if (!names) return false;
    for (const std::string& name : *names) {
        std::unique_ptr<GeometryTileLayer> layer;
        try {
            layer = data.getLayer(name);
        } catch (const vtile::Error&) {
            continue; // a layer the tile cannot give is left out
        }
        if (layer) searchLayer(*layer, x, y, reach, tile, result);
    }
    return true;
}

bool FindNearbyFeaturesOnTile::searchTiles(const GeometryTileData& data, int32_t x, int32_t y,
                                           const std::vector<NearbyTile>& beside, double reach,
                                           FeaturesAtPoint& result) {
    // The main tile is number 0 and the others follow from 1. keep() uses the numbers to tell
    // copies in different tiles from separate features in one tile.
    if (!searchTile(data, x, y, reach, 0, result)) return false;
    // A tile beside it that cannot be read adds nothing.
    for (std::size_t i = 0; i < beside.size(); ++i)
        if (beside[i].data) searchTile(*beside[i].data, beside[i].x, beside[i].y, reach, int(i) + 1, result);
    // The slots are listed only after all tiles are searched, since a later tile may hold a nearer
    // contour, sounding or station.
    for (const auto* slot : {&nearestDepthContour_, &nearestSounding_, &nearestTideStation_,
                             &nearestCurrentStation_, &nearestActiveStation_}) {
        if (*slot) result.features.push_back(*slot);
    }
    // Bit 1 stands for a listed LNDARE and bit 2 for an outline, both set in keep(). With both
    // present the land records are dropped, and waiting until here makes the order in which they
    // were found irrelevant.
    if ((areaFlags_ & 3) == 3) {
        auto& f = result.features;
        f.erase(std::remove_if(f.begin(), f.end(), [](const auto& r) { return isLandClass(r->className()); }),
                f.end());
    }
    // Points and lines come first, by distance, and areas last. Areas all carry the same
    // areaDistance, so the stable sort leaves them in the order they were found.
    std::stable_sort(result.features.begin(), result.features.end(), [](const auto& a, const auto& b) {
        const auto& ra = static_cast<const NearbyFeatureImpl&>(*a);
        const auto& rb = static_cast<const NearbyFeatureImpl&>(*b);
        const bool areaA = ra.geometryType() == 3, areaB = rb.geometryType() == 3;
        if (areaA != areaB) return areaB;
        return ra.distance() < rb.distance();
    });
    return true;
}

void FindNearbyFeaturesOnTile::searchLayer(const GeometryTileLayer& layer, int32_t x, int32_t y, double reach,
                                           int tile, FeaturesAtPoint& result) {
    const std::string name = layer.getName();
    const char* specialClass = nullptr;
    if (name == "layer_depcnt") specialClass = "DEPCNT";
    if (name == "layer_soundg") specialClass = "SOUNDG";
    if (name == "layer_fishing_line") specialClass = "FISHING_BREAK_LINE_AI";
    if (name == "layer_fishing_point") specialClass = "FISHING_POINT_AI";
    const bool fishing = name == "layer_fishing_line" || name == "layer_fishing_point";
    const StyleColorConstants& constants = *constants_;

    // Each feature has its own try block, and keep() comes after all reading, so a failure halfway
    // leaves no partly filled record in the result.
    for (std::size_t i = 0; i < layer.featureCount(); ++i) {
        try {
            const auto feature = layer.getFeature(i);
            const GeometryCollection geometry = feature->getGeometries();
            const FeatureType type = feature->getType();
            float distance = areaDistance;
            bool hit = false;
            Seen seen{nullptr, name, tile, 0, 0};
            if (type == FeatureType::Point) {
                if (!geometry.empty() && !geometry[0].empty()) {
                    // The signed offset from the searched point is kept because it does not depend
                    // on the tile: two copies of one point have nearly equal offsets though their
                    // coordinates differ.
                    seen.dx = int64_t(geometry[0][0].x) - x;
                    seen.dy = int64_t(geometry[0][0].y) - y;
                    const int64_t dx = std::llabs(seen.dx);
                    const int64_t dy = std::llabs(seen.dy);
                    // Points are tested against a square, not a circle. With a reach of 10, a
                    // point off by (10,10) is a hit, although its distance is about 14.1.
                    if (double(dx) <= reach && double(dy) <= reach) {
                        hit = true;
                        distance = float(std::hypot(double(dx), double(dy)));
                    }
                }
            } else if (type == FeatureType::LineString) {
                float best = 9999999.0f;
                for (const auto& line : geometry) {
                    // A line of fewer than two points has no segment and is never hit.
                    for (std::size_t s = 1; s < line.size(); ++s) {
                        const float d = segmentDistance(x, y, line[s - 1].x, line[s - 1].y, line[s].x, line[s].y);
                        if (double(d) <= reach && d < best) {
                            best = d;
                            hit = true;
                        }
                    }
                }
                if (hit) distance = best;
            } else if (type == FeatureType::Polygon) {
                // Areas count in the tile under the point, which holds it.
                hit = tile == 0 && areaContains(geometry, x, y);
            } else {
                std::cerr << "Unknow geometry" << std::endl;
                continue;
            }
            if (!hit) continue;

            auto record = std::make_shared<NearbyFeatureImpl>(uint8_t(type), distance);
            const PropertyMap properties = feature->getProperties();
            for (const auto& p : properties) {
                // The station type is stored under "type", translated to a class name, so the
                // record's property list has no "tstntype" entry.
                if (p.first == "tstntype") {
                    record->addProperty("type", classOfStationType(propertyValueText(p.second)), constants);
                } else {
                    record->addProperty(p.first, propertyValueText(p.second), constants);
                }
            }
            // Added after the feature's own attributes so that the layer's class overrides theirs.
            // For DEPCNT this also puts the contour colour over any "color" read before.
            if (specialClass) record->addProperty("type", specialClass, constants);

            // Must follow the attribute loop, because colour, class and real0 can arrive in any
            // order. A depthValue() of 5 with an offset of 0.5 is coloured as 5.5. Areas without a
            // colour of their own are left alone.
            if (record->hasColor() && isCustomDepthShadingActive() &&
                (record->className() == "DRGARE" || record->className() == "DEPARE") && record->hasReal0()) {
                uint32_t argb = 0;
                if (parseColorSpecToArgb(constants, depthColorToken(double(record->depthValue()) + getDepthOffset()),
                                         argb)) {
                    record->setColor(argb);
                } else {
                    record->clearColor();
                }
            }

            // A record without a class is not listed.
            if (record->className().empty()) continue;
            // The formatted text replaces any text that "frmtd" set in the loop above.
            if (record->isLight()) {
                record->setText(lightsFormatter_->formatFeature(*feature));
            } else if (record->isBridge()) {
                record->setText(bridgeFormatter_->formatFeature(*feature));
            } else if (record->isOverheadCable()) {
                record->setText(cableFormatter_->formatFeature(*feature));
            }
            // Colour and dash are fixed for this class and override what the attributes gave.
            if (record->isFishingBreakLine()) {
                record->setColor(0xFFD2691Eu);
                record->setDash(2.0f, 2.0f);
            }
            seen.record = record;
            keep(record, seen, result);
            // A fishing layer gives at most one record per tile, the first feature hit in layer
            // order.
            if (fishing) break;
        } catch (const vtile::Error&) {
            // A feature the tile cannot give whole is left out; the others are found.
        }
    }
}

void FindNearbyFeaturesOnTile::keep(const std::shared_ptr<NearbyFeatureImpl>& record, const Seen& seen,
                                    FeaturesAtPoint& result) {
    std::shared_ptr<NearbyFeatureImpl>* slot = nullptr;
    if (record->isDepthContour()) slot = &nearestDepthContour_;
    else if (record->isSounding()) slot = &nearestSounding_;
    else if (record->isTideStation()) slot = &nearestTideStation_;
    else if (record->isCurrentStation()) slot = &nearestCurrentStation_;
    else if (record->isActiveCurrentStation()) slot = &nearestActiveStation_;
    // These five kinds are reduced to the nearest one over all tiles. At equal distance the
    // earlier record stays, which favours the main tile. They never enter seen_, so they need no
    // check for copies.
    if (slot) {
        if (!*slot || (*slot)->distance() > record->distance()) *slot = record;
        return;
    }
    // A feature that a tile's margin holds is the one its neighbour holds:
    // the same layer and attributes, a point at the same place (the tiles'
    // grids line up), a line anywhere. It is listed once, at the nearer
    // distance.
    for (Seen& other : seen_) {
        // Equal features within one tile are separate features and are both listed; only a match
        // from another tile is taken as a copy.
        if (other.tile == seen.tile || other.layer != seen.layer ||
            other.record->geometryType() != record->geometryType() ||
            other.record->properties() != record->properties())
            continue;
        // One unit of difference per axis is allowed for rounding: offsets (12,-3) and (13,-3) are
        // one point, (12,-3) and (14,-3) are two.
        if (record->geometryType() == 1 && (std::llabs(other.dx - seen.dx) > 1 || std::llabs(other.dy - seen.dy) > 1))
            continue;
        // The nearer copy takes the place of the listed one, and the seen entry must change with
        // it, or a third copy would be compared with a record no longer in the result.
        if (record->distance() < other.record->distance()) {
            std::replace(result.features.begin(), result.features.end(),
                         std::shared_ptr<const NearbyFeature>(other.record),
                         std::shared_ptr<const NearbyFeature>(record));
            other = seen;
        }
        return;
    }
    seen_.push_back(seen);
    if (record->className() == "LNDARE") {
        areaFlags_ |= 1;
        result.features.push_back(record);
    } else if (record->className() == "outline") {
        // An outline is not listed; it only sets its bit, which lets searchTiles() drop the land
        // records.
        areaFlags_ |= 2;
    } else {
        result.features.push_back(record);
    }
}

} // namespace navgl
