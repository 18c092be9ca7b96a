/*
 * Builds GeoJSON values straight from the events of the JSON reader, without a document tree in
 * between. Handler keeps a stack of frames for the open containers and a stack of GeoObjects for
 * the open GeoJSON objects, and collects coordinates as flat tokens. When an object ends,
 * finishObject interprets what was gathered by its type and hands it to its parent or to the
 * result. Input that the handler does not take ends the reading, and readDirect then returns an
 * empty optional. The text comes from memory or piece by piece through PieceStream.
 */
#include "engine/geojson/direct_reader.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {
namespace geojson {
namespace detail {

namespace {

using G = geometry::geometry<double>;

// The "type" of a GeoJSON object.
enum class Kind : uint8_t {
    Unknown, // no "type" yet
    // A "type" was read but is none of the names below, which differs from Unknown.
    Other,
    Feature,
    FeatureCollection,
    Point,
    MultiPoint,
    LineString,
    MultiLineString,
    Polygon,
    MultiPolygon,
    GeometryCollection,
};

// Matches the exact spelling, case included: "point" gives Other, and the object is then refused
// when it is read as a geometry.
Kind kindOf(std::string_view type) {
    static const std::pair<std::string_view, Kind> kinds[] = {
        {"Feature", Kind::Feature},
        {"FeatureCollection", Kind::FeatureCollection},
        {"Point", Kind::Point},
        {"MultiPoint", Kind::MultiPoint},
        {"LineString", Kind::LineString},
        {"MultiLineString", Kind::MultiLineString},
        {"Polygon", Kind::Polygon},
        {"MultiPolygon", Kind::MultiPolygon},
        {"GeometryCollection", Kind::GeometryCollection},
    };
    for (const auto& [name, kind] : kinds) {
        if (name == type) return kind;
    }
    return Kind::Other;
}

// Relies on the enumeration's order: the geometry kinds stand from Point to the end, so a kind
// that is no geometry must be added before Point.
bool isGeometry(Kind kind) { return kind >= Kind::Point; }

// The members of a GeoJSON object that are read; any other is skipped.
enum class Member : uint8_t { None, Type, Features, Geometry, Properties, Id, Coordinates, Geometries, Skip };

// A name not listed gives Skip, so foreign members are passed over together with whatever they
// contain.
Member memberOf(std::string_view name) {
    static const std::pair<std::string_view, Member> members[] = {
        {"type", Member::Type},       {"features", Member::Features},       {"geometry", Member::Geometry},
        {"properties", Member::Properties}, {"id", Member::Id},          {"coordinates", Member::Coordinates},
        {"geometries", Member::Geometries},
    };
    for (const auto& [text, member] : members) {
        if (text == name) return member;
    }
    return Member::Skip;
}

// What a GeoJSON object is read as, by where it stands.
enum class Role : uint8_t {
    Document,           // the whole text
    CollectionMember,   // an element of "features": a feature
    FeatureGeometry,    // the "geometry" of a feature
    CollectionGeometry, // an element of "geometries"
};

// Coordinates are kept as a flat list of numbers and array brackets until
// the object's type is known.
struct Token {
    enum Kind : uint8_t { Number, Open, Close };
    // Meaningful for Number alone; brackets are stored with 0.
    double value;
    Kind kind;
};

// Collects the members of one open object in whatever order they come. Since "type" may follow
// "coordinates" or "geometries", nothing is judged until the object ends.
struct GeoObject {
    explicit GeoObject(Role role_) : role(role_) {}

    Role role;
    Kind kind = Kind::Unknown;
    Member pending = Member::None; // the member whose value comes next
    uint16_t seen = 0;             // bit per Member read
    Feature feature;               // "geometry", "properties" and "id"
    FeatureCollection features;    // "features"
    geometry::geometry_collection<double> geometries; // "geometries"
    // Offsets into the handler's token list, not pointers, because the list may be reallocated
    // while it grows.
    std::size_t coordinatesBegin = 0;
    std::size_t coordinatesEnd = 0;

