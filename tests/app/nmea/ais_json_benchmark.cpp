// AIS to JSON, whole process: `nmea_replay LOG` against gpsd's
// `gpsdecode -j < LOG` (Debian gpsd-clients) on the same log of AIS lines
// (position reports of classes A and B, two-part static and voyage data,
// base stations, aids to navigation, class B static data), both written to
// /dev/null, each run in a process of its own pinned to one core, the two
// alternated; the medians of the wall times and their ratio. Goal: ours at
// least 5 times faster.
//
//   ais_json_benchmark [MESSAGES [RUNS [LOG]]]   (default 101000 messages,
//                                                 5 runs; LOG keeps the log)

#include "ais_test_encoder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string makeLog(size_t messages) {
    std::mt19937 rng(11);
    auto r = [&](uint64_t n) { return uint64_t(rng()) % n; };
    std::string log;
    int seq = 0;
    for (size_t m = 0; m < messages; ++m) {
        aistest::BitWriter w;
        const int kind = int(m % 10);
        const uint32_t mmsi = uint32_t(200000000 + r(500000000));
        if (kind < 5) { // class A position report
            w.u(1 + kind % 3, 6); w.u(0, 2); w.u(mmsi, 30);
            for (int k = 0; k < 4; ++k) w.u(r(1u << 30), 30);
            w.u(r(1u << 18), 18);
        } else if (kind < 7) { // class B position report
            w.u(18, 6); w.u(0, 2); w.u(mmsi, 30);
            for (int k = 0; k < 4; ++k) w.u(r(1u << 30), 30);
            w.u(r(1u << 18), 18);
        } else if (kind == 7) { // static and voyage data, two sentences
            w.u(5, 6); w.u(0, 2); w.u(mmsi, 30);
            for (int k = 0; k < 12; ++k) w.u(r(1u << 30), 30);
            w.u(r(1u << 26), 26);
        } else if (kind == 8) { // base station
            w.u(4, 6); w.u(0, 2); w.u(mmsi, 30);
            for (int k = 0; k < 4; ++k) w.u(r(1u << 30), 30);
            w.u(r(1u << 18), 18);
        } else { // class B static data, part A or B
            w.u(24, 6); w.u(0, 2); w.u(mmsi, 30);
            if (m % 20 == 9) {
                w.u(0, 2);
                for (int k = 0; k < 4; ++k) w.u(r(1u << 30), 30);
            } else {
                w.u(1, 2);
                for (int k = 0; k < 4; ++k) w.u(r(1u << 30), 30);
                w.u(r(1u << 16), 16);
            }
        }
        for (auto& s : aistest::vdmSentences(w, seq++ % 10)) log += s + "\r\n";
    }
    return log;
}

// Wall seconds of `argv` run with its standard input and output as given,
// pinned to `core`; a negative value when it could not run or failed.
double runPinned(const std::vector<std::string>& args, const char* in, int core) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(core, &set);
        sched_setaffinity(0, sizeof set, &set);
        if (in && !std::freopen(in, "rb", stdin)) _exit(126);
        if (!std::freopen("/dev/null", "wb", stdout)) _exit(126);
        if (!std::freopen("/dev/null", "wb", stderr)) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool readCount(const char* text, long min, long max, long& out) {
    const std::string s = text;
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(s);
    return out >= min && out <= max;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: ais_json_benchmark [MESSAGES [RUNS [LOG]]]\n";
    long messages = 101000, runs = 5;
    if (argc > 4 || (argc > 1 && !readCount(argv[1], 1, 100000000, messages)) ||
        (argc > 2 && !readCount(argv[2], 1, 101, runs))) {
        std::fprintf(stderr, "bad argument: %s\n%s", argc > 4 ? argv[4] : argv[argc > 2 ? 2 : 1], usage);
        return 2;
    }
    const std::string log = makeLog(size_t(messages));
    const std::filesystem::path path =
        argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path() / "ais_json_benchmark.nmea";
    {
        std::ofstream f(path, std::ios::binary);
        f << log;
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    const char* gpsdecode = "/usr/bin/gpsdecode";
    const bool peer = std::filesystem::exists(gpsdecode);
    const int core = sched_getcpu() >= 0 ? sched_getcpu() : 0;
    std::vector<double> ours, theirs;
    for (long run = 0; run < runs; ++run) {
        const double a = runPinned({NMEA_REPLAY_PATH, path.string()}, nullptr, core);
        if (a < 0) {
            std::fprintf(stderr, "nmea_replay failed\n");
            return 1;
        }
        ours.push_back(a);
        if (!peer) continue;
        const double b = runPinned({gpsdecode, "-j"}, path.string().c_str(), core);
        if (b < 0) {
            std::fprintf(stderr, "gpsdecode failed\n");
            return 1;
        }
        theirs.push_back(b);
    }
    if (argc <= 3) std::filesystem::remove(path);
    std::printf("log: %ld AIS messages, %.1f MB; both pinned to core %d, medians of %ld runs\n", messages,
                log.size() / 1048576.0, core, runs);
    std::printf("nmea_replay:  %.3f s\n", median(ours));
    if (!peer) {
        std::printf("gpsdecode: not installed (Debian gpsd-clients), no ratio\n");
        return 0;
    }
    std::printf("gpsdecode -j: %.3f s\n", median(theirs));
    std::printf("ratio: %.2f times faster (goal: 5)\n", median(theirs) / median(ours));
    return 0;
}
