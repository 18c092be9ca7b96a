#pragma once

// The conversion framework: one converter per target type turns one untyped
// style value into a typed result or fails with one message.
//
// A converter is a function object `Converter<T>` whose call operator is a
// template over the value kind V:
//   - `const JSValue*`: a value of a parsed style document, read in place;
//   - `QVariant`: a value handed in through the Qt map API.
// The call operators are declared here and defined in the *_impl.hpp headers;
// they are instantiated for both value kinds in this folder's .cpp files, so
// users include only the declarations.

#include "engine/base/export.hpp"

#include <rapidjson/fwd.h>

#include <optional>
#include <utility>
#include <string>

class QVariant;

namespace navgl {

// A JSON value of a style document (UTF-8, pool allocated).
using JSValue = rapidjson::Value;
using JSDocument = rapidjson::Document;

namespace style {
namespace conversion {

// The message of the last failed conversion. A converter that fails replaces
// the message and returns nothing; one that succeeds leaves it untouched.
struct Error {
    std::string message;
};

// Specialised per target type. Each specialisation has
//   template <class V> std::optional<T> operator()(const V& value, Error& error) const;
template <class T, class Enable = void>
struct Converter;

// Converts `value` to T; see Converter.
template <class T, class V, class... Args>
std::optional<T> convert(const V& value, Error& error, Args&&... args) {
    return Converter<T>()(value, error, std::forward<Args>(args)...);
}

// The value adapter: the operations every converter uses on a value of kind V.
// Specialised for `const JSValue*` (json_adapter.hpp) and `QVariant`
// (qt_adapter.hpp).
template <class V>
struct ValueAdapter;

} // namespace conversion
} // namespace style
} // namespace navgl