    // The bit is set when the key is read, before its value.
    bool has(Member m) const { return seen & (1u << unsigned(m)); }
};

// Reads the coordinates of one geometry from its tokens.
class CoordinateReader {
public:
    // Walks the half-open token range once. Each reading method starts at an opening bracket and,
    // on success, stops just past the matching closing one; after a failure the place reached has
    // no meaning and the reader is to be given up.
    CoordinateReader(const Token* begin, const Token* end_) : t(begin), end(end_) {}

    bool done() const { return t == end; }

    // Needs two numbers at the front and ignores the rest: [10, 50, 7] gives (10, 50), while [10]
    // fails at the count check. `p` is written on success alone.
    bool position(geometry::point<double>& p) {
        if (!open()) return false;
        double xy[2];
        std::size_t count = 0;
        while (t != end && t->kind != Token::Close) {
            if (count < 2) {
                if (t->kind != Token::Number) return false;
                xy[count] = t->value;
                ++t;
            } else if (!skipValue()) { // an altitude or anything else: not read
                return false;
            }
            ++count;
        }
        if (!close() || count < 2) return false;
        p = {xy[0], xy[1]};
        return true;
    }

    // Reads an array of positions for multi-points, lines and rings alike. An empty array is
    // accepted and gives an empty result; no minimum number of points is required here.
    template <class Points>
    bool points(Points& out) {
        if (!open()) return false;
        // Counts ahead to get the memory in one allocation. The count is just a size hint; the
        // loop below does the checking.
        out.reserve(elements());
        while (t != end && t->kind != Token::Close) {
            geometry::point<double> p;
            if (!position(p)) return false;
            out.push_back(p);
        }
        return close();
    }

    bool polygon(geometry::polygon<double>& out) {
        return each(out, [this](auto& ring) {
            if (!points(ring)) return false;
            // An open ring is closed by repeating its first point: (0,0) (1,0) (1,1) gains a
            // fourth point (0,0). The emptiness test must come first, since front() and back()
            // need an element.
            if (!ring.empty() && ring.front() != ring.back()) ring.push_back(ring.front());
            return true;
        });
    }

    bool lines(geometry::multi_line_string<double>& out) {
        return each(out, [this](auto& line) { return points(line); });
    }

    bool polygons(geometry::multi_polygon<double>& out) {
        return each(out, [this](auto& poly) { return polygon(poly); });
    }

private:
    // The number of arrays in the array just opened, before its end.
    std::size_t elements() const {
        // Starts just behind the opening bracket at depth 0, so a closing bracket met at depth 0
        // is the end of the array itself. In [[1,2],[3,4]] two brackets open at depth 0, which
        // gives 2.
        std::size_t count = 0;
        int depth = 0;
        for (const Token* at = t; at != end; ++at) {
            if (at->kind == Token::Open) {
                if (depth++ == 0) ++count;
            } else if (at->kind == Token::Close) {
                if (depth-- == 0) break;
            }
        }
        return count;
    }

    // An array of `out`'s elements, each read by `read` and appended.
    template <class Out, class Read>
    bool each(Out& out, Read read) {
        // Makes a fresh element per round, so a failed read leaves the elements already appended
        // in `out`; readAs drops them.
        if (!open()) return false;
        while (t != end && t->kind != Token::Close) {
            typename Out::value_type element;
            if (!read(element)) return false;
            out.push_back(std::move(element));
        }
        return close();
    }

    bool open() {
        if (t == end || t->kind != Token::Open) return false;
        ++t;
        return true;
    }
    bool close() {
        if (t == end || t->kind != Token::Close) return false;
        ++t;
        return true;
    }
    bool skipValue() {
        // A number leaves the depth at 0 and ends the loop after one token; an array runs on until
        // its own bracket closes. Running out of tokens is a failure.
        int depth = 0;
        do {
            if (t == end) return false;
            if (t->kind == Token::Open) ++depth;
            else if (t->kind == Token::Close) --depth;
            ++t;
        } while (depth > 0);
        return depth == 0;
    }

