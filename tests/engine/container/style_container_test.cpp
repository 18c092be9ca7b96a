/*
 * Checks how a style is loaded from text or through a file source, how source overrides and layer
 * removals change the result, how failures are reported, and how edits and replacement affect the
 * lists handed out. The fixture's file source answers only when told, so a test starts a load,
 * delivers the response and then compares the recorded observer events in order. The overrides and
 * removals are set outside the style object and would carry over from test to test, so the fixture
 * resets them on destruction. The collection tests use the container template directly, without
 * the fixture.
 */
#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/style/layer_impl.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/util/scheduler.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/engine/parser/test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>
#include <sstream>

using namespace navgl;
using namespace navgl::style;
using navgl::test::FakeFileSource;
using navgl::test::LogCapture;
using navgl::test::dataResponse;

namespace {

// Drops each message it is given, so the tests can rely only on work done synchronously or by the
// teardown.
struct NullScheduler : Scheduler {
    void schedule(std::weak_ptr<Mailbox>) override {}
};

// Read in binary so that the bytes match what getJSON returns later. A file that cannot be opened
// gives an empty string, not an error, and shows up as a parse failure in the test.
std::string fixture() {
    std::ifstream in(QOV_TEST_DATA_DIR "/style/nautical.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records the observer's events as short texts.
struct Events : Observer {
    std::vector<std::string> list;
    void onSourceLoaded(Source& s) override { list.push_back("sourceLoaded " + s.getID()); }
    void onSourceChanged(Source& s) override { list.push_back("sourceChanged " + s.getID()); }
    void onSourceError(Source& s, std::exception_ptr e) override {
        list.push_back("sourceError " + s.getID() + ": " + errorMessage(e));
    }
    void onSourceDescriptionChanged(Source& s) override { list.push_back("sourceDescriptionChanged " + s.getID()); }
    void onStyleLoading() override { list.push_back("loading"); }
    void onStyleLoaded() override { list.push_back("loaded"); }
    void onUpdate() override { list.push_back("update"); }
    void onStyleError(std::exception_ptr e) override { list.push_back("styleError: " + errorMessage(e)); }
    void onResourceError(std::exception_ptr e) override { list.push_back("resourceError: " + errorMessage(e)); }
    // The events other than updates.
    std::vector<std::string> withoutUpdates() const {
        // The number of updates depends on how many layers and edits a load involves; leaving them
        // out lets a test compare the remaining sequence exactly.
        std::vector<std::string> out;
        for (const auto& e : list)
            if (e != "update") out.push_back(e);
        return out;
    }
};

struct StyleContainer : ::testing::Test {
    NullScheduler scheduler;
    FakeFileSource fileSource;
    Events events;
    LogCapture log;
    // Declared last, so it is destroyed first: request handles it still holds unregister
    // themselves from fileSource, which must be alive then.
    Style::Impl style{scheduler, fileSource, 1.0f};

    StyleContainer() { style.setObserver(&events); }
    ~StyleContainer() override {
        // An id left in this list would drop that layer from the next test's load too.
        clearStyleLayerIDsToRemove();
        // Leave a committed list that changes nothing.
        addToTmpParsedSourceUpdates("__none__", "", "", false, 0, "", "", "");
        commitTmpParsedSourceUpdates();
    }

    std::vector<std::string> sourceIds() {
        std::vector<std::string> ids;
        for (Source* s : style.getSources()) ids.push_back(s->getID());
        return ids;
    }
    std::vector<std::string> layerIds() {
        std::vector<std::string> ids;
        for (Layer* l : style.getLayers()) ids.push_back(l->getID());
        return ids;
    }
    // The answer is delivered inside respond, so the document has been handled when this returns.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void loadFixtureFromURL(bool encrypted) {
        std::string text = fixture();
        if (encrypted) descrambleStyle(text); // its own inverse
        style.loadURL("asset://styles/nautical.json", encrypted);
        ASSERT_TRUE(fileSource.respond("asset://styles/nautical.json", dataResponse(text)));
    }
};

// Sources expected from the fixture when no override is committed, in the order the style lists
// them.
const std::vector<std::string> fixtureSources{"chart", "basemap", "downloadgrid", "photo"};

} // namespace

TEST_F(StyleContainer, LoadsTheFixturePlainAndScrambled) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        // Both passes share one style and one log, so leftovers of the plain pass would spoil the
        // exact counts of the scrambled one.
        events.list.clear();
        log.clear();
        loadFixtureFromURL(encrypted);

