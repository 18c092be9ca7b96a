// GeoJSON sources: the choice of index, the numbers handed to it, and loading.

#include "engine/sources/geojson_source.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/util/run_loop.hpp"

#include "tests/support/fake_file_source.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/engine/sources/recording_observer.hpp"

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace navgl;
using namespace navgl::style;
using navgl::test::FakeFileSource;
using qovtest::LogCapture;
using navgl::test::RecordingObserver;
using Strings = std::vector<std::string>;

namespace {

Feature pointFeature(double lon, double lat) {
    Feature f;
    f.geometry = geometry::point<double>(lon, lat);
    return f;
}

} // namespace

// Options given in pixels reach the indexes in units of an 8192 tile, 16 to a pixel: the buffer of
// 2048 comes from 128 pixels and the radius of 800 from 50.
TEST(GeoJSONSource, DefaultOptionsInTileUnits) {
    GeoJSONOptions o;
    auto t = GeoJSONSource::Impl::tilerOptions(o);
    EXPECT_EQ(t.maxZoom, 18);
    EXPECT_EQ(t.indexMaxZoom, 5);
    EXPECT_EQ(t.indexMaxPoints, 100000u);
    EXPECT_DOUBLE_EQ(t.tolerance, 6.0);
    EXPECT_EQ(t.extent, 8192);
    EXPECT_EQ(t.buffer, 2048);
    EXPECT_FALSE(t.lineMetrics);
    auto c = GeoJSONSource::Impl::clusterOptions(o);
    EXPECT_EQ(c.minZoom, 0);
    EXPECT_EQ(c.maxZoom, 17);
    EXPECT_EQ(c.radius, 800);
    EXPECT_EQ(c.extent, 8192);
}

// 4095 * 16 = 65520 is the last product that fits into sixteen bits. 4096 * 16 = 65536 would wrap
// to 0, that is no buffer at all, so larger values are held at 65535.
TEST(GeoJSONSource, BufferAndRadiusDoNotWrapAtSixteenBits) {
    LogCapture log;
    struct Case {
        uint16_t pixels;
        uint16_t units;
    } cases[] = {{0, 0}, {1, 16}, {4095, 65520}, {4096, 65535}, {5000, 65535}, {65535, 65535}};
    for (const auto& c : cases) {
        GeoJSONOptions o;
        o.buffer = c.pixels;
        o.clusterRadius = c.pixels;
        EXPECT_EQ(GeoJSONSource::Impl::tilerOptions(o).buffer, c.units) << c.pixels;
        EXPECT_EQ(GeoJSONSource::Impl::clusterOptions(o).radius, c.units) << c.pixels;
    }
    // The first value beyond the limit has to leave a message for both options, so that the
    // clamping does not go unnoticed.
    EXPECT_TRUE(log.find("GeoJSON buffer of 4096"));
    EXPECT_TRUE(log.find("GeoJSON cluster radius of 4096"));
}

TEST(GeoJSONSource, ClustersOnlyNonEmptyCollectionsWhenAsked) {
    struct Case {
        const char* name;
        bool cluster;
        GeoJSON data;
        // Expected index, as opposed to the option above: asking for clusters is not enough, the
        // data must also be a collection with at least one feature.
        bool clustered;
    };
    std::vector<Case> cases = {
        {"one point", true, FeatureCollection{pointFeature(1, 2)}, true},
        {"empty", true, FeatureCollection{}, false},
        {"single feature", true, pointFeature(1, 2), false},
        {"geometry", true, geometry::geometry<double>(geometry::point<double>(1, 2)), false},
        {"off", false, FeatureCollection{pointFeature(1, 2)}, false},
    };
    for (const auto& c : cases) {
        GeoJSONOptions o;
        o.cluster = c.cluster;
        GeoJSONSource source("g", o);
        // A source has no data record before its first setGeoJSON, so callers of getData() must
        // expect null until then.
        EXPECT_EQ(source.impl().getData(), nullptr);
        source.setGeoJSON(c.data);
        GeoJSONData* data = source.impl().getData();
        ASSERT_NE(data, nullptr) << c.name;
        // The two casts are checked as opposites: the record is either the cluster index or the
        // plain tiler, never neither.
        EXPECT_EQ(dynamic_cast<SuperclusterData*>(data) != nullptr, c.clustered) << c.name;
        EXPECT_EQ(dynamic_cast<GeoJSONVTData*>(data) != nullptr, !c.clustered) << c.name;
    }
}

