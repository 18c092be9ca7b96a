#pragma once

// One charted feature found near a point by the nearby-feature search, and
// the search's result. The chart symbology implements the search and these
// records; the object query and the map API read them through this
// interface.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navgl {

class NearbyFeature {
public:
    using Properties = std::vector<std::pair<std::string, std::string>>;

    // Every attribute as (key, value text), in the order the search stored them.
    virtual const Properties& properties() const = 0;
    virtual ~NearbyFeature() = default;
    // Writes each attribute as key "=" value on its own line to standard error.
    virtual void printProperties() const = 0;
    // Every attribute as key "=" value, joined with ":".
    virtual std::string propertiesText() const = 0;
    // Whether the feature's class is known.
    virtual bool hasType() const = 0;
    virtual bool hasReal0() const = 0;
    virtual bool hasReal1() const = 0;
    virtual bool hasReal2() const = 0;
    virtual bool hasReal3() const = 0;
    virtual bool hasIconName() const = 0;
    virtual bool hasColor() const = 0;
    // The S-57 object class acronym (the attribute "type"; stations map their
    // "tstntype" to "TIDESTN", "CURRSTN" or "ACTISTN").
    virtual std::string className() const = 0;
    // "real0" to "real3" as parsed (0 when absent or not a number).
    virtual float depthValue() const = 0;
    virtual float real1() const = 0;
    virtual float real2() const = 0;
    virtual float real3() const = 0;
    virtual std::string iconName() const = 0;
    // ARGB, alpha in the top byte.
    virtual uint32_t color() const = 0;
    // 0 point, 1 line, 2 area, -1 any other geometry.
    virtual int geometryKind() const = 0;
    virtual bool isDashed() const = 0;
    virtual float dashLength() const = 0;
    virtual float gapLength() const = 0;
    virtual float lineWidth() const = 0;
    virtual bool isDepthContour() const = 0;
    virtual bool isSounding() const = 0;
    virtual bool isDepthArea() const = 0;
    virtual bool isDredgedArea() const = 0;
    virtual bool isBridge() const = 0;
    virtual bool isOverheadCable() const = 0;
    virtual bool isLandElevation() const = 0;
    virtual bool hasFormattedText() const = 0;
    virtual std::string formattedText() const = 0;
    virtual bool hasArcInstruction() const = 0;
    // The light-sector arc's three integers and five floats; false (and
    // nothing written) when the feature has no arc instruction.
    virtual bool arcInstructionValues(int32_t& i0, int32_t& i1, int32_t& i2, float& f0, float& f1, float& f2,
                                      float& f3, float& f4) const = 0;
    virtual bool isTideStation() const = 0;
    virtual bool isCurrentStation() const = 0;
    virtual bool isActiveCurrentStation() const = 0;
    virtual std::string stationId() const = 0;
    virtual std::string stationName() const = 0;
    // The value of the first attribute named `key` (exact, case-sensitive);
    // `found` tells a present empty value from an absent one.
    virtual std::string property(const std::string& key, bool& found) const = 0;
    // True with the value of the first attribute named `key` copied into
    // `value`; false, and `value` unchanged, when there is none.
    virtual bool findProperty(const std::string& key, std::string& value) const = 0;
    virtual bool isFishingBreakLine() const = 0;
    virtual bool isFishingPoint() const = 0;
    virtual bool isLight() const = 0;
};

struct FeaturesAtPoint {
    bool error = false;
    std::string errorMessage;
    std::vector<std::shared_ptr<const NearbyFeature>> features;
};

} // namespace navgl
