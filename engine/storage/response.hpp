#pragma once

// The answer of a file source to one resource request.

#include "engine/base/export.hpp"
#include "engine/storage/resource.hpp"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

// A tile that an answer names instead of (or as a notice about) data.
struct TileRedirect {
    // Zoom, column and row of the named tile (rows counted from the north).
    struct Target {
        uint8_t z = 0;
        uint32_t x = 0;
        uint32_t y = 0;
        bool operator==(const Target& o) const { return z == o.z && x == o.x && y == o.y; }
        bool operator!=(const Target& o) const { return !(*this == o); }
    };

    enum Flags : int32_t {
        Plain = 0,   // draw `target` in place of the requested tile
        Missing = 1, // not-found notice: `target` does not exist
        Mark = 2,    // with Missing: `target` is a zoom-7 chart cell without tiles
    };

    Target target;
    int32_t flags = Plain;

    bool operator==(const TileRedirect& o) const { return target == o.target && flags == o.flags; }
    bool operator!=(const TileRedirect& o) const { return !(*this == o); }
};

class QOV_EXPORT Response {
public:
    class QOV_EXPORT Error {
    public:
        enum class Reason : uint8_t {
            Success = 1,
            NotFound = 2,
            Server = 3,
            Connection = 4,
            RateLimit = 5,
            Other = 6,
            NotFoundInFileOnlyMode = 7,
        };

        Error(Reason reason, std::string message = {}, std::optional<Timestamp> retryAfter = std::nullopt);

        Reason reason;
        std::string message;
        std::optional<Timestamp> retryAfter;
    };

    Response() = default;
    Response(const Response&);
    Response& operator=(const Response&);
    Response(Response&&) noexcept = default;
    Response& operator=(Response&&) noexcept = default;
    ~Response() = default;

    // Unscrambles (or scrambles: the transform is its own inverse) the data
    // with a repeating key: byte i becomes data[i] ^ key[i % key.size()].
    // Leaves errors, not-modified answers, missing or empty data and an
    // empty key alone. Data shared with other responses is not touched:
    // this response gets a new string.
    void xorWithKey(const std::vector<uint8_t>& key);

    std::unique_ptr<Error> error; // null when the request succeeded
    bool noContent = false;
    bool notModified = false;
    bool mustRevalidate = false;
    // Read from a local tile store or tile folder, which a request answers
    // alike by every loading method: asking the network after it would read
    // the same place again.
    bool local = false;
    std::shared_ptr<const std::string> data;
    std::optional<Timestamp> modified;
    std::optional<Timestamp> expires;
    std::optional<std::string> etag;
    std::optional<TileRedirect> tileRedirect;
};

// "Response::Error::Reason::NotFound" etc.; values outside 1..7 write nothing.
QOV_EXPORT std::ostream& operator<<(std::ostream&, Response::Error::Reason);

} // namespace navgl
