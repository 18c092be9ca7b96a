/*
 * Checks the way of a glyph from an encoded range buffer to the answer a requestor gets. The
 * parser tests build protobuf messages field by field, so glyphs can have missing or out-of-range
 * values. The manager tests drive GlyphManager through a fake file source: getGlyphs starts one
 * request for each range of 256 ids, respond delivers a result, and a requestor is answered once
 * all ranges it needs have either loaded or been given up.
 */
#include "engine/symbols/glyph_manager.hpp"
#include "engine/symbols/glyph_pbf.hpp"

#include "tests/support/fake_file_source.hpp"

#include <protozero/pbf_writer.hpp>

#include <gtest/gtest.h>

using namespace navgl;

namespace {

struct GlyphFields {
    // An empty optional leaves the field out of the message, which is not the same as writing a
    // zero.
    std::optional<uint32_t> id, width, height, advance;
    std::optional<int32_t> left, top;
    std::optional<std::size_t> bitmapBytes;
};

GlyphFields valid(uint32_t id, uint32_t w = 10, uint32_t h = 12) {
    // After the id and size come advance 8, left 1 and top -3. The bitmap has a border of 3 pixels
    // on each side: 10 × 12 needs 16 × 18 = 288 bytes. A glyph without area gets no bitmap field.
    return {id, w, h, 8, 1, -3, (w && h) ? std::optional<std::size_t>((w + 6) * (h + 6)) : std::nullopt};
}

// A range buffer with the glyph fields given (absent fields left out).
std::string buffer(const std::vector<GlyphFields>& glyphs) {
    std::string out;
    protozero::pbf_writer root(out);
    protozero::pbf_writer stack(root, 1);
    stack.add_string(1, "Test Sans");
    for (const GlyphFields& g : glyphs) {
        // m closes its message when it goes out of scope, so each glyph is finished before the
        // next one is opened in the same parent.
        protozero::pbf_writer m(stack, 3);
        if (g.id) m.add_uint32(1, *g.id);
        if (g.bitmapBytes) m.add_bytes(2, std::string(*g.bitmapBytes, '\x40'));
        if (g.width) m.add_uint32(3, *g.width);
        if (g.height) m.add_uint32(4, *g.height);
        // left and top can be negative and use the zigzag sint32 encoding, in which -3 is stored
        // as 5. Writing them as another integer type would make the reader see different numbers.
        if (g.left) m.add_sint32(5, *g.left);
        if (g.top) m.add_sint32(6, *g.top);
        if (g.advance) m.add_uint32(7, *g.advance);
    }
    // Closing the message fills in its length. Left to the destructor, that would happen only
    // after the return value has been formed.
    stack.commit();
    return out;
}

} // namespace

TEST(GlyphPBF, AcceptsAndDropsGlyphsByTable) {
    struct Case {
        const char* name;
        GlyphFields glyph;
        bool accepted;
        GlyphRange range = {0, 255};
    };
    // The rows sit on the edges of the accepted values: left and top must fit in -128 to 127,
    // width and advance must stay below 256, and a bitmap must have the exact byte count, so 287
    // instead of 288 drops the glyph. Without area the bitmap is ignored, whatever its length.
    std::vector<Case> cases = {
        {"plain", valid(65), true},
        {"bitmap 287 bytes", [] { auto g = valid(65); g.bitmapBytes = 287; return g; }(), false},
        {"no bitmap with area", [] { auto g = valid(65); g.bitmapBytes.reset(); return g; }(), false},
        {"width 0 with a bitmap", [] { auto g = valid(32, 0, 12); g.bitmapBytes = 99; return g; }(), true},
        {"top -129", [] { auto g = valid(65); g.top = -129; return g; }(), false},
        {"advance 256", [] { auto g = valid(65); g.advance = 256; return g; }(), false},
        {"width 256", [] { auto g = valid(65, 256, 1); return g; }(), false},
        {"left -128, top 127", [] { auto g = valid(65); g.left = -128; g.top = 127; return g; }(), true},
        {"left 128", [] { auto g = valid(65); g.left = 128; return g; }(), false},
        {"missing advance", [] { auto g = valid(65); g.advance.reset(); return g; }(), false},
        {"missing id", [] { auto g = valid(65); g.id.reset(); return g; }(), false},
        {"id 65601 in 0-255", valid(65601), true},
        {"id 65601 in 256-511", valid(65601), false, {256, 511}},
        {"id 300 outside 0-255", valid(300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto glyphs = parseGlyphPBF(c.range, buffer({c.glyph}));
        ASSERT_EQ(glyphs.size(), c.accepted ? 1u : 0u);
        // A dropped glyph leaves an empty list, so there is no first element to look at.
        if (!c.accepted) continue;
        // Ids are cut to 16 bits before the range check: 65601 is 65536 + 65 and becomes 65. That
        // is inside 0-255 but outside 256-511, which is why the same glyph is accepted in one row
        // and dropped in the other.
        EXPECT_EQ(glyphs[0].id, GlyphID(*c.glyph.id & 0xFFFF));
        EXPECT_EQ(glyphs[0].metrics.top, *c.glyph.top);
        if (*c.glyph.width && *c.glyph.height) {
            EXPECT_EQ(glyphs[0].bitmap.size, Size(*c.glyph.width + 6, *c.glyph.height + 6));
            EXPECT_EQ(glyphs[0].bitmap.data[0], 0x40);
        } else {
            EXPECT_FALSE(glyphs[0].bitmap.valid());
        }
    }

    // Order is kept; the good ones stay when bad ones are dropped.
    const auto mixed = parseGlyphPBF({0, 255}, buffer({valid(70), valid(300), valid(66)}));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].id, 70);
    EXPECT_EQ(mixed[1].id, 66);
}

