/*
 * Compares, hashes and prints property values. Hashing and printing visit the active alternative
 * and recurse into lists and maps, and neither result depends on a map's iteration order: the hash
 * adds up the entries, the text sorts the keys. Values that compare equal must hash equal, because
 * std::hash of a value calls the hash here.
 */
#include "engine/base/value.hpp"

#include "engine/base/number_format.hpp"

#include <algorithm>

namespace navgl {

bool operator==(const Value& a, const Value& b) {
    // Comparing the bases picks the variant's own operator; comparing a and b directly would call
    // this function again. Elements of lists and maps do come back through it.
    return a.base() == b.base();
}

namespace {

inline size_t combine(size_t seed, size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

size_t hashValue(const Value& v) {
    // Seeding with the alternative's index sets apart values that differ only in type, such as
    // uint64 1 and int64 1, which compare unequal.
    size_t seed = v.index();
    std::visit(
        [&](const auto& alt) {
            using T = std::decay_t<decltype(alt)>;
            if constexpr (std::is_same_v<T, ValueList>) {
                // Order counts here, as it does in list equality: [1,2] and [2,1] normally hash
                // differently.
                for (const auto& e : alt) seed = combine(seed, hashValue(e));
            } else if constexpr (std::is_same_v<T, PropertyMap>) {
                // Unordered: the map's iteration order must not change the hash.
                size_t sum = 0;
                // Each key is mixed with its own value before the sum, so exchanging the values of
                // two keys normally changes the hash.
                for (const auto& [k, e] : alt)
                    sum += combine(std::hash<std::string>{}(k), hashValue(e));
                seed = combine(seed, sum);
            } else if constexpr (std::is_same_v<T, double>) {
                // +0.0 and -0.0 compare equal and must hash equal.
                seed = combine(seed, std::hash<double>{}(alt == 0.0 ? 0.0 : alt));
            } else {
                seed = combine(seed, std::hash<T>{}(alt));
            }
        },
        v.base());
    return seed;
}

std::string toDebugString(const Value& v) {
    return std::visit(
        [](const auto& alt) -> std::string {
            using T = std::decay_t<decltype(alt)>;
            if constexpr (std::is_same_v<T, NullValue>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return alt ? "true" : "false";
            } else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>) {
                return util::formatInteger(alt);
            } else if constexpr (std::is_same_v<T, double>) {
                return util::formatDouble(alt);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return '"' + alt + '"';
            } else if constexpr (std::is_same_v<T, ValueList>) {
                std::string out = "[";
                for (size_t i = 0; i < alt.size(); ++i) {
                    if (i) out += ",";
                    out += toDebugString(alt[i]);
                }
                return out + "]";
            } else {
                // PropertyMap is the one alternative left for this branch. Pointers spare copies
                // of the keys and stay valid because the map is not changed meanwhile.
                std::vector<const std::string*> keys;
                for (const auto& kv : alt) keys.push_back(&kv.first);
                std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
                std::string out = "{";
                for (size_t i = 0; i < keys.size(); ++i) {
                    if (i) out += ",";
                    out += '"' + *keys[i] + "\":" + toDebugString(alt.at(*keys[i]));
                }
                return out + "}";
            }
        },
        v.base());
}

} // namespace navgl