        // "overlay" is disabled by the document: it and its layer are left out.
        EXPECT_EQ(sourceIds(), fixtureSources);
        std::vector<std::string> ids = layerIds();
        // The document has 30 layers; without "overlay_line" 29 remain.
        EXPECT_EQ(ids.size(), 29u);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "overlay_line"), 0);
        EXPECT_EQ(ids.front(), "background");
        EXPECT_EQ(ids.back(), "removable");
        EXPECT_EQ(style.getLayerImpls()->size(), 29u);
        EXPECT_EQ(style.getSourceImpls()->size(), 4u);

        // Events: loading, the inline GeoJSON source loading at once is no
        // event, the symbol fixes and the light and sprite make updates, then
        // loaded.
        ASSERT_FALSE(events.list.empty());
        // Checked on the full list, updates included: no update may come before "loading" or after
        // "loaded".
        EXPECT_EQ(events.list.front(), "loading");
        EXPECT_EQ(events.list.back(), "loaded");
        EXPECT_EQ(events.withoutUpdates(), (std::vector<std::string>{"loading", "loaded"}));
        // one per added layer, 2 + 1 + 1 + 1 + 1 symbol-layer edits, light, sprite
        EXPECT_EQ(std::count(events.list.begin(), events.list.end(), "update"), 29 + 8 + 1 + 1);

        const auto infos = log.messages(EventSeverity::Info, Event::General);
        EXPECT_EQ(std::count(infos.begin(), infos.end(), "Disabling caching for Grid Source"), 1);
        EXPECT_EQ(std::count(infos.begin(), infos.end(), "Using encrypted style."), encrypted ? 1 : 0);
        EXPECT_FALSE(style.getSource("downloadgrid")->impl()->caching);
        EXPECT_TRUE(style.getSource("chart")->impl()->caching);

        // 300,000,000 ns is 300 ms. The delay is expected to be unset, which is different from
        // zero.
        EXPECT_EQ(style.getTransitionOptions().duration, std::chrono::nanoseconds(300000000));
        EXPECT_FALSE(style.getTransitionOptions().delay);
        EXPECT_EQ(style.getName(), "Nautical test chart");
        EXPECT_EQ(style.getDefaultCamera().center->latitude(), 53.2);
        EXPECT_EQ(*style.getDefaultCamera().angle, 12);
        EXPECT_EQ(style.getGlyphURL(), "asset://fonts/{fontstack}/{range}.pbf");
        // Holds for both passes: after a scrambled answer the style keeps the readable text, not
        // the bytes it received.
        EXPECT_EQ(style.getJSON(), fixture());

        // Symbol-layer fixes.
        for (Layer* layer : style.getLayers()) {
            // The cast gives null for the other layer types, which skips them.
            if (SymbolLayer* symbol = layer->as<SymbolLayer>()) {
                EXPECT_TRUE(symbol->getDisableIntlVertChar().asConstant()) << layer->getID();
                // Only "lights_label" is expected to have constant pitch alignments; on the other
                // symbol layers both must remain non-constant.
                const bool line = layer->getID() == "lights_label";
                EXPECT_EQ(symbol->getTextPitchAlignment().isConstant(), line) << layer->getID();
                EXPECT_EQ(symbol->getIconPitchAlignment().isConstant(), line) << layer->getID();
            }
        }
        EXPECT_EQ(style.getLayer("lights_label")->as<SymbolLayer>()->getTextPitchAlignment().asConstant(),
                  AlignmentType::Viewport);
        // The sources have started loading their descriptions.
        EXPECT_TRUE(fileSource.isPending("mapsvc://charts.v6"));
        // The "loaded" event reports that the document was taken over, whereas isLoaded also waits
        // for the sources, whose descriptions are still pending here.
        EXPECT_FALSE(style.isLoaded());
    }
}

