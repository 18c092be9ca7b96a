#pragma once

// Categorical stops: a property value chosen by a feature value from a fixed
// set of keys. Keys are bool, signed 64-bit integer or text and are equal
// only within one kind (true is not 1, "1" is not 1).

#include "engine/base/export.hpp"
#include "engine/base/value.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace navgl {
namespace style {

using CategoricalValue = std::variant<bool, int64_t, std::string>;

// The key of a feature value: unsigned integers keep their bits, doubles are
// truncated toward zero; null, lists, maps and doubles that are not finite or
// do not fit a signed 64-bit integer give none.
QOV_EXPORT std::optional<CategoricalValue> categoricalValue(const Value& value);

template <class T>
class CategoricalStops {
public:
    using Stops = std::map<CategoricalValue, T>;

    CategoricalStops() = default;
    explicit CategoricalStops(Stops stops_) : stops(std::move(stops_)) {}

    std::optional<T> evaluate(const Value& value) const {
        auto key = categoricalValue(value);
        if (!key) {
            return std::nullopt;
        }
        auto it = stops.find(*key);
        if (it == stops.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    friend bool operator==(const CategoricalStops& a, const CategoricalStops& b) {
        return a.stops == b.stops;
    }

    Stops stops;
};

} // namespace style
} // namespace navgl
