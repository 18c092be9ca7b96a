#pragma once

// The search for charted features near a point of one loaded tile (the object
// query): points and lines within 512 tile units (a sixteenth of the tile) of
// a tile of the map's zoom, the same reach on screen in an ancestor's tile
// drawn at a higher zoom (512 / 2^overzoom of its units), areas that contain
// the point. Only the nearest depth contour, sounding,
// tide, current and active current station of the tile are kept; lights,
// bridges and overhead cables get a one-line summary; land areas are dropped
// where an outline area covers the point too. Results come points and lines
// first, nearest first, then areas.
// A layer or feature that the tile cannot give whole (the reader's error) is
// left out; the others are still found. A tile whose layers cannot be listed
// answers as a tile not loaded. Points and lines are also looked for in the
// drawn tiles beside that one within reach (a mark just across a tile
// border); what a tile's margin and its neighbour both hold is listed once.

#include "engine/base/export.hpp"
#include "engine/chart/arc_instruction.hpp"
#include "engine/base/nearby_feature.hpp"
#include "engine/renderer/nearby_feature_search.hpp"
#include "engine/symbols/label_template.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navgl {

class GeometryTileData;
class GeometryTileLayer;
class GeometryTileFeature;

class QOV_EXPORT NearbyFeatureImpl final : public NearbyFeature {
public:
    NearbyFeatureImpl(uint8_t geometryType, float distance) : geometryType_(geometryType), distance_(distance) {}

    const Properties& properties() const override { return properties_; }
    void printProperties() const override;
    std::string propertiesText() const override;
    bool hasType() const override { return flags_ & ClassKnown; }
    bool hasReal0() const override { return flags_ & Real0; }
    bool hasReal1() const override { return flags_ & Real1; }
    bool hasReal2() const override { return flags_ & Real2; }
    bool hasReal3() const override { return flags_ & Real3; }
    bool hasIconName() const override { return flags_ & Icon; }
    bool hasColor() const override { return flags_ & Colour; }
    std::string className() const override { return type_; }
    float depthValue() const override { return real_[0]; }
    float real1() const override { return real_[1]; }
    float real2() const override { return real_[2]; }
    float real3() const override { return real_[3]; }
    std::string iconName() const override { return icon_; }
    uint32_t color() const override { return color_; }
    int geometryKind() const override;
    bool isDashed() const override { return flags2_ & Dash; }
    float dashLength() const override { return dashLength_; }
    float gapLength() const override { return dashGap_; }
    float lineWidth() const override { return isDepthContour() ? 1.0f : 2.0f; }
    bool isDepthContour() const override { return flags_ & ThinLine; }
    bool isSounding() const override { return type_ == "SOUNDG"; }
    bool isDepthArea() const override { return type_ == "DEPARE"; }
    bool isDredgedArea() const override { return type_ == "DRGARE"; }
    bool isBridge() const override { return type_ == "BRIDGE"; }
    bool isOverheadCable() const override { return type_ == "CBLOHD"; }
    bool isLandElevation() const override { return type_ == "LNDELV"; }
    bool hasFormattedText() const override { return flags2_ & Text; }
    std::string formattedText() const override { return text_; }
    bool hasArcInstruction() const override { return bool(arc_); }
    // radius, arc colour, outline colour; start, end, outline width, arc
    // width, leg length.
    bool arcInstructionValues(int32_t& i0, int32_t& i1, int32_t& i2, float& f0, float& f1, float& f2, float& f3,
                              float& f4) const override;
    bool isTideStation() const override { return type_ == "TIDESTN"; }
    bool isCurrentStation() const override { return type_ == "CURRSTN"; }
    bool isActiveCurrentStation() const override { return type_ == "ACTISTN"; }
    std::string stationId() const override;
    std::string stationName() const override;
    std::string property(const std::string& key, bool& found) const override;
    bool findProperty(const std::string& key, std::string& value) const override;
    bool isFishingBreakLine() const override { return type_ == "FISHING_BREAK_LINE_AI"; }
    bool isFishingPoint() const override { return type_ == "FISHING_POINT_AI"; }
    bool isLight() const override { return type_ == "LIGHTS"; }