TEST(GeoJSONSource, TilesOfTheData) {
    GeoJSONOptions o;
    o.cluster = true;
    GeoJSONSource source("g", o);
    // The points lie a thousandth of a degree apart, far less than the cluster radius at zoom 0,
    // so they come back as one feature that counts two.
    source.setGeoJSON(FeatureCollection{pointFeature(0.001, 0.001), pointFeature(0.002, 0.002)});
    auto tile = source.impl().getData()->getTile(0, 0, 0);
    ASSERT_EQ(tile.size(), 1u);
    EXPECT_EQ(tile[0].properties.at("point_count"), Value(uint64_t(2)));

    GeoJSONSource plain("p");
    plain.setGeoJSON(FeatureCollection{pointFeature(0, 0)});
    auto t = plain.impl().getData()->getTile(0, 0, 0);
    ASSERT_EQ(t.size(), 1u);
    // Longitude and latitude 0 are the middle of the world tile, hence half of the extent: 8192 /
    // 2 = 4096.
    EXPECT_EQ(std::get<geometry::point<int16_t>>(t[0].geometry.base()), geometry::point<int16_t>(4096, 4096));
}

TEST(GeoJSONSource, WithoutUrlLoadsAtOnce) {
    FakeFileSource fs;
    RecordingObserver observer;
    GeoJSONSource source("g");
    source.setObserver(&observer);
    // With no URL there is nothing to fetch: the source counts as loaded when the call returns,
    // with neither a request nor a word to the observer.
    source.loadDescription(fs);
    EXPECT_TRUE(source.isLoaded());
    EXPECT_TRUE(fs.requests.empty());
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_FALSE(source.getAttribution());
}

TEST(GeoJSONSource, LoadsFromUrl) {
    FakeFileSource fs;
    RecordingObserver observer;
    GeoJSONSource source("g");
    source.setURL("https://example.org/buoys.geojson");
    source.setObserver(&observer);
    source.loadDescription(fs);
    ASSERT_EQ(fs.requests.size(), 1u);
    EXPECT_EQ(fs.requests[0]->resource.kind, Resource::Source);
    // The fake source runs the callback inside respond(), so the results can be checked on the
    // next line without waiting.
    fs.respond(0, FakeFileSource::fixture("buoys.geojson"));
    EXPECT_TRUE(source.isLoaded());
    EXPECT_EQ(observer.calls, (Strings{"loaded"}));
    EXPECT_EQ(source.impl().getData()->getTile(0, 0, 0).size(), 2u);
}

// An answer that arrives but cannot be parsed is not a load error: the fault goes to the log, the
// observer hears "loaded", and the source holds an empty data record whose tiles can be asked for.
TEST(GeoJSONSource, UnparsableAnswerLoadsEmpty) {
    FakeFileSource fs;
    RecordingObserver observer;
    LogCapture log;
    GeoJSONSource source("g");
    source.setURL("https://example.org/x");
    source.setObserver(&observer);
    source.loadDescription(fs);
    fs.respond(0, FakeFileSource::data("<html>"));
    EXPECT_EQ(log.count("Failed to parse GeoJSON data: 0 - Invalid value."), 1u);
    EXPECT_EQ(log.find("Failed to parse")->severity, EventSeverity::Error);
    EXPECT_EQ(log.find("Failed to parse")->event, Event::ParseStyle);
    EXPECT_TRUE(source.isLoaded());
    EXPECT_EQ(observer.calls, (Strings{"loaded"}));
    EXPECT_TRUE(source.impl().getData()->getTile(0, 0, 0).empty());
}

