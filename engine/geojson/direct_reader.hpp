#pragma once

// Reading GeoJSON text straight into GeoJSON values, without building a JSON
// document first. It takes the members of an object in any order and gives
// exactly what converting the parsed document gives. It declines (returns
// nothing) for anything it does not read itself: every syntax or structure
// fault, repeated GeoJSON members, nesting deeper than `directDepthLimit`, and
// a few odd but valid forms; `parse` then reads the text through a document,
// which also words the error.

#include "engine/geojson/geojson.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace navgl {
namespace geojson {
namespace detail {

constexpr unsigned directDepthLimit = 100;

std::optional<GeoJSON> readDirect(std::string_view text);

// The same for the text that `read` gives, a piece of at most `pieceSize`
// bytes at a time; `size` is the text's length when known (0 when not), used
// only to make room for the features.
std::optional<GeoJSON> readDirect(const geojson::TextPieces& read, std::size_t size, std::size_t pieceSize);

} // namespace detail
} // namespace geojson
} // namespace navgl