    uint8_t geometryType() const { return geometryType_; }
    float distance() const { return distance_; }
    const std::shared_ptr<const CircularArcInstruction>& arc() const { return arc_; }

    // The search's writers.
    void setClass(const std::string& type);
    void setText(const std::string& text);
    void setColor(uint32_t argb);
    void clearColor() { flags_ &= uint8_t(~Colour); }
    void setDash(float length, float gap);
    // Appends the pair and reads it into the record's attributes.
    void addProperty(const std::string& key, const std::string& value, const StyleColorConstants& constants);

private:
    enum Flag : uint8_t {
        ClassKnown = 1,
        Real0 = 2,
        Real1 = 4,
        Real2 = 8,
        Real3 = 16,
        Icon = 32,
        Colour = 64,
        ThinLine = 128
    };
    enum Flag2 : uint8_t { Dash = 1, Text = 2 };

    uint8_t geometryType_;
    float distance_;
    std::string type_;
    float real_[4] = {0, 0, 0, 0};
    std::string icon_;
    std::string text_;
    uint32_t color_ = 0;
    float dashLength_ = 2.0f;
    float dashGap_ = 2.0f;
    std::shared_ptr<const CircularArcInstruction> arc_;
    uint8_t flags_ = 0;
    uint8_t flags2_ = 0;
    Properties properties_;
};

// One query on one source. Reached from the renderer with the tile that holds
// the point, the point in tile units (0 to 8191) and the levels of overzoom,
// or with no data and -1.
class QOV_EXPORT FindNearbyFeaturesOnTile final : public FindNearbyFeatures {
public:
    explicit FindNearbyFeaturesOnTile(std::string sourceId);
    void find(const GeometryTileData* data, int32_t x, int32_t y, int overzoom, FeaturesAtPoint* result) override;
    void findAround(const GeometryTileData* data, int32_t x, int32_t y, int overzoom,
                    const std::vector<NearbyTile>& beside, FeaturesAtPoint* result) override;

    // The reach in units of a tile of the map's zoom.
    static constexpr int32_t tolerance = 512;
    // The reach in units of a tile drawn `overzoom` levels above its zoom.
    static double reach(int overzoom);
    double reachInTileUnits(int overzoom) const override { return reach(overzoom); }
    static constexpr float areaDistance = 999999.0f;

private:
    // Where a kept record came from, to know it again in another tile.
    struct Seen {
        std::shared_ptr<NearbyFeatureImpl> record;
        std::string layer;
        int tile;
        int64_t dx, dy; // a point's offset from the searched point
    };

    bool searchTiles(const GeometryTileData& data, int32_t x, int32_t y, const std::vector<NearbyTile>& beside,
                     double reach, FeaturesAtPoint& result);
    bool searchTile(const GeometryTileData& data, int32_t x, int32_t y, double reach, int tile,
                    FeaturesAtPoint& result);
    void searchLayer(const GeometryTileLayer& layer, int32_t x, int32_t y, double reach, int tile,
                     FeaturesAtPoint& result);
    void keep(const std::shared_ptr<NearbyFeatureImpl>& record, const Seen& seen, FeaturesAtPoint& result);

    std::vector<Seen> seen_;

    std::string sourceId_;
    std::shared_ptr<NearbyFeatureImpl> nearestSounding_, nearestDepthContour_, nearestTideStation_,
        nearestCurrentStation_, nearestActiveStation_;
    uint8_t areaFlags_ = 0;
    std::shared_ptr<TextFormatter> lightsFormatter_, bridgeFormatter_, cableFormatter_;
    std::shared_ptr<const StyleColorConstants> constants_;
};

// The text of a property value as the search stores it: a string verbatim, a
// double with six decimals, integers in decimal, booleans "true"/"false",
// anything else "unknown".
QOV_EXPORT std::string propertyValueText(const Value& value);

// Distance from (px, py) to the segment a-b, all in tile units.
QOV_EXPORT float segmentDistance(double px, double py, double ax, double ay, double bx, double by);

} // namespace navgl