TEST_F(StyleContainer, SourceOverridesAndRemovedLayers) {
    // The true flag removes the source from the style. An override has no effect on a load until
    // it is committed.
    addToTmpParsedSourceUpdates("chart", "chart_key", "mapsvc://other", true, 1, "", "", "");
    commitTmpParsedSourceUpdates();
    addStyleLayerIDToRemove("photo_raster");
    style.loadJSON(fixture());
    // Removing the layer "photo_raster" does not remove its source, so "photo" stays.
    EXPECT_EQ(sourceIds(), (std::vector<std::string>{"basemap", "downloadgrid", "photo"}));
    // Of the 30 layers, one goes with the disabled "overlay", one by its id and 24 with "chart",
    // which leaves these four.
    EXPECT_EQ(layerIds(), (std::vector<std::string>{"background", "basemap_raster", "downloadgrid_fill",
                                                    "downloadgrid_line"}));

    // Clearing the flag brings the source and its layers back; "overlay"
    // the document disabled is enabled by its override.
    addToTmpParsedSourceUpdates("chart", "chart_key", "mapsvc://other", false, 2, "", "0x1,2", "");
    addToTmpParsedSourceUpdates("overlay", "overlay", "mapsvc://overlay.v2", false, 0, "", "", "");
    commitTmpParsedSourceUpdates();
    style.loadJSON(fixture());
    // "overlay" appears between "downloadgrid" and "photo", not at the end, so an override does
    // not move a source.
    EXPECT_EQ(sourceIds(), (std::vector<std::string>{"chart", "basemap", "downloadgrid", "overlay", "photo"}));
    EXPECT_EQ(layerIds().size(), 29u); // 30 less the removed "photo_raster"
    EXPECT_FALSE(style.getLayer("photo_raster"));
    EXPECT_TRUE(style.getSource("photo"));
    const Source* chart = style.getSource("chart");
    EXPECT_EQ(chart->getSourceKey(), "chart_key");
    // The mode given as 2 in the override reads back as Hybrid.
    EXPECT_EQ(chart->impl()->mode, SourceMode::Hybrid);
    // The text "0x1,2" is split at the comma and its parts are read as hexadecimal or decimal,
    // giving the bytes 1 and 2.
    EXPECT_EQ(*chart->impl()->ek, (std::vector<uint8_t>{1, 2}));
    // The pending URL shows that the override's address is the one requested.
    EXPECT_TRUE(fileSource.isPending("mapsvc://other"));
    EXPECT_TRUE(fileSource.isPending("mapsvc://overlay.v2"));
}

TEST_F(StyleContainer, ParseFailureKeepsTheStyleAndReportsTwice) {
    style.loadJSON(fixture());
    events.list.clear();
    style.loadJSON("");
    // One failure gives two events: the style error carries the prefixed message, the resource
    // error the bare cause. No "loaded" follows.
    EXPECT_EQ(events.list, (std::vector<std::string>{"loading", "styleError: Failed to parse style: 0 - The document is empty.",
                                                     "resourceError: 0 - The document is empty."}));
    // The failed text replaces neither the layers nor the stored JSON, so both still come from the
    // first load.
    EXPECT_EQ(layerIds().size(), 29u);
    EXPECT_EQ(style.getJSON(), fixture());
    EXPECT_EQ(log.messages(EventSeverity::Error, Event::ParseStyle),
              std::vector<std::string>{"Failed to parse style: 0 - The document is empty."});
}

