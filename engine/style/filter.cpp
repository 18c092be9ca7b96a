#include "engine/style/filter.hpp"

namespace navgl {
namespace style {

// Same kind and equal operands: keys and texts byte by byte, feature values
// only within the same value kind, lists element by element in order.
bool operator==(const Filter& a, const Filter& b) { return a.base() == b.base(); }

bool operator==(const AnyFilter& a, const AnyFilter& b) { return a.filters == b.filters; }
bool operator==(const AllFilter& a, const AllFilter& b) { return a.filters == b.filters; }
bool operator==(const NoneFilter& a, const NoneFilter& b) { return a.filters == b.filters; }

} // namespace style
} // namespace navgl
