/*
 * Checks the state a tile keeps and the notices it sends, using a fake tile whose state the test
 * sets by hand. Small observers turn log records, redirect notices and change notices into strings
 * or counts that can be compared. Redirects and changes go to two separately registered observers,
 * and a tile also works with neither.
 */
#include "fake_tile.hpp"

#include "engine/tiles/tile.hpp"
#include "engine/util/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace navgl;
using navgl::test::FakeTile;

namespace {

struct Captured : Log::Observer {
    explicit Captured(std::vector<std::string>& lines_) : lines(lines_) {}
    bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
        if (severity == EventSeverity::Info && event == Event::General) lines.push_back(msg);
        return true;
    }
    // A reference, because the log owns the observer and the lines have to remain after it is
    // removed.
    std::vector<std::string>& lines;
};

struct Redirects : TileRedirectObserver {
    void onTileRedirect(Tile&, const CanonicalTileID& target, bool missing, bool mark) override {
        notices.push_back(toString(target) + (missing ? " missing" : "") + (mark ? " mark" : ""));
    }
    std::vector<std::string> notices;
};

struct Changes : TileObserver {
    void onTileChanged(Tile&) override { ++changed; }
    int changed = 0;
};

std::vector<std::string> debugLines(const Tile& tile) {
    std::vector<std::string> lines;
    // The log observer is global and writes into the local vector, so it has to be removed before
    // this function returns.
    Log::setObserver(std::make_unique<Captured>(lines));
    tile.dumpDebugLogs();
    Log::removeObserver();
    return lines;
}

} // namespace

TEST(Tile, DebugLogsFollowTheState) {
    FakeTile tile(OverscaledTileID(6, 0, 4, 3, 5));
    EXPECT_EQ(debugLines(tile), (std::vector<std::string>{"Tile::id: 4/3/5=>6", "Tile::renderable: no",
                                                           "Tile::complete: no"}));
    tile.makeRenderable();
    tile.setPending(true);
    // Being renderable is not enough: work still pending keeps the tile incomplete until the flag
    // is cleared.
    EXPECT_EQ(debugLines(tile)[2], "Tile::complete: no");
    tile.setPending(false);
    EXPECT_EQ(debugLines(tile), (std::vector<std::string>{"Tile::id: 4/3/5=>6", "Tile::renderable: yes",
                                                           "Tile::complete: yes"}));
}

TEST(Tile, RedirectNoticesAndFlags) {
    FakeTile tile(OverscaledTileID(10, 0, 10, 512, 336));
    Redirects redirects;
    tile.setRedirectObserver(&redirects);

    // A redirect to an existing tile is just passed on; the tile's own flags stay as they were.
    tile.notifyRedirect(CanonicalTileID(9, 256, 168), false, false);
    EXPECT_FALSE(tile.isLoaded());
    EXPECT_FALSE(tile.isRenderable());

    // A missing tile counts as loaded although it has nothing to draw, so waiting for it can end.
    tile.notifyRedirect(CanonicalTileID(7, 64, 42), true, true);
    EXPECT_TRUE(tile.isLoaded());
    EXPECT_FALSE(tile.isRenderable());
    EXPECT_EQ(redirects.notices, (std::vector<std::string>{"9/256/168", "7/64/42 missing mark"}));

    // Without an observer the notices go nowhere, and the flags still change.
    FakeTile lone(OverscaledTileID(3, 1, 1));
    lone.notifyRedirect(CanonicalTileID(2, 0, 0), true, false);
    EXPECT_TRUE(lone.isLoaded());
}

TEST(Tile, TriedCacheAndTimestamps) {
    FakeTile tile(OverscaledTileID(3, 1, 1));
    Changes changes;
    tile.setObserver(&changes);
    // Sets the flag and sends one change notice; the pyramid waits for this flag before it asks
    // for a parent tile.
    tile.markTriedCache();
    EXPECT_TRUE(tile.hasTriedCache());
    EXPECT_EQ(changes.changed, 1);
    EXPECT_FLOAT_EQ(tile.collisionYStretch(), 1.0f);
    EXPECT_EQ(tile.getData(), nullptr);

    const Timestamp t = util::parseTimestamp(1000);
    tile.setTimestamps(t, t + Seconds(60));
    EXPECT_EQ(tile.expires, t + Seconds(60));
    // Passing no expiry clears the earlier one instead of leaving t + 60 s in place.
    tile.setTimestamps(t, std::nullopt);
    EXPECT_EQ(tile.modified, t);
    EXPECT_FALSE(tile.expires);
}
