/*
 * Decodes vector tiles in stages: readLayerTable splits a tile into named layer messages, a Layer
 * indexes the keys, values and features of one message, and readGeometry turns one feature's
 * command stream into scaled points. The stages hand on views rather than copies, so the tile's
 * bytes must outlive the layer table and the layers built from it. Tag indexes are validated once,
 * while a Layer is built, and the later lookups rely on that. Malformed input ends in an Error,
 * either from fail directly or through decoding.
 */
#include "engine/util/vector_tile_reader.hpp"

#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>
#include <protozero/varint.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {
namespace vtile {

namespace {

using protozero::pbf_reader;
using protozero::pbf_wire_type;

// Field numbers of the format's messages.
namespace tile_field { constexpr uint32_t layers = 3; }
namespace layer_field {
constexpr uint32_t name = 1, features = 2, keys = 3, values = 4, extent = 5, version = 15;
}
namespace feature_field { constexpr uint32_t id = 1, tags = 2, type = 3, geometry = 4; }
namespace value_field {
constexpr uint32_t string = 1, floatValue = 2, doubleValue = 3, intValue = 4, uintValue = 5, sintValue = 6,
                   boolValue = 7;
}

// The low three bits of a geometry command integer; the remaining bits hold the repeat count.
enum Command : uint32_t { MoveTo = 1, LineTo = 2, ClosePath = 7 };

[[noreturn]] void fail(const std::string& what) { throw Error("malformed vector tile: " + what); }

// Runs `f`, turning the protocol-buffer decoder's errors into ours.
template <class F>
auto decoding(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const protozero::exception& e) {
        fail(e.what());
    }
}

// Has to run before the matching getter: the decoder's getters merely assert the wire type, so in
// a build without assertions a mismatch would be read as the wrong kind of data.
void expectType(const pbf_reader& r, pbf_wire_type type, const char* field) {
    if (r.wire_type() != type) fail(std::string("wrong wire type of ") + field);
}

// Consumes the field and returns its bytes in place; the result is valid only as long as the
// buffer under the reader.
std::string_view viewOf(pbf_reader& r) {
    const auto v = r.get_view();
    return {v.data(), v.size()};
}

// A cursor over packed varints that never reads past its end.
class PackedVarints {
public:
    explicit PackedVarints(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    bool atEnd() const { return p_ == end_; }
    size_t bytesLeft() const { return size_t(end_ - p_); }
    // Decodes one varint and advances. A varint cut off by the end of the bytes makes the decoder
    // throw, so callers run inside decoding to have that reported as an Error. Values above
    // 4294967295 are rejected rather than truncated, as a truncated index could wrongly pass a
    // range check.
    uint32_t next(const char* what) {
        if (p_ == end_) fail(std::string("truncated ") + what);
        const uint64_t v = protozero::decode_varint(&p_, end_);
        if (v > std::numeric_limits<uint32_t>::max()) fail(std::string("out-of-range ") + what);
        return uint32_t(v);
    }

private:
    const char* p_;
    const char* end_;
};

// If several known fields are present the last one wins; with none, the result is a
// default-constructed Value. Floats are widened to double, while signed and unsigned integers keep
// their separate 64-bit types.
Value readValue(std::string_view message) {
    Value value;
    pbf_reader r(message.data(), message.size());
    while (r.next()) {
        switch (r.tag()) {
        case value_field::string:
            expectType(r, pbf_wire_type::length_delimited, "string value");
            value = r.get_string();
            break;
        case value_field::floatValue:
            expectType(r, pbf_wire_type::fixed32, "float value");
            value = double(r.get_float());
            break;
        case value_field::doubleValue:
            expectType(r, pbf_wire_type::fixed64, "double value");
            value = r.get_double();
            break;
        case value_field::intValue:
            expectType(r, pbf_wire_type::varint, "int value");
            value = r.get_int64();
            break;
        case value_field::uintValue:
            expectType(r, pbf_wire_type::varint, "uint value");
            value = r.get_uint64();
            break;
        case value_field::sintValue:
            expectType(r, pbf_wire_type::varint, "sint value");
            value = r.get_sint64();
            break;
        case value_field::boolValue:
            expectType(r, pbf_wire_type::varint, "bool value");
            value = r.get_bool();
            break;
        default:
            r.skip();
        }
    }
    return value;
}

// Only locates the tags and geometry; neither is decoded here. The Layer constructor checks the
// tags afterwards, and readGeometry checks the geometry when it is requested.
FeatureRecord readFeature(std::string_view message) {
    FeatureRecord f;
    pbf_reader r(message.data(), message.size());
    while (r.next()) {
        switch (r.tag()) {
        case feature_field::id:
            expectType(r, pbf_wire_type::varint, "feature id");
            f.id = r.get_uint64();
            break;
        case feature_field::tags:
            expectType(r, pbf_wire_type::length_delimited, "feature tags");
            f.tags = viewOf(r);
            break;
        case feature_field::type:
            expectType(r, pbf_wire_type::varint, "feature type");
            f.type = r.get_uint32();
            break;
        case feature_field::geometry:
            expectType(r, pbf_wire_type::length_delimited, "feature geometry");
            f.geometry = viewOf(r);
            break;
        default:
            r.skip();
        }
    }
    return f;
}

// Rounds to the nearest integer, halves away from zero, then saturates: 20000 at scale 2 becomes
// 32767. Clamping comes before the cast because converting an out-of-range double to int16_t is
// undefined.
int16_t scaled(int64_t v, float scale) {
    const double s = std::round(double(v) * double(scale));
    return int16_t(std::clamp(s, double(std::numeric_limits<int16_t>::min()),
                              double(std::numeric_limits<int16_t>::max())));
}

} // namespace

std::map<std::string, std::string_view> readLayerTable(std::string_view tile) {
    if (tile.size() > maxTileBytes) {
        throw Error("vector tile of " + std::to_string(tile.size()) + " bytes is over the limit of " +
                    std::to_string(maxTileBytes) + " bytes");
    }
    return decoding([&] {
        std::map<std::string, std::string_view> layers;
        // Counts across all layers of the tile, not per layer, so many small layers cannot add up
        // to more than the limit.
        std::size_t features = 0;
        pbf_reader r(tile.data(), tile.size());
        while (r.next()) {
            if (r.tag() != tile_field::layers) {
                r.skip();
                continue;
            }
            expectType(r, pbf_wire_type::length_delimited, "layer");
            const std::string_view message = viewOf(r);
            // The name may stand anywhere in the layer message, so the whole message is walked
            // before the layer can be entered in the table.
            std::optional<std::string> name;
            pbf_reader lr(message.data(), message.size());
            while (lr.next()) {
                if (lr.tag() == layer_field::name) {
                    expectType(lr, pbf_wire_type::length_delimited, "layer name");
                    name = lr.get_string();
                } else if (lr.tag() == layer_field::features && ++features > maxTileFeatures) {
                    throw Error("vector tile holds more than the limit of " + std::to_string(maxTileFeatures) +
                                " features");
                } else {
                    lr.skip();
                }
            }
            if (!name) fail("layer without a name");
            // Keeps the first layer when a name repeats; emplace leaves the existing entry alone.
            layers.emplace(std::move(*name), message);
        }
        return layers;
    });
}

Layer::Layer(std::string_view message) {
    decoding([&] {
        bool named = false;
        // Features and values are only collected in this pass. Fields may come in any order, so
        // tags can be checked only once all keys and values are known.
        std::vector<std::string_view> featureMessages;
        std::vector<std::string_view> valueMessages;
        pbf_reader r(message.data(), message.size());
        while (r.next()) {
            switch (r.tag()) {
            case layer_field::name:
                expectType(r, pbf_wire_type::length_delimited, "layer name");
                name_ = r.get_string();
                named = true;
                break;
            case layer_field::features:
                expectType(r, pbf_wire_type::length_delimited, "feature");
                featureMessages.push_back(viewOf(r));
                break;
            case layer_field::keys:
                expectType(r, pbf_wire_type::length_delimited, "key");
                keys_.push_back(viewOf(r));
                break;
            case layer_field::values:
                expectType(r, pbf_wire_type::length_delimited, "value");
                valueMessages.push_back(viewOf(r));
                break;
            case layer_field::extent:
                expectType(r, pbf_wire_type::varint, "extent");
                extent_ = r.get_uint32();
                break;
            case layer_field::version:
                expectType(r, pbf_wire_type::varint, "version");
                version_ = r.get_uint32();
                break;
            default:
                r.skip();
            }
        }
        if (!named) fail("layer without a name");
        if (extent_ == 0) fail("layer \"" + name_ + "\" has extent 0");

        values_.reserve(valueMessages.size());
        for (const auto& m : valueMessages) values_.push_back(readValue(m));

        features_.reserve(featureMessages.size());
        for (const auto& m : featureMessages) {
            FeatureRecord f = readFeature(m);
            PackedVarints tags(f.tags);
            while (!tags.atEnd()) {
                // Tags alternate key index and value index: the pair 0, 2 needs at least one key
                // and three values. The end test between the two reads reports an odd count as
                // such.
                if (tags.next("tag") >= keys_.size()) fail("feature tag refers to a missing key");
                if (tags.atEnd()) fail("feature tags are not in pairs");
                if (tags.next("tag") >= values_.size()) fail("feature tag refers to a missing value");
            }
            features_.push_back(f);
        }
    });
}

// Builds and discards every layer in the table, so a broken name, value or tag throws here.
// Geometry is not decoded.
void checkTile(std::string_view tile) {
    for (const auto& entry : readLayerTable(tile)) {
        Layer layer(entry.second);
    }
}

// The tags were checked when the layer was read, so indexes are in range here.
std::optional<Value> Layer::value(const FeatureRecord& feature, std::string_view key) const {
    return decoding([&]() -> std::optional<Value> {
        PackedVarints tags(feature.tags);
        while (!tags.atEnd()) {
            const uint32_t k = tags.next("tag");
            const uint32_t v = tags.next("tag");
            // The first pair with this key wins. Indexing is unchecked, so the feature must come
            // from this same layer; another layer's record could point past these tables.
            if (keys_[k] == key) return values_[v];
        }
        return std::nullopt;
    });
}

PropertyMap Layer::properties(const FeatureRecord& feature) const {
    return decoding([&] {
        PropertyMap map;
        // Each pair takes at least two bytes, so half the byte count is an upper bound on the
        // pairs.
        map.reserve(feature.tags.size() / 2);
        PackedVarints tags(feature.tags);
        while (!tags.atEnd()) {
            const uint32_t k = tags.next("tag");
            const uint32_t v = tags.next("tag");
            map.emplace(std::string(keys_[k]), values_[v]);
        }
        return map;
    });
}

// Points of a point feature share one ring; otherwise each MoveTo position starts a new one. Empty
// geometry gives an empty collection.
GeometryCollection readGeometry(const FeatureRecord& feature, float scale) {
    return decoding([&] {
        GeometryCollection rings;
        const bool points = feature.type == uint32_t(FeatureType::Point);
        PackedVarints stream(feature.geometry);
        // The cursor stays in unscaled tile units and carries over between commands and rings,
        // because parameters are offsets from the previous position. Scaling the running sum keeps
        // rounding errors from adding up: two steps of 1 at scale 0.5 end at 1, while rounding
        // each step would end at 2.
        int64_t x = 0;
        int64_t y = 0;
        auto advance = [&] {
            // Zigzag maps 1 to -1 and 2 to 1. The x offset precedes y in the stream, so these two
            // reads must keep their order.
            x += protozero::decode_zigzag32(stream.next("geometry parameter"));
            y += protozero::decode_zigzag32(stream.next("geometry parameter"));
            return GeometryCoordinate(scaled(x, scale), scaled(y, scale));
        };
        while (!stream.atEnd()) {
            const uint32_t command = stream.next("geometry command");
            // For example, 26 is 3 * 8 + 2: a LineTo with three parameter pairs, which needs at
            // least six more bytes.
            const uint32_t id = command & 0x7;
            const uint32_t count = command >> 3;
            // Each parameter pair takes at least two bytes.
            if (id != ClosePath && count > stream.bytesLeft() / 2) fail("truncated geometry");
            switch (id) {
            case MoveTo:
                for (uint32_t i = 0; i < count; ++i) {
                    if (!points || rings.empty()) rings.emplace_back();
                    rings.back().push_back(advance());
                }
                break;
            case LineTo:
                if (points) fail("LineTo in a point geometry");
                if (rings.empty()) fail("LineTo before MoveTo");
                // The check on bytes left, made before the switch, bounds this reservation; a huge
                // count in a short stream never gets here.
                rings.back().reserve(rings.back().size() + count);
                for (uint32_t i = 0; i < count; ++i) rings.back().push_back(advance());
                break;
            case ClosePath:
                if (points) fail("ClosePath in a point geometry");
                if (rings.empty()) fail("ClosePath before MoveTo");
                // Closes the ring by repeating its first point, unless it has a single point or
                // already ends where it began. The cursor does not move, so the next MoveTo is
                // relative to the last decoded position.
                if (rings.back().size() > 1 && rings.back().front() != rings.back().back()) {
                    rings.back().push_back(rings.back().front());
                }
                break;
            default:
                fail("unknown geometry command " + std::to_string(id));
            }
        }
        return rings;
    });
}

} // namespace vtile
} // namespace navgl