    const Token* t;
    const Token* end;
};

// Reads the coordinates as a Geometry through the reader's `read` and sets
// `out` to it.
template <class Geometry>
bool readAs(CoordinateReader& in, bool (CoordinateReader::*read)(Geometry&), G& out) {
    // Reads into a local value first, so `out` keeps its former content when the reading fails.
    Geometry value;
    if (!(in.*read)(value)) return false;
    out = std::move(value);
    return true;
}

bool readCoordinates(Kind kind, CoordinateReader& in, G& out) {
    using namespace geometry;
    // Kinds without coordinates of their own reach the default and stay false. The nesting has to
    // fit the kind: a Point given as [[1,2]] fails because position wants a number where the inner
    // bracket stands.
    bool read = false;
    switch (kind) {
    case Kind::Point: read = readAs(in, &CoordinateReader::position, out); break;
    case Kind::MultiPoint: read = readAs(in, &CoordinateReader::points<multi_point<double>>, out); break;
    case Kind::LineString: read = readAs(in, &CoordinateReader::points<line_string<double>>, out); break;
    case Kind::MultiLineString: read = readAs(in, &CoordinateReader::lines, out); break;
    case Kind::Polygon: read = readAs(in, &CoordinateReader::polygon, out); break;
    case Kind::MultiPolygon: read = readAs(in, &CoordinateReader::polygons, out); break;
    default: break;
    }
    return read && in.done();
}

// The reader's events, turned into GeoJSON values as they come. Returning
// false stops the reading; the text is then read through a document.
class Handler {
public:
    // `position` tells how far into the text of `length` bytes the reading is.
    Handler(std::function<std::size_t()> position_, std::size_t length_)
        : position(std::move(position_)), length(length_) {}

    // Set by finishObject when the outermost object ends; stays empty if the reading stops before
    // that.
    std::optional<GeoJSON> result;

    bool Null() { return scalar(NullValue()); }
    bool Bool(bool b) { return scalar(b); }
    // Non-negative integers are unsigned values, negative ones signed, as
    // the document's values report them.
    bool Int(int i) { return i >= 0 ? scalar(uint64_t(i)) : scalar(int64_t(i)); }
    bool Uint(unsigned u) { return scalar(uint64_t(u)); }
    bool Int64(int64_t i) { return i >= 0 ? scalar(uint64_t(i)) : scalar(i); }
    bool Uint64(uint64_t u) { return scalar(u); }
    bool Double(double d) { return scalar(d); }
    // The reader calls this when it is told to deliver numbers as text, which the default flags in
    // readFrom do not do.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }

    // The text is copied wherever it is kept, since the reader's buffer is not lasting storage.
    // Inside a GeoJSON object the string is handled here and not by scalar, because "type" and
    // "id" are the known members that may be strings; a string as "geometry" or "coordinates" is
    // refused.
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (frames.empty()) return false;
        Frame& frame = frames.back();
        if (frame.kind == Frame::Object) {
            GeoObject& object = objects.back();
            const Member member = take(object);
            if (member == Member::Type) {
                object.kind = kindOf(std::string_view(text, length));
                return true;
            }
            if (member == Member::Id) {
                object.feature.id = FeatureIdentifier(std::string(text, length));
                return true;
            }
            return member == Member::Skip;
        }
        return scalar(std::string(text, length));
    }

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        Frame& frame = frames.back();
        switch (frame.kind) {
        // This case covers members of GeoJSON objects alone, so a "crs" inside a feature's
        // properties is stored like any other key, and one inside a skipped value is passed over.
        case Frame::Object: {
            GeoObject& object = objects.back();
            const std::string_view name(text, length);
            // A coordinate reference system is the document's reading's to
            // judge (and to word when it refuses one).
            if (name == "crs") return false;
            const Member member = memberOf(name);
            // Unknown members leave no mark and may therefore repeat.
            if (member != Member::Skip) {
                const uint16_t bit = uint16_t(1u << unsigned(member));
                if (object.seen & bit) return false; // which one counts is left to the document
                object.seen |= bit;
            }
            object.pending = member;
            return true;
        }
        case Frame::Map:
            // Kept until the value arrives; scalar then stores the value under it.
            frame.key.assign(text, length);
            return true;
        case Frame::Skip:
            return true;
        default:
            return false;
        }
    }

