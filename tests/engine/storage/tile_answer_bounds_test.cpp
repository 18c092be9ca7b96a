// Answers from a tile server on 127.0.0.1 that must not reach the tile
// stores: bodies that are not tiles, bodies over their size limit (announced,
// unannounced, and a gzip Content-Encoding that inflates far beyond it).

#include "engine/storage/online_file_source.hpp"
#include "engine/storage/response_limits.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"

#include "file_source_fixture.hpp"
#include "tests/support/gzip_bomb.hpp"
#include "tests/support/http_test_server.hpp"

#include <QBuffer>
#include <QImage>

#include <random>
#include <regex>

using namespace navgl;
using namespace navgl::test;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;
using Reason = Response::Error::Reason;

namespace {

const char* const kTemplate = "/t/{z}/{x}/{y}";

std::string randomBytes(std::size_t n) {
    std::mt19937 gen(63);
    std::string out(n, '\0');
    for (auto& c : out) c = char(gen());
    return out;
}

std::string pngBytes() {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out.toStdString();
}


// The number in "(cut after N bytes)" of an over-limit message.
std::size_t bytesReadOf(const std::string& message) {
    std::smatch m;
    if (!std::regex_search(message, m, std::regex("cut after ([0-9]+) bytes"))) return SIZE_MAX;
    return std::stoull(m[1].str());
}

class TileAnswerBounds : public FileSourceTest {
protected:
    void SetUp() override {
        auto d = db;
        DefaultFileSource::Providers providers{
            [] { return std::make_unique<OnlineFileSource>(); },
            [d](const std::string&, uint64_t) { return std::make_unique<FakeOfflineCache>(d); },
            {},
        };
        source = std::make_unique<DefaultFileSource>(":memory:", tmp.file("assets"), 52428800, std::move(providers));
    }
    void TearDown() override { setResponseLimits(nullptr); }

    Resource tile(const TileCacheOptions& options, int z, int x, int y) {
        return tileResource(options, int8_t(z), x, y, Resource::TileScheme::XYZ, Resource::All,
                            server.url(kTemplate));
    }

    std::string path(int z, int x, int y) {
        return "/t/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
    }

    Response fetch(const Resource& resource) {
        auto answers = collect(resource, 1, std::chrono::milliseconds(0));
        return answers.empty() ? Response() : answers.front();
    }

    std::size_t rowCount(const std::string& key) {
        QovMbtiles store(tmp.file(key + ".db"), key, true, "z", "x", "y", "tiledata");
        std::size_t n = 0;
        for (int z = 0; z < 6; ++z)
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y) n += store.hasTile(z, x, y) ? 1 : 0;
        return n;
    }

    std::optional<std::string> row(const std::string& key, int z, int x, int y) {
        QovMbtiles store(tmp.file(key + ".db"), key, true, "z", "x", "y", "tiledata");
        if (!store.hasTile(z, x, y)) return std::nullopt;
        std::string out;
        store.getTile(z, x, y, out);
        return out;
    }

    HttpTestServer server;
};

} // namespace

