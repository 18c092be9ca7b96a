// vt_dump FILE
//
// Prints one JSON document:
//   {"layers":[{"name":..., "extent":..., "version":..., "features":[
//     {"id":..., "type":"Point"|"LineString"|"Polygon"|"Unknown",
//      "properties":{...}, "geometry":[[[x,y],...],...]}]}]}
// Layers come in ascending byte order of their names, properties by key;
// geometry is in tile units of 8192 per side (polygons of version-1 layers
// repaired). Exits 1 with a message on standard error for a bad argument,
// an unreadable file or a malformed tile.

#include "engine/tiledata/vector_tile_data.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace navgl;

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Decodes one vector tile file and prints its layers as a single JSON document. main loads the
// bytes, walks the layer names and hands each feature to writeFeature, which uses writeIdentifier
// for the id and the recursive writeValue for the properties. The functions share one streaming
// writer, so calls must follow document order and each started object or array must be ended by
// the function that opened it.
const char* typeName(FeatureType type) {
    switch (type) {
    case FeatureType::Point: return "Point";
    case FeatureType::LineString: return "LineString";
    case FeatureType::Polygon: return "Polygon";
    default: return "Unknown";
    }
}

// Passing the length keeps strings with embedded zero bytes whole; a plain C string call would
// stop at the first one.
void writeString(Writer& w, const std::string& s) { w.String(s.data(), rapidjson::SizeType(s.size())); }

// Picks the JSON form from the type the variant holds and recurses for lists and maps, so nesting
// is followed to its full depth. Unsigned and signed integers have separate branches because a
// uint64_t above 9223372036854775807 would turn negative as int64_t.
void writeValue(Writer& w, const Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, NullValue>) {
                w.Null();
            } else if constexpr (std::is_same_v<T, bool>) {
                w.Bool(x);
            } else if constexpr (std::is_same_v<T, uint64_t>) {
                w.Uint64(x);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                w.Int64(x);
            } else if constexpr (std::is_same_v<T, double>) {
                // The writer refuses NaN and infinity by default, which would leave a key without
                // a value, so null is written instead.
                if (std::isfinite(x)) w.Double(x);
                else w.Null();
            } else if constexpr (std::is_same_v<T, std::string>) {
                writeString(w, x);
            } else if constexpr (std::is_same_v<T, ValueList>) {
                w.StartArray();
                for (const auto& e : x) writeValue(w, e);
                w.EndArray();
            } else {
                // Copying into std::map fixes the key order, so output doesn't depend on how the
                // source container iterates.
                const std::map<std::string, Value> sorted(x.begin(), x.end());
                w.StartObject();
                for (const auto& [k, e] : sorted) {
                    writeString(w, k);
                    writeValue(w, e);
                }
                w.EndObject();
            }
        },
        v.base());
}

// Numeric ids stay JSON numbers and string ids are quoted, so 7 and "7" remain distinct in the
// output.
void writeIdentifier(Writer& w, const FeatureIdentifier& id) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, uint64_t>) w.Uint64(x);
            else if constexpr (std::is_same_v<T, int64_t>) w.Int64(x);
            else if constexpr (std::is_same_v<T, double>) w.Double(x);
            else writeString(w, x);
        },
        id);
}

void writeFeature(Writer& w, const GeometryTileFeature& feature) {
    w.StartObject();
    // A feature without an id gets no "id" key rather than a null.
    if (auto id = feature.getID()) {
        w.Key("id");
        writeIdentifier(w, *id);
    }
    w.Key("type");
    w.String(typeName(feature.getType()));
    w.Key("properties");
    // Wrapping the property map in a Value sends it through the map branch of writeValue, which
    // sorts the keys.
    writeValue(w, Value(feature.getProperties()));
    w.Key("geometry");
    w.StartArray();
    for (const auto& ring : feature.getGeometries()) {
        w.StartArray();
        for (const auto& p : ring) {
            w.StartArray();
            w.Int(p.x);
            w.Int(p.y);
            w.EndArray();
        }
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
}

} // namespace

int main(int argc, char** argv) {
    // A leading dash is treated as an option and refused, so a file named "-x" has to be given as
    // "./-x".
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: vt_dump FILE\n");
        return 1;
    }
    const std::string path = argv[1];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vt_dump: cannot read %s\n", path.c_str());
        return 1;
    }
    auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
        const VectorTileData data(bytes);
        // The document is built in memory and printed only after the last layer, so an exception
        // midway leaves standard output empty instead of holding half a document.
        rapidjson::StringBuffer buffer;
        Writer w(buffer);
        w.StartObject();
        w.Key("layers");
        w.StartArray();
        const auto names = data.layerNameList();
        for (const auto& name : *names) {
            auto layer = data.getLayer(name);
            // extent() and version() are reached through VectorTileLayer; the cast is unchecked
            // and relies on getLayer returning that type here.
            const auto& vtLayer = static_cast<const VectorTileLayer&>(*layer);
            w.StartObject();
            w.Key("name");
            writeString(w, name);
            w.Key("extent");
            w.Uint(vtLayer.extent());
            w.Key("version");
            w.Uint(vtLayer.version());
            w.Key("features");
            w.StartArray();
            // Features keep their index order within the layer; unlike names and keys, they aren't
            // sorted.
            for (std::size_t i = 0; i < layer->featureCount(); ++i) writeFeature(w, *layer->getFeature(i));
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        std::fwrite(buffer.GetString(), 1, buffer.GetSize(), stdout);
        std::fputc('\n', stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vt_dump: %s: %s\n", path.c_str(), e.what());
        return 1;
    }
    return 0;
}
