// Sentences per second through line assembly and decoding on a 10 MB log
// of mixed NMEA and AIS lines, and the time gpsdecode (Debian gpsd-clients)
// takes on the same log, as a ratio. Goal: at least 5 times faster.
//
//   nmea_decode_benchmark [MEGABYTES]

#include "app/nmea/ais.hpp"
#include "app/nmea/instruments.hpp"
#include "app/nmea/line_assembler.hpp"
#include "app/nmea/nmea0183.hpp"

#include "ais_test_encoder.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// Appends whole rounds of sentences until the log reaches the asked size. The size is checked only
// between rounds, so the result overshoots by up to one round and always ends on a complete line.
std::string makeLog(size_t bytes) {
    // The fixed seed makes every run build the same log, so timings stay comparable.
    std::mt19937 rng(7);
    auto r = [&](uint64_t n) { return uint64_t(rng()) % n; };
    std::string log;
    int seq = 0;
    while (log.size() < bytes) {
        // Own-ship and instrument sentences.
        log += "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        log += "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
        log += nmea0183::withChecksum("$WIMWV,045.0,R,10.0,N,A") + "\r\n";
        log += nmea0183::withChecksum("$SDDBT,32.8,f,10.0,M,5.5,F") + "\r\n";
        // AIS traffic: position reports dominate.
        for (int k = 0; k < 6; ++k) {
            aistest::BitWriter w;
            // Odd k gives type 1 and even k type 18, three of each per round. The MMSI falls in
            // 200000000 to 699999999, which fits its 30 bits.
            w.u(k % 2 ? 1 : 18, 6); w.u(0, 2); w.u(200000000 + r(500000000), 30);
            w.u(r(1u << 30), 30); w.u(r(1u << 30), 30); w.u(r(1u << 30), 30); w.u(r(1u << 30), 30);
            w.u(r(1u << 30), 30); w.u(r(1u << 10), 10);
            for (auto& s : aistest::vdmSentences(w, 0)) log += s + "\r\n";
        }
        aistest::BitWriter s5;
        s5.u(5, 6); s5.u(0, 2); s5.u(200000000 + r(500000000), 30);
        // With the 38 bits above and the 26 below, this makes 38 + 360 + 26 = 424 bits.
        for (int k = 0; k < 12; ++k) s5.u(r(1u << 30), 30);
        s5.u(r(1u << 26), 26);
        // The modulo keeps the sequence number to one digit: 0 to 9, then 0 again.
        for (auto& s : aistest::vdmSentences(s5, seq++ % 10)) log += s + "\r\n";
    }
    return log;
}

struct Counts {
    size_t lines = 0, fixes = 0, instruments = 0, ais = 0, errors = 0;
};

// Both assemblers and the instrument state are local, so each timed run starts fresh.
Counts decodeAll(const std::string& log) {
    Counts c;
    nmea::LineAssembler lines;
    ais::VdmAssembler aisStream;
    nmea::RawInstrumentsData instruments([](const std::string&) {});
    auto onLine = [&](std::string_view line) {
        ++c.lines;
        // Caught per line, so a sentence that throws costs one error and the rest of the log is
        // still decoded.
        try {
            auto res = aisStream.addLine(line);
            if (res == ais::AddResult::Refused) ++c.errors;
            // Only lines that are not AIS go on to the NMEA parser; a refused one has been counted
            // and stops here too.
            if (res != ais::AddResult::NotAis) return;
            auto s = nmea0183::parse(line);
            if (nmea::gpsFixOf(s).hasPosition()) ++c.fixes;
            else if (instruments.addParsed(s) && instruments.toInstrumentsData()) ++c.instruments;
        } catch (...) {
            ++c.errors;
        }
    };
    // Chunk ends fall in the middle of lines, so joining the pieces is part of what is timed.
    const size_t chunk = 1024;
    for (size_t pos = 0; pos < log.size(); pos += chunk) {
        // Messages are drained after each chunk. They are counted rather than sentences, so one
        // split over two lines adds two to lines and one to ais.
        lines.feed(std::string_view(log).substr(pos, chunk), onLine);
        while (auto m = aisStream.popMessage()) c.ais += m->ok() ? 1 : 0;
    }
    return c;
}

} // namespace

// The log size in megabytes from the only argument: a whole number from 1
// to 1024. Anything else (another argument, text, a sign, a fraction) is
// refused, so that no run times an empty or meaningless log.
bool readMegabytes(int argc, char** argv, size_t& mb) {
    mb = 10;
    if (argc == 1)
        return true;
    if (argc > 2)
        return false;
    const std::string arg = argv[1];
    // At most four digits keeps stoul from throwing or overflowing. "0" and "9999" pass here and
    // fail the range check below.
    if (arg.empty() || arg.size() > 4 || arg.find_first_not_of("0123456789") != std::string::npos)
        return false;
    mb = size_t(std::stoul(arg));
    return mb >= 1 && mb <= 1024;
}

int main(int argc, char** argv) {
    const char* usage = "usage: nmea_decode_benchmark [MEGABYTES]\n"
                        "  MEGABYTES: size of the generated log, a whole number from 1 to 1024 (default 10)\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    size_t mb = 0;
    if (!readMegabytes(argc, argv, mb)) {
        if (argc > 2)
            std::fprintf(stderr, "unexpected argument: %s\n", argv[2]);
        else
            std::fprintf(stderr, "bad argument: %s (not a whole number from 1 to 1024)\n", argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    std::string log = makeLog(mb * 1024 * 1024);

    using clock = std::chrono::steady_clock;
    Counts c;
    // Larger than any real run, so the first time measured replaces it.
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto t0 = clock::now();
        c = decodeAll(log);
        best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
    }
    std::printf("log: %.1f MB, %zu lines (%zu fixes, %zu instrument readings, %zu AIS messages, %zu errors)\n",
                log.size() / 1048576.0, c.lines, c.fixes, c.instruments, c.ais, c.errors);
    std::printf("ours: %.3f s, %.0f sentences/s\n", best, c.lines / best);

    const char* tool = "/usr/bin/gpsdecode";
    if (!std::filesystem::exists(tool)) {
        std::printf("gpsdecode: not installed (Debian gpsd-clients), no ratio\n");
        return 0;
    }
    auto path = std::filesystem::temp_directory_path() / "nmea_benchmark_log.nmea";
    {
        // The scope closes the stream, flushing the whole log to disk before the tool reads it.
        std::ofstream f(path, std::ios::binary);
        f << log;
    }
    std::string cmd = std::string(tool) + " -j < '" + path.string() + "' > /dev/null";
    auto t0 = clock::now();
    int rc = std::system(cmd.c_str());
    // This time includes starting the shell and the tool and reading the file.
    double gpsd = std::chrono::duration<double>(clock::now() - t0).count();
    std::filesystem::remove(path);
    std::printf("gpsdecode: %.3f s (exit %d)\n", gpsd, rc);
    std::printf("ratio: %.1f times faster (goal: 5)\n", gpsd / best);
    return 0;
}