TEST(GlyphPBF, MalformedBuffersAreRefusedWithAnError) {
    const std::string good = buffer({valid(65), valid(66)});
    // These buffers are broken in structure, which refuses the whole buffer. That differs from a
    // glyph with bad values, which is dropped alone.
    std::vector<std::pair<const char*, std::string>> bad = {
        {"truncated", good.substr(0, good.size() - 7)},
        {"length past the end", std::string("\x0a\x7f\x1a\x02", 4)},
        {"over-long varint", std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12)},
        {"wire type 7", std::string("\x0f", 1)},
        {"font stack as varint", std::string("\x08\x05", 2)},
        {"glyph as varint", std::string("\x0a\x02\x18\x05", 4)},
        {"glyph id as bytes", std::string("\x0a\x05\x1a\x03\x0a\x01\x41", 7)},
    };
    for (const auto& entry : bad) {
        SCOPED_TRACE(entry.first);
        // protozero's exceptions derive directly from std::exception, so the parser has to turn
        // them into a std::runtime_error to meet this.
        EXPECT_THROW(parseGlyphPBF({0, 255}, entry.second), std::runtime_error);
    }
    // An empty buffer is valid protobuf and simply holds no glyphs.
    EXPECT_TRUE(parseGlyphPBF({0, 255}, "").empty());
    EXPECT_EQ(parseGlyphPBF({0, 255}, good).size(), 2u);
}

TEST(GlyphPBF, WriterRoundTrips) {
    Glyph a;
    a.id = 66;
    // The order is width, height, left, top, advance. The bitmap below has to be 2 + 6 by 3 + 6 to
    // fit this size.
    a.metrics = {2, 3, -4, 5, 6};
    a.bitmap = AlphaImage(Size(8, 9));
    // One distinct byte shows that the pixels come back at their own positions.
    a.bitmap.data[7] = 200;
    Glyph space;
    space.id = 32;
    // A space has no area and no bitmap, but its advance still has to survive the round trip.
    space.metrics = {0, 0, 0, 0, 7};
    std::vector<Glyph> glyphs;
    glyphs.push_back(std::move(a));
    glyphs.push_back(std::move(space));
    const auto back = parseGlyphPBF({0, 255}, writeGlyphPBF("Test Sans", {0, 255}, glyphs));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].metrics, (GlyphMetrics{2, 3, -4, 5, 6}));
    EXPECT_EQ(back[0].bitmap.data[7], 200);
    EXPECT_EQ(back[1].metrics.advance, 7u);
}

namespace {

struct Requestor : GlyphRequestor {
    void onGlyphsAvailable(GlyphMap map) override { answers.push_back(std::move(map)); }
    // Answers are collected rather than overwritten, so a test can tell one answer from two.
    std::vector<GlyphMap> answers;
};

struct Observer : GlyphManagerObserver {
    void onGlyphsLoaded(const FontStack& s, const GlyphRange& r) override {
        loaded.push_back(fontStackToString(s) + " " + std::to_string(r.first));
    }
    void onGlyphsError(const FontStack& s, const GlyphRange& r, std::exception_ptr e) override {
        try {
            // An exception_ptr cannot be read directly; rethrowing it is the way to get at the
            // message.
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            errors.push_back(fontStackToString(s) + " " + std::to_string(r.first) + ": " + x.what());
        }
    }
    std::vector<std::string> loaded, errors;
};

const FontStack sans{"Noto Sans Regular", "Fallback"};
// The stack's names are joined with a comma, then escaped: a space becomes %20 and the comma %2c.
// Tests look requests up by this exact text, so it has to agree with sans and with the template
// set in the fixture.
const std::string url0 = "glyphs/Noto%20Sans%20Regular%2cFallback/0-255.pbf";
const std::string url256 = "glyphs/Noto%20Sans%20Regular%2cFallback/256-511.pbf";

struct GlyphManagerTest : testing::Test {
    GlyphManagerTest() {
        manager.setURL("glyphs/{fontstack}/{range}.pbf");
        manager.setObserver(&observer);
    }
    // Members are built in the order they are declared, so the source exists before the manager
    // that uses it and is destroyed after it.
    test::FakeFileSource fileSource;
    GlyphManager manager{fileSource};
    Observer observer;
};

Response error(Response::Error::Reason reason, const std::string& message) {
    Response r;
    r.error = std::make_unique<Response::Error>(reason, message);
    return r;
}

} // namespace

