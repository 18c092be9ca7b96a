// Per-source chart keys and the tile-cache options built from them.

#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/sources/tile_source.hpp"

#include "engine/globals/chart_settings.hpp"
#include "engine/globals/testing.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::style;
using navgl::test::FakeFileSource;
using qovtest::LogCapture;

namespace {

// Checks the settings a source carries for caching (key, mode, key bytes, caching flag), the facts
// it takes from its description, and the TileCacheOptions that combine both. The top directory for
// files is a process-wide setting, so the fixture resets the chart settings around each test.
// Tests usually set that directory and the source's own settings, call loadDescription, and then
// read the record through impl(). Inline tilesets load without a request, while sources with a URL
// stay unloaded until the FakeFileSource answers.
class SourceKeys : public ::testing::Test {
protected:
    // Resetting before the test as well as after it keeps a top directory set elsewhere in the
    // process from leaking into the expected paths.
    void SetUp() override { globals_detail::resetChartSettingsForTesting(); }
    void TearDown() override { globals_detail::resetChartSettingsForTesting(); }
};

// An empty extension leaves the choice to the source type; the maximum zoom is fixed at 14.
Tileset inlineTileset(uint8_t minZoom = 0, std::string extension = {}) {
    Tileset t({"https://tiles.example.org/{z}/{x}/{y}"}, ZoomRange{minZoom, 14});
    t.extension = std::move(extension);
    return t;
}

// Returns the base type so that table-driven tests can treat both kinds alike. Any type other than
// Vector becomes a raster source with 512 as its tile size.
std::unique_ptr<Source> makeTileSource(SourceType type, const std::string& id, Tileset tileset) {
    if (type == SourceType::Vector) return std::make_unique<VectorSource>(id, std::move(tileset));
    return std::make_unique<RasterSource>(id, std::move(tileset), 512);
}

ImageCorners corners() { return {LatLng(1, 0), LatLng(1, 1), LatLng(0, 1), LatLng(0, 0)}; }

} // namespace

// Until told otherwise, the id doubles as the source key; changing the key later must leave the id
// alone.
TEST_F(SourceKeys, NewSourceCachesUnderItsId) {
    VectorSource source("charts", std::string("https://example.org/charts.json"));
    EXPECT_EQ(source.getSourceKey(), "charts");
    EXPECT_EQ(source.impl().mode, SourceMode::NetworkOnly);
    EXPECT_EQ(source.impl().ek, nullptr);
    EXPECT_TRUE(source.impl().caching);
    // -1 stands for "no grid zoom" while no description has been read.
    EXPECT_EQ(source.getGridZoom(), -1);
    source.setSourceKey("K");
    source.setMode(SourceMode::Hybrid);
    source.setCaching(false);
    EXPECT_EQ(source.getSourceKey(), "K");
    EXPECT_EQ(source.impl().mode, SourceMode::Hybrid);
    EXPECT_FALSE(source.impl().caching);
    EXPECT_EQ(source.getID(), "charts");
}

// The directory is the top directory, one slash and the key, so "/data/T" and "/data/T/" both give
// "/data/T/K". It is empty when there is no top directory or when the key could lead out of it: a
// slash, a backslash, "." or "..". Two leading dots alone do no harm, so "..k" is accepted. An
// empty key is accepted too and gives "/data/T/".
TEST_F(SourceKeys, CacheDirectory) {
    struct Case {
        const char* top;
        const char* key;
        const char* expected;
    } cases[] = {
        {"", "K", ""},          {"", "", ""},           {"/data/T", "K", "/data/T/K"},
        {"/data/T/", "K", "/data/T/K"}, {"/data/T", "", "/data/T/"}, {"/data/T", "a/b", ""},
        {"/data/T", "a\\b", ""}, {"/data/T", "..", ""},  {"/data/T", ".", ""},
        {"/data/T", "..k", "/data/T/..k"},
    };
    for (const auto& c : cases) {
        setTopDirForFiles(c.top);
        VectorSource source("id", std::string("u"));
        source.setSourceKey(c.key);
        EXPECT_EQ(source.getCacheDirectory(), c.expected) << c.top << " " << c.key;
    }
}

