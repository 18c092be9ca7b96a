// Readers on four threads against the GUI-thread writers. Each published
// value carries a generation stamp in every entry, so a reader that ever sees
// a list, set or map half rewritten fails the test; under ThreadSanitizer the
// same run shows any unsynchronised access.

#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/globals/shared_tile_worker_data.hpp"
#include "engine/globals/testing.hpp"
#include "engine/globals/units.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int writerRounds = 1000;
// Writer and readers share this number: a published update list of any other size counts as a
// fault.
constexpr int entriesPerRound = 8;

// Each reader thread owns one of these, so it needs no lock. Faults are kept as text and become
// test failures on the main thread after the join; the cap of 10 stops a persistent fault from
// filling memory.
struct ReaderResult {
    long reads = 0;
    std::vector<std::string> faults;
    void fault(std::string text) {
        if (faults.size() < 10) faults.push_back(std::move(text));
    }
};

// One pass over the shared state. Getters that return a snapshot are checked for consistency
// within that snapshot, never across two getters, since the writer may publish in between. Calls
// cast to void have results that depend on timing; they are there to overlap with the writes.
void readOnce(ReaderResult& out) {
    // Null until the first commit. The writer adds eight entries before each commit, so a
    // published list is not empty and front() is valid.
    if (const auto updates = navgl::getParsedSourceUpdates()) {
        // All entries of one commit carry the same generation in sourceKey.
        const std::string& generation = updates->front().sourceKey;
        if (updates->size() != size_t(entriesPerRound)) out.fault("source update list of wrong size");
        for (const auto& update : *updates) {
            if (update.sourceKey != generation) out.fault("mixed source update list");
            // The writer passes "0x01,0x02", which must arrive as two bytes.
            if (!update.ek || update.ek->size() != 2) out.fault("source update key bytes missing");
        }
    }
    if (const auto selected = navgl::getSelectedQuads()) {
        for (const auto& entry : *selected)
            if (entry.second != 1) out.fault("selected quad flag not 1");
    }
    // The live downloaded set holds q<g>_0 .. q<g>_7 of one generation g.
    (void)navgl::isQuadDownloaded("q1_0");
    (void)navgl::isQuadSelected("s3");

    // Unlike the other snapshots, this one must never be null: a reset without arguments publishes
    // an empty map.
    const auto constants = navgl::getStyleColorConstants();
    if (!constants) {
        out.fault("no colour constants");
    } else if (!constants->empty()) {
        const std::string generation = constants->begin()->second;
        for (const auto& entry : *constants)
            if (entry.second != generation) out.fault("mixed colour constant map");
        uint32_t argb = 0;
        if (!navgl::parseColorSpecToArgb(*constants, "@c0", argb)) out.fault("constant not readable");
    }

    // Null is a normal result here, because the writer clears the slot and refills it in two
    // separate steps.
    if (const auto data = navglh::SharedTileWorkderData::get()) {
        const auto scales = data->getWeatherColourScales();
        const auto& wave = scales->waveRamp();
        // Stop 2 holds the comfort value c and stop 3 holds c + 1, whichever values are current:
        // 150 and 151 for the defaults, 17 and 18 after round 10.
        if (wave.size() != 4 || wave[3].value != wave[2].value + 1) out.fault("torn wave ramp");
        if (scales->windBands().size() != 15) out.fault("wind bands missing");
        // Kind 0 has no ramp of its own and falls back to the wave ramp, so four stops are right
        // for it too.
        for (int kind = 0; kind < 6; ++kind)
            if (scales->rampForKind(kind).size() != 4) out.fault("ramp missing");
    }

    // The writer sets depths of 5 to 8 and offsets of 0 to 1.5, so every mix lies far inside the
    // limits. The negated test also catches NaN, which a plain "below or above" test would let
    // through.
    const double safety = navgl::getSafetyDepthMinusOffset();
    if (!(safety >= -100 && safety <= 100)) out.fault("safety depth out of range");
    (void)navgl::isCustomDepthShadingActive();
    (void)navgl::isAreaClassShownOnForeignBaseMap("LNDARE");
    (void)navgl::accessibilityTextSizeScale();
    (void)navgl::isStyleLayerIDToRemove("layer3");
    (void)navgl::isDsnDownloadedForTile(9, 97, 198);
    (void)navgl::getTopDirForFiles();
    (void)navgl::convertTextToCurrentUnit("12.5", 2, 1);
    (void)navgl::kelvinTextToCurrentUnit("29315", 100);
    (void)navgl::gridCellsPerTileSide(3);
    ++out.reads;
}

