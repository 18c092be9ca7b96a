// Loading the description of vector and raster sources.

#include "engine/sources/tile_source.hpp"

#include "tests/support/fake_file_source.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/engine/sources/recording_observer.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::style;
using navgl::test::FakeFileSource;
using qovtest::LogCapture;
using navgl::test::RecordingObserver;

namespace {

using Strings = std::vector<std::string>;

} // namespace

// Checks how vector and raster sources obtain their tileset, from a URL or given inline, and what
// observers hear about it. loadDescription issues one request; the test then answers it through
// FakeFileSource::respond, and the source parses the TileJSON, replaces its record and sends
// "loaded" followed by "changed". A failure either switches to the fallback URL, once and without
// telling the observer, or is reported as an error. The source keeps its request after the answer,
// so further answers are handled and further calls to loadDescription ask for nothing.
TEST(TileSource, LoadsDescriptionFromUrl) {
    FakeFileSource fs;
    RecordingObserver observer;
    VectorSource source("charts", std::string("https://example.org/charts.json"));
    source.setObserver(&observer);
    source.loadDescription(fs);
    ASSERT_EQ(fs.requests.size(), 1u);
    EXPECT_EQ(fs.requests[0]->resource.kind, Resource::Source);
    EXPECT_EQ(fs.requests[0]->resource.url, "https://example.org/charts.json");
    EXPECT_FALSE(fs.requests[0]->resource.tileCacheOptions);
    source.loadDescription(fs); // pending: no second request
    EXPECT_EQ(fs.requests.size(), 1u);

    fs.respond(0, FakeFileSource::fixture("charts.tilejson"));
    EXPECT_TRUE(source.isLoaded());
    EXPECT_EQ(observer.calls, (Strings{"loaded", "changed"}));
    auto tileset = source.impl().getTileset();
    ASSERT_TRUE(tileset);
    EXPECT_EQ(tileset->tiles, (Strings{"https://tiles.example.org/charts/{z}/{x}/{y}.pbf"}));
    EXPECT_EQ(source.getAttribution(), std::optional<std::string>("Example charts"));
    // The tile URL ends in .pbf, which is also the vector default, so ".mvt" can only come from
    // the description itself.
    EXPECT_EQ(source.impl().tileExtension, ".mvt");
    EXPECT_EQ(source.getCenter(), LatLng(52.25, 4.5));
    EXPECT_EQ(tileset->tileSize, 256); // kept in the tileset of a vector source

    // A later answer (revalidation) makes a new record.
    auto first = source.impl().getTileset();
    // Answering request 0 a second time works because the source holds on to it after the first
    // answer.
    fs.respond(0, FakeFileSource::fixture("charts.tilejson"));
    EXPECT_EQ(observer.calls, (Strings{"loaded", "changed", "loaded", "changed"}));
    // Both answers carry the same fixture, yet the two tilesets compare unequal.
    EXPECT_NE(*first, *source.impl().getTileset());
    source.loadDescription(fs); // the request stays: nothing more is asked
    EXPECT_EQ(fs.requests.size(), 1u);
}

// A not-modified response carries no description, so it neither loads the source nor counts as an
// error, even when nothing was loaded before.
TEST(TileSource, NotModifiedChangesNothing) {
    FakeFileSource fs;
    RecordingObserver observer;
    RasterSource source("r", std::string("https://example.org/r.json"), 512);
    source.setObserver(&observer);
    source.loadDescription(fs);
    auto before = source.baseImpl;
    fs.respond(0, FakeFileSource::notModified());
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_FALSE(source.isLoaded());
    // Comparing the record itself shows that not even an equal replacement was made.
    EXPECT_EQ(source.baseImpl, before);
}

