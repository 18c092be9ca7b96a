#pragma once

namespace navgl {
namespace style {

// The empty alternative of a property value: nothing set, the default applies.
class Undefined {};

inline bool operator==(const Undefined&, const Undefined&) { return true; }
inline bool operator!=(const Undefined&, const Undefined&) { return false; }

} // namespace style
} // namespace navgl