// Runs on one thread, so the writers never compete with each other. The round number is the
// generation stamp the readers compare.
void writeRound(int round) {
    const std::string generation = std::to_string(round);

    for (int i = 0; i < entriesPerRound; ++i)
        navgl::addToTmpParsedSourceUpdates("src" + std::to_string(i), generation, "asset://x.json", i % 2 == 0,
                                           i % 3, "", "0x01,0x02", "");
    navgl::commitTmpParsedSourceUpdates();

    // A quad stays selected for three rounds: s0 goes in at round 0 and out at round 3, since (3 +
    // 2) % 5 = 0. The clear every 17th round adds the empty set to what readers meet.
    navgl::selectQuad("s" + std::to_string(round % 5));
    navgl::deselectQuad("s" + std::to_string((round + 2) % 5));
    if (round % 17 == 0) navgl::clearSelectedQuads();

    for (int i = 0; i < entriesPerRound; ++i) navgl::addToTmpDownloadedQuads("q" + generation + "_" + std::to_string(i));
    navgl::commitTmpDownloadedQuads();

    // Built completely before it is handed over. In round 42 every value is "#100042"; adding
    // 100000 keeps six digits, so the text stays a readable colour.
    navgl::StyleColorConstants constants;
    for (int i = 0; i < entriesPerRound; ++i) constants["@c" + std::to_string(i)] = "#" + std::to_string(100000 + round);
    navgl::resetStyleColorConstants(std::move(constants));
    if (round % 11 == 0) navgl::resetStyleColorConstants();

    // Three ways to change the scales take turns: a new object with given values, new scales in
    // the object left by the round before, and a new object with no scales yet.
    if (round % 3 == 0) {
        navglh::SharedTileWorkderData::clear();
        navglh::SharedTileWorkderData::addWeatherComfortableValues(uint32_t(round), 1, 2, 3, 4);
    } else if (round % 3 == 1) {
        navglh::SharedTileWorkderData::getOrCreate()->setWeatherComfortableValues(uint32_t(round) + 7, 5, 6, 7, 8);
    } else {
        navglh::SharedTileWorkderData::clear();
        navglh::SharedTileWorkderData::getOrCreate(); // default scales built lazily by a reader
    }

    navgl::setDepthOffset((round % 7) * 0.25);
    navgl::setShadingSafetyDepth(5.0 + round % 4);
    navgl::setEnableForeignBaseMap(round % 2 == 0);
    navgl::setAccessibilityModeOn(round % 3 == 0);
    navgl::setDepthUnit(round % 3);
    navgl::setTemperatureUnit(round % 3);
    navgl::setDownloadGridZoom(7 + round % 5);
    navgl::addStyleLayerIDToRemove("layer" + std::to_string(round % 6));
    if (round % 9 == 0) navgl::clearStyleLayerIDsToRemove();
    // Between these two calls the set is empty, so a reader's lookup of 9/97/198 may rightly go
    // either way.
    navgl::clearDownloadedDsns();
    navgl::addDownloadedDsn("7_24_49");
    navgl::setTopDirForFiles("/tmp/top" + generation);
}

TEST(GlobalsStress, FourReadersAgainstTheWriters) {
    navgl::globals_detail::resetAllForTesting();
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    // Sized before the threads start and never resized, so the references they capture stay valid.
    std::vector<ReaderResult> results(4);
    std::vector<std::thread> readers;
    for (auto& result : results)
        readers.emplace_back([&done, &started, &result] {
            // Reading before the signal makes sure the code has run once in this thread before
            // writing starts; the read after the loop sees the final state.
            readOnce(result);
            started.fetch_add(1);
            while (!done.load()) readOnce(result);
            readOnce(result);
        });

    // Write only once every reader runs, so reads and writes overlap.
    while (started.load() < int(readers.size())) std::this_thread::yield();
    for (int round = 0; round < writerRounds; ++round) writeRound(round);
    done.store(true);
    // The results are plain data, so they may be read here just because join() has ended each
    // reader.
    for (auto& reader : readers) reader.join();

    for (const auto& result : results) {
        EXPECT_GT(result.reads, 0);
        for (const auto& fault : result.faults) ADD_FAILURE() << fault;
    }
    navglh::SharedTileWorkderData::clear();
    navgl::globals_detail::resetAllForTesting();
}

} // namespace