// Unlike an unparsable text, an error or an empty answer leaves the source unloaded and goes to
// the observer instead of being replaced by empty data.
TEST(GeoJSONSource, TransportFailuresReachTheObserver) {
    struct Case {
        Response response;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({FakeFileSource::error("connection refused"), "connection refused"});
    cases.push_back({FakeFileSource::noContent(), "unexpectedly empty GeoJSON"});
    for (const auto& c : cases) {
        FakeFileSource fs;
        RecordingObserver observer;
        GeoJSONSource source("g");
        source.setURL("https://example.org/x");
        source.setObserver(&observer);
        source.loadDescription(fs);
        fs.respond(0, c.response);
        EXPECT_EQ(observer.calls, (Strings{"error"}));
        EXPECT_EQ(observer.lastError, c.message);
        EXPECT_FALSE(source.isLoaded());
    }
    FakeFileSource fs;
    RecordingObserver observer;
    GeoJSONSource source("g");
    source.setURL("https://example.org/x");
    source.setObserver(&observer);
    source.loadDescription(fs);
    // An answer of "not modified" brings no data and no failure, so the observer must hear
    // nothing.
    fs.respond(0, FakeFileSource::notModified());
    EXPECT_TRUE(observer.calls.empty());
}

TEST(GeoJSONSource, SetURLRestartsOnlyALoadedOrPendingSource) {
    FakeFileSource fs;
    RecordingObserver observer;
    GeoJSONSource source("g");
    source.setObserver(&observer);
    source.setURL("https://example.org/a");
    // Before the first loadDescription a new URL is merely stored; there is no load to restart and
    // so nothing to tell the observer.
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_EQ(source.getURL(), std::optional<std::string>("https://example.org/a"));

    source.loadDescription(fs);
    source.setURL("https://example.org/b"); // pending: dropped and restarted
    // The source does not send the new request itself. It reports a changed description, and the
    // next loadDescription call fetches from the new URL, which makes the second request below.
    EXPECT_EQ(observer.calls, (Strings{"description"}));
    // The flag is set when the source lets go of its request object, so it proves that the old
    // request was dropped and not just ignored.
    EXPECT_TRUE(fs.requests[0]->cancelled);
    source.loadDescription(fs);
    ASSERT_EQ(fs.requests.size(), 2u);
    EXPECT_EQ(fs.requests[1]->resource.url, "https://example.org/b");
}

TEST(GeoJSONSource, SetGeoJSONCancelsAPendingRequest) {
    FakeFileSource fs;
    RecordingObserver observer;
    GeoJSONSource source("g");
    source.setURL("https://example.org/a");
    source.setObserver(&observer);
    source.loadDescription(fs);
    source.setGeoJSON(FeatureCollection{pointFeature(1, 1)});
    EXPECT_EQ(observer.calls, (Strings{"changed"}));
    EXPECT_TRUE(fs.requests[0]->cancelled);
    // A late answer to the dropped request must not replace the data set by hand: the tile keeps
    // its one feature, where the fixture would give two.
    fs.respond(0, FakeFileSource::fixture("buoys.geojson"));
    EXPECT_EQ(observer.calls, (Strings{"changed"}));
    EXPECT_EQ(source.impl().getData()->getTile(0, 0, 0).size(), 1u);
}

TEST(GeoJSONSource, TextConversionErrors) {
    std::string error;
    EXPECT_FALSE(conversion::parseGeoJSON("{\"type\":", error));
    // The leading number is the offset at which parsing stopped: the text is 8 characters long, so
    // the missing value is noticed at its end.
    EXPECT_EQ(error, "8 - Invalid value.");
    EXPECT_FALSE(conversion::parseGeoJSON(R"({"type":"Feature","properties":7})", error));
    // Here the JSON itself is sound and the GeoJSON rules are broken, so the message carries no
    // offset.
    EXPECT_EQ(error, "feature properties must be an object or null");
    EXPECT_TRUE(conversion::parseGeoJSON(R"({"type":"Point","coordinates":[1,2]})", error));
}

TEST(GeoJSONSource, TilesMayBeCutFromSeveralThreads) {
    FeatureCollection fc;
    // A grid of 100 by 20 distinct points, from -170 to 166.6 degrees of longitude and from -60 to
    // 54 of latitude.
    for (int i = 0; i < 2000; ++i) fc.push_back(pointFeature(-170 + (i % 100) * 3.4, -60 + (i / 100) * 6));
    GeoJSONSource source("g");
    source.setGeoJSON(fc);
    GeoJSONData* data = source.impl().getData();
    // Zoom 6 has 64 tiles along each axis, which gives the 64 columns in countRow and the 64 rows
    // shared out below.
    const int z = 6;
    auto countRow = [&](uint32_t y) {
        size_t n = 0;
        for (uint32_t x = 0; x < 64; ++x) n += data->getTile(z, x, y).size();
        return n;
    };
    std::vector<size_t> parallel(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes rows t, t + 4, t + 8 and so on. No two threads write the same element
            // of "parallel", so the vector needs no lock.
            for (uint32_t y = uint32_t(t); y < 64; y += 4) parallel[y] = countRow(y);
        });
    for (auto& th : threads) th.join();
    size_t total = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        // The rows are counted again on this thread after the others have finished; a difference
        // means that concurrent cutting changed a tile.
        EXPECT_EQ(parallel[y], countRow(y)) << y;
        total += parallel[y];
    }
    // A lower bound and not an equality, because a point near a tile's edge also appears in the
    // neighbour's buffer and is then counted more than once.
    EXPECT_GE(total, 2000u);
}