// An extension in the description wins over the type's default of .pbf or .png. One that contains
// a path separator is ignored, so "x/../../y" on a vector source ends up as ".pbf".
TEST_F(SourceKeys, TileExtensionDefaultsPerType) {
    struct Case {
        SourceType type;
        const char* extension;
        const char* expected;
    } cases[] = {
        {SourceType::Vector, "", ".pbf"},        {SourceType::Raster, "", ".png"},
        {SourceType::Vector, ".mvt", ".mvt"},    {SourceType::Raster, ".jpg", ".jpg"},
        {SourceType::Vector, "x/../../y", ".pbf"}, {SourceType::Raster, "a\\b", ".png"},
    };
    FakeFileSource fs;
    for (const auto& c : cases) {
        auto source = makeTileSource(c.type, "s", inlineTileset(0, c.extension));
        // The extension is settled when the description is taken in, so the record is read only
        // after this call.
        source->loadDescription(fs);
        EXPECT_EQ(source->impl()->tileExtension, c.expected) << c.extension;
    }
    // Inline tilesets need no download, so none of the cases may have asked for anything.
    EXPECT_TRUE(fs.requests.empty());
}

// The key bytes sit behind a shared pointer, and records made later hand on that pointer instead
// of copying the bytes.
TEST_F(SourceKeys, KeyBytesAreCopiedAndSharedByRecordCopies) {
    VectorSource source("s", inlineTileset());
    // An empty key means no key: the pointer stays null instead of pointing to zero bytes.
    source.setEk({});
    EXPECT_EQ(source.impl().ek, nullptr);
    source.setEk({7, 8, 9});
    ASSERT_NE(source.impl().ek, nullptr);
    EXPECT_EQ(*source.impl().ek, (KeyBytes{7, 8, 9}));
    auto before = source.impl().ek;
    FakeFileSource fs;
    source.loadDescription(fs); // a successor record
    // Pointer equality, not equal contents: the record made by loading and the options built from
    // it refer to the same bytes.
    EXPECT_EQ(source.impl().ek, before);
    EXPECT_EQ(source.impl().makeTileCacheOptions()->ek, before);
    source.setEk({});
    EXPECT_EQ(source.impl().ek, nullptr);
}

TEST_F(SourceKeys, ZoomRangeAndGridZoomComeFromTheDescription) {
    FakeFileSource fs;
    GeoJSONSource geo("g");
    geo.loadDescription(fs);
    // The source reports a range only if a description supplied one, so GeoJSON and image sources
    // give none even when loaded.
    EXPECT_FALSE(geo.getZoomRange());
    EXPECT_EQ(geo.impl().getZoomRange(), (ZoomRange{0, 18})); // the record's own range for rendering
    ImageSource image("i", corners());
    image.loadDescription(fs);
    EXPECT_FALSE(image.getZoomRange());

    VectorSource vector("v", std::string("https://example.org/charts.json"));
    // A URL alone tells nothing about zooms; the range and the grid zoom appear once the answer
    // has been parsed.
    EXPECT_FALSE(vector.getZoomRange());
    vector.loadDescription(fs);
    fs.respond(0, FakeFileSource::fixture("charts.tilejson"));
    EXPECT_EQ(vector.getZoomRange(), (ZoomRange{3, 14}));
    EXPECT_EQ(vector.getGridZoom(), 9);
}

