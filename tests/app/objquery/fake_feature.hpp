/*
 * Implements the nearby-feature interface with answers a test fixes in advance. The class
 * predicates compare the class name, while numbers, symbol name and station fields are looked up
 * in the attribute pairs and parsed again on each call. Colour, dash pattern, arc and formatted
 * text come from chained setters instead. All attribute lookups by key end in property(), so its
 * matching rule holds for every derived field.
 */
#pragma once

// A nearby-feature record for tests: attributes as text pairs, the parsed
// fields derived from them the way the chart search derives them.

#include "engine/base/nearby_feature.hpp"

#include <charconv>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace qovtest {

class FakeFeature : public navgl::NearbyFeature {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The kind is stored unchecked, so tests can pass values such as -1 or 7 to see how callers
    // treat an odd geometry.
    FakeFeature(std::string cls, Pairs attributes, int geometryKind = 0)
        : cls_(std::move(cls)), attrs_(std::move(attributes)), kind_(geometryKind) {}

    // The setters return a reference for chaining. On a temporary, the result must be copied
    // within the same expression, because the object dies at its end. An empty text set here still
    // counts as present and hides any "frmtd" attribute.
    FakeFeature& formatted(std::string text) {
        formatted_ = std::move(text);
        hasFormatted_ = true;
        return *this;
    }
    // The separate flag lets a colour of 0 count as set; without this call color() also returns 0,
    // but hasColor() is false.
    FakeFeature& colour(uint32_t argb) {
        colour_ = argb;
        hasColour_ = true;
        return *this;
    }
    // A line's dash pattern as the search parses "dlen" / "dgap" (hundredths).
    FakeFeature& dashed(float dash, float gap) {
        // The lengths are kept as given, including zero, negative or NaN, so that the drawing code
        // has to cope with them.
        dashed_ = true;
        dash_ = dash;
        gap_ = gap;
        return *this;
    }
    // Filled by position in braces, so the member order matters: two swapped floats would still
    // compile. The colours are signed, so an opaque one such as 0xFFFF0000 needs a cast to int32_t
    // and is stored as a negative number.
    struct Arc {
        int32_t radius, arcColour, outlineColour;
        float start, end, outlineWidth, arcWidth, leg;
    };
    FakeFeature& arc(Arc a) {
        arc_ = a;
        hasArc_ = true;
        return *this;
    }

