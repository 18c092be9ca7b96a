#pragma once

// Cuts a byte stream into NMEA lines. A line feed or a carriage return ends
// a line, so CR LF, LF alone and CR alone (sent by some receivers) all work;
// empty lines (such as the one between CR and LF) are skipped. The bytes
// after the last line end wait for the next chunk.
//
// The pending part is bounded: a line longer than kMaxLineBytes (no NMEA or
// AIS sentence comes near it) is dropped whole, up to and including its line
// end, so a stream without line ends cannot grow the buffer without limit
// and no truncated tail is ever decoded as a line.

#include "engine/base/export.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nmea {

class QOV_EXPORT LineAssembler {
public:
    static constexpr size_t kMaxLineBytes = 4096;

    struct FeedResult {
        size_t lines = 0;          // complete non-empty lines handed out
        size_t droppedLines = 0;   // overlong lines that were cut off in this chunk
    };

    // Calls onLine for each complete line, in order. The view is valid only
    // during the call.
    FeedResult feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine);

    // Ends the pending line as if a line end had come (a UDP datagram is a
    // whole message: its last sentence ends with it). Calls onLine for it
    // when it is not empty; an overlong line being skipped ends too.
    void endLine(const std::function<void(std::string_view)>& onLine);

    // Forgets the pending line (and the rest of an overlong one): the bytes
    // that follow do not go on from it (a new connection).
    void clear() {
        pending_.clear();
        discarding_ = false;
    }

    // The incomplete last line held for the next chunk.
    const std::string& pending() const { return pending_; }
    // True while the rest of an overlong line is being skipped.
    bool discarding() const { return discarding_; }

private:
    std::string pending_;
    bool discarding_ = false;
};

} // namespace nmea