    bool StartObject() {
        // Objects and arrays share one counter, which bounds the nesting of the whole text,
        // skipped parts included.
        if (++depth > directDepthLimit) return false;
        if (frames.empty()) {
            if (result) return false;
            return pushObject(Role::Document);
        }
        Frame& frame = frames.back();
        switch (frame.kind) {
        case Frame::Object:
            // Taking the member clears it, which marks its value as dealt with. An object as
            // "type", "features", "geometries" or "coordinates" falls to the default and stops the
            // reading.
            switch (take(objects.back())) {
            case Member::Geometry: return pushObject(Role::FeatureGeometry);
            // The `true` marks the feature's own property map, whose entries go to the
            // `properties` list instead of a PropertyMap in the frame.
            case Member::Properties: frames.emplace_back(Frame::Map, true); return true;
            // An object as "id" is skipped, so the feature ends up without an identifier.
            case Member::Id:
            case Member::Skip: frames.emplace_back(Frame::Skip); return true;
            default: return false;
            }
        case Frame::Features: return pushObject(Role::CollectionMember);
        case Frame::Geometries: return pushObject(Role::CollectionGeometry);
        case Frame::Map:
        // `frame` may dangle once emplace_back has grown the vector, hence the second back() to
        // reach the new frame.
        case Frame::List: frames.emplace_back(Frame::Map); frames.back().value = PropertyMap(); return true;
        case Frame::Skip: ++frame.depth; return true;
        default: return false;
        }
    }

    bool EndObject(rapidjson::SizeType) {
        --depth;
        Frame& frame = frames.back();
        switch (frame.kind) {
        case Frame::Object: return finishObject();
        case Frame::Map: {
            if (frame.topLevel) {
                // The entries are turned into the feature's map in one go. The list is then
                // cleared, so the next feature starts empty but reuses the memory.
                objects.back().feature.properties = CompactPropertyMap::fromEntries(properties);
                properties.clear();
                frames.pop_back();
                return true;
            }
            // The value is moved out before its frame goes, and the pop must precede scalar, which
            // stores into the frame on top. For {"a": {"b": 1}} the inner map is thus stored in
            // the outer one under "a".
            Value value = std::move(frame.value);
            frames.pop_back();
            return scalar(std::move(value));
        }
        case Frame::Skip: return leaveSkipped(frame);
        default: return false;
        }
    }

    bool StartArray() {
        if (++depth > directDepthLimit) return false;
        // A text whose outermost value is an array is no GeoJSON.
        if (frames.empty()) return false;
        Frame& frame = frames.back();
        switch (frame.kind) {
        case Frame::Object: {
            GeoObject& object = objects.back();
            switch (take(object)) {
            case Member::Features: frames.emplace_back(Frame::Features); return true;
            case Member::Geometries: frames.emplace_back(Frame::Geometries); return true;
            case Member::Coordinates:
                // Recorded before the opening bracket is added, so the object's range includes its
                // outer brackets, as CoordinateReader expects.
                object.coordinatesBegin = tokens.size();
                tokens.push_back({0, Token::Open});
                frames.emplace_back(Frame::Coordinates);
                return true;
            case Member::Id:
            case Member::Skip: frames.emplace_back(Frame::Skip); return true;
            default: return false;
            }
        }
        case Frame::Coordinates:
            tokens.push_back({0, Token::Open});
            // Counts the inner arrays alone; the outermost one opened the frame at depth 0.
            ++frame.depth;
            return true;
        case Frame::Map:
        case Frame::List: frames.emplace_back(Frame::List); frames.back().value = ValueList(); return true;
        case Frame::Skip: ++frame.depth; return true;
        // Reached for an array directly inside "features" or "geometries", whose elements have to
        // be objects; "geometries" also takes null.
        default: return false;
        }
    }

