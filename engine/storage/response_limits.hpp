#pragma once

// How large an answer from the network may grow, per kind of resource. The
// limit holds for the body as it arrives and, when the server sent it with a
// Content-Encoding, for the body once inflated: a transfer is cut as soon as
// it passes the limit, and the answer is an error for that resource alone.
// And how long a transfer may go without a byte: one that stalls (a server
// that takes the connection and never answers, or stops mid-body) ends as a
// connection error, which is retried later like any other.
//
// Held as one immutable snapshot that any thread may read; the settings (or
// a test) replace it whole.

#include "engine/base/export.hpp"
#include "engine/storage/resource.hpp"

#include <cstdint>
#include <memory>

namespace navgl {

struct QOV_EXPORT ResponseLimits {
    // Bytes; 0 means no limit.
    uint64_t tileBytes = uint64_t(4) << 20;        // vector and raster tiles
    uint64_t styleBytes = uint64_t(2) << 20;       // style documents
    uint64_t sourceBytes = uint64_t(1) << 20;      // tileset descriptions
    uint64_t glyphBytes = uint64_t(2) << 20;       // one glyph range
    uint64_t spriteJsonBytes = uint64_t(1) << 20;  // sprite index
    uint64_t spriteImageBytes = uint64_t(8) << 20; // sprite sheet
    uint64_t imageBytes = uint64_t(8) << 20;       // style images
    uint64_t otherBytes = uint64_t(8) << 20;       // anything else

    // Milliseconds without a byte sent or received; 0 means no limit.
    int stallMs = 60000;

    // The limit for a resource of this kind.
    uint64_t forKind(Resource::Kind kind) const;
};

using ResponseLimitsPtr = std::shared_ptr<const ResponseLimits>;

QOV_EXPORT ResponseLimitsPtr responseLimits();
// A null pointer brings back the defaults.
QOV_EXPORT void setResponseLimits(ResponseLimitsPtr limits);

} // namespace navgl
