#pragma once

// Reading JSON text into a document without letting deep nesting exhaust the
// stack: text nested at most `recursiveDepthLimit` levels is read by the fast
// recursive reader, deeper text by the iterative one.

#include "engine/base/export.hpp"

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <string_view>

namespace navgl {

constexpr unsigned recursiveDepthLimit = 128;

// Nothing on success; otherwise "<offset> - <message>" and `document` is left
// as it was.
QOV_EXPORT std::optional<std::string> parseJSON(rapidjson::Document& document, std::string_view text);

// The same, faster: reads a copy of `text` made in `buffer` in place, so the
// document's strings point into `buffer`, which must outlive the document
// and stay unchanged.
QOV_EXPORT std::optional<std::string> parseJSONInPlace(rapidjson::Document& document, std::string_view text,
                                                       std::string& buffer);

} // namespace navgl
