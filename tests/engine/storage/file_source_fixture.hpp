/*
 * Gives each test its own temporary folder, run loop and file source, plus helpers that turn the
 * callbacks of the file source into plain return values. Tile requests are answered through the
 * test's run loop, so collect() keeps that loop turning while it waits. Store jobs are awaited on
 * a future instead, which blocks the test thread. The fakes share net and db with the test, which
 * sets answers there beforehand and reads the recorded calls afterwards. The free functions build
 * the resources, options and bytes that the tests combine.
 */
#pragma once

// A default file source with a fake network side and a fake offline
// database, driven from the test thread's own run loop.

#include "engine/storage/default_file_source.hpp"

#include "fakes.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

namespace navgl {
namespace test {

// A file that cannot be opened reads as an empty string, not as an error.
inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFileBytes(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes are there for
    // whoever reads the file next.
    std::ofstream(path, std::ios::binary) << data;
}

inline std::shared_ptr<const std::string> bytes(const std::string& s) {
    return std::make_shared<const std::string>(s);
}

inline Response dataResponse(const std::string& s) {
    Response r;
    r.data = bytes(s);
    return r;
}

inline Resource tileResource(const TileCacheOptions& options, int8_t z, int32_t x, int32_t y,
                             Resource::TileScheme scheme = Resource::TileScheme::XYZ,
                             Resource::LoadingMethod method = Resource::All,
                             const std::string& tpl = "http://tiles.test/{z}/{x}/{y}.pbf") {
    // The helper takes the zoom first, in the order of a tile path, whereas Resource::tile wants
    // it after x and y.
    return Resource::tile(tpl, 1, x, y, z, scheme, method, options);
}

class FileSourceTest : public ::testing::Test {
protected:
    FileSourceTest() : loop(util::RunLoop::Type::New) {}

    // A derived fixture that needs other providers overrides this and fills source itself.
    void SetUp() override { source = makeSource(); }

    std::unique_ptr<DefaultFileSource> makeSource() {
        // Local copies of the shared pointers, so the providers hold the shared state and not a
        // pointer to the fixture.
        auto n = net;
        auto d = db;
        DefaultFileSource::Providers providers{
            [n] { return std::make_unique<FakeOnlineFileSource>(n); },
            [d](const std::string&, uint64_t) { return std::make_unique<FakeOfflineCache>(d); },
            {},
        };
        return std::make_unique<DefaultFileSource>(":memory:", tmp.file("assets"), 52428800, std::move(providers));
    }

    // The answers that arrive for one request within the settle time after
    // the first `n`.
    std::vector<Response> collect(const Resource& resource, std::size_t n = 1,
                                  std::chrono::milliseconds settle = std::chrono::milliseconds(30)) {
        std::vector<Response> out;
        // Declared after the vector and so destroyed before it: the request is gone before the
        // vector that its callback fills.
        auto req = source->request(resource, [&](Response r) { out.push_back(std::move(r)); });
        // The result is not checked: on a timeout the list is simply shorter than n, and the
        // caller has to look at its size.
        qovtest::waitFor([&] { return out.size() >= n; });
        // Keeps the loop running for a moment so that a surplus answer shows up too; one() fails
        // on a second answer because of this.
        qovtest::runFor(settle);
        return out;
    }

    // A tile asked for by a cache lookup, as a tile's loader first asks, and
    // whether its answer is to be marked as read locally.
    struct LocalMarkCase {
        const char* what;
        // Mode and minimum zoom are handed to optionsFor, so one table can serve folders and
        // stores alike.
        uint8_t mode;
        int32_t minZoom;
        int8_t z;
        int32_t x, y;
        bool local;
    };

    // Asks for each case's tile with the options `optionsFor` gives for its
    // mode and minimum zoom, the network answering `online` with `answer`,
    // and checks the mark on the answer and on a copy of it.
    void expectLocalMarks(const std::vector<LocalMarkCase>& cases, const Resource& online, const Response& answer,
                          const std::function<TileCacheOptions(uint8_t mode, int32_t minZoom)>& optionsFor) {
        {
            // Held in a block of its own, as the requests below take the same mutex on their way
            // to the network.
            std::lock_guard<std::mutex> lock(net->mutex);
            net->automatic[online.url] = answer;
        }
        for (const LocalMarkCase& c : cases) {
            const Resource resource =
                tileResource(optionsFor(c.mode, c.minZoom), c.z, c.x, c.y, Resource::TileScheme::XYZ, Resource::CacheOnly);
            const Response r = one(resource);
            EXPECT_EQ(c.local, r.local) << c.what;
            EXPECT_EQ(c.local, Response(r).local) << c.what << ": a copy keeps the mark";
        }
    }

