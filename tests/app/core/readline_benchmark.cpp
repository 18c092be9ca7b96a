// readLine throughput over a gzip file of about 200 MB of text (generated at
// start in a temporary folder), through the application's file stream and,
// as the peer, raw zlib inflate of the same file with a line split on top.

#include "app/core/streams.hpp"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// 209,715,200 bytes of text before compression. The generator stops after the first chunk that
// reaches this, so the real size, kept in textBytes, is slightly larger.
constexpr size_t kTargetBytes = 200u * 1024u * 1024u;

struct GzipFixture {
    QTemporaryDir dir;
    std::string path;
    size_t textBytes = 0;

    GzipFixture() {
        path = (dir.path() + QStringLiteral("/track.txt.gz")).toStdString();
        gzFile f = gzopen(path.c_str(), "wb6");
        std::string chunk;
        // A fixed start value gives the same text on each run, which keeps results comparable. It
        // must not be zero, because the shifts and XORs below would then yield zero for ever.
        uint32_t state = 2463534242u;
        char line[128];
        while (textBytes < kTargetBytes) {
            chunk.clear();
            for (int i = 0; i < 4096; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // The remainder is cast to int before the minus sign; negating the unsigned value
                // would wrap to a huge number. The longest line has 38 characters, far below the
                // 128 of the buffer.
                const int n = std::snprintf(line, sizeof line, "%u,%d.%06u,%d.%06u,%u.%u\n", 1700000000u + state % 86400u,
                                            static_cast<int>(state % 90), state % 1000000u,
                                            -static_cast<int>(state % 180), (state >> 7) % 1000000u, state % 40u,
                                            state % 10u);
                chunk.append(line, static_cast<size_t>(n));
            }
            gzwrite(f, chunk.data(), static_cast<unsigned>(chunk.size()));
            textBytes += chunk.size();
        }
        gzclose(f);
    }
};

// Built on the first call and then shared. The benchmarks call this before their timed loop, so
// generating the file is not measured.
GzipFixture& fixture() {
    static GzipFixture f;
    return f;
}

void BM_ReadLineFileInputStream(benchmark::State& state) {
    GzipFixture& f = fixture();
    int64_t lines = 0;
    for (auto _ : state) {
        qov::FileInputStream in(f.path, true);
        in.open("r");
        QString line;
        // A null string marks the end, whereas an empty line is not null, so the loop would not
        // stop early at one.
        while (!(line = in.readLine()).isNull()) {
            ++lines;
            benchmark::DoNotOptimize(line.size());
        }
    }
    // Throughput is counted in uncompressed bytes in all three benchmarks, which makes their
    // figures directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.textBytes));
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}

void BM_ReadUtf8LineLineReader(benchmark::State& state) {
    GzipFixture& f = fixture();
    for (auto _ : state) {
        qov::FileInputStream in(f.path, true);
        in.open("r");
        qov::LineReader reader(&in);
        QString line;
        while (reader.readLine(line)) benchmark::DoNotOptimize(line.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.textBytes));
}

// The peer: zlib's own reader in 64 KiB blocks, lines found with memchr.
void BM_RawZlibInflate(benchmark::State& state) {
    GzipFixture& f = fixture();
    std::unique_ptr<char[]> buffer(new char[65536]);
    for (auto _ : state) {
        gzFile file = gzopen(f.path.c_str(), "rb");
        int64_t lines = 0;
        int n;
        // gzread gives 0 at the end and -1 on an error; either ends the loop.
        while ((n = gzread(file, buffer.get(), 65536)) > 0) {
            const char* p = buffer.get();
            const char* end = p + n;
            // A line that crosses two blocks is counted once, in the block holding its newline.
            // When the newline is the block's last byte, p equals end, the length is 0 and memchr
            // returns null.
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
                ++lines;
                ++p;
            }
        }
        gzclose(file);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.textBytes));
}

} // namespace

BENCHMARK(BM_RawZlibInflate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLineFileInputStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadUtf8LineLineReader)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
