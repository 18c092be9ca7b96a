#pragma once

// Decodes a log of mixed NMEA 0183 and AIS lines into JSON: one object per
// line on `out` for every decoded sentence and every completed AIS message;
// the diagnostics of lines that do not decode go to `diagnostics`.
//
// A sentence's object lists its values in the order of the sentence table
// (nmea0183_sentences.def), each under its member name in snake case unless
// the writer names it otherwise; unset values are left out.

#include "app/nmea/ais.hpp"
#include "app/nmea/nmea0183.hpp"
#include "engine/base/export.hpp"

#include <iosfwd>
#include <string>

namespace nmea {

QOV_EXPORT std::string toJson(const nmea0183::Sentence& sentence);
QOV_EXPORT std::string toJson(const ais::AisMsg& message);

struct ReplayCounts {
    size_t lines = 0;
    size_t sentences = 0;     // NMEA sentences decoded
    size_t aisMessages = 0;   // AIS messages completed
    size_t errors = 0;        // lines that did not decode
};

// The year a replay places two-digit years nearest unless told the log's
// own: 69 to 99 read as 1969 to 1999, 00 to 68 as 2000 to 2068 (the rule
// of POSIX's %y). A replay of a log gives the same output on any day.
constexpr int kReplayReferenceYear = 2019;

// Times are written "hh:mm:ss" with the second's fraction as read
// ("02:05:09.5"). `referenceYear` places two-digit years (nmea0183::parse).
QOV_EXPORT ReplayCounts replayLog(std::istream& in, std::ostream& out, std::ostream& diagnostics,
                                  int referenceYear = kReplayReferenceYear);

} // namespace nmea