namespace {

// Strict comparison, including the order of the features: the same features in another order count
// as a different tile.
bool sameTile(const geojson::TileFeatures& a, const geojson::TileFeatures& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].geometry != b[i].geometry || a[i].properties != b[i].properties || a[i].id != b[i].id) return false;
    }
    return true;
}

} // namespace

// The index is built by whichever thread asks first; racing first requests
// get the tiles the index gives when built directly.
TEST(GeoJSONSource, FirstTilesAskedFromSeveralThreadsMatchTheIndex) {
    FeatureCollection fc;
    for (int i = 0; i < 3000; ++i) {
        Feature f = pointFeature(-170 + (i % 100) * 3.4, -60 + (i / 100) * 4);
        // A distinct number and id on each point make a swapped or misplaced feature visible even
        // where the geometry would not give it away.
        f.properties["n"] = uint64_t(i);
        f.id = FeatureIdentifier(uint64_t(i));
        fc.push_back(f);
    }
    struct Tile {
        uint8_t z;
        uint32_t x, y;
    };
    // From the whole world down to zoom 7, which lies beyond the default indexMaxZoom of 5.
    const std::vector<Tile> tiles = {{0, 0, 0}, {3, 2, 3}, {7, 60, 70}};
    for (const bool cluster : {false, true}) {
        GeoJSONOptions o;
        o.cluster = cluster;
        std::vector<geojson::TileFeatures> expected;
        if (cluster) {
            // The reference is built straight from the index class, on one thread, with the same
            // option conversion as the source uses. Any difference must then come from the
            // source's handling of the index.
            geojson::PointClusterIndex index(fc, GeoJSONSource::Impl::clusterOptions(o));
            for (const auto& t : tiles) expected.push_back(index.getTile(t.z, t.x, t.y));
        } else {
            geojson::GeoJSONTiler tiler(fc, GeoJSONSource::Impl::tilerOptions(o));
            for (const auto& t : tiles) expected.push_back(tiler.getTile(t.z, t.x, t.y));
        }
        // If the reference were empty, equal tiles would prove nothing.
        ASSERT_FALSE(expected[0].empty());

        GeoJSONSource source("g", o);
        source.setGeoJSON(fc);
        // No tile is asked for on this thread before the workers start, since that would build the
        // index early and remove the race under test.
        GeoJSONData* data = source.impl().getData();
        // Sized before the threads start, so that thread t appends to got[t] alone and the outer
        // vector never moves.
        std::vector<std::vector<geojson::TileFeatures>> got(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (const auto& tile : tiles) got[t].push_back(data->getTile(tile.z, tile.x, tile.y));
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < 4; ++t) {
            for (std::size_t k = 0; k < tiles.size(); ++k) {
                EXPECT_TRUE(sameTile(got[t][k], expected[k])) << "cluster " << cluster << " thread " << t << " tile " << k;
            }
        }
    }
}

