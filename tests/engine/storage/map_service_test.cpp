#include "engine/storage/map_service.hpp"
#include "engine/util/log.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace navgl;
using namespace navgl::util;

namespace {

const std::string base = "https://api.example.test";
const std::string token = "tok";

// One log call as the observer saw it; the int64_t argument of onRecord is not kept.
struct Recorded {
    EventSeverity severity;
    Event event;
    std::string message;
};

// Holds only a reference to the vector it appends to, so that vector has to outlive the observer.
class RecordingObserver : public Log::Observer {
public:
    explicit RecordingObserver(std::vector<Recorded>& out) : out(out) {}
    bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
        out.push_back({ severity, event, msg });
        return true;
    }
    std::vector<Recorded>& out;
};

// TearDown removes the observer while records still exists, since gtest calls it before the
// fixture is destroyed. Each test gets a new fixture and so starts with an empty list.
class MapServiceURL : public ::testing::Test {
protected:
    void SetUp() override { Log::setObserver(std::make_unique<RecordingObserver>(records)); }
    void TearDown() override { Log::removeObserver(); }
    std::vector<Recorded> records;
};

} // namespace

// The prefix match is case-sensitive and needs both slashes: "mapsvc:/" stops one character short.
TEST_F(MapServiceURL, SchemeTest) {
    EXPECT_TRUE(isMapServiceURL("mapsvc://styles/a"));
    EXPECT_FALSE(isMapServiceURL("Mapsvc://styles/a"));
    EXPECT_FALSE(isMapServiceURL("mapsvc:/"));
    EXPECT_FALSE(isMapServiceURL("asset://styles/s.json"));
}

// The token goes in front of a query the URL already has, so "?fresh=true" ends up as
// "?access_token=tok&fresh=true". For sprites, whatever follows the style name ("@2x.png" or
// ".json") moves behind an added "/sprite".
TEST_F(MapServiceURL, Rules) {
    using Rule = std::string (*)(const std::string&, const std::string&, const std::string&);
    struct Case {
        Rule rule;
        std::string url;
        std::string expected;
    } cases[] = {
        { normalizeSourceURL, "mapsvc://user.tileset", base + "/v4/user.tileset.json?access_token=tok&secure" },
        { normalizeStyleURL, "mapsvc://styles/user/style", base + "/styles/v1/user/style?access_token=tok" },
        { normalizeStyleURL, "mapsvc://styles/user/style?fresh=true",
          base + "/styles/v1/user/style?access_token=tok&fresh=true" },
        { normalizeSpriteURL, "mapsvc://sprites/user/style@2x.png",
          base + "/styles/v1/user/style/sprite@2x.png?access_token=tok" },
        { normalizeSpriteURL, "mapsvc://sprites/user/style.json",
          base + "/styles/v1/user/style/sprite.json?access_token=tok" },
        { normalizeGlyphsURL, "mapsvc://fonts/user/Open%20Sans/0-255.pbf",
          base + "/fonts/v1/user/Open%20Sans/0-255.pbf?access_token=tok" },
        { normalizeTileURL, "mapsvc://tiles/user.tileset/1/2/3.pbf",
          base + "/v4/user.tileset/1/2/3.pbf?access_token=tok" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.rule(base, c.url, token)) << c.url;
    }
    EXPECT_TRUE(records.empty());

    // Other schemes pass every rule unchanged.
    for (Rule rule : { normalizeSourceURL, normalizeStyleURL, normalizeSpriteURL, normalizeGlyphsURL,
                       normalizeTileURL }) {
        EXPECT_EQ("asset://styles/s.json", rule(base, "asset://styles/s.json", token));
        EXPECT_EQ("http://h/x?y=1", rule(base, "http://h/x?y=1", ""));
    }
    EXPECT_TRUE(records.empty());
}