    bool EndArray(rapidjson::SizeType) {
        --depth;
        Frame& frame = frames.back();
        switch (frame.kind) {
        case Frame::Features:
        case Frame::Geometries: frames.pop_back(); return true;
        case Frame::Coordinates:
            tokens.push_back({0, Token::Close});
            // For [[1,2]] the first closing bracket finds depth 1 and lowers it to 0; the second
            // finds 0 and ends the coordinates.
            if (frame.depth > 0) {
                --frame.depth;
                return true;
            }
            // One past the closing bracket just added, making the range half-open.
            objects.back().coordinatesEnd = tokens.size();
            frames.pop_back();
            return true;
        case Frame::List: {
            Value value = std::move(frame.value);
            frames.pop_back();
            return scalar(std::move(value));
        }
        case Frame::Skip: return leaveSkipped(frame);
        default: return false;
        }
    }

private:
    // One open container. The Object frames match the entries of `objects` one to one and in
    // order, so an Object frame on top belongs to objects.back(). Arrays and objects within
    // coordinates or a skipped value get no frame of their own and are counted in `depth`.
    struct Frame {
        enum Kind : uint8_t { Object, Features, Geometries, Coordinates, Map, List, Skip };
        explicit Frame(Kind kind_, bool topLevel_ = false) : kind(kind_), topLevel(topLevel_) {}
        Kind kind;
        bool topLevel = false; // a feature's "properties"
        uint32_t depth = 0;    // arrays or objects open inside a skipped value or the coordinates
        std::string key;       // Map: the member whose value comes next
        Value value;           // a nested map or list being read
    };

    // Hands out the member awaiting its value and clears it, so one key is matched with one value.
    static Member take(GeoObject& object) {
        const Member member = object.pending;
        object.pending = Member::None;
        return member;
    }

    // Pushes to both stacks together; finishObject pops both. References into either vector held
    // from before may be invalid afterwards.
    bool pushObject(Role role) {
        objects.emplace_back(role);
        frames.emplace_back(Frame::Object);
        return true;
    }

    bool leaveSkipped(Frame& frame) {
        // A depth of 0 means that the skipped value itself ends here and not something nested in
        // it.
        if (frame.depth > 0) {
            --frame.depth;
            return true;
        }
        frames.pop_back();
        return true;
    }

    // A complete value outside a container of its own.
    bool scalar(Value value) {
        // A bare number, string, null or boolean as the whole text is refused.
        if (frames.empty()) return false;
        Frame& frame = frames.back();
        switch (frame.kind) {
        case Frame::Object: {
            GeoObject& object = objects.back();
            switch (take(object)) {
            case Member::Id:
                // The numeric type is kept: 7 becomes an unsigned identifier, -7 a signed one and
                // 1.5 a double. String identifiers were handled in String.
                if (const auto* u = value.getIf<uint64_t>()) object.feature.id = FeatureIdentifier(*u);
                else if (const auto* i = value.getIf<int64_t>()) object.feature.id = FeatureIdentifier(*i);
                else if (const auto* d = value.getIf<double>()) object.feature.id = FeatureIdentifier(*d);
                return true; // null and booleans are no identifier
            case Member::Geometry:
            case Member::Properties: return value.isNull(); // nothing, as when absent
            case Member::Skip: return true;
            default: return false;
            }
        }
        case Frame::Geometries:
            if (!value.isNull()) return false;
            // A null element becomes a default-constructed geometry, so it keeps its place in the
            // collection.
            objects.back().geometries.emplace_back();
            return true;
        case Frame::Coordinates:
            // Whole numbers arrive as integers and are widened, so 10 and 10.0 give the same
            // token. Null, booleans and strings among the coordinates stop the reading.
            if (const auto* d = value.getIf<double>()) tokens.push_back({*d, Token::Number});
            else if (const auto* u = value.getIf<uint64_t>()) tokens.push_back({double(*u), Token::Number});
            else if (const auto* i = value.getIf<int64_t>()) tokens.push_back({double(*i), Token::Number});
            else return false;
            return true;
        case Frame::Map:
            // The feature's own entries are appended in text order, repeated keys included; in a
            // nested map the later of two equal keys overwrites the earlier. The moved-from key is
            // assigned afresh by the next Key event.
            if (frame.topLevel) properties.emplace_back(std::move(frame.key), std::move(value));
            else std::get<PropertyMap>(frame.value.base())[frame.key] = std::move(value);
            return true;
        case Frame::List:
            std::get<ValueList>(frame.value.base()).push_back(std::move(value));
            return true;
        case Frame::Skip:
            return true;
        default:
            // Also reached by a plain value inside "features", null included.
            return false;
        }
    }

