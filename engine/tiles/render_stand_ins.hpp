#pragma once

// Declarations of renderer and GL types that tiles refer to.
//
// They stand in for the real types until the GL context, the buckets and
// render layers, the debug text bucket and the source query's option record
// are built; the change that brings each one replaces its line here. Tiles
// only pass these by reference or pointer. The decoded tile data and the
// rendered query's options come from the tile data.

#include "engine/tiledata/feature_index.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

namespace gl {
class Context; // the GL context that tiles upload through
} // namespace gl

class Bucket;           // the drawable data of one layer in one tile
class RenderLayer;      // a style layer as the renderer draws it

// The debug text bucket of a tile (tile id, load state and timestamps as
// line geometry). Stands in for the renderer's bucket, which derives from it.
class DebugBucket {
public:
    virtual ~DebugBucket() = default;
};

// Options of a source-feature query; stands in for the renderer's record.
struct SourceQueryOptions {
    std::optional<std::vector<std::string>> sourceLayers;
    std::optional<style::Filter> filter;
};

} // namespace navgl