TEST_F(StyleContainer, LoadErrorsAndAnswersThatChangeNothing) {
    style.loadURL("asset://styles/x.json");
    Response error;
    error.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound, "no such file");
    ASSERT_TRUE(fileSource.respond("asset://styles/x.json", error));
    // A failed request is reported in the same pair of events as a parse failure, but with its own
    // prefix and logged under Setup instead of ParseStyle.
    EXPECT_EQ(events.list, (std::vector<std::string>{"loading", "styleError: loading style failed: no such file",
                                                     "resourceError: no such file"}));
    EXPECT_EQ(log.messages(EventSeverity::Error, Event::Setup),
              std::vector<std::string>{"loading style failed: no such file"});

    events.list.clear();
    style.loadURL("asset://styles/y.json");
    Response notModified;
    // Such an answer carries no data. It must be neither parsed nor taken as an error, so
    // "loading" remains the only event.
    notModified.notModified = true;
    ASSERT_TRUE(fileSource.respond("asset://styles/y.json", notModified));
    EXPECT_EQ(events.list, std::vector<std::string>{"loading"});
    EXPECT_TRUE(layerIds().empty());
    // A fresh answer drops the request.
    EXPECT_FALSE(fileSource.isPending("asset://styles/y.json"));
}

TEST_F(StyleContainer, MutatedStyleIgnoresLateAnswers) {
    style.loadURL("asset://styles/nautical.json");
    Response stale = dataResponse(fixture());
    // An expiry ten seconds in the past makes the answer stale: its content is used, but the
    // request is kept open.
    stale.expires = util::now() - std::chrono::seconds(10);
    ASSERT_TRUE(fileSource.respond("asset://styles/nautical.json", stale));
    ASSERT_EQ(layerIds().size(), 29u);
    // Not fresh: the request stays for the revalidated answer.
    ASSERT_TRUE(fileSource.isPending("asset://styles/nautical.json"));

    // Marks the style as edited by its user, so that a later answer for the document does not
    // overwrite those edits.
    style.mutated = true;
    style.removeLayer("background");
    events.list.clear();
    // This document has no layers, so applying it would leave 0 instead of the 28 that remain
    // after removing "background" from 29.
    ASSERT_TRUE(fileSource.respond("asset://styles/nautical.json",
                                   dataResponse(R"({"version": 8, "layers": []})")));
    EXPECT_TRUE(events.list.empty());
    EXPECT_EQ(layerIds().size(), 28u);
    // The ignored answer still ends the request, since nothing further is wanted from it.
    EXPECT_FALSE(fileSource.isPending("asset://styles/nautical.json"));
}

TEST_F(StyleContainer, TakeoverFaultsAreReportedAndTheStyleStaysUsable) {
    // A file source that refuses a source request makes the takeover throw.
    fileSource.throwFor = [](const Resource& r) { return r.url == "mapsvc://charts.v6"; };
    EXPECT_NO_THROW(style.loadJSON(fixture()));
    // The exception thrown while sources start loading is turned into the two error events, and
    // "loaded" is not sent.
    EXPECT_EQ(events.withoutUpdates(),
              (std::vector<std::string>{"loading", "styleError: Failed to parse style: refused: mapsvc://charts.v6",
                                        "resourceError: refused: mapsvc://charts.v6"}));
    EXPECT_FALSE(style.isLoaded());

    // ... also when it comes through the file source's answer.
    events.list.clear();
    style.loadURL("asset://styles/nautical.json");
    // Here the takeover runs inside the request's callback, so an escaping exception would pass
    // through respond into the test.
    EXPECT_NO_THROW(fileSource.respond("asset://styles/nautical.json", dataResponse(fixture())));
    EXPECT_EQ(events.withoutUpdates().back(), "resourceError: refused: mapsvc://charts.v6");

    fileSource.throwFor = nullptr;
    events.list.clear();
    style.loadJSON(fixture());
    EXPECT_EQ(events.withoutUpdates(), (std::vector<std::string>{"loading", "loaded"}));
    // Exactly the four sources: nothing left over from the two interrupted takeovers is doubled or
    // in the way.
    EXPECT_EQ(sourceIds(), fixtureSources);
}