// Covers four ways to fail: the transport, an empty response, valid JSON of the wrong shape, and
// text that is not JSON. Each gives one error and leaves the source without a tileset.
TEST(TileSource, FailuresWithoutFallbackReachTheObserver) {
    struct Case {
        Response response;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({FakeFileSource::error("HTTP status code 404"), "HTTP status code 404"});
    cases.push_back({FakeFileSource::noContent(), "unexpectedly empty TileJSON"});
    cases.push_back({FakeFileSource::data(R"({"tiles":"x"})"), "source tiles must be an array"});
    // The number in front is the position where parsing stopped: the text is one character long,
    // and a member name was due after it.
    cases.push_back({FakeFileSource::data("{"), "1 - Missing a name for object member."});
    for (const auto& c : cases) {
        FakeFileSource fs;
        RecordingObserver observer;
        VectorSource source("v", std::string("https://example.org/v.json"));
        source.setObserver(&observer);
        source.loadDescription(fs);
        fs.respond(0, c.response);
        EXPECT_EQ(observer.calls, (Strings{"error"})) << c.message;
        EXPECT_EQ(observer.lastError, c.message);
        EXPECT_FALSE(source.isLoaded());
        EXPECT_FALSE(source.impl().getTileset());
        // With no fallback URL set, a failure must not lead to another request.
        EXPECT_EQ(fs.requests.size(), 1u);
    }
}

TEST(TileSource, RetriesOnceWithTheFallbackUrl) {
    // An empty response must trigger the retry just as a transport error does, so both run through
    // the same steps.
    for (bool emptyFirst : {false, true}) {
        FakeFileSource fs;
        RecordingObserver observer;
        LogCapture log;
        RasterSource source("r", std::string("https://a.example.org/r.json"), 512);
        // The first URL replaces the one from the constructor; the second is kept in reserve for a
        // failure.
        source.overrideURL("https://b.example.org/r.json", "https://fallback.example.org/r.json", nullptr);
        source.setObserver(&observer);
        source.loadDescription(fs);
        ASSERT_EQ(fs.requests.size(), 1u);
        EXPECT_EQ(fs.requests[0]->resource.url, "https://b.example.org/r.json");

        // The retry destroys the first request from inside its own callback.
        fs.respond(0, emptyFirst ? FakeFileSource::noContent() : FakeFileSource::error("first failure"));
        // The first failure shows up only in the log, because the source may still load from the
        // fallback.
        EXPECT_TRUE(observer.calls.empty());
        EXPECT_EQ(log.count("LoadError:Retry source load with https://fallback.example.org/r.json"), 1u);
        ASSERT_EQ(fs.requests.size(), 2u);
        // Starting the retry drops the old request, which the fake records as cancelled.
        EXPECT_TRUE(fs.requests[0]->cancelled);
        EXPECT_EQ(fs.requests[1]->resource.url, "https://fallback.example.org/r.json");

        // A late answer to the first request is not handled.
        fs.respond(0, FakeFileSource::fixture("charts.tilejson"));
        EXPECT_TRUE(observer.calls.empty());

        // No fallback for the fallback: the second failure is reported.
        fs.respond(1, FakeFileSource::error("second failure"));
        EXPECT_EQ(observer.calls, (Strings{"error"}));
        EXPECT_EQ(observer.lastError, "second failure");
        EXPECT_EQ(fs.requests.size(), 2u);
        // Still one log line: the second failure did not start another retry.
        EXPECT_EQ(log.count("LoadError:Retry source load with https://fallback.example.org/r.json"), 1u);
        // The failed request is still held, so asking again after the final error does nothing.
        source.loadDescription(fs);
        EXPECT_EQ(fs.requests.size(), 2u);
    }
}

TEST(TileSource, FallbackAnswerLoadsTheSource) {
    FakeFileSource fs;
    RecordingObserver observer;
    VectorSource source("v", std::string("u"));
    source.overrideURL("https://a.example.org/v.json", "https://b.example.org/v.json", nullptr);
    source.setObserver(&observer);
    source.loadDescription(fs);
    fs.respond(0, FakeFileSource::error("down"));
    fs.respond(1, FakeFileSource::fixture("charts.tilejson"));
    // The notices are the same as for a first-try success; the observer cannot tell that a
    // fallback was used.
    EXPECT_EQ(observer.calls, (Strings{"loaded", "changed"}));
    EXPECT_TRUE(source.isLoaded());
}

// Runs the same description through three setups: scrambled with the key, scrambled without it,
// and plain with a null key. Only the second may fail.
TEST(TileSource, DescriptionKeyUnscramblesTheTileJSON) {
    auto key = std::make_shared<const KeyBytes>(KeyBytes{0x5a, 0x13, 0xc7});
    {
        FakeFileSource fs;
        RecordingObserver observer;
        VectorSource source("v", std::string("https://example.org/v.json"));
        // The key has to be in place before the answer arrives, since it is applied to the
        // received text ahead of parsing.
        source.setDescriptionKey(key);
        source.setObserver(&observer);
        source.loadDescription(fs);
        fs.respond(0, FakeFileSource::fixture("charts.tilejson.xor"));
        EXPECT_EQ(observer.calls, (Strings{"loaded", "changed"}));
        EXPECT_EQ(source.impl().getTileset()->attribution, "Example charts");
    }
    {
        // Without a key the scrambled text is not JSON.
        FakeFileSource fs;
        RecordingObserver observer;
        VectorSource source("v", std::string("https://example.org/v.json"));
        source.setObserver(&observer);
        source.loadDescription(fs);
        fs.respond(0, FakeFileSource::fixture("charts.tilejson.xor"));
        EXPECT_EQ(observer.calls, (Strings{"error"}));
        // Looks only for the separator between position and message that parser errors carry, so
        // the test does not depend on where in the scrambled text parsing stops.
        EXPECT_NE(observer.lastError.find(" - "), std::string::npos);
    }
    {
        // With a key, plain text is scrambled into garbage; a null key leaves it alone.
        FakeFileSource fs;
        RecordingObserver observer;
        RasterSource source("r", std::string("https://example.org/r.json"), 512);
        // Passing null explicitly must behave as if no key had been set.
        source.setDescriptionKey(nullptr);
        source.setObserver(&observer);
        source.loadDescription(fs);
        fs.respond(0, FakeFileSource::fixture("charts.tilejson"));
        EXPECT_EQ(observer.calls, (Strings{"loaded", "changed"}));
    }
}

// A tileset given at construction is already complete, so loading finishes inside loadDescription.
// Code that waits for "loaded" would wait in vain here and has to check isLoaded() instead.
TEST(TileSource, InlineTilesetLoadsWithoutRequestOrNotice) {
    FakeFileSource fs;
    RecordingObserver observer;
    Tileset t({"https://example.org/{z}/{x}/{y}.png"}, ZoomRange{2, 9});
    RasterSource source("r", t, 512);
    source.setObserver(&observer);
    EXPECT_FALSE(source.getURL());
    source.overrideURL("https://other", "https://fallback", nullptr); // ignored for inline tilesets
    EXPECT_FALSE(source.getURL());
    source.loadDescription(fs);
    EXPECT_TRUE(source.isLoaded());
    EXPECT_TRUE(fs.requests.empty());
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_EQ(source.getZoomRange(), (ZoomRange{2, 9}));
}

TEST(TileSource, OverrideURLReplacesWithoutReloading) {
    FakeFileSource fs;
    RecordingObserver observer;
    VectorSource source("v", std::string("https://old"));
    source.setObserver(&observer);
    // Only the stored URL changes. The new address is first used by the next loadDescription,
    // which is why no request or notice appears before it.
    source.overrideURL("https://new", "", nullptr);
    EXPECT_EQ(source.getURL(), std::optional<std::string>("https://new"));
    EXPECT_TRUE(fs.requests.empty());
    EXPECT_TRUE(observer.calls.empty());
    source.loadDescription(fs);
    EXPECT_EQ(fs.requests.at(0)->resource.url, "https://new");
}

// A size from the description replaces the constructor's 512 only if it is positive and fits 16
// bits. Without the range check, 70000 would wrap to 70000 - 65536 = 4464 and -1 to 65535.
TEST(TileSource, RasterTileSizeFromTheDescription) {
    struct Case {
        const char* json;
        uint16_t tileSize;
    } cases[] = {
        {R"({"tiles":["t"],"tileSize":256})", 256},
        {R"({"tiles":["t"]})", 512},
        {R"({"tiles":["t"],"tileSize":0})", 512},
        {R"({"tiles":["t"],"tileSize":70000})", 512},
        {R"({"tiles":["t"],"tileSize":-1})", 512},
    };
    for (const auto& c : cases) {
        FakeFileSource fs;
        RasterSource source("r", std::string("https://example.org/r.json"), 512);
        source.loadDescription(fs);
        fs.respond(0, FakeFileSource::data(c.json));
        // A bad tile size is no error: the source loads and keeps its default.
        ASSERT_TRUE(source.isLoaded()) << c.json;
        EXPECT_EQ(source.getTileSize(), c.tileSize) << c.json;
    }
}

// The observer and the file source are declared outside the inner scope and so outlive the source,
// which lets the test look at both after its destruction.
TEST(TileSource, DestroyingTheSourceCancelsItsRequest) {
    FakeFileSource fs;
    RecordingObserver observer;
    {
        VectorSource source("v", std::string("https://example.org/v.json"));
        source.setObserver(&observer);
        source.loadDescription(fs);
    }
    // Destroying the source releases its request, and the fake's own entry remains to show the
    // cancellation.
    EXPECT_TRUE(fs.requests[0]->cancelled);
    // An answer that comes after the destruction must not reach the source's callback, which would
    // touch a dead object.
    fs.respond(0, FakeFileSource::fixture("charts.tilejson"));
    EXPECT_TRUE(observer.calls.empty());
}
