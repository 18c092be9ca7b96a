/*
 * Turns a layer record into one JSON text that serves as a grouping key. layerLayoutKey writes the
 * common fields in a fixed order, then hands the filter to writeFilterJson and the layout to the
 * record's own stringifyLayout. A filter is written by visiting its variant with FilterWriter,
 * which calls writeFilterJson again for nested filters. The helpers share one writer, so the order
 * of calls is the order of the text, and an array or object has to be closed before its next
 * sibling is written.
 */
#include "engine/style/layout_key.hpp"

#include "engine/style/stringify.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace navgl {

using style::JSONWriter;

namespace {

// The length is passed explicitly, so a string with an embedded zero byte is written whole instead
// of being cut there.
void writeString(JSONWriter& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Recurses through lists and objects, picking the writer call by the held type at compile time.
// The number type can show in the text: an integer 1 gives 1, a double 1 gives 1.0, so the two
// lead to different keys.
void writeValue(JSONWriter& w, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same<V, NullValue>::value) w.Null();
            else if constexpr (std::is_same<V, bool>::value) w.Bool(v);
            else if constexpr (std::is_same<V, uint64_t>::value) w.Uint64(v);
            else if constexpr (std::is_same<V, int64_t>::value) w.Int64(v);
            else if constexpr (std::is_same<V, double>::value) style::writeNumber(w, v);
            else if constexpr (std::is_same<V, std::string>::value) writeString(w, v);
            else if constexpr (std::is_same<V, ValueList>::value) {
                w.StartArray();
                for (const auto& item : v) writeValue(w, item);
                w.EndArray();
            } else {
                // The last branch takes the one alternative not named above, the object; a new
                // alternative in Value would land here too and would have to offer key and value
                // pairs.
                w.StartObject();
                for (const auto& member : v) {
                    w.Key(member.first.data(), static_cast<rapidjson::SizeType>(member.first.size()));
                    writeValue(w, member.second);
                }
                w.EndObject();
            }
        },
        value.base());
}

// Identifiers keep their type in the text: the number 7 gives 7, the string "7" gives "7" with its
// quotes.
void writeIdentifier(JSONWriter& w, const FeatureIdentifier& id) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same<V, uint64_t>::value) w.Uint64(v);
            else if constexpr (std::is_same<V, int64_t>::value) w.Int64(v);
            else if constexpr (std::is_same<V, double>::value) style::writeNumber(w, v);
            else writeString(w, v);
        },
        id);
}

void writeType(JSONWriter& w, FeatureType type) {
    switch (type) {
    case FeatureType::Unknown: w.String("Unknown"); break;
    case FeatureType::Point: w.String("Point"); break;
    case FeatureType::LineString: w.String("LineString"); break;
    case FeatureType::Polygon: w.String("Polygon"); break;
    default: break; // no name: nothing is written
    }
}

// Visitor that writes each filter as an array with the operator first, then the key if there is
// one, then the operands. It holds the writer by reference and so must not outlive it;
// writeFilterJson makes one for each visit.
struct FilterWriter {
    JSONWriter& w;

    void keyValue(const char* op, const std::string& key, const Value& value) const {
        w.StartArray();
        w.String(op);
        writeString(w, key);
        writeValue(w, value);
        w.EndArray();
    }
    // The values follow the key directly, not as a nested array: key "class" with values "a" and
    // "b" gives ["in","class","a","b"]. An empty list leaves just the operator and the key.
    void keyValues(const char* op, const std::string& key, const std::vector<Value>& values) const {
        w.StartArray();
        w.String(op);
        writeString(w, key);
        for (const auto& v : values) writeValue(w, v);
        w.EndArray();
    }
    // Each child is written in full inside the parent's array, to any depth. An any filter over
    // has "a" and has "b" gives ["any",["has","a"],["has","b"]]; with no children it gives
    // ["any"].
    void combining(const char* op, const std::vector<style::Filter>& filters) const {
        w.StartArray();
        w.String(op);
        for (const auto& f : filters) writeFilterJson(w, f);
        w.EndArray();
    }
    void key(const char* op, const std::string& key) const {
        w.StartArray();
        w.String(op);
        writeString(w, key);
        w.EndArray();
    }
    // Uses the reserved key "$type" in place of a property name, so a test for points reads
    // ["==","$type","Point"].
    void type(const char* op, const std::vector<FeatureType>& types) const {
        w.StartArray();
        w.String(op);
        w.String("$type");
        for (auto t : types) writeType(w, t);
        w.EndArray();
    }
    void identifiers(const char* op, const std::vector<FeatureIdentifier>& ids) const {
        w.StartArray();
        w.String(op);
        w.String("$id");
        for (const auto& id : ids) writeIdentifier(w, id);
        w.EndArray();
    }

