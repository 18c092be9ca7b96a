#pragma once

// Free functions over the value adapter, used by the converter templates.
// Each forwards to ValueAdapter<V>, which the value kind's own header
// specialises (json_adapter.hpp, qt_adapter.hpp).

#include "engine/base/value.hpp"
#include "engine/conversion/conversion.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace navgl {
struct GeoJSON;
namespace style {
namespace conversion {

// Called by eachMember with (member name, member value); an error stops the walk.
template <class V>
using MemberFunction = std::function<std::optional<Error>(const std::string&, const V&)>;

template <class V>
bool isUndefined(const V& value) { return ValueAdapter<V>::isUndefined(value); }

template <class V>
bool isArray(const V& value) { return ValueAdapter<V>::isArray(value); }

template <class V>
std::size_t arrayLength(const V& value) { return ValueAdapter<V>::arrayLength(value); }

// The element at `index` (JSON: passed through the current constant resolver).
template <class V>
V arrayMember(const V& value, std::size_t index) { return ValueAdapter<V>::arrayMember(value, index); }

template <class V>
bool isObject(const V& value) { return ValueAdapter<V>::isObject(value); }

// The member named `name`, not resolved as a style constant.
template <class V>
std::optional<V> objectMember(const V& value, const char* name) {
    return ValueAdapter<V>::objectMember(value, name);
}

// The members named in `names`, each as objectMember gives it, read in one go.
template <class V, std::size_t N>
std::array<std::optional<V>, N> objectMembers(const V& value, const std::array<const char*, N>& names) {
    std::array<std::string_view, N> keys;
    for (std::size_t i = 0; i < N; ++i) keys[i] = names[i];
    std::array<std::optional<V>, N> members;
    ValueAdapter<V>::objectMembers(value, keys.data(), N, members.data());
    return members;
}

// Visits the members (JSON: document order, values resolved; Qt: ascending key
// order). A value that is not an object has no members.
template <class V>
std::optional<Error> eachMember(const V& value, const MemberFunction<V>& fn) {
    return ValueAdapter<V>::eachMember(value, fn);
}

template <class V>
std::optional<bool> toBool(const V& value) { return ValueAdapter<V>::toBool(value); }

template <class V>
std::optional<float> toNumber(const V& value) { return ValueAdapter<V>::toNumber(value); }

template <class V>
std::optional<double> toDouble(const V& value) { return ValueAdapter<V>::toDouble(value); }

template <class V>
std::optional<std::string> toString(const V& value) { return ValueAdapter<V>::toString(value); }

template <class V>
std::optional<Value> toValue(const V& value) { return ValueAdapter<V>::toValue(value); }

// The value read as GeoJSON (JSON side: the GeoJSON reader's message). The Qt
// side is provided with the Qt map API's feature type.
template <class V, class G = GeoJSON>
std::optional<G> toGeoJSON(const V& value, Error& error) {
    return ValueAdapter<V>::toGeoJSON(value, error);
}

} // namespace conversion
} // namespace style
} // namespace navgl