TEST_F(StyleContainer, EditingSourcesAndLayers) {
    style.loadJSON(R"({"sources": {"s": {"type": "geojson", "data": {"type": "FeatureCollection", "features": []}}},
                       "layers": [{"id": "a", "type": "line", "source": "s"},
                                  {"id": "b", "type": "background"}]})");
    // The GeoJSON data is inline, so the style is complete without any answer from the file
    // source.
    EXPECT_TRUE(style.isLoaded());
    // A source can be removed only once no layer uses it. Layer "a" uses "s", so this is refused
    // with a warning and works after "a" is gone; a further removal finds nothing and returns
    // false.
    EXPECT_FALSE(style.removeSource("s"));
    EXPECT_EQ(log.messages(EventSeverity::Warning, Event::General),
              std::vector<std::string>{"Source 's' is in use, cannot remove"});
    ASSERT_TRUE(style.removeLayer("a"));
    EXPECT_TRUE(style.removeSource("s"));
    EXPECT_FALSE(style.removeSource("s"));

    EXPECT_THROW(style.addLayer(std::make_unique<BackgroundLayer>("b")), std::runtime_error);
    // Taken while "b" is the only layer. It must still hold one entry after the additions below.
    auto before = style.getLayerImpls();
    // An unknown id to insert before means appending: "b" becomes "b, c". The next call names "b",
    // which gives "d, b, c".
    style.addLayer(std::make_unique<BackgroundLayer>("c"), std::string("nowhere"));
    style.addLayer(std::make_unique<BackgroundLayer>("d"), std::string("b"));
    EXPECT_EQ(layerIds(), (std::vector<std::string>{"d", "b", "c"}));
    EXPECT_EQ(style.getLayerImpls()->front()->id, "d");
    EXPECT_EQ(before->size(), 1u);

    style.addSource(std::make_unique<VectorSource>("v", std::string("mapsvc://v")));
    // Caught by hand because the message is checked as well; FAIL is reached only if the duplicate
    // id is accepted.
    try {
        style.addSource(std::make_unique<VectorSource>("v", std::string("mapsvc://w")));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Source v already exists");
    }
    // Edits of a member layer replace its record and ask for an update.
    events.list.clear();
    // Holding the old list keeps it alive, so the comparison after the edit is between two
    // existing lists.
    auto impls = style.getLayerImpls();
    style.getLayer("b")->setVisibility(VisibilityType::None);
    EXPECT_EQ(events.list, std::vector<std::string>{"update"});
    EXPECT_NE(style.getLayerImpls(), impls);
}

TEST(StyleCollection, SharedListsNeverChangeOnceHandedOut) {
    Collection<Layer> layers;
    // Each list fetched in this test is kept across a later change, to show that a change builds a
    // new list instead of altering the one handed out.
    auto empty = layers.getImpls();
    layers.add(std::make_unique<BackgroundLayer>("a"));
    layers.add(std::make_unique<BackgroundLayer>("b"), std::string("a"));
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_EQ(layers.getImpls()->front()->id, "b");
    EXPECT_EQ(layers.index("a"), 1u);
    // An unknown id gives the size of the collection, one past the last index.
    EXPECT_EQ(layers.index("zz"), 2u);

    auto before = layers.getImpls();
    // Removing an unknown id returns nothing and must not replace the shared list.
    EXPECT_FALSE(layers.remove("zz"));
    EXPECT_EQ(layers.getImpls(), before);
    auto removed = layers.remove("b");
    ASSERT_TRUE(removed);
    EXPECT_EQ(before->size(), 2u);
    EXPECT_EQ(layers.getImpls()->size(), 1u);

    BackgroundLayer stranger("stranger");
    // Only a member can be updated; a layer that was not added has no record to replace.
    EXPECT_THROW(layers.update(stranger), std::out_of_range);

    auto handed = layers.getImpls();
    layers.clear();
    // Clearing installs another, empty list, so the one handed out before keeps its single entry.
    EXPECT_NE(layers.getImpls(), handed);
    EXPECT_TRUE(layers.getImpls()->empty());
    EXPECT_EQ(handed->size(), 1u);
}

