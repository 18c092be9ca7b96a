#pragma once

// Text forms of the tile identifiers, for any identifier type with the usual
// members: canonical (z, x, y), overscaled (overscaledZ, wrap, canonical) and
// unwrapped (wrap, canonical).
//
//   canonical   "z/x/y"            "14/8190/5447"
//   overscaled  "z/x/y=>oz"        "14/8190/5447=>16" (no wrap)
//   unwrapped   "z/x/y+w" or "z/x/y-w"

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace navgl {
namespace util {

namespace tile_id_detail {

template <class, class = void>
struct IsCanonical : std::false_type {};
template <class T>
struct IsCanonical<T, std::void_t<decltype(std::declval<const T&>().z),
                                  decltype(std::declval<const T&>().x),
                                  decltype(std::declval<const T&>().y)>> : std::true_type {};

template <class, class = void>
struct IsOverscaled : std::false_type {};
template <class T>
struct IsOverscaled<T, std::void_t<decltype(std::declval<const T&>().overscaledZ),
                                   decltype(std::declval<const T&>().canonical)>>
    : std::true_type {};

template <class, class = void>
struct IsUnwrapped : std::false_type {};
template <class T>
struct IsUnwrapped<T, std::void_t<decltype(std::declval<const T&>().wrap),
                                  decltype(std::declval<const T&>().canonical)>>
    : std::bool_constant<!IsOverscaled<T>::value> {};

template <class T>
constexpr bool isTileID = IsCanonical<T>::value || IsOverscaled<T>::value || IsUnwrapped<T>::value;

} // namespace tile_id_detail

template <class Id, std::enable_if_t<tile_id_detail::isTileID<Id>, int> = 0>
std::string toString(const Id& id) {
    if constexpr (tile_id_detail::IsOverscaled<Id>::value) {
        return toString(id.canonical) + "=>" + std::to_string(unsigned(id.overscaledZ));
    } else if constexpr (tile_id_detail::IsUnwrapped<Id>::value) {
        const int wrap = int(id.wrap);
        return toString(id.canonical) + (wrap >= 0 ? "+" : "") + std::to_string(wrap);
    } else {
        return std::to_string(unsigned(id.z)) + "/" + std::to_string(id.x) + "/" +
               std::to_string(id.y);
    }
}

// For the identifiers' stream operators: `return util::writeTileID(os, id);`
template <class Id, std::enable_if_t<tile_id_detail::isTileID<Id>, int> = 0>
std::ostream& writeTileID(std::ostream& os, const Id& id) {
    return os << toString(id);
}

} // namespace util
} // namespace navgl