TEST_F(GlyphManagerTest, RequestsAcrossRangesAndAnswersOnce) {
    Requestor a, b;
    // Id 65 lies in 0-255 and 300 in 256-511, so this one call needs two ranges.
    manager.getGlyphs(a, {{sans, {65, 300}}});
    manager.getGlyphs(b, {{sans, {66}}});
    EXPECT_EQ(fileSource.requests.size(), 2u); // 0-255 once for both, and 256-511
    EXPECT_TRUE(fileSource.isPending(url0));
    EXPECT_TRUE(fileSource.isPending(url256));

    ASSERT_TRUE(fileSource.respond(url0, test::dataResponse(buffer({valid(65), valid(66)}))));
    EXPECT_TRUE(a.answers.empty()); // still waits for 256-511
    ASSERT_EQ(b.answers.size(), 1u);
    ASSERT_TRUE(b.answers[0].at(sans).at(66));

    // The range arrives with 301 but without 300. It still counts as loaded, and that settles that
    // 300 has no glyph.
    ASSERT_TRUE(fileSource.respond(url256, test::dataResponse(buffer({valid(301)}))));
    ASSERT_EQ(a.answers.size(), 1u);
    const Glyphs& glyphs = a.answers[0].at(sans);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_TRUE(glyphs.at(65).has_value());
    EXPECT_FALSE(glyphs.at(300).has_value()); // answered as empty, not left out
    EXPECT_EQ(observer.loaded, (std::vector<std::string>{"Noto Sans Regular,Fallback 0",
                                                         "Noto Sans Regular,Fallback 256"}));

    // Parsed ranges answer at once, sharing the stored glyphs.
    Requestor c;
    manager.getGlyphs(c, {{sans, {65}}});
    ASSERT_EQ(c.answers.size(), 1u);
    // Equal addresses show that both answers point to the same stored glyph instead of a copy.
    EXPECT_EQ(c.answers[0].at(sans).at(65)->get(), glyphs.at(65)->get());
    EXPECT_EQ(fileSource.requests.size(), 2u);
}

TEST_F(GlyphManagerTest, NoContentRemovedRequestorAndRefresh) {
    Requestor a, gone;
    manager.getGlyphs(a, {{sans, {65}}});
    manager.getGlyphs(gone, {{sans, {66}}});
    // Removing one requestor must not cancel the request, because a still waits for the same
    // range.
    manager.removeRequestor(gone);
    Response none;
    // No content is a successful answer with no glyphs, not an error: a is answered and the
    // observer gets a loaded call.
    none.noContent = true;
    fileSource.respond(url0, none);
    ASSERT_EQ(a.answers.size(), 1u);
    EXPECT_FALSE(a.answers[0].at(sans).at(65).has_value());
    EXPECT_TRUE(gone.answers.empty());

    // A refreshed answer replaces the glyphs; nobody waits.
    fileSource.respond(url0, test::dataResponse(buffer({valid(65)})));
    // The same request can deliver more than once, and each delivery is reported as loaded.
    EXPECT_EQ(observer.loaded.size(), 2u);
    Requestor b;
    manager.getGlyphs(b, {{sans, {65}}});
    ASSERT_EQ(b.answers.size(), 1u);
    EXPECT_TRUE(b.answers[0].at(sans).at(65).has_value());
}

