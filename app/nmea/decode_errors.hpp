#pragma once

// The one-line diagnostics of failed sentence decoding, written on standard
// output unless a sink is given, and the limiters that keep a busy feed's
// diagnostics from flooding the log.

#include "engine/base/export.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nmea {

// Receives one diagnostic line, without the line end.
using DiagnosticSink = std::function<void(const std::string&)>;

// Writes the line and "\n" on standard output in one call.
QOV_EXPORT void writeDiagnosticToStdout(const std::string& line);

// The diagnostic of an exception caught while decoding `sentence`:
//   unknown sentence     "NMEA unknown: " + message
//   std::runtime_error   "NMEA/AIS runtime_error: " + message + " for sentence: [" + sentence + "]"
//   std::out_of_range    "NMEA/AIS out_of_range: " + message + " for sentence: [...]"
//   other std::exception "NMEA/AIS error: " + message + " for sentence: [...]"
//   anything else        no line
QOV_EXPORT std::optional<std::string> describeDecodeError(std::exception_ptr error, std::string_view sentence);

// The reason a refused sentence gives the user, from its diagnostic line:
// the message without the sentence and without the detail after its ": "
// ("checksum mismatch"), but a message that names the sentence type keeps
// what it says of it ("GGA: wrong number of fields (13)").
QOV_EXPORT std::string refusalReason(const std::string& diagnosticLine);

// Keeps a bad input from flooding the log: each kind of diagnostic is said
// once, its bytes escaped (control characters and bytes that are not UTF-8
// as "\xNN"), and the further ones of that kind are only counted; the count
// is said at the first one after each interval, "<kind>: N more in the last
// S s", and what is still counted at the end by flush.
//
// The kind is the line without its sentence (" for sentence: [...]") and,
// for a decoding error ("NMEA..."), without the detail after its second
// ": " ("NMEA/AIS error: checksum mismatch"); any other line is its own
// kind. At most kMaxKinds kinds are kept: past that, the counts are said
// and every kind starts again.
//
// Not thread-safe: one reader thread uses it.
class QOV_EXPORT DiagnosticLimiter {
public:
    static constexpr int64_t kIntervalMs = 60000;
    static constexpr size_t kMaxKinds = 64;

    // True when `line` was written (the first of its kind in its interval).
    bool say(const std::string& line, const DiagnosticSink& sink, int64_t nowMs);
    // Says the counts still held.
    void flush(const DiagnosticSink& sink, int64_t nowMs);

    static std::string kindOf(const std::string& line);

private:
    struct Kind {
        int64_t sinceMs = 0;
        uint64_t held = 0;
    };
    static void sayCount(const std::string& kind, const Kind& k, const DiagnosticSink& sink, int64_t nowMs);

    std::map<std::string, Kind> kinds_;
};

// Keeps a line that tells a changing state (the size of a store that a busy
// feed fills) from flooding the log: the first line is said at once, and
// after it a line at most once per interval. A line offered inside the
// interval waits; the newest waiting one is said by the first offer or poll
// once the interval is up, so the last state is told also after the feed
// has gone quiet (poll from a timer).
class QOV_EXPORT StateLineLimiter {
public:
    static constexpr int64_t kIntervalMs = 60000;

    void offer(std::string line, const DiagnosticSink& sink, int64_t nowMs);
    void poll(const DiagnosticSink& sink, int64_t nowMs);
    // Forgets what was said and what waits: the next line is said at once.
    void reset();

private:
    void say(const DiagnosticSink& sink, int64_t nowMs);

    bool said_ = false;
    int64_t saidMs_ = 0;
    std::optional<std::string> waiting_;
};

} // namespace nmea