    bool geometryOf(GeoObject& object, G& out) {
        // A collection has no coordinates to interpret: its members were finished as objects of
        // their own and already stand in `geometries`. It still needs the member itself, although
        // the array may be empty.
        if (object.kind == Kind::GeometryCollection) {
            if (!object.has(Member::Geometries)) return false;
            out = std::move(object.geometries);
            return true;
        }
        // This refuses an object without a type, one of a foreign type, and a Feature where a
        // geometry is wanted.
        if (!isGeometry(object.kind) || !object.has(Member::Coordinates)) return false;
        // Pointers are formed only now, when no token is added until the reading is done.
        CoordinateReader in(tokens.data() + object.coordinatesBegin, tokens.data() + object.coordinatesEnd);
        const bool read = readCoordinates(object.kind, in, out);
        // Drops this geometry's tokens whether or not they could be read. The memory is reused, so
        // the list does not grow with the number of features.
        tokens.resize(object.coordinatesBegin);
        return read;
    }

    // Features are large and costly to move: when the collection is full,
    // room is made at once for as many more as the rest of the text holds
    // at the size of those read so far (a feature takes at least 19 bytes).
    void makeRoom(FeatureCollection& features) {
        const std::size_t count = features.size();
        // Does nothing while there is room. The first feature is left to the vector's own growth,
        // as there is no size to estimate from yet.
        if (count < features.capacity() || count == 0) return;
        const std::size_t at = position();
        // Prevents a division by zero, and an unsigned wrap-around of the remainder when the given
        // length is less than what was read.
        if (at == 0 || at >= length) return;
        const std::size_t rest = length - at;
        // Assumes that the rest resembles the part already read, plus a tenth: 100 features in the
        // first 10,000 of 1,000,000 bytes predict about 10,890 more. The byte limit below would
        // allow 52,106 and does not bind here; it matters when the early features are unusually
        // small.
        const double estimate = double(rest) * double(count) / double(at) * 1.1;
        const std::size_t most = rest / 19 + 1;
        features.reserve(count + std::max<std::size_t>(1, std::min(most, std::size_t(estimate) + 1)));
    }

    bool finishObject() {
        GeoObject& object = objects.back();
        // A key whose value was never taken means the object is incomplete.
        if (object.pending != Member::None) return false;
        bool ok = true;
        switch (object.role) {
        case Role::Document:
            // "type" is judged here, after all members are in. A collection must have "features",
            // a Feature needs neither "geometry" nor "properties", and any other type has to pass
            // as a geometry.
            if (object.kind == Kind::FeatureCollection) {
                ok = object.has(Member::Features);
                if (ok) result = GeoJSON(std::move(object.features));
            } else if (object.kind == Kind::Feature) {
                result = GeoJSON(std::move(object.feature));
            } else {
                G g;
                ok = geometryOf(object, g);
                if (ok) result = GeoJSON(std::move(g));
            }
            break;
        case Role::CollectionMember:
            ok = object.kind == Kind::Feature;
            if (ok) {
                // The finished object is still on top of the stack, so its parent is the entry
                // before it. This role is given inside a "features" array alone, so a parent
                // exists.
                FeatureCollection& features = objects[objects.size() - 2].features;
                // Called before the append, so that a full vector grows to the estimated size and
                // not by its own step.
                makeRoom(features);
                features.push_back(std::move(object.feature));
            }
            break;
        case Role::FeatureGeometry:
        case Role::CollectionGeometry: {
            G g;
            ok = geometryOf(object, g);
            if (!ok) break;
            GeoObject& parent = objects[objects.size() - 2];
            // The role and not the parent's type decides where the geometry goes, because the
            // parent's "type" may not have been read yet.
            if (object.role == Role::FeatureGeometry) parent.feature.geometry = std::move(g);
            else parent.geometries.push_back(std::move(g));
            break;
        }
        }
        // Popped last: `object` refers to the top entry and is used until here. Both stacks shrink
        // together to stay matched.
        objects.pop_back();
        frames.pop_back();
        return ok;
    }

