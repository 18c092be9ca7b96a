/*
 * Presents RapidJSON values to converters as type tests, element and member access, and typed
 * scalar reads. Elements and members come out as pointers, while strings and numbers are copied.
 * The bool, number and string reads test the type first and give an empty optional on a mismatch
 * instead of coercing. No call keeps state between uses.
 */
#include "engine/conversion/json_adapter.hpp"

#include "engine/conversion/constant_resolver.hpp"

#include <rapidjson/document.h>

#include <cstring>
#include <string_view>

namespace navgl {
namespace style {
namespace conversion {

using V = const JSValue*;

// JSON null counts as undefined; a member that is absent shows up earlier, as the empty optional
// of objectMember.
bool ValueAdapter<V>::isUndefined(V value) { return value->IsNull(); }

bool ValueAdapter<V>::isArray(V value) { return value->IsArray(); }

// Size() may only be called on an array, so other kinds report 0 and a loop over the length simply
// does not run.
std::size_t ValueAdapter<V>::arrayLength(V value) { return value->IsArray() ? value->Size() : 0; }

V ValueAdapter<V>::arrayMember(V value, std::size_t index) {
    // The index is not tested here: the value must be an array and the index below arrayLength.
    return resolveConstant(&(*value)[static_cast<rapidjson::SizeType>(index)]);
}

bool ValueAdapter<V>::isObject(V value) { return value->IsObject(); }

namespace {

// A member's name against a wanted one: length and first character sort out
// nearly every other member before any compare call.
bool sameName(const JSValue& key, std::string_view name) {
    const std::size_t length = key.GetStringLength();
    if (length != name.size()) return false;
    const char* text = key.GetString();
    // The lengths are equal by now, so 0 means both names are empty and match; testing it first
    // keeps name[0] from being read on an empty view.
    return length == 0 || (text[0] == name[0] && std::memcmp(text, name.data(), length) == 0);
}

} // namespace

// Plain walks over the few members of a style object.
std::optional<V> ValueAdapter<V>::objectMember(V value, const char* name) {
    if (!value->IsObject()) {
        return std::nullopt;
    }
    const std::string_view wanted(name);
    for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it) {
        if (sameName(it->name, wanted)) return &it->value;
    }
    return std::nullopt;
}

void ValueAdapter<V>::objectMembers(V value, const std::string_view* names, std::size_t count,
                                    std::optional<V>* members) {
    if (!value->IsObject()) return;
    // One walk over the members; the first member of a name wins.
    for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it) {
        for (std::size_t i = 0; i < count; ++i) {
            // A filled slot is skipped, so slots must be empty on entry to receive anything. With
            // names {"a", "b"} and members b:1, a:2, b:3, the slots end as a=2 and b=1.
            if (!members[i] && sameName(it->name, names[i])) {
                members[i] = &it->value;
                break;
            }
        }
    }
}

std::optional<Error> ValueAdapter<V>::eachMember(V value, const MemberFunction<V>& fn) {
    // A value that is not an object has no members to visit.
    if (!value->IsObject()) {
        return std::nullopt;
    }
    for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it) {
        const std::string name(it->name.GetString(), it->name.GetStringLength());
        // The first error ends the walk, and later members are not visited.
        if (std::optional<Error> error = fn(name, resolveConstant(&it->value))) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<bool> ValueAdapter<V>::toBool(V value) {
    if (!value->IsBool()) {
        return std::nullopt;
    }
    return value->GetBool();
}

std::optional<float> ValueAdapter<V>::toNumber(V value) {
    if (!value->IsNumber()) {
        return std::nullopt;
    }
    return static_cast<float>(value->GetDouble());
}

std::optional<double> ValueAdapter<V>::toDouble(V value) {
    if (!value->IsNumber()) {
        return std::nullopt;
    }
    return value->GetDouble();
}

std::optional<std::string> ValueAdapter<V>::toString(V value) {
    if (!value->IsString()) {
        return std::nullopt;
    }
    // Passing the length keeps text after an embedded NUL, which a plain C string copy would cut
    // off.
    return std::string(value->GetString(), value->GetStringLength());
}

std::optional<Value> ValueAdapter<V>::toValue(V value) {
    switch (value->GetType()) {
    case rapidjson::kNullType:
    case rapidjson::kFalseType:
        return Value(false);
    case rapidjson::kTrueType:
        return Value(true);
    case rapidjson::kStringType:
        return Value(std::string(value->GetString(), value->GetStringLength()));
    case rapidjson::kNumberType:
        // The unsigned test comes first, so 5 gives an unsigned value, -5 a signed one and 2.5 a
        // double. Whole numbers thus keep all 64 bits where a double would round above 2^53.
        if (value->IsUint64()) {
            return Value(value->GetUint64());
        }
        if (value->IsInt64()) {
            return Value(value->GetInt64());
        }
        return Value(value->GetDouble());
    case rapidjson::kObjectType:
    case rapidjson::kArrayType:
        break;
    }
    // Arrays and objects have no scalar form and end up here.
    return std::nullopt;
}

} // namespace conversion
} // namespace style
} // namespace navgl
