/*
 * Turns plain descriptions of layers into vector tile bytes. Geometry builds the command integers
 * that go into a FeatureSpec, features and values go into a LayerSpec, and encodeTile wraps the
 * output of encodeLayer for each layer in a tile message. Nothing is validated on the way:
 * indices, types and raw commands are written as given.
 */
#pragma once

// A small vector tile encoder for tests, on protozero's writer. Every field is
// optional so that tests can build tiles the reader must refuse.

#include <protozero/pbf_writer.hpp>
#include <protozero/varint.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vttest {

// A value message with one field: 1 string, 2 float, 3 double, 4 int,
// 5 uint, 6 sint, 7 bool.
struct RawValue {
    // Doubles as the field number in the value message and as the choice of which member below is
    // written.
    uint32_t field = 1;
    std::string text;
    double number = 0;
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    bool flag = false;

    static RawValue string(std::string s) { RawValue v; v.field = 1; v.text = std::move(s); return v; }
    // Widening a float to double loses nothing, so the cast back in encodeLayer restores the same
    // value.
    static RawValue floating(float f) { RawValue v; v.field = 2; v.number = f; return v; }
    static RawValue real(double d) { RawValue v; v.field = 3; v.number = d; return v; }
    static RawValue int64(int64_t i) { RawValue v; v.field = 4; v.integer = i; return v; }
    static RawValue uint64(uint64_t u) { RawValue v; v.field = 5; v.unsignedInteger = u; return v; }
    static RawValue sint64(int64_t i) { RawValue v; v.field = 6; v.integer = i; return v; }
    static RawValue boolean(bool b) { RawValue v; v.field = 7; v.flag = b; return v; }
};

// Geometry commands with the encoder's running cursor.
class Geometry {
public:
    Geometry& moveTo(const std::vector<std::pair<int32_t, int32_t>>& points) { return command(1, points); }
    Geometry& lineTo(const std::vector<std::pair<int32_t, int32_t>>& points) { return command(2, points); }
    // Command 7 with a count of 1, which is 15. It takes no parameters and leaves the cursor on
    // the last point, so a following MoveTo is relative to that point.
    Geometry& closePath() { out.push_back(7 | (1 << 3)); return *this; }
    // A ring: MoveTo the first point, LineTo the rest, ClosePath.
    Geometry& ring(const std::vector<std::pair<int32_t, int32_t>>& points) {
        // The ring needs at least one point, since front() on an empty vector is undefined.
        moveTo({points.front()});
        lineTo(std::vector<std::pair<int32_t, int32_t>>(points.begin() + 1, points.end()));
        return closePath();
    }
    // Adds an integer without moving the cursor, for commands that the other methods cannot
    // express.
    Geometry& raw(uint32_t v) { out.push_back(v); return *this; }
    std::vector<uint32_t> out;

private:
    Geometry& command(uint32_t id, const std::vector<std::pair<int32_t, int32_t>>& points) {
        // The low three bits hold the command and the rest the count: LineTo with two points is 2
        // | (2 << 3) = 18.
        out.push_back(id | (uint32_t(points.size()) << 3));
        for (const auto& [x, y] : points) {
            // Points are given as absolute positions but written as zigzag steps from the cursor:
            // from (10, 20) to (30, 20) writes 40 and 0, and on to (30, -5) writes 0 and 49.
            out.push_back(protozero::encode_zigzag32(x - cx));
            out.push_back(protozero::encode_zigzag32(y - cy));
            cx = x;
            cy = y;
        }
        return *this;
    }
    int32_t cx = 0, cy = 0;
};

struct FeatureSpec {
    // An unset optional leaves its field out of the bytes, which differs from writing 0.
    std::optional<uint64_t> id;
    std::optional<uint32_t> type = 1;
    std::vector<uint32_t> tags;
    std::vector<uint32_t> geometry;
};

struct LayerSpec {
    std::optional<std::string> name = std::string("layer");
    std::optional<uint32_t> version = 2;
    std::optional<uint32_t> extent = 4096;
    std::vector<std::string> keys;
    std::vector<RawValue> values;
    std::vector<FeatureSpec> features;
};

inline std::string encodeLayer(const LayerSpec& spec) {
    std::string bytes;
    protozero::pbf_writer layer(bytes);
    if (spec.version) layer.add_uint32(15, *spec.version);
    if (spec.name) layer.add_string(1, *spec.name);
    for (const auto& f : spec.features) {
        // The nested writer fills in the message length when it is destroyed at the end of each
        // pass. Until then nothing may be written to the layer directly.
        protozero::pbf_writer feature(layer, 2);
        if (f.id) feature.add_uint64(1, *f.id);
        if (!f.tags.empty()) feature.add_packed_uint32(2, f.tags.begin(), f.tags.end());
        if (f.type) feature.add_enum(3, int32_t(*f.type));
        if (!f.geometry.empty()) feature.add_packed_uint32(4, f.geometry.begin(), f.geometry.end());
    }
    // Keys and values follow the features, so a reader cannot resolve tags while it first passes
    // over the features.
    for (const auto& k : spec.keys) layer.add_string(3, k);
    for (const auto& v : spec.values) {
        protozero::pbf_writer value(layer, 4);
        switch (v.field) {
        case 1: value.add_string(1, v.text); break;
        case 2: value.add_float(2, float(v.number)); break;
        case 3: value.add_double(3, v.number); break;
        case 4: value.add_int64(4, v.integer); break;
        case 5: value.add_uint64(5, v.unsignedInteger); break;
        case 6: value.add_sint64(6, v.integer); break;
        default: value.add_bool(7, v.flag); break;
        }
    }
    if (spec.extent) layer.add_uint32(5, *spec.extent);
    return bytes;
}

inline std::string encodeTile(const std::vector<LayerSpec>& layers) {
    std::string bytes;
    protozero::pbf_writer tile(bytes);
    for (const auto& l : layers) tile.add_message(3, encodeLayer(l));
    return bytes;
}

} // namespace vttest