// The wrong domains are near misses: "tiless" begins with "tiles", so a prefix test that left out
// the slash would accept it. The source rule has no row here because its URLs carry no domain
// part.
TEST_F(MapServiceURL, WrongDomainIsLoggedAndKept) {
    using Rule = std::string (*)(const std::string&, const std::string&, const std::string&);
    struct Case {
        Rule rule;
        std::string url;
        std::string message;
    } cases[] = {
        { normalizeStyleURL, "mapsvc://style/user/style", "Invalid style URL" },
        { normalizeSpriteURL, "mapsvc://sprite/user/style.json", "Invalid sprite URL" },
        { normalizeGlyphsURL, "mapsvc://font/a/0-255.pbf", "Invalid glyph URL" },
        { normalizeTileURL, "mapsvc://tiless/a/1/2/3.pbf", "Invalid tile URL" },
    };
    for (const auto& c : cases) {
        // Without this, records from earlier rows would add up and the count of one would fail
        // from the second row on.
        records.clear();
        EXPECT_EQ(c.url, c.rule(base, c.url, token));
        ASSERT_EQ(1u, records.size()) << c.url;
        EXPECT_EQ(c.message, records[0].message);
        EXPECT_EQ(EventSeverity::Error, records[0].severity);
        EXPECT_EQ(Event::ParseStyle, records[0].event);
    }
}

TEST_F(MapServiceURL, SourceRuleNeedsAToken) {
    try {
        normalizeSourceURL(base, "mapsvc://user.tileset", "");
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("You must provide a map-service API access token for map-service tile sources", e.what());
    }
    // The other rules insert an empty token as it is.
    EXPECT_EQ(base + "/v4/a/1/2/3.pbf?access_token=", normalizeTileURL(base, "mapsvc://tiles/a/1/2/3.pbf", ""));
}

// The ratio mark depends on the last two arguments, not on the extension: 1 with 512 gives "@2x",
// 1 with 256 gives "{ratio}", and 0 adds nothing even to a .png. The access token is cut out
// wherever it stands in the query, and no "?" is left behind when it was the only parameter.
TEST_F(MapServiceURL, CanonicalTileURL) {
    const std::string url = "https://any.host/v4/user.tileset/1/2/3.png?access_token=abc&style=x";
    EXPECT_EQ("mapsvc://tiles/user.tileset/1/2/3@2x.png?style=x", canonicalizeTileURL(url, 1, 512));
    EXPECT_EQ("mapsvc://tiles/user.tileset/1/2/3{ratio}.png?style=x", canonicalizeTileURL(url, 1, 256));
    EXPECT_EQ("mapsvc://tiles/user.tileset/1/2/3.png?style=x", canonicalizeTileURL(url, 0, 512));
    EXPECT_EQ("mapsvc://tiles/a/1/2/3.pbf?b=2&c=3",
              canonicalizeTileURL("http://h/v4/a/1/2/3.pbf?b=2&access_token=t&c=3", 0, 512));
    EXPECT_EQ("mapsvc://tiles/a/1/2/3.pbf", canonicalizeTileURL("http://h/v4/a/1/2/3.pbf?access_token=t", 0, 512));

    // In turn: another API version, no extension, a dot with nothing after it, and no path after
    // the version.
    for (const std::string unchanged : { "http://h/v3/a/1/2/3.png", "http://h/v4/a/1/2/3", "http://h/v4/a/1/2/3.",
                                         "http://h/v4" }) {
        EXPECT_EQ(unchanged, canonicalizeTileURL(unchanged, 0, 512));
    }
}

// canonicalizeTileset accepts this local struct, so it can rely on nothing but a tiles member.
// Whether the tiles are rewritten depends on the scheme of the source URL passed in, not on the
// tile addresses, which are the same in both halves.
TEST_F(MapServiceURL, CanonicalTileset) {
    struct FakeTileset {
        std::vector<std::string> tiles;
    };
    FakeTileset a{ { "http://h/v4/a/{z}/{x}/{y}.pbf?access_token=t" } };
    canonicalizeTileset(a, "mapsvc://a", 0, 512);
    EXPECT_EQ("mapsvc://tiles/a/{z}/{x}/{y}.pbf", a.tiles[0]);
    FakeTileset b{ { "http://h/v4/a/{z}/{x}/{y}.pbf?access_token=t" } };
    canonicalizeTileset(b, "https://h/a.json", 0, 512);
    EXPECT_EQ("http://h/v4/a/{z}/{x}/{y}.pbf?access_token=t", b.tiles[0]);
}