    std::function<std::size_t()> position;
    // Serves the estimate in makeRoom alone.
    std::size_t length;
    std::vector<Frame> frames;
    std::vector<GeoObject> objects;
    // Shared by the geometries of the text; each object remembers its own range in it.
    std::vector<Token> tokens;
    // The entries of the feature "properties" being read.
    std::vector<CompactPropertyMap::value_type> properties;
    unsigned depth = 0;
};

// A text read in pieces, one piece in memory at a time, as the JSON reader's
// input. Like a memory stream it gives '\0' past the end.
class PieceStream {
public:
    using Ch = char;

    // The buffer holds at least one byte, since a size of 0 would leave no room to read into and
    // look like the end of the text. The first piece is loaded at once so that Peek works before
    // the first Take.
    PieceStream(const TextPieces& read_, std::size_t pieceSize)
        : read(read_), buffer(std::max<std::size_t>(1, pieceSize)) {
        // Both pointers start at the front of the buffer, so the first fill adds nothing to
        // `before`.
        at = end = buffer.data();
        fill();
    }

    // Take refills as soon as a piece is used up, so an empty buffer here means that the text has
    // ended and Peek never has to load.
    Ch Peek() const { return at != end ? *at : '\0'; }
    Ch Take() {
        // Past the end the place does not move, so Tell stays at the length of the text.
        if (at == end) return '\0';
        const Ch c = *at++;
        if (at == end) fill();
        return c;
    }
    // With pieces of 4096 bytes, ten bytes into the third piece give 8192 + 10 = 8202.
    std::size_t Tell() const { return before + std::size_t(at - buffer.data()); }

    // Only read, never written in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    void fill() {
        // Must come before the pointers are reset, as it adds the size of the piece being left.
        before += std::size_t(end - buffer.data());
        // The count is capped at the buffer's size so that `end` stays inside it. A count of 0
        // marks the end, after which `read` is not called again.
        const std::size_t got = ended ? 0 : std::min(read(buffer.data(), buffer.size()), buffer.size());
        ended = got == 0;
        at = buffer.data();
        end = at + got;
    }

    // Refers to the caller's function, which has to outlive the stream; in readDirect it is a
    // parameter and does.
    const TextPieces& read;
    std::vector<char> buffer;
    const char* at = nullptr;
    const char* end = nullptr;
    std::size_t before = 0; // bytes of the pieces before this one
    bool ended = false;
};

template <class Stream>
std::optional<GeoJSON> readFrom(Stream& input, std::size_t length) {
    // The lambda refers to `input`, which outlives the handler. The handler asks it for the place
    // reached when it estimates how many features are still to come.
    Handler handler([&input] { return input.Tell(); }, length);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> reader;
    // Malformed JSON and a handler that returned false both show up as a parse error, so the
    // caller sees one kind of failure.
    if (reader.Parse<rapidjson::kParseDefaultFlags>(input, handler).IsError()) return std::nullopt;
    return std::move(handler.result);
}

} // namespace

std::optional<GeoJSON> readDirect(std::string_view text) {
    // Takes the length explicitly, so the text needs no terminating NUL.
    rapidjson::MemoryStream input(text.data(), text.size());
    return readFrom(input, text.size());
}

// `size` feeds the estimate of features to come; the end of the text is where `read` gives 0
// bytes, whatever `size` says.
std::optional<GeoJSON> readDirect(const TextPieces& read, std::size_t size, std::size_t pieceSize) {
    PieceStream input(read, pieceSize);
    return readFrom(input, size);
}

} // namespace detail
} // namespace geojson
} // namespace navgl
