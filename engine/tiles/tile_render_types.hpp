#pragma once

// Declarations of the renderer and GL types that tiles refer to (the GL
// context, buckets, render layers; tiles only pass these by reference or
// pointer), the base of a tile's debug text bucket and the options of a
// source-feature query. The decoded tile data and the rendered query's
// options come from the tile data.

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

// The debug text bucket a tile holds (tile id, load state and timestamps);
// DebugTextBucket (render_parameters.hpp) is the one made.
class DebugBucket {
public:
    virtual ~DebugBucket() = default;
};

// Options of a source-feature query (the map renderer's querySourceFeatures).
struct SourceQueryOptions {
    std::optional<std::vector<std::string>> sourceLayers;
    std::optional<style::Filter> filter;
};

} // namespace navgl
