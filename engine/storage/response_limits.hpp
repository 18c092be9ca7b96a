#pragma once

// How large an answer from the network may grow, per kind of resource. The
// limit holds for the body as it arrives and, when the server sent it with a
// Content-Encoding, for the body once inflated: a transfer is cut as soon as
// it passes the limit, and the answer is an error for that resource alone.
// And how long a transfer may go without a byte: one that stalls (a server
// that takes the connection and never answers, or stops mid-body) ends as a
// connection error, which is retried later like any other. Once its body has
// begun, a transfer must also keep a pace: one that moves less than
// `minBytesPerSecond` on average over a stall period (a server that drips a
// byte now and then, and so never stalls) ends the same way.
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
    // The slowest average a body may arrive at over each stall period, once
    // its first byte is in; 0 means no floor. A link of 2.4 kbit/s (a
    // satellite phone, some 300 bytes a second) keeps it with room to spare;
    // a server that drips a byte a second is cut after one period.
    uint64_t minBytesPerSecond = 64;

    // The limit for a resource of this kind.
    uint64_t forKind(Resource::Kind kind) const;
};

using ResponseLimitsPtr = std::shared_ptr<const ResponseLimits>;

QOV_EXPORT ResponseLimitsPtr responseLimits();
// A null pointer brings back the defaults.
QOV_EXPORT void setResponseLimits(ResponseLimitsPtr limits);

} // namespace navgl