namespace {

// Points made on demand, counting the calls and noting the thread that
// frees the producer.
class CountingFeatures final : public DeferredFeatureCollection {
public:
    // The counter and the thread id are held by reference and pointer, so both must outlive the
    // producer, including a release on another thread.
    CountingFeatures(FeatureCollection features_, std::atomic<int>& calls_, std::atomic<std::thread::id>* freedOn_)
        : features(std::move(features_)), calls(calls_), freedOn(freedOn_) {}
    ~CountingFeatures() override {
        if (freedOn) freedOn->store(std::this_thread::get_id());
    }
    FeatureCollection make() const override {
        // Atomic, because whichever thread asks for the first tile makes the features.
        ++calls;
        return features;
    }
    // Answers without calling make(), so the index can be chosen by emptiness while the count
    // stays at 0.
    bool empty() const override { return features.empty(); }

private:
    FeatureCollection features;
    std::atomic<int>& calls;
    std::atomic<std::thread::id>* freedOn;
};

} // namespace

// Deferred features are made once, by the first tile asked for, and then
// tile exactly as the same collection given as a document; the index is
// chosen as for that document.
TEST(GeoJSONSource, DeferredFeaturesAreMadeOnceByTheFirstTile) {
    FeatureCollection fc;
    for (int i = 0; i < 500; ++i) {
        Feature f = pointFeature(-170 + (i % 50) * 6.8, -60 + (i / 50) * 12);
        f.properties["n"] = uint64_t(i);
        fc.push_back(f);
    }
    struct Case {
        const char* name;
        bool cluster;
        FeatureCollection data;
        bool clustered;
    };
    const std::vector<Case> cases = {
        {"tiled", false, fc, false},
        {"clustered", true, fc, true},
        {"empty, cluster asked", true, FeatureCollection{}, false},
    };
    for (const Case& c : cases) {
        GeoJSONOptions o;
        o.cluster = c.cluster;
        GeoJSONSource reference("r", o);
        reference.setGeoJSON(GeoJSON(c.data));

        std::atomic<int> calls{0};
        GeoJSONSource source("g", o);
        source.setGeoJSON(std::make_shared<const CountingFeatures>(c.data, calls, nullptr));
        // Four threads race for the first tile further down; fetching the record here does not
        // make the features, as the zero count confirms.
        GeoJSONData* data = source.impl().getData();
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<SuperclusterData*>(data) != nullptr, c.clustered) << c.name;
        EXPECT_EQ(calls.load(), 0) << c.name << ": nothing is made before a tile is asked for";

        std::vector<geojson::TileFeatures> got(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = data->getTile(1, 0, 0); });
        for (auto& th : threads) th.join();
        EXPECT_EQ(calls.load(), 1) << c.name;
        const geojson::TileFeatures expected = reference.impl().getData()->getTile(1, 0, 0);
        // Guards the comparison that follows: the reference tile may be empty just when the case
        // has no data.
        EXPECT_EQ(expected.empty(), c.data.empty()) << c.name;
        for (int t = 0; t < 4; ++t) EXPECT_TRUE(sameTile(got[t], expected)) << c.name << " thread " << t;
        // A different tile from the index that now exists; the count after it must still be 1.
        EXPECT_TRUE(sameTile(data->getTile(3, 2, 3), reference.impl().getData()->getTile(3, 2, 3))) << c.name;
        EXPECT_EQ(calls.load(), 1) << c.name;
    }

    // No producer stands for no features.
    GeoJSONSource none("n");
    none.setGeoJSON(std::shared_ptr<const DeferredFeatureCollection>());
    ASSERT_NE(none.impl().getData(), nullptr);
    EXPECT_TRUE(none.impl().getData()->getTile(0, 0, 0).empty());
}

