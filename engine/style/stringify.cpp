/*
 * Writes property values as JSON in the form style documents use. stringify visits the value with
 * ValueWriter, which writes null, a constant or a function object; functions go on to writeStops
 * and writeStopList, and single values end in the write overloads. The stopsKind table decides
 * which members a kind of stops gets.
 */
#include "engine/style/stringify.hpp"

#include "engine/style/enum.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <type_traits>

namespace navgl {
namespace style {

// NaN and the infinities have no JSON number form, so they are written as raw tokens; the result
// is then not strict JSON but still distinct text. Two NaN values give the same text although they
// compare unequal.
void writeNumber(JSONWriter& writer, double value) {
    if (std::isnan(value)) {
        writer.RawValue("NaN", 3, rapidjson::kNumberType);
    } else if (std::isinf(value)) {
        if (value < 0) writer.RawValue("-Infinity", 9, rapidjson::kNumberType);
        else writer.RawValue("Infinity", 8, rapidjson::kNumberType);
    } else {
        writer.Double(value);
    }
}

namespace {

// Widening to double shows the float's exact value: 0.1f is written as 0.10000000149011612. The
// write overloads stand above the templates that call them because those find only what is
// declared before them.
void write(JSONWriter& w, float v) { writeNumber(w, double(v)); }
void write(JSONWriter& w, bool v) { w.Bool(v); }
void write(JSONWriter& w, const std::string& v) {
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}
void write(JSONWriter& w, const Color& v) { write(w, v.stringify()); }
// Only the spherical parts are written, the same three that equality compares; x, y and z are
// derived from them.
void write(JSONWriter& w, const Position& v) {
    w.StartArray();
    write(w, v.radial);
    write(w, v.azimuthal);
    write(w, v.polar);
    w.EndArray();
}
template <size_t N>
void write(JSONWriter& w, const std::array<float, N>& v) {
    w.StartArray();
    for (float f : v) write(w, f);
    w.EndArray();
}
void write(JSONWriter& w, const std::vector<float>& v) {
    w.StartArray();
    for (float f : v) write(w, f);
    w.EndArray();
}
void write(JSONWriter& w, const std::vector<std::string>& v) {
    w.StartArray();
    for (const auto& s : v) write(w, s);
    w.EndArray();
}
// Restricted to enums so that it does not compete with the overloads for other types.
template <class E, class = std::enable_if_t<std::is_enum<E>::value>>
void write(JSONWriter& w, E v) {
    w.String(Enum<E>::toString(v));
}

void write(JSONWriter& w, const CategoricalValue& v) {
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            // Integers need their own branch: write has no int64_t overload, and the call would be
            // ambiguous between float and bool.
            if constexpr (std::is_same<X, bool>::value) w.Bool(x);
            else if constexpr (std::is_same<X, int64_t>::value) w.Int64(x);
            else write(w, x);
        },
        v);
}

void key(JSONWriter& w, const char* k) { w.Key(k); }

// Must be called inside an open object, as it starts with a key. The map yields stops in ascending
// input order, so a float stop from 5 to 2 gives "stops":[[5.0,2.0]].
template <class Input, class T>
void writeStopList(JSONWriter& w, const std::map<Input, T>& stops) {
    key(w, "stops");
    w.StartArray();
    for (const auto& stop : stops) {
        w.StartArray();
        write(w, stop.first);
        write(w, stop.second);
        w.EndArray();
    }
    w.EndArray();
}

// Composite stops, grouped by zoom, as one list of {zoom, value} inputs.
template <class Input, class T>
void writeStopList(JSONWriter& w, const std::map<float, std::map<Input, T>>& stops) {
    key(w, "stops");
    w.StartArray();
    for (const auto& outer : stops) {
        // The zoom is repeated for each inner stop: zoom 10 with 1 to 0.5 and 2 to 1 gives
        // [{"zoom":10.0,"value":1.0},0.5] and [{"zoom":10.0,"value":2.0},1.0]. A zoom with no
        // inner stops writes nothing.
        for (const auto& inner : outer.second) {
            w.StartArray();
            w.StartObject();
            key(w, "zoom");
            write(w, outer.first);
            key(w, "value");
            write(w, inner.first);
            w.EndObject();
            write(w, inner.second);
            w.EndArray();
        }
    }
    w.EndArray();
}

// What each kind of stops writes: the text of its "type", and whether it
// has a "base" and a "stops" list.
struct StopsKind {
    const char* type;
    bool based;
    bool listed;
};
// Fallback for unlisted kinds: its type is null, which the static_assert in writeStops turns into
// a compile error.
template <class S>
constexpr StopsKind stopsKind{};
template <class T>
constexpr StopsKind stopsKind<ExponentialStops<T>>{"exponential", true, true};
template <class T>
constexpr StopsKind stopsKind<IntervalStops<T>>{"interval", false, true};
template <class T>
constexpr StopsKind stopsKind<CategoricalStops<T>>{"categorical", false, true};
template <class T>
constexpr StopsKind stopsKind<IdentityStops<T>>{"identity", false, false};
template <class T>
constexpr StopsKind stopsKind<CompositeExponentialStops<T>>{"exponential", true, true};
template <class T>
constexpr StopsKind stopsKind<CompositeIntervalStops<T>>{"interval", false, true};
template <class T>
constexpr StopsKind stopsKind<CompositeCategoricalStops<T>>{"categorical", false, true};

template <class S>
void writeStops(JSONWriter& w, const S& s) {
    static_assert(stopsKind<S>.type != nullptr, "a kind of stops with no entry above");
    key(w, "type");
    w.String(stopsKind<S>.type);
    // The branch has to be constexpr, since a kind of stops without a base member would not
    // compile otherwise.
    if constexpr (stopsKind<S>.based) {
        key(w, "base");
        write(w, s.base);
    }
    if constexpr (stopsKind<S>.listed) {
        writeStopList(w, s.stops);
    }
}

template <class T>
void writeFunction(JSONWriter& w, const CameraFunction<T>& f) {
    w.StartObject();
    std::visit([&](const auto& stops) { writeStops(w, stops); }, f.stops);
    w.EndObject();
}

// Shared by source and composite functions, which differ only in their stops. An identity function
// on "height" without a default gives {"property":"height","type":"identity"}.
template <class F>
void writePropertyFunction(JSONWriter& w, const F& f) {
    w.StartObject();
    key(w, "property");
    write(w, f.property);
    std::visit([&](const auto& stops) { writeStops(w, stops); }, f.stops);
    // The key is left out when no default is set, so an absent default differs from any written
    // one.
    if (f.defaultValue) {
        key(w, "default");
        write(w, *f.defaultValue);
    }
    w.EndObject();
}

// One visitor for both value classes; a PropertyValue never reaches the last two overloads.
template <class T>
struct ValueWriter {
    JSONWriter& w;
    void operator()(const Undefined&) const { w.Null(); }
    void operator()(const T& constant) const { write(w, constant); }
    void operator()(const CameraFunction<T>& f) const { writeFunction(w, f); }
    void operator()(const SourceFunction<T>& f) const { writePropertyFunction(w, f); }
    void operator()(const CompositeFunction<T>& f) const { writePropertyFunction(w, f); }
};

} // namespace

template <class T>
void stringify(JSONWriter& writer, const PropertyValue<T>& value) {
    value.match(ValueWriter<T>{writer});
}

template <class T>
void stringify(JSONWriter& writer, const DataDrivenPropertyValue<T>& value) {
    value.match(ValueWriter<T>{writer});
}

// The templates are defined only here, so a value type has to be in the header's lists for other
// files to link against its stringify.
#define NAVGL_INSTANTIATE_STRINGIFY(T) template void stringify(JSONWriter&, const PropertyValue<T>&);
#define NAVGL_INSTANTIATE_STRINGIFY_DDS(T) \
    template void stringify(JSONWriter&, const DataDrivenPropertyValue<T>&);
NAVGL_PROPERTY_VALUE_TYPES(NAVGL_INSTANTIATE_STRINGIFY)
NAVGL_DATA_DRIVEN_PROPERTY_VALUE_TYPES(NAVGL_INSTANTIATE_STRINGIFY_DDS)

} // namespace style
} // namespace navgl
