#pragma once

// The HTTP client of the engine, on Qt networking. Requests for the same URL
// with the same validators that overlap in time share one transfer. The
// source neither retries nor limits the number of transfers: the online file
// source does both. Each transfer keeps to the limits of ResponseLimits (its
// size, and the stall and pace of its body, measured on the source's clock).
// Everything here belongs to the thread that made the source, whose event
// loop delivers the replies.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/storage/request_clock.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace navgl {

class QOV_EXPORT HTTPFileSource final : public FileSource {
public:
    explicit HTTPFileSource(std::shared_ptr<RequestClock> clock = RequestClock::system());
    ~HTTPFileSource() override;

    // The callback runs at most once, from this thread's event loop, never
    // inside this call; not at all when the handle goes first.
    std::unique_ptr<AsyncRequest> request(const Resource&, Callback) override;

    // How many transfers the callers keep running at most.
    static uint32_t maximumConcurrentRequests() { return 20; }

    // Transfers in flight.
    std::size_t transferCount() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

namespace http {

// The "User-Agent" of every request.
QOV_EXPORT const std::string& userAgent();

// An X-TILE-REDIRECT value as written, before it is checked against the
// requested tile.
struct RawTileRedirect {
    int64_t z = 0;
    int64_t x = 0;
    int64_t y = 0;
    int32_t flags = TileRedirect::Plain;
};

// Reads an X-TILE-REDIRECT value: "z/x/y" or "notfound:z/x/y[:n]". Nothing
// for an empty or unreadable value; a malformed number also writes
// "Could not parse X-TILE-REDIRECT:<text>" to standard error.
QOV_EXPORT std::optional<RawTileRedirect> parseTileRedirect(const std::string& value);

// The redirect when it names the requested tile or one of its ancestors,
// with column and row inside the grid of its zoom; nothing otherwise. Only
// tile resources take redirects.
QOV_EXPORT std::optional<TileRedirect> acceptRedirect(const RawTileRedirect&, const Resource&);

} // namespace http
} // namespace navgl