// Replaced data is freed, and not by the thread that replaced it.
TEST(GeoJSONSource, ReplacedDataIsFreedOnAnotherThread) {
    std::atomic<int> calls{0};
    // A default thread id belongs to no running thread, so any other value shows that the
    // producer's destructor has run.
    std::atomic<std::thread::id> freedOn{std::thread::id()};
    GeoJSONSource source("g");
    source.setGeoJSON(
        std::make_shared<const CountingFeatures>(FeatureCollection{pointFeature(1, 2)}, calls, &freedOn));
    // A weak pointer watches the record without keeping it alive; a shared one would hold back the
    // release being tested.
    std::weak_ptr<GeoJSONData> old = source.impl().getSharedData();
    source.setGeoJSON(GeoJSON(FeatureCollection{}));
    EXPECT_TRUE(old.expired()) << "the data record itself goes at once";
    // The features are freed at some later moment on another thread, so the test has to wait;
    // whether it happened is judged by the expectation after it.
    qovtest::waitFor([&] { return freedOn.load() != std::thread::id(); }, 5000);
    EXPECT_NE(freedOn.load(), std::thread::id()) << "freed at all";
    EXPECT_NE(freedOn.load(), std::this_thread::get_id());
    EXPECT_EQ(calls.load(), 0);
}

namespace {

// Passes requests on to a real file source and notes whether each answer
// carried the text.
class AnswerRecorder : public FileSource {
public:
    explicit AnswerRecorder(FileSource& inner_) : inner(inner_) {}
    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        // The lambda keeps this recorder's address, so the recorder must outlive the request. The
        // presence of the text is noted before the response is moved on to the source.
        return inner.request(resource, [this, callback](Response r) {
            withText.push_back(bool(r.data));
            callback(std::move(r));
        });
    }
    FileSource& inner;
    std::vector<bool> withText;
};

// Compares feature by feature, so that a failure names the tile and the differing part, where
// sameTile gives a bare yes or no. It returns void because ASSERT_EQ needs that, and a size
// mismatch ends this function but not the calling test.
void expectSameTiles(GeoJSONData& got, GeoJSONData& expected) {
    for (const auto& [z, x, y] : {std::tuple<uint8_t, uint32_t, uint32_t>{0, 0, 0}, {3, 4, 2}, {12, 2174, 1253}}) {
        SCOPED_TRACE(testing::Message() << int(z) << "/" << x << "/" << y);
        const geojson::TileFeatures a = got.getTile(z, x, y);
        const geojson::TileFeatures b = expected.getTile(z, x, y);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].geometry, b[i].geometry) << i;
            EXPECT_EQ(a[i].properties, b[i].properties) << i;
            EXPECT_EQ(a[i].id, b[i].id) << i;
        }
    }
}

std::string folderForTest() {
    // mkdtemp replaces the six X characters in place and creates the folder, so the pattern has to
    // be a writable string and afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "navgl-geojson-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string();
    return pattern;
}

} // namespace