// Look-ups by id follow adds, inserts and removals, and a list taken
// between two changes keeps the order it had.
TEST(StyleCollection, LookUpsFollowEveryChange) {
    Collection<Layer> layers;
    // Enough layers that an insertion in the middle shifts many positions, which any stored
    // id-to-index mapping has to follow.
    for (int i = 0; i < 50; ++i) layers.add(std::make_unique<BackgroundLayer>("l" + std::to_string(i)));
    auto fifty = layers.getImpls();
    Layer* inserted = layers.add(std::make_unique<BackgroundLayer>("x"), std::string("l10"));
    EXPECT_EQ(layers.get("x"), inserted);
    // "x" takes index 10 and pushes "l10" to 11, while the list fetched earlier still has "l10" at
    // 10.
    EXPECT_EQ(layers.index("x"), 10u);
    EXPECT_EQ(layers.index("l10"), 11u);
    EXPECT_EQ(fifty->size(), 50u);
    EXPECT_EQ((*fifty)[10]->id, "l10");
    EXPECT_EQ((*layers.getImpls())[10]->id, "x");

    ASSERT_TRUE(layers.remove("x"));
    EXPECT_EQ(layers.get("x"), nullptr);
    EXPECT_EQ(layers.index("x"), layers.size());
    // The last layer moved to index 50 with the insertion and back to 49 with the removal, so a
    // stale position would miss it.
    EXPECT_EQ(layers.get("l49")->getID(), "l49");

    // Hands the layers over to the caller and leaves the collection empty, for look-ups by id as
    // well as for the shared list.
    auto released = layers.release();
    EXPECT_EQ(released.size(), 50u);
    EXPECT_EQ(layers.get("l0"), nullptr);
    EXPECT_TRUE(layers.getImpls()->empty());
}

namespace {

// Holds the teardown thread inside a destructor until released.
struct Blocker {
    std::shared_future<void> release;
    // Shared because it is read after the Blocker is gone, and atomic because one thread writes it
    // while another reads it.
    std::shared_ptr<std::atomic<std::thread::id>> destroyedOn;
    ~Blocker() {
        // Without this pointer the object was not armed: its future may be invalid, and waiting on
        // an invalid future is undefined.
        if (!destroyedOn) return;
        *destroyedOn = std::this_thread::get_id();
        // Comes after the thread id is stored, so the id is recorded before the destructor blocks.
        release.wait();
    }
};

} // namespace

