#pragma once

// Code-to-name and name-to-code lookup of small enumerations. Each
// enumeration defines its table once, in a .cpp file, with NAVGL_DEFINE_ENUM:
//
//   namespace navgl {
//   NAVGL_DEFINE_ENUM(style::LineCapType, {
//       { style::LineCapType::Round, "round" },
//       { style::LineCapType::Butt, "butt" },
//   })
//   }

#include "engine/base/export.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace navgl {

template <typename T>
class QOV_EXPORT Enum {
public:
    using Type = T;
    // The name of the value; null for a value outside the table.
    static const char* toString(T);
    // The value whose name equals the text exactly, if any.
    static std::optional<T> toEnum(const std::string&);
};

namespace enum_detail {

template <class T, std::size_t N>
const char* lookupName(const std::pair<T, const char*> (&table)[N], T value) {
    for (const auto& entry : table) {
        if (entry.first == value) {
            return entry.second;
        }
    }
    return nullptr;
}

template <class T, std::size_t N>
std::optional<T> lookupValue(const std::pair<T, const char*> (&table)[N], const std::string& text) {
    for (const auto& entry : table) {
        if (text == entry.second) {
            return entry.first;
        }
    }
    return std::nullopt;
}

} // namespace enum_detail
} // namespace navgl

#define NAVGL_DEFINE_ENUM(T, ...)                                                    \
    template <>                                                                      \
    const char* Enum<T>::toString(T value) {                                         \
        static const std::pair<T, const char*> table[] = __VA_ARGS__;                \
        return ::navgl::enum_detail::lookupName(table, value);                       \
    }                                                                                \
    template <>                                                                      \
    std::optional<T> Enum<T>::toEnum(const std::string& text) {                      \
        static const std::pair<T, const char*> table[] = __VA_ARGS__;                \
        return ::navgl::enum_detail::lookupValue(table, text);                       \
    }
