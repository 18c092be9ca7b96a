#pragma once

// A reader of the vector tile format: a tile is a protocol-buffer message of
// layers, each layer a name, an extent, a version, key and value tables and
// features; a feature has an optional identifier, a geometry type, tags (pairs
// of key and value indexes) and a stream of geometry commands (MoveTo, LineTo,
// ClosePath) with zigzag-encoded coordinate deltas.
//
// Nothing is copied: layer and feature records are views into the tile bytes,
// which must outlive them. Every malformed input raises vtile::Error; the
// reader never reads outside the bytes it was given.

#include "engine/base/geometry.hpp"
#include "engine/base/value.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace navgl {
namespace vtile {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one tile may hold at most. Chart tiles stay far below: the largest
// tile of the shipped stores is 88,729 bytes (inflated) with 1,130 features,
// so the limits leave a margin of about 47 and 177 times. A tile over them is
// refused whole, before any of it is laid out.
constexpr std::size_t maxTileBytes = std::size_t(4) << 20; // 4 MiB
constexpr std::size_t maxTileFeatures = 200000;

// Every layer message of a tile by layer name, in ascending byte order of
// the names. A later layer with the name of an earlier one is ignored.
// Throws Error for a tile of more than maxTileBytes bytes or with more than
// maxTileFeatures features in all its layers.
std::map<std::string, std::string_view> readLayerTable(std::string_view tile);

// Reads the layer table and every layer's features of a tile, the way the
// drawing reads them; throws Error where that would fail.
void checkTile(std::string_view tile);

// One feature record of a layer. `tags` and `geometry` are the packed bytes.
struct FeatureRecord {
    std::optional<uint64_t> id;
    uint32_t type = 0; // as encoded: 1 point, 2 line string, 3 polygon
    std::string_view tags;
    std::string_view geometry;
};

// One decoded layer. The constructor reads the layer message, its key and
// value tables and every feature record, and checks that each feature's tags
// come in pairs that index into the tables. Throws Error for a layer without
// a name, with extent 0, or with any malformed field.
class Layer {
public:
    explicit Layer(std::string_view message);

    const std::string& name() const { return name_; }
    uint32_t extent() const { return extent_; }
    uint32_t version() const { return version_; }
    const std::vector<std::string_view>& keys() const { return keys_; }
    const std::vector<Value>& values() const { return values_; }
    const std::vector<FeatureRecord>& features() const { return features_; }

    // The value of `key` in a feature's tags, or nothing.
    std::optional<Value> value(const FeatureRecord& feature, std::string_view key) const;
    PropertyMap properties(const FeatureRecord& feature) const;

private:
    std::string name_;
    uint32_t extent_ = 4096;
    uint32_t version_ = 1;
    std::vector<std::string_view> keys_;
    std::vector<Value> values_;
    std::vector<FeatureRecord> features_;
};

// The feature's geometry with every coordinate multiplied by `scale`, rounded
// and clamped to the signed 16-bit range. A point feature gives one list of
// all its points; other features one list per MoveTo. ClosePath closes a ring
// by repeating its first point. Throws Error for an unknown command, a LineTo
// or ClosePath before any MoveTo, a LineTo in a point feature, or a command
// whose parameters run past the end.
GeometryCollection readGeometry(const FeatureRecord& feature, float scale);

} // namespace vtile
} // namespace navgl