TEST_F(SourceKeys, CenterOfTheDescription) {
    FakeFileSource fs;
    VectorSource none("a", inlineTileset());
    none.loadDescription(fs);
    // A description without a centre yields (0, 0), so callers cannot tell it from a real centre
    // at that point.
    EXPECT_EQ(none.getCenter(), LatLng(0, 0));

    Tileset t = inlineTileset();
    // The description lists longitude, latitude, zoom, whereas LatLng takes latitude first; 4.5
    // and 52.25 therefore swap places in the expectation.
    t.center = {{4.5f, 52.25f, 7}};
    VectorSource some("b", t);
    some.loadDescription(fs);
    EXPECT_EQ(some.getCenter(), LatLng(52.25, 4.5));

    // A centre whose latitude is off the globe is dropped when the
    // description is read, so reading the centre later cannot fail.
    VectorSource bad("c", std::string("https://example.org/bad.json"));
    bad.loadDescription(fs);
    // Latitude 95 is beyond 90. Only the centre is dropped; the rest of the description is kept
    // and the source still loads.
    fs.respond(0, FakeFileSource::data(R"({"tiles":["t"],"center":[10,95,3]})"));
    ASSERT_TRUE(bad.isLoaded());
    EXPECT_NO_THROW(bad.getCenter());
    EXPECT_EQ(bad.getCenter(), LatLng(0, 0));
}

TEST_F(SourceKeys, DumpDebugLogs) {
    LogCapture log;
    VectorSource source("charts", std::string("u"));
    source.dumpDebugLogs();
    EXPECT_EQ(log.count("Source::id: charts"), 1u);
    // Logged as 0 because loadDescription was not called.
    EXPECT_EQ(log.count("Source::loaded: 0"), 1u);
    ASSERT_TRUE(log.find("Source::id"));
    EXPECT_EQ(log.find("Source::id")->severity, EventSeverity::Info);
}

// Code that sends notices can call the observer without a null check, because both the initial
// state and setObserver(nullptr) fall back to the shared null observer.
TEST_F(SourceKeys, ObserverIsNeverNull) {
    VectorSource source("s", std::string("u"));
    EXPECT_EQ(source.getObserver(), SourceObserver::nullObserver());
    SourceObserver mine;
    source.setObserver(&mine);
    EXPECT_EQ(source.getObserver(), &mine);
    source.setObserver(nullptr);
    EXPECT_EQ(source.getObserver(), SourceObserver::nullObserver());
}

// ---- tile-cache options ----

TEST_F(SourceKeys, OnlyLoadedTileSourcesHaveTileCacheOptions) {
    // The top directory is set so that missing options below can only come from the source's type
    // or loading state, not from a missing cache folder.
    setTopDirForFiles("/data/T");
    FakeFileSource fs;
    GeoJSONSource geo("g");
    geo.loadDescription(fs);
    EXPECT_FALSE(geo.impl().makeTileCacheOptions());
    ImageSource image("i", corners());
    EXPECT_FALSE(image.impl().makeTileCacheOptions());

    RasterSource raster("r", std::string("https://example.org/r.json"), 256);
    raster.loadDescription(fs);
    EXPECT_FALSE(raster.impl().makeTileCacheOptions()); // not loaded yet
    fs.respond(0, FakeFileSource::data(R"({"tiles":["t"]})"));
    auto options = raster.impl().makeTileCacheOptions();
    ASSERT_TRUE(options);
    // The description names no minimum zoom, so the bound falls back to 0.
    EXPECT_EQ(options->minZoom, 0);

    // "minzoom" 3.9 reads as 3 and bounds the ancestor search.
    VectorSource vector("v", std::string("https://example.org/charts.json"));
    vector.loadDescription(fs);
    // Index 1, because the raster source made request 0 and the GeoJSON and image sources made
    // none.
    fs.respond(1, FakeFileSource::fixture("charts.tilejson"));
    EXPECT_EQ(vector.impl().makeTileCacheOptions()->minZoom, 3);
}