// Answers that are not tiles of the source's kind: an error each, and the
// store keeps exactly the good tiles it had; then a good answer is stored.
TEST_F(TileAnswerBounds, OnlyAnswersThatReadAsTilesAreStored) {
    const std::string vectorTile = readFileBytes(dataPath("mvt_plain/3/4/2.pbf"));
    ASSERT_FALSE(vectorTile.empty());
    const std::string png = pngBytes();
    const auto key = fixtureKey();
    struct Case {
        const char* name;
        bool vector;
        std::shared_ptr<const std::vector<uint8_t>> ek;
        std::string bad;  // what the server sends first
        std::string good; // the tile it sends afterwards
        const char* problem;
    };
    const Case cases[] = {
        { "vector: 200 random bytes", true, nullptr, randomBytes(200), vectorTile, "malformed vector tile" },
        { "vector: a captive portal", true, nullptr, "<html><body>Sign in to the Wi-Fi</body></html>", vectorTile,
          "malformed vector tile" },
        { "vector, keyed: random bytes", true, key, randomBytes(200), xorBytes(vectorTile, *key),
          "malformed vector tile" },
        { "raster: random bytes", false, nullptr, randomBytes(200), png, "not an image" },
        { "raster: a PNG header and no image", false, nullptr, png.substr(0, 40), png, "not an image" },
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string storeKey = "store" + std::to_string(n++);
        const auto options = storeOptions(tmp.path(), storeKey, TileCacheOptions::Hybrid, 0, c.vector, c.ek);
        // A good tile stored before.
        server.setReply(path(2, 1, 1), Reply::ok(c.good));
        Response first = fetch(tile(options, 2, 1, 1));
        ASSERT_TRUE(first.data) << c.name << ": " << (first.error ? first.error->message : "");
        const auto before = row(storeKey, 2, 1, 1);
        ASSERT_TRUE(before) << c.name;

        server.setReply(path(3, 2, 1), Reply::ok(c.bad));
        const Response bad = fetch(tile(options, 3, 2, 1));
        ASSERT_TRUE(bad.error) << c.name;
        EXPECT_EQ(Reason::Other, bad.error->reason) << c.name;
        EXPECT_NE(std::string::npos, bad.error->message.find(c.problem)) << c.name << ": " << bad.error->message;
        EXPECT_FALSE(bad.data) << c.name;
        EXPECT_EQ(1u, rowCount(storeKey)) << c.name << ": nothing stored for the bad answer";
        EXPECT_EQ(before, row(storeKey, 2, 1, 1)) << c.name << ": the good tile is untouched";

        // The same tile, now answered well, is stored and served.
        server.setReply(path(3, 2, 1), Reply::ok(c.good));
        const Response good = fetch(tile(options, 3, 2, 1));
        ASSERT_TRUE(good.data) << c.name << ": " << (good.error ? good.error->message : "");
        EXPECT_EQ(2u, rowCount(storeKey)) << c.name;
    }
}

// Bodies over the tile limit: each is an error for its tile alone, nothing
// is stored, and the transfer is cut at the limit (the bytes read say so).
TEST_F(TileAnswerBounds, BodiesOverTheLimitAreCutWhileTheyArrive) {
    constexpr uint64_t limit = 256 * 1024;
    auto limits = std::make_shared<ResponseLimits>();
    limits->tileBytes = limit;
    setResponseLimits(limits);
    const std::size_t huge = std::size_t(300) << 20; // 300 MB
    const std::string bomb = qovtest::gzipOfZeros(std::size_t(256) << 20);
    ASSERT_LT(bomb.size(), 512u * 1024u);
    struct Case {
        const char* name;
        Reply reply;
        std::size_t maxRead; // bytes the client may have taken in
    };
    const Case cases[] = {
        { "announced length over the limit", Reply::streamed(huge, true), 0 },
        { "no length, body runs on", Reply::streamed(huge, false), limit + 1 },
        { "gzip bomb, 256 MiB inflated", Reply::ok(bomb).header("Content-Encoding", "gzip"), limit + 1 },
    };
    const auto options = storeOptions(tmp.path(), "big", TileCacheOptions::Hybrid, 0, true);
    int x = 0;
    for (const Case& c : cases) {
        const std::string p = path(5, x, 0);
        server.setReply(p, c.reply);
        const Response r = fetch(tile(options, 5, x++, 0));
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(Reason::Other, r.error->reason) << c.name;
        EXPECT_NE(std::string::npos, r.error->message.find("over the limit of 262144 bytes"))
            << c.name << ": " << r.error->message;
        EXPECT_LE(bytesReadOf(r.error->message), c.maxRead) << c.name << ": " << r.error->message;
        EXPECT_FALSE(r.data) << c.name;
        if (c.reply.streamBytes) {
            // What the server got out before the client closed: socket
            // buffers, nowhere near the 300 MB.
            EXPECT_LT(server.bodyBytesSent(p), std::size_t(32) << 20) << c.name;
        }
    }
    EXPECT_EQ(0u, rowCount("big")) << "nothing stored";

    // A tile of the same source below the limit still arrives and is stored.
    server.setReply(path(5, 3, 3), Reply::ok(readFileBytes(dataPath("mvt_plain/3/4/2.pbf"))));
    const Response good = fetch(tile(options, 5, 3, 3));
    ASSERT_TRUE(good.data) << (good.error ? good.error->message : "");
    EXPECT_EQ(1u, rowCount("big"));
}