// A local document is read on the file source's thread as its text comes
// and its answer carries no text; the source then holds what the text read
// whole gives. What needs the whole text (faults, odd forms) comes whole and
// is worded as always; a file that is not there is the source's error.
TEST(GeoJSONSource, LocalFilesReadAsTheirWholeText) {
    const std::string folder = folderForTest();
    ASSERT_FALSE(folder.empty());
    // The features mix what is awkward to read piecemeal: unicode escapes, escaped quotes, raw
    // UTF-8 and exponents. For i = 8 the name holds a quoted 8, "h" is 1.8e-1, and the line runs
    // from 13.125,55.5 to 11.25,56.75.
    std::string many = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < 500; ++i) {
        if (i) many += ',';
        many += R"({"type":"Feature","id":)" + std::to_string(i) + R"(,"properties":{"name":"B\u00f8je \")" +
                std::to_string(i) + "\\\" \xE2\x9A\x93\",\"h\":" + std::to_string(i % 7) + "." +
                std::to_string(i % 10) + R"(e-1},"geometry":{"type":"LineString","coordinates":[[)" +
                std::to_string(10 + i % 5) + ".125,55.5],[11.25," + std::to_string(54 + i % 3) + ".75]]}}";
    }
    many += "]}";
    std::ifstream buoysFile(std::string(QOV_TEST_DATA_DIR) + "/sources/buoys.geojson", std::ios::binary);
    const std::string buoys((std::istreambuf_iterator<char>(buoysFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(buoys.empty());
    struct Case {
        const char* name;
        std::string text; // none: no file
        bool withText;     // the answer carried the text
        const char* error; // the source's error, none when it loads
    };
    const Case cases[] = {
        {"buoys.geojson", buoys, false, nullptr},
        {"many.geojson", many, false, nullptr},
        {"cut.geojson", many.substr(0, many.size() / 2), true, nullptr},
        {"not-json.geojson", "<html>", true, nullptr},
        {"repeated.geojson", R"({"type":"Feature","properties":{"a":1},"properties":{"b":2}})", true, nullptr},
        {"missing.geojson", std::string(), false, ""},
    };
    util::RunLoop loop(util::RunLoop::Type::New);
    DefaultFileSource files(folder + "/cache.db", folder, 1 << 20, DefaultFileSource::Providers({}, {}, {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the source asks for it. The case without text writes none.
        if (!c.text.empty()) std::ofstream(path, std::ios::binary) << c.text;
        AnswerRecorder recorder(files);
        RecordingObserver observer;
        LogCapture log;
        // Declared after the recorder and the observer and thus destroyed before them, so its
        // request and its pointer to the observer do not outlast either.
        GeoJSONSource source("g");
        source.setURL("file://" + path);
        source.setObserver(&observer);
        source.loadDescription(recorder);
        ASSERT_TRUE(qovtest::waitFor([&] { return !observer.calls.empty(); }));
        // Exactly one answer is expected, and its flag tells which way the document went: read on
        // the file source's thread, or handed over as text.
        ASSERT_EQ(recorder.withText, std::vector<bool>{c.withText});
        if (c.error) {
            EXPECT_EQ(observer.calls, (Strings{"error"}));
            EXPECT_EQ(observer.lastError, c.error);
            EXPECT_FALSE(source.isLoaded());
            continue;
        }
        EXPECT_EQ(observer.calls, (Strings{"loaded"}));
        std::string error;
        // The reference is the same text parsed in one go. Where that fails, an empty collection
        // takes its place, and the parser's own message must be in the log exactly once.
        const std::optional<GeoJSON> whole = conversion::parseGeoJSON(c.text, error);
        GeoJSONSource expected("e");
        expected.setGeoJSON(whole ? *whole : GeoJSON(FeatureCollection{}));
        EXPECT_EQ(log.count("Failed to parse GeoJSON data: " + error), whole ? 0u : 1u);
        expectSameTiles(*source.impl().getData(), *expected.impl().getData());
        // Two empty sources would compare equal, so the collections must also show features in the
        // world tile.
        if (whole && std::holds_alternative<FeatureCollection>(whole->base())) {
            EXPECT_FALSE(source.impl().getData()->getTile(0, 0, 0).empty());
        }
    }
    // With an error code remove_all reports failure there instead of throwing, so a leftover
    // folder does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
