// Installing a chart store of about 100 MB of scrambled vector tiles as the
// map does it: one copy job of the file source, which checks the whole file
// while it builds a new store from it after the owner check (the file laid
// out as a store, so copied whole), then sync; against `cp FILE DEST && sync`
// of the same file in the same run. The two are alternated; the medians of
// the runs and their ratio are printed.
//
//   chart_install_benchmark [megabytes] [runs]

#include "engine/base/qov_sqlite_part.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/util/run_loop.hpp"
#include "engine/util/compression.hpp"

#include <QCoreApplication>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace navgl;
namespace fs = std::filesystem;

namespace {

// Bytes that compress about as well as vector tiles do and, inflated, read
// as no vector tile: a tile scrambled with a style's key.
std::string scrambledTile(uint32_t seed, std::size_t size) {
    std::string tile;
    tile.reserve(size);
    uint32_t state = seed * 2654435761u + 1u;
    while (tile.size() < size) {
        state = state * 1664525u + 1013904223u;
        tile += static_cast<char>("\x08\x12\x1a\x22\x28\x0a\x10\x7f"[(state >> 24) & 7] + ((state >> 16) & 3));
    }
    return util::gzipCompress(tile);
}

void makeStore(const std::string& path, std::size_t megabytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    sqlite3_exec(db, "create table tiles (z integer, x integer, y integer, tiledata blob);"
                     "create unique index tiles_index on tiles (z, x, y); begin;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into tiles values (?, ?, ?, ?)", -1, &insert, nullptr);
    std::size_t written = 0;
    for (uint32_t i = 0; written < megabytes * 1000000; ++i) {
        const std::string tile = scrambledTile(i, 3000 + (i * 7919) % 6000);
        sqlite3_bind_int(insert, 1, 14);
        sqlite3_bind_int(insert, 2, int(i % 1024));
        sqlite3_bind_int(insert, 3, int(i / 1024));
        sqlite3_bind_blob(insert, 4, tile.data(), int(tile.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        written += tile.size();
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double install(DefaultFileSource& source, const std::string& from, const std::string& to) {
    const auto start = std::chrono::steady_clock::now();
    auto part = std::make_shared<navglh::QovSqlitePart>();
    part->fromDbPath = from;
    part->fromTableName = "tiles";
    part->zColumn = "z";
    part->xColumn = "x";
    part->yColumn = "y";
    part->dataColumn = "tiledata";
    part->toDbPath = to;
    part->toTableName = "tiles";
    part->chart = "chart";
    part->name = "chart.db";
    part->checkWhole = true;
    auto parts = std::make_shared<navglh::QovSqlitePartList>(1, part);
    std::promise<std::pair<bool, std::string>> done;
    source.copyQovSqliteParts(parts, [&](bool ok, std::string error) { done.set_value({ ok, error }); });
    const auto result = done.get_future().get();
    if (!result.first) throw std::runtime_error("the store is refused: " + result.second);
    // The target stays open in the file source, as in the map: sync writes
    // out what the job wrote.
    ::sync();
    return seconds(start);
}

double copyAndSync(const std::string& from, const std::string& to) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "cp '" + from + "' '" + to + "' && sync";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cp failed");
    return seconds(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The file source's threads run Qt event loops.
    QCoreApplication app(argc, argv);
    try {
        const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
        const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
        const fs::path dir = fs::temp_directory_path() / ("chart_install_benchmark." + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string store = (dir / "chart.db").string();
        makeStore(store, megabytes);
        util::RunLoop loop(util::RunLoop::Type::New);
        DefaultFileSource source(":memory:", (dir / "assets").string(), 52428800,
                                 DefaultFileSource::Providers({}, {}, {}));
        std::printf("store: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(store)));
        std::vector<double> ours;
        std::vector<double> peer;
        for (int run = 0; run < runs; ++run) {
            const std::string a = (dir / "installed.db").string();
            const std::string b = (dir / "copied.db").string();
            fs::remove(a);
            fs::remove(b);
            ::sync();
            if (run % 2 == 0) {
                ours.push_back(install(source, store, a));
                peer.push_back(copyAndSync(store, b));
            } else {
                peer.push_back(copyAndSync(store, b));
                ours.push_back(install(source, store, a));
            }
            std::printf("run %d: install %.3f s, cp + sync %.3f s\n", run + 1, ours.back(), peer.back());
            // The next run installs into a new store again.
            auto stores = std::make_shared<DefaultFileSource::TileStoreList>(1, std::make_pair(a, std::string("tiles")));
            std::promise<void> closed;
            source.releaseTileStores(stores, [&] { closed.set_value(); });
            closed.get_future().get();
        }
        if (!std::getenv("KEEP_STORE")) fs::remove_all(dir);
        const double o = median(ours);
        const double p = median(peer);
        std::printf("{\"install_s\": %.3f, \"cp_sync_s\": %.3f, \"ratio\": %.2f}\n", o, p, o / p);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chart_install_benchmark: %s\n", e.what());
        return 1;
    }
}