    // Waits until the fake network has seen `n` requests.
    void expectNetworkCalls(std::size_t n) {
        // Waits for at least n calls and then compares exactly, so a call too many that has
        // already arrived fails the check.
        EXPECT_TRUE(qovtest::waitFor([&] { return net->callCount() >= n; }));
        EXPECT_EQ(n, net->callCount());
    }

    // Expects exactly one answer. With none it returns an empty response, so the caller must check
    // data or error before using it.
    Response one(const Resource& resource) {
        auto answers = collect(resource, 1);
        EXPECT_EQ(1u, answers.size()) << resource.url;
        return answers.empty() ? Response() : answers.front();
    }

    std::pair<bool, std::string> copyParts(std::vector<navglh::QovSqlitePart> parts) {
        auto list = std::make_shared<navglh::QovSqlitePartList>();
        for (auto& p : parts) list->push_back(std::make_shared<navglh::QovSqlitePart>(p));
        std::promise<std::pair<bool, std::string>> done;
        // The callback refers to a local promise, which is sound because get() does not return
        // before the callback has set it. The wait does not turn the test's run loop, so the
        // callback has to come from another thread.
        source->copyQovSqliteParts(list, [&](bool ok, std::string error) { done.set_value({ ok, error }); });
        return done.get_future().get();
    }

    // Each pair is a database file and the table in it; the wait works as in copyParts.
    std::pair<bool, std::string> deleteStores(std::vector<std::pair<std::string, std::string>> stores) {
        auto list = std::make_shared<DefaultFileSource::TileStoreList>(std::move(stores));
        std::promise<std::pair<bool, std::string>> done;
        source->deleteTilesInQovMbTilesCache(list, [&](bool ok, std::string error) { done.set_value({ ok, error }); });
        return done.get_future().get();
    }

    // Destroyed in reverse order: the file source goes first, while the run loop, the shared
    // states and the folder it uses still exist.
    TempDir tmp;
    std::shared_ptr<FakeNetwork> net = std::make_shared<FakeNetwork>();
    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    util::RunLoop loop;
    std::unique_ptr<DefaultFileSource> source;
};

inline TileCacheOptions storeOptions(const std::string& folder, const std::string& key, uint8_t mode, int32_t minZoom,
                                     bool compressed, std::shared_ptr<const std::vector<uint8_t>> ek = nullptr) {
    // The key serves twice: with folder /f and key charts, the store is /f/charts.db under the
    // name charts, and the cache path is /f/charts.
    auto cache = std::make_shared<CacheType::QovSqliteCache>(
        CacheType::QovSqliteCache{ folder + "/" + key + ".db", key, compressed });
    return TileCacheOptions(folder + "/" + key, compressed ? ".pbf" : ".png", mode, minZoom, std::move(ek),
                            std::move(cache));
}

inline TileCacheOptions folderOptions(const std::string& cachePath, uint8_t mode, int32_t minZoom,
                                      const std::string& extension = ".pbf",
                                      std::shared_ptr<const std::vector<uint8_t>> ek = nullptr) {
    // No store is given, which is what sends lookups to single files under cachePath.
    return TileCacheOptions(cachePath, extension, mode, minZoom, std::move(ek), nullptr);
}

inline std::string xorBytes(const std::string& data, const std::vector<uint8_t>& key) {
    std::string out = data;
    // The key repeats over the data: with 4 key bytes, byte 5 uses key byte 1. Applying it twice
    // restores the input. The key must not be empty, as its size is the divisor.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    return out;
}

// The key of the "keyed" fixtures (see the fixture generator).
inline std::shared_ptr<const std::vector<uint8_t>> fixtureKey() {
    return std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{ 0x5a, 0xc3, 0x17, 0xe2 });
}

} // namespace test
} // namespace navgl