// Replacing a style does not take the old layers, images and source records
// down on the calling thread: the teardown does, later, on its own thread.
TEST_F(StyleContainer, ReplacedStyleIsTakenDownOffTheCallingThread) {
    style.loadJSON(fixture());
    ASSERT_FALSE(style.getLayers().empty());
    // Copies held here: once the teardown has let go, they are the last.
    const Immutable<Layer::Impl> oldLayer = style.getLayerImpls()->front();
    const Immutable<Source::Impl> oldSource = style.getSourceImpls()->front();
    // A use count of 1 means that only the copy held by this test is left.
    const auto expired = [](const auto& record) { return record.useCount() == 1; };

    std::promise<void> release;
    auto destroyedOn = std::make_shared<std::atomic<std::thread::id>>();
    auto blocker = std::make_shared<Blocker>();
    blocker->release = release.get_future().share();
    blocker->destroyedOn = destroyedOn;
    // Queued before the new style is loaded, so the teardown is already held up when the old parts
    // reach it. Moving the pointer gives away the last reference; a copy kept here would run the
    // blocking destructor on the test's thread.
    style.getTeardown().dispose(std::move(blocker));
    style.loadJSON(R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background"}]})");
    EXPECT_EQ(layerIds(), std::vector<std::string>{"bg"});
    // The teardown is held up: the old parts still exist, though the style
    // has let them go.
    EXPECT_FALSE(expired(oldLayer));
    EXPECT_FALSE(expired(oldSource));

    // Must come before waitUntilIdle, which would otherwise wait for a destructor that is itself
    // waiting for this promise.
    release.set_value();
    style.getTeardown().waitUntilIdle();
    EXPECT_TRUE(expired(oldLayer));
    EXPECT_TRUE(expired(oldSource));
    // Read once the teardown is idle, when the destructor has certainly stored its thread id.
    EXPECT_NE(destroyedOn->load(), std::this_thread::get_id());

    // Without a background thread the parts go at once.
    style.getTeardown().setBackground(false);
    // A copy of the current "bg" record. With the background switched off, its count is checked
    // straight after the load, with no wait for the teardown.
    const Immutable<Layer::Impl> bg = style.getLayerImpls()->front();
    style.loadJSON(fixture());
    EXPECT_TRUE(expired(bg));
}

// Vector and raster sources whose tiles the document lists inline take their
// tileset when they are added, without an answer to wait for: the records the
// renderer reads carry that tileset, whether the source came with the
// document or was added to the style later.
TEST_F(StyleContainer, InlineTilesetsReachTheSourceRecords) {
    // "chart" and "relief" list their tiles inline, while "described" only names a URL that this
    // test leaves unanswered.
    style.loadJSON(R"({"version": 8, "sources": {
        "chart": {"type": "vector", "tiles": ["https://tiles.example/c/{z}/{x}/{y}.pbf"], "minzoom": 2, "maxzoom": 9},
        "relief": {"type": "raster", "tiles": ["https://tiles.example/r/{z}/{x}/{y}.png"], "tileSize": 256},
        "described": {"type": "vector", "url": "https://tiles.example/described.json"}},
        "layers": []})");
    auto vector = std::make_unique<VectorSource>("added", Tileset({"https://tiles.example/a/{z}/{x}/{y}.pbf"}));
    // Added after the load, so its tileset has to reach the records by way of addSource and not
    // through the document parser.
    style.addSource(std::move(vector));

    std::map<std::string, std::optional<Tileset>> tilesets;
    // Collected from the shared records and not from the source objects, because the records are
    // what is under test.
    for (const auto& impl : *style.getSourceImpls()) tilesets[impl->id] = impl->getTileset();
    struct Case {
        const char* id;
        bool hasTileset;
        const char* firstTile;
    };
    for (const Case& c : {Case{"chart", true, "https://tiles.example/c/{z}/{x}/{y}.pbf"},
                          Case{"relief", true, "https://tiles.example/r/{z}/{x}/{y}.png"},
                          Case{"added", true, "https://tiles.example/a/{z}/{x}/{y}.pbf"},
                          Case{"described", false, ""}}) {
        SCOPED_TRACE(c.id);
        // Must precede the look-ups with [], which would insert an empty entry for a missing id
        // and let "described" pass without being there.
        ASSERT_EQ(tilesets.count(c.id), 1u);
        ASSERT_EQ(tilesets[c.id].has_value(), c.hasTileset);
        // "described" ends here, so its empty firstTile is only a filler and is not compared.
        if (!c.hasTileset) continue;
        ASSERT_FALSE(tilesets[c.id]->tiles.empty());
        EXPECT_EQ(tilesets[c.id]->tiles.front(), c.firstTile);
        EXPECT_TRUE(style.getSource(c.id)->isLoaded());
    }
    // The zoom limits given beside the inline tiles must arrive in the tileset as well: 2 to 9.
    EXPECT_EQ(tilesets["chart"]->zoomRange.min, 2);
    EXPECT_EQ(tilesets["chart"]->zoomRange.max, 9);
}
