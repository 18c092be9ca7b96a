#pragma once

// Evaluation of a style layer's filter against one feature.
//
// Property values compare by one rule set: null against anything is false;
// bools only with bools (false below true); two unsigned or two signed
// integers exactly; any other pair of numbers as doubles (NaN compares false);
// strings byte by byte as unsigned bytes; anything else is false. Feature
// identifiers compare only within the same kind.

#include "engine/base/value.hpp"
#include "engine/style/filter.hpp"

#include <functional>
#include <optional>
#include <string>

namespace navgl {

class GeometryTileFeature;

using PropertyLookup = std::function<std::optional<Value>(const std::string& key)>;

// Reads the feature's identifier and type once and its properties as the
// filter needs them.
bool evaluate(const style::Filter& filter, const GeometryTileFeature& feature);

bool evaluate(const style::Filter& filter, FeatureType type, const std::optional<FeatureIdentifier>& id,
              const PropertyLookup& lookup);

// Whether a present identifier of the operand's kind equals it.
bool filterValueEquals(const std::optional<FeatureIdentifier>& id, const FeatureIdentifier& operand);
inline bool filterValueNotEquals(const std::optional<FeatureIdentifier>& id, const FeatureIdentifier& operand) {
    return !filterValueEquals(id, operand);
}

} // namespace navgl