    const Properties& properties() const override { return attrs_; }
    void printProperties() const override {
        for (const auto& [k, v] : attrs_) std::cerr << k << "=" << v << "\n";
    }
    bool hasType() const override { return !cls_.empty(); }
    bool findProperty(const std::string& key, std::string& value) const override {
        bool found = false;
        std::string v = property(key, found);
        // When the key is missing, the caller's string keeps its old content.
        if (found) value = std::move(v);
        return found;
    }
    std::string propertiesText() const override {
        std::string s;
        // Gives for example "int1=7:real0=2.5", in the order the pairs were passed.
        for (const auto& [k, v] : attrs_) s += (s.empty() ? "" : ":") + k + "=" + v;
        return s;
    }
    // True only if the text parses as a number: real0 = "deep" is present as a property, yet
    // hasReal0() is false.
    bool hasReal0() const override { return hasReal("real0"); }
    bool hasReal1() const override { return hasReal("real1"); }
    bool hasReal2() const override { return hasReal("real2"); }
    bool hasReal3() const override { return hasReal("real3"); }
    bool hasIconName() const override { return !iconName().empty(); }
    bool hasColor() const override { return hasColour_; }
    std::string className() const override { return cls_; }
    // Zero stands for a missing or unreadable depth as well as a real 0; hasReal0() tells them
    // apart.
    float depthValue() const override { return real("real0"); }
    float real1() const override { return real("real1"); }
    float real2() const override { return real("real2"); }
    float real3() const override { return real("real3"); }
    std::string iconName() const override { return value("imak"); }
    uint32_t color() const override { return colour_; }
    int geometryKind() const override { return kind_; }
    bool isDashed() const override { return dashed_; }
    float dashLength() const override { return dash_; }
    float gapLength() const override { return gap_; }
    float lineWidth() const override { return isDepthContour() ? 1 : 2; }
    bool isDepthContour() const override { return cls_ == "DEPCNT"; }
    bool isSounding() const override { return cls_ == "SOUNDG"; }
    bool isDepthArea() const override { return cls_ == "DEPARE"; }
    bool isDredgedArea() const override { return cls_ == "DRGARE"; }
    bool isBridge() const override { return cls_ == "BRIDGE"; }
    bool isOverheadCable() const override { return cls_ == "CBLOHD"; }
    bool isLandElevation() const override { return cls_ == "LNDELV"; }
    bool hasFormattedText() const override { return hasFormatted_ || !value("frmtd").empty(); }
    std::string formattedText() const override { return hasFormatted_ ? formatted_ : value("frmtd"); }
    bool hasArcInstruction() const override { return hasArc_; }
    bool arcInstructionValues(int32_t& i0, int32_t& i1, int32_t& i2, float& f0, float& f1, float& f2, float& f3,
                              float& f4) const override {
        // Without an arc the eight outputs are left untouched, so a caller must check the result
        // before using them.
        if (!hasArc_) return false;
        i0 = arc_.radius;
        i1 = arc_.arcColour;
        i2 = arc_.outlineColour;
        f0 = arc_.start;
        f1 = arc_.end;
        f2 = arc_.outlineWidth;
        f3 = arc_.arcWidth;
        f4 = arc_.leg;
        return true;
    }
    bool isTideStation() const override { return cls_ == "TIDESTN"; }
    bool isCurrentStation() const override { return cls_ == "CURRSTN"; }
    bool isActiveCurrentStation() const override { return cls_ == "ACTISTN"; }
    std::string stationId() const override { return value("tstnid"); }
    std::string stationName() const override { return value("tstnname"); }
    // Keys match exactly, and the first of several equal keys wins. An attribute with an empty
    // value is still found; found is written on both paths, so it needs no preset.
    std::string property(const std::string& key, bool& found) const override {
        for (const auto& [k, v] : attrs_)
            if (k == key) {
                found = true;
                return v;
            }
        found = false;
        return {};
    }
    bool isFishingBreakLine() const override { return cls_ == "FISHING_BREAK_LINE_AI"; }
    bool isFishingPoint() const override { return cls_ == "FISHING_POINT_AI"; }
    bool isLight() const override { return cls_ == "LIGHTS"; }

private:
    // Makes a missing attribute and an empty one look the same, which is why the symbol name and
    // "frmtd" test for emptiness.
    std::string value(const std::string& key) const {
        bool found = false;
        return property(key, found);
    }
    bool parse(const std::string& key, float& out) const {
        bool found = false;
        const std::string v = property(key, found);
        if (!found || v.empty()) return false;
        // from_chars ignores the locale and accepts a numeric prefix, so "2.5m" gives 2.5, but it
        // takes neither leading blanks nor a plus sign: " 7" fails. On failure out keeps its
        // value.
        auto r = std::from_chars(v.data(), v.data() + v.size(), out);
        return r.ec == std::errc();
    }
    bool hasReal(const std::string& key) const {
        float f;
        return parse(key, f);
    }
    float real(const std::string& key) const {
        float f = 0;
        return parse(key, f) ? f : 0.0f;
    }

    std::string cls_;
    Pairs attrs_;
    int kind_;
    std::string formatted_;
    bool hasFormatted_ = false;
    uint32_t colour_ = 0;
    bool hasColour_ = false;
    bool dashed_ = false;
    // Reported even for a solid line, so isDashed() has to be asked first.
    float dash_ = 2;
    float gap_ = 2;
    Arc arc_{};
    bool hasArc_ = false;
};

} // namespace qovtest
