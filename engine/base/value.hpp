#pragma once

// Feature property values and feature identifiers.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace navgl {

struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
    friend bool operator!=(NullValue, NullValue) { return false; }
};

struct Value;
using ValueList = std::vector<Value>;
using PropertyMap = std::unordered_map<std::string, Value>;

using ValueBase =
    std::variant<NullValue, bool, uint64_t, int64_t, double, std::string, ValueList, PropertyMap>;

// A feature property value: null, bool, unsigned 64-bit, signed 64-bit, double,
// text, a list of values or a map from text to value. Equality is strict on the
// alternative: uint64 1 and int64 1 are different values.
struct Value : ValueBase {
    using ValueBase::ValueBase;
    Value() = default;
    Value(const char* s) : ValueBase(std::string(s)) {}
    Value(int v) : ValueBase(int64_t(v)) {}
    Value(unsigned v) : ValueBase(uint64_t(v)) {}
    Value(float v) : ValueBase(double(v)) {}

    const ValueBase& base() const { return *this; }
    ValueBase& base() { return *this; }

    bool isNull() const { return std::holds_alternative<NullValue>(*this); }
    template <class T>
    const T* getIf() const { return std::get_if<T>(&base()); }
    template <class T>
    T* getIf() { return std::get_if<T>(&base()); }

    QOV_EXPORT friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }
};

// A feature identifier; a default-constructed identifier is the unsigned 0.
using FeatureIdentifier = std::variant<uint64_t, int64_t, double, std::string>;

// A feature in longitude and latitude (or any double plane).
struct Feature {
    geometry::geometry<double> geometry;
    PropertyMap properties;
    std::optional<FeatureIdentifier> id;

    friend bool operator==(const Feature& a, const Feature& b) {
        return a.geometry == b.geometry && a.properties == b.properties && a.id == b.id;
    }
    friend bool operator!=(const Feature& a, const Feature& b) { return !(a == b); }
};

QOV_EXPORT size_t hashValue(const Value& v);

// Short human-readable form for messages and diagnostics (not a serialisation).
QOV_EXPORT std::string toDebugString(const Value& v);

} // namespace navgl

template <>
struct std::hash<navgl::NullValue> {
    size_t operator()(navgl::NullValue) const noexcept { return 0x6e756c6cu; }
};

template <>
struct std::hash<navgl::Value> {
    size_t operator()(const navgl::Value& v) const noexcept { return navgl::hashValue(v); }
};