TEST_F(GlyphManagerTest, FailedRangesStopHoldingTilesUp) {
    Requestor a;
    manager.getGlyphs(a, {{sans, {65, 300}}});
    // The second range is ready, so from here on only 0-255 keeps the requestor waiting.
    fileSource.respond(url256, test::dataResponse(buffer({valid(300)})));

    // Passing errors are retried by the file source: the tile keeps waiting
    // until the failures reach the limit.
    for (int i = 1; i < GlyphManager::maxRangeFailures; ++i) {
        // The loop starts at 1 and sends one failure less than the limit; the call after it
        // reaches the limit and releases the answer.
        fileSource.respond(url0, error(Response::Error::Reason::Connection, "offline"));
        EXPECT_TRUE(a.answers.empty());
    }
    fileSource.respond(url0, error(Response::Error::Reason::Connection, "offline"));
    ASSERT_EQ(a.answers.size(), 1u);
    EXPECT_FALSE(a.answers[0].at(sans).at(65).has_value());
    // Giving up one range does not take away glyphs from another range in the same answer.
    EXPECT_TRUE(a.answers[0].at(sans).at(300).has_value());
    // The observer hears of every failure, not just the one that ends the wait.
    EXPECT_EQ(observer.errors.size(), std::size_t(GlyphManager::maxRangeFailures));
    EXPECT_EQ(observer.errors[0], "Noto Sans Regular,Fallback 0: offline");

    // A later tile is answered at once; a good answer still stores the glyphs.
    Requestor b;
    manager.getGlyphs(b, {{sans, {65}}});
    // Once a range has been given up, new requestors no longer wait for it, although its request
    // can still deliver, as the next response shows.
    EXPECT_EQ(b.answers.size(), 1u);
    fileSource.respond(url0, test::dataResponse(buffer({valid(65)})));
    Requestor c;
    manager.getGlyphs(c, {{sans, {65}}});
    ASSERT_EQ(c.answers.size(), 1u);
    EXPECT_TRUE(c.answers[0].at(sans).at(65).has_value());
}

TEST_F(GlyphManagerTest, NotFoundAndUndecodableRangesFailAtOnce) {
    const FontStack other{"Other"};
    Requestor a, b;
    manager.getGlyphs(a, {{sans, {65}}});
    manager.getGlyphs(b, {{other, {65}}});
    // Unlike a connection error, not found is final at the first response and is not counted up to
    // the limit.
    fileSource.respond(url0, error(Response::Error::Reason::NotFound, "not found"));
    ASSERT_EQ(a.answers.size(), 1u);
    // The response itself succeeds here, but its data cannot be decoded; that also ends the wait
    // at once and reaches the observer as an error.
    fileSource.respond("glyphs/Other/0-255.pbf", test::dataResponse(std::string("\x0a\x7f", 2)));
    ASSERT_EQ(b.answers.size(), 1u);
    EXPECT_FALSE(b.answers[0].at(other).at(65).has_value());
    ASSERT_EQ(observer.errors.size(), 2u);
    EXPECT_EQ(observer.errors[0], "Noto Sans Regular,Fallback 0: not found");
}

// A style without a glyph address: text is answered at once with no glyphs
// and nothing is requested, so icons never wait. Ranges that failed under
// one address are asked for again under the next.
TEST_F(GlyphManagerTest, WithoutAnAddressTextIsAnsweredAtOnceAndANewAddressRetriesFailures) {
    manager.setURL("");
    Requestor a;
    manager.getGlyphs(a, {{sans, {65, 300}}});
    // With no address there is nothing to load, so the answer has to come inside getGlyphs itself.
    EXPECT_EQ(fileSource.requests.size(), 0u);
    ASSERT_EQ(a.answers.size(), 1u);
    EXPECT_FALSE(a.answers[0].at(sans).at(65).has_value());
    EXPECT_FALSE(a.answers[0].at(sans).at(300).has_value());

    manager.setURL("glyphs/{fontstack}/{range}.pbf");
    Requestor b;
    manager.getGlyphs(b, {{sans, {65}}});
    EXPECT_EQ(fileSource.requests.size(), 1u);
    fileSource.respond(url0, error(Response::Error::Reason::NotFound, "not found"));
    ASSERT_EQ(b.answers.size(), 1u);

    // The same address again keeps the failure; a new one asks again.
    manager.setURL("glyphs/{fontstack}/{range}.pbf");
    Requestor c;
    manager.getGlyphs(c, {{sans, {65}}});
    // Setting an unchanged address must not clear the failure: the answer comes at once and the
    // request count stays at 1.
    EXPECT_EQ(c.answers.size(), 1u);
    EXPECT_EQ(fileSource.requests.size(), 1u);
    manager.setURL("fonts/{fontstack}/{range}.pbf");
    Requestor d;
    manager.getGlyphs(d, {{sans, {65}}});
    // The failure belonged to the old address, so the range is requested again and d waits for it
    // instead of being answered with an empty glyph.
    EXPECT_EQ(fileSource.requests.size(), 2u);
    EXPECT_TRUE(d.answers.empty());
    ASSERT_TRUE(fileSource.respond("fonts/Noto%20Sans%20Regular%2cFallback/0-255.pbf",
                                   test::dataResponse(buffer({valid(65)}))));
    ASSERT_EQ(d.answers.size(), 1u);
    EXPECT_TRUE(d.answers[0].at(sans).at(65).has_value());
}