    // The null filter still writes a value, which keeps the filter's place in the layout key
    // filled.
    void operator()(const style::NullFilter&) const { w.Null(); }
    void operator()(const style::EqualsFilter& f) const { keyValue("==", f.key, f.value); }
    void operator()(const style::NotEqualsFilter& f) const { keyValue("!=", f.key, f.value); }
    void operator()(const style::LessThanFilter& f) const { keyValue("<", f.key, f.value); }
    void operator()(const style::LessThanEqualsFilter& f) const { keyValue("<=", f.key, f.value); }
    void operator()(const style::GreaterThanFilter& f) const { keyValue(">", f.key, f.value); }
    void operator()(const style::GreaterThanEqualsFilter& f) const { keyValue(">=", f.key, f.value); }
    void operator()(const style::InFilter& f) const { keyValues("in", f.key, f.values); }
    void operator()(const style::NotInFilter& f) const { keyValues("!in", f.key, f.values); }
    void operator()(const style::AnyFilter& f) const { combining("any", f.filters); }
    void operator()(const style::AllFilter& f) const { combining("all", f.filters); }
    void operator()(const style::NoneFilter& f) const { combining("none", f.filters); }
    void operator()(const style::HasFilter& f) const { key("has", f.key); }
    void operator()(const style::NotHasFilter& f) const { key("!has", f.key); }
    // A single type is wrapped in a one-element list so that the equality and the list forms share
    // one helper.
    void operator()(const style::TypeEqualsFilter& f) const { type("==", {f.value}); }
    void operator()(const style::TypeNotEqualsFilter& f) const { type("!=", {f.value}); }
    void operator()(const style::TypeInFilter& f) const { type("in", f.values); }
    void operator()(const style::TypeNotInFilter& f) const { type("!in", f.values); }
    void operator()(const style::IdentifierEqualsFilter& f) const { identifiers("==", {f.value}); }
    void operator()(const style::IdentifierNotEqualsFilter& f) const { identifiers("!=", {f.value}); }
    void operator()(const style::IdentifierInFilter& f) const { identifiers("in", f.values); }
    void operator()(const style::IdentifierNotInFilter& f) const { identifiers("!in", f.values); }
    void operator()(const style::HasIdentifierFilter&) const { key("has", "$id"); }
    void operator()(const style::NotHasIdentifierFilter&) const { key("!has", "$id"); }
};

} // namespace

// Declared in the header, which lets FilterWriter::combining call it above this definition and
// closes the recursion.
void writeFilterJson(JSONWriter& writer, const style::Filter& filter) {
    std::visit(FilterWriter{writer}, filter.base());
}

std::string layerLayoutKey(const style::Layer::Impl& impl) {
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    writer.StartArray();
    // The type comes first as its enum number, so records of different types never share a key
    // even when all the other fields agree.
    writer.Uint(static_cast<uint32_t>(impl.type));
    writeString(writer, impl.source);
    writeString(writer, impl.sourceLayer);
    // Goes through writeNumber because an infinite zoom limit needs a text of its own, which a
    // plain JSON number does not offer.
    style::writeNumber(writer, double(impl.minZoom));
    style::writeNumber(writer, double(impl.maxZoom));
    writer.Uint(static_cast<uint32_t>(impl.visibility));
    writeFilterJson(writer, impl.filter);
    // A record may write nothing here, as the raster one does; its array then ends after the
    // filter.
    impl.stringifyLayout(writer);
    writer.EndArray();
    // Copies the text out, since the buffer ends with this call.
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace navgl
