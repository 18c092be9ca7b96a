// nmea_replay [--year YYYY] FILE: decodes a log of NMEA 0183 and AIS lines
// and prints one JSON object per decoded sentence or completed AIS message.
// Two-digit years are placed nearest YYYY (the year the log was recorded),
// or by a fixed rule without it (69 to 99 in 1969 to 1999, 00 to 68 in
// 2000 to 2068), never by the computer's clock.

#include "app/nmea/nmea_replay.hpp"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: nmea_replay [--year YYYY] FILE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int referenceYear = nmea::kReplayReferenceYear;
    int at = 1;
    if (argc > 1 && std::strcmp(argv[1], "--year") == 0) {
        if (argc < 3) return usage();
        const char* text = argv[2];
        const char* end = text + std::strlen(text);
        const auto [ptr, ec] = std::from_chars(text, end, referenceYear);
        if (ec != std::errc() || ptr != end || referenceYear < 1000 || referenceYear > 9999) {
            std::cerr << "nmea_replay: --year needs a four-digit year, not \"" << text << "\"\n";
            return 2;
        }
        at = 3;
    }
    if (argc != at + 1) return usage();
    std::ifstream in(argv[at], std::ios::binary);
    if (!in) {
        std::cerr << "nmea_replay: cannot open " << argv[at] << "\n";
        return 1;
    }
    std::ios::sync_with_stdio(false);
    auto counts = nmea::replayLog(in, std::cout, std::cerr, referenceYear);
    std::cout.flush();
    std::cerr << "nmea_replay: " << counts.lines << " lines, " << counts.sentences << " sentences, "
              << counts.aisMessages << " AIS messages, " << counts.errors << " errors\n";
    return std::cout ? 0 : 1;
}
