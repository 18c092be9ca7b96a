// Tile-store hits per second: hasTile + getTile + gzip inflate of a 64 KB
// tile, straight on one thread and through the default file source's
// thread, against raw zlib inflate of the same bytes.

#include "engine/storage/default_file_source.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/run_loop.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using namespace navgl;

namespace {

// 64 KB that compress about as well as vector tiles do.
std::string makeTile() {
    std::string tile;
    tile.reserve(65536);
    // A fixed seed yields the same bytes in each run, so timings of different runs compare like
    // with like.
    uint32_t state = 12345;
    while (tile.size() < 65536) {
        state = state * 1664525u + 1013904223u;
        // When the top three bits are zero, one state in eight, index 0 is taken; otherwise the
        // top byte modulo 7 picks the entry. Bits 16 and 17 then add 0 to 3. So few distinct byte
        // values are what gzip can compress.
        const char c = static_cast<char>("\x08\x12\x1a\x22\x28\x0a\x10"[state >> 29 & 7 ? (state >> 24) % 7 : 0] +
                                         ((state >> 16) & 3));
        tile += c;
    }
    return tile;
}

// Holds the tile in both forms and a store file with its one row, 10/100/200, which the store
// benchmarks ask for.
struct Fixture {
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "navgl-bench-XXXXXX").string();
        // mkdtemp fills in the X's within pattern itself, and folder copies the result before
        // pattern goes.
        folder = mkdtemp(pattern.data());
        raw = makeTile();
        packed = util::gzipCompress(raw);
        // Local to the constructor, so this connection is closed before a benchmark opens the
        // file.
        QovMbtiles store(folder + "/bench.db", "bench", false, "z", "x", "y", "tiledata");
        store.putTile(10, 100, 200, packed);
    }
    ~Fixture() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::string raw;
    std::string packed;
};

Fixture& fixture() {
    // Built on first use and shared by the benchmarks, which call this ahead of their timed loops.
    static Fixture f;
    return f;
}

std::string inflateRaw(const std::string& in, std::size_t size) {
    std::string out(size, '\0');
    z_stream zs{};
    // 31 is 15 + 16: the largest window, 32 KB, plus zlib's flag for a gzip wrapper.
    inflateInit2(&zs, 31);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // The output buffer already has the full inflated size, so one call with Z_FINISH can do the
    // whole stream.
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return out;
}

void RawZlibInflate(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(inflateRaw(f.packed, f.raw.size()));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(f.raw.size()));
}

void StoreHitDirect(benchmark::State& state) {
    const Fixture& f = fixture();
    QovMbtiles store(f.folder + "/bench.db", "bench", true, "z", "x", "y", "tiledata");
    for (auto _ : state) {
        if (!store.hasTile(10, 100, 200)) state.SkipWithError("tile missing");
        // Made anew in each pass, so its allocation is part of the measured hit.
        std::string stored;
        store.getTile(10, 100, 200, stored);
        benchmark::DoNotOptimize(util::gzipDecompress(stored));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(f.raw.size()));
}

// Requests kept in flight through the file source; its thread does the
// store work, so items per second are its store hits per second.
void StoreHitThroughFileSource(benchmark::State& state) {
    const Fixture& f = fixture();
    util::RunLoop loop(util::RunLoop::Type::New);
    // The providers are empty and the request is FileOnly, so the tile has to come from bench.db.
    DefaultFileSource source(":memory:", f.folder, 0, DefaultFileSource::Providers({}, {}, {}));
    auto cache = std::make_shared<CacheType::QovSqliteCache>(CacheType::QovSqliteCache{ f.folder + "/bench.db", "bench", true });
    const TileCacheOptions options(f.folder + "/bench", ".pbf", TileCacheOptions::FileOnly, 0, nullptr, cache);
    const Resource resource =
        Resource::tile("http://x/{z}/{x}/{y}.pbf", 1, 100, 200, 10, Resource::TileScheme::XYZ, Resource::All, options);
    const int inFlight = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int answered = 0;
        // Keeps the request handles until all answers of this pass are in.
        std::vector<std::unique_ptr<AsyncRequest>> requests;
        for (int i = 0; i < inFlight; ++i) {
            requests.push_back(source.request(resource, [&](Response r) {
                // The answer must have the inflated size, 65536 bytes, not that of the stored
                // gzip.
                if (!r.data || r.data->size() != f.raw.size()) state.SkipWithError("bad answer");
                ++answered;
            }));
        }
        while (answered < inFlight) {
            loop.runOnce();
            // Paced: the benchmark polls the answers.
            if (answered < inFlight) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    // One pass is inFlight hits: with 64, ten passes count as 640 items.
    state.SetItemsProcessed(state.iterations() * inFlight);
}

} // namespace

BENCHMARK(RawZlibInflate);
BENCHMARK(StoreHitDirect);
// One request at a time shows the round trip, 64 a filled queue. Real time is used because the
// work happens on another thread, which this thread's CPU time would miss.
BENCHMARK(StoreHitThroughFileSource)->Arg(1)->Arg(64)->UseRealTime();

int main(int argc, char** argv) {
    // Qt wants its application object before plugins such as SQL drivers are loaded, so it
    // precedes the benchmarks.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
