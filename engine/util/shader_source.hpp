#pragma once

// Assembly of shader source texts and the identifier of a program's sources
// in the program-binary cache.

#include "engine/base/export.hpp"

#include <string>

namespace navgl {
namespace shaders {

// The fixed fragment text placed between the define block and a program's
// source.
QOV_EXPORT const char* fragmentPrelude();

// defines + prelude + source, joined without separators. `defines` is the
// define block of the program parameters.
QOV_EXPORT std::string vertexSource(const std::string& defines, const std::string& source);
QOV_EXPORT std::string fragmentSource(const std::string& defines, const std::string& source);

// The same for any program-parameter record with a `defines` text member.
template <class Parameters, class = decltype(std::declval<const Parameters&>().defines)>
std::string vertexSource(const Parameters& parameters, const std::string& source) {
    return vertexSource(std::string(parameters.defines), source);
}

template <class Parameters, class = decltype(std::declval<const Parameters&>().defines)>
std::string fragmentSource(const Parameters& parameters, const std::string& source) {
    return fragmentSource(std::string(parameters.defines), source);
}

// FNV-1a of each complete source: the vertex hash in 16 hexadecimal digits,
// the fragment hash unpadded, then "v2".
QOV_EXPORT std::string programIdentifier(const std::string& vertexSource,
                                         const std::string& fragmentSource);

} // namespace shaders
} // namespace navgl