// Options exist unless the mode is FileOnly or Hybrid and there is no cache folder, since those
// modes need one; NetworkOnly goes on with an empty path. A store sits beside the folder as key
// plus ".db", so top "T/" and key "K" give "T/K" and "T/K.db". The key "qovweather" gets a folder
// but no store. That test looks at the key, not the id: a source with that id but the key "other"
// does get one.
TEST_F(SourceKeys, TileCacheOptionsPerModeAndKey) {
    struct Case {
        const char* name;
        SourceType type;
        const char* top;
        const char* id;
        const char* key; // null: keep the id
        SourceMode mode;
        bool hasOptions;
        const char* cachePath;
        const char* storePath; // null: no store
        bool compressed;
    } cases[] = {
        {"vector store", SourceType::Vector, "T", "charts", "K", SourceMode::FileOnly, true, "T/K", "T/K.db", true},
        {"raster store", SourceType::Raster, "T/", "charts", "K", SourceMode::Hybrid, true, "T/K", "T/K.db", false},
        {"key is id", SourceType::Vector, "T", "charts", nullptr, SourceMode::NetworkOnly, true, "T/charts",
         "T/charts.db", true},
        {"weather key", SourceType::Raster, "T", "wx", "qovweather", SourceMode::Hybrid, true, "T/qovweather",
         nullptr, false},
        {"weather id", SourceType::Raster, "T", "qovweather", "other", SourceMode::Hybrid, true, "T/other",
         "T/other.db", false},
        {"file only, no top", SourceType::Vector, "", "charts", "K", SourceMode::FileOnly, false, "", nullptr,
         false},
        {"hybrid, no top", SourceType::Raster, "", "charts", "K", SourceMode::Hybrid, false, "", nullptr, false},
        // Without a cache folder there is neither a folder cache nor a store.
        {"network, no top", SourceType::Vector, "", "charts", "K", SourceMode::NetworkOnly, true, "", nullptr,
         false},
        {"bad key", SourceType::Vector, "T", "charts", "../K", SourceMode::NetworkOnly, true, "", nullptr, false},
    };
    FakeFileSource fs;
    for (const auto& c : cases) {
        setTopDirForFiles(c.top);
        // Minimum zoom 2 and ".ext" differ from the defaults, so the checks below prove that both
        // values come from the tileset.
        auto source = makeTileSource(c.type, c.id, inlineTileset(2, ".ext"));
        if (c.key) source->setSourceKey(c.key);
        source->setMode(c.mode);
        source->setEk({1, 2});
        // Key, mode and key bytes are set before loading, so the checks also show that they carry
        // over into the record that loading makes.
        source->loadDescription(fs);
        auto options = source->impl()->makeTileCacheOptions();
        ASSERT_EQ(bool(options), c.hasOptions) << c.name;
        // The remaining checks dereference the options, so a case that expects none ends here.
        if (!options) continue;
        EXPECT_EQ(options->cachePath, c.cachePath) << c.name;
        EXPECT_EQ(options->tileExtension, ".ext") << c.name;
        EXPECT_EQ(options->mode, uint8_t(c.mode)) << c.name;
        EXPECT_EQ(options->minZoom, 2) << c.name;
        EXPECT_EQ(options->ek, source->impl()->ek) << c.name;
        if (!c.storePath) {
            EXPECT_EQ(options->sqliteCache, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(options->sqliteCache, nullptr) << c.name;
        EXPECT_EQ(options->sqliteCache->path, c.storePath) << c.name;
        // The store takes the key in effect as its name, which is the id when no key was set.
        EXPECT_EQ(options->sqliteCache->name, c.key ? c.key : c.id) << c.name;
        // Only stores of vector sources are marked as compressed.
        EXPECT_EQ(options->sqliteCache->compressed, c.compressed) << c.name;
    }
}

TEST_F(SourceKeys, EveryTileCacheOptionsGetsAFreshStoreRecord) {
    setTopDirForFiles("T");
    FakeFileSource fs;
    VectorSource source("s", inlineTileset());
    source.loadDescription(fs);
    auto a = source.impl().makeTileCacheOptions();
    auto b = source.impl().makeTileCacheOptions();
    // Two calls give distinct store objects even though the source has not changed in between, so
    // the pointer cannot serve to recognise a source's store.
    EXPECT_NE(a->sqliteCache, b->sqliteCache);
    TileCacheOptions copy = *a;
    // Copying finished options, by contrast, shares the store object.
    EXPECT_EQ(copy.sqliteCache, a->sqliteCache);
}
