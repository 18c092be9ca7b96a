// nmea_replay FILE: decodes a log of NMEA 0183 and AIS lines and prints one
// JSON object per decoded sentence or completed AIS message.

#include "app/nmea/nmea_replay.hpp"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: nmea_replay FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "nmea_replay: cannot open " << argv[1] << "\n";
        return 1;
    }
    std::ios::sync_with_stdio(false);
    auto counts = nmea::replayLog(in, std::cout, std::cerr);
    std::cout.flush();
    std::cerr << "nmea_replay: " << counts.lines << " lines, " << counts.sentences << " sentences, "
              << counts.aisMessages << " AIS messages, " << counts.errors << " errors\n";
    return std::cout ? 0 : 1;
}
