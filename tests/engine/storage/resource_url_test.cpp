#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/storage/url.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace navgl;

namespace {

std::string tileURL(const std::string& tpl, int32_t x, int32_t y, int8_t z, float ratio = 1,
                    Resource::TileScheme scheme = Resource::TileScheme::XYZ) {
    return Resource::tile(tpl, ratio, x, y, z, scheme).url;
}

} // namespace

TEST(ResourceFactories, SpriteURLs) {
    struct Case {
        std::string base;
        float ratio;
        bool json;
        std::string expected;
    } cases[] = {
        { "asset://sprites/s", 2, false, "asset://sprites/s@2x.png" },
        { "asset://sprites/s", 1, false, "asset://sprites/s.png" },
        { "asset://sprites/s?x=1#top", 1, true, "asset://sprites/s.json?x=1" },
        { "http://h/a/sprite?k=v", 2, true, "http://h/a/sprite@2x.json?k=v" },
        { "http://h/a/sprite#frag?k=v", 1, false, "http://h/a/sprite.png" },
    };
    for (const auto& c : cases) {
        const Resource r = c.json ? Resource::spriteJSON(c.base, c.ratio) : Resource::spriteImage(c.base, c.ratio);
        EXPECT_EQ(c.expected, r.url) << c.base;
        EXPECT_EQ(c.json ? Resource::SpriteJSON : Resource::SpriteImage, r.kind);
        EXPECT_EQ(Resource::All, r.loadingMethod);
        EXPECT_FALSE(r.tileData);
        EXPECT_FALSE(r.tileCacheOptions);
    }
}

TEST(ResourceFactories, GlyphsEncodeFontStackAndRange) {
    const Resource r = Resource::glyphs("asset://fonts/{fontstack}/{range}.pbf",
                                        { "Open Sans Regular", "Arial Unicode MS Regular" }, { 0, 255 });
    EXPECT_EQ(Resource::Glyphs, r.kind);
    EXPECT_EQ("asset://fonts/Open%20Sans%20Regular%2cArial%20Unicode%20MS%20Regular/0-255.pbf", r.url);
    EXPECT_EQ("x/256-511{", Resource::glyphs("x/{range}{", {}, { 256, 511 }).url);
}

TEST(ResourceFactories, PlainKindsKeepTheURL) {
    EXPECT_EQ(Resource::Style, Resource::style("asset://s.json").kind);
    EXPECT_EQ(Resource::Source, Resource::source("mapsvc://a.b").kind);
    const Resource image = Resource::image("file:///x.png");
    EXPECT_EQ(Resource::Image, image.kind);
    EXPECT_EQ("file:///x.png", image.url);
    EXPECT_FALSE(image.priorData);
    EXPECT_FALSE(image.priorEtag);
}

TEST(ResourceFactories, TileTokens) {
    struct Case {
        std::string tpl;
        int32_t x, y;
        int8_t z;
        float ratio;
        std::string expected;
    } cases[] = {
        { "{z}/{x}/{y}", 3, 5, 4, 1, "4/3/5" },
        { "q/{quadkey}", 3, 5, 3, 1, "q/213" },
        { "q/{quadkey}", 0, 0, 0, 1, "q/" },
        { "{bbox-epsg-3857}", 0, 0, 0, 1,
          "-20037508.342789,-20037508.342789,20037508.342789,20037508.342789" },
        { "{prefix}/{z}", 17, 2, 5, 1, "12/5" },
        { "{prefix}", 31, 45, 6, 1, "fd" },
        { "t{ratio}.png", 1, 1, 1, 2, "t@2x.png" },
        { "t{ratio}.png", 1, 1, 1, 1, "t.png" },
        { "a{foo}b", 1, 1, 1, 1, "ab" },
        { "a{{z}", 1, 1, 7, 1, "a{7" },
        { "a/{z", 1, 1, 7, 1, "a/{z" },
        { "{Z}/{x}", 1, 1, 7, 1, "/1" },
        { "{x}/{y}", -2, 3, 2, 1, "-2/3" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, tileURL(c.tpl, c.x, c.y, c.z, c.ratio)) << c.tpl;
    }
}

TEST(ResourceFactories, TileSchemeFlipAndTileData) {
    TileCacheOptions options("/top/key", ".pbf", TileCacheOptions::FileOnly, 2, nullptr,
                             std::make_shared<CacheType::QovSqliteCache>(
                                 CacheType::QovSqliteCache{ "/top/key.db", "key", true }));
    const Resource r = Resource::tile("{z}/{x}/{y}", 1, 3, 5, 4, Resource::TileScheme::TMS,
                                      Resource::CacheOnly, options);
    EXPECT_EQ("4/3/10", r.url);
    EXPECT_EQ(Resource::Tile, r.kind);
    EXPECT_EQ(Resource::CacheOnly, r.loadingMethod);
    ASSERT_TRUE(r.tileData);
    EXPECT_EQ(10, r.tileData->y);
    EXPECT_EQ(3, r.tileData->x);
    EXPECT_EQ(4, r.tileData->z);
    EXPECT_EQ("{z}/{x}/{y}", r.tileData->urlTemplate);
    EXPECT_EQ(1, r.tileData->pixelRatio);
    ASSERT_TRUE(r.tileCacheOptions);
    EXPECT_EQ(options.sqliteCache, r.tileCacheOptions->sqliteCache); // shared, not copied

    // The bbox uses the row counted from the south of the flipped row, so a
    // TMS request and the XYZ request of the same tile agree.
    EXPECT_EQ(tileURL("{bbox-epsg-3857}", 1, 0, 1), tileURL("{bbox-epsg-3857}", 1, 1, 1, 1, Resource::TileScheme::TMS));

    EXPECT_EQ(2, Resource::tile("{ratio}", 2, 0, 0, 0, Resource::TileScheme::XYZ).tileData->pixelRatio);
    EXPECT_EQ(1, Resource::tile("{z}", 2, 0, 0, 0, Resource::TileScheme::XYZ).tileData->pixelRatio);
}

TEST(URLSplitting, Segments) {
    struct Case {
        std::string text;
        std::string scheme, domain, path, query;
    } cases[] = {
        { "asset://styles/x/y.png?k=v#f", "asset", "styles", "/x/y.png", "?k=v" },
        { "http://host:80/a?b#c?d", "http", "host:80", "/a", "?b" },
        { "http://host/a#c?d", "http", "host", "/a", "" },
        { "data:text/plain,hello", "data", "text/plain", "hello", "" },
        { "no-scheme/path", "", "no-scheme", "/path", "" },
        { "1http://x/y", "", "1http:", "//x/y", "" },
        { "mapsvc://user.tileset", "mapsvc", "user.tileset", "", "" },
        { "", "", "", "", "" },
    };
    for (const auto& c : cases) {
        const util::URL url(c.text);
        auto seg = [&](const util::URL::Segment& s) { return c.text.substr(s.first, s.second); };
        EXPECT_EQ(c.scheme, seg(url.scheme)) << c.text;
        EXPECT_EQ(c.domain, seg(url.domain)) << c.text;
        EXPECT_EQ(c.path, seg(url.path)) << c.text;
        EXPECT_EQ(c.query, seg(url.query)) << c.text;
    }
}

TEST(URLSplitting, PathSegments) {
    struct Case {
        std::string path, directory, filename, extension;
    } cases[] = {
        { "/v4/a.b/12/3/4@2x.png", "/v4/a.b/12/3/", "4", "@2x.png" },
        { "/v4/a.b/12/3/4.png", "/v4/a.b/12/3/", "4", ".png" },
        { "/a.b/file", "/a.b/", "file", "" },
        { "/f.tar.gz", "/", "f.tar", ".gz" },
        { "/dir/", "/dir/", "", "" },
    };
    for (const auto& c : cases) {
        const std::string text = "x://d" + c.path + "?q";
        const util::URL url(text);
        const util::Path path(text, url.path.first, url.path.second);
        auto seg = [&](const util::Path::Segment& s) { return text.substr(s.first, s.second); };
        EXPECT_EQ(c.directory, seg(path.directory)) << c.path;
        EXPECT_EQ(c.filename, seg(path.filename)) << c.path;
        EXPECT_EQ(c.extension, seg(path.extension)) << c.path;
    }
}

TEST(URLSplitting, TransformURLAppendsTheQuery) {
    auto transform = [](const std::string& tpl, const std::string& text) {
        return util::transformURL(tpl, text, util::URL(text));
    };
    EXPECT_EQ("b/p?t=1&a=1", transform("b{path}?t=1", "s://d/p?a=1"));
    EXPECT_EQ("b/p?a=1", transform("b{path}", "s://d/p?a=1"));
    EXPECT_EQ("b/p?t=1", transform("b{path}?t=1", "s://d/p?"));
    EXPECT_EQ("s|d|/x/|y|@2x.png|", transform("{scheme}|{domain}|{directory}|{filename}|{extension}|{other}",
                                              "s://d/x/y@2x.png"));
}

TEST(PercentCoding, EncodeAndDecode) {
    EXPECT_EQ("a-._~Z9%20%2c%c3%a9", util::percentEncode("a-._~Z9 ,\xc3\xa9"));
    struct Case {
        std::string in, out;
    } cases[] = {
        { "my%20style.json", "my style.json" },
        { "a%2Bb", "a+b" },
        { "%e2%82%ac", "\xe2\x82\xac" },
        { "plain", "plain" },
        // Only "%" with two hex digits is an escape; the rest stays as written.
        { "100%", "100%" },
        { "%4", "%4" },
        { "%zz1", "%zz1" },
        { "%4g", "%4g" },
        { "%%41", "%A" },
        { "%00x", std::string("\0x", 2) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, util::percentDecode(c.in)) << c.in;
    }
}

TEST(HttpTimes, Texts) {
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", util::rfc1123(Timestamp(std::chrono::seconds(0))));
    EXPECT_EQ("Wed, 09 Jun 2021 10:18:14 GMT", util::rfc1123(Timestamp(std::chrono::seconds(1623233894))));
    EXPECT_EQ("2021-06-09 10:18:14", util::iso8601(Timestamp(std::chrono::seconds(1623233894))));
}

TEST(ResponseRecord, XorWithKey) {
    Response r;
    const auto original = std::make_shared<const std::string>("\x01\x02\x03\x04\x05\x06\x07", 7);
    r.data = original;
    const std::vector<uint8_t> key{ 0x10, 0x20, 0x40 };
    r.xorWithKey(key);
    EXPECT_EQ(std::string("\x11\x22\x43\x14\x25\x46\x17", 7), *r.data);
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07", 7), *original) << "shared bytes must stay";
    r.xorWithKey(key);
    EXPECT_EQ(*original, *r.data);

    // Left alone: error, not-modified, empty key, empty or missing data.
    Response withError;
    withError.data = original;
    withError.error = std::make_unique<Response::Error>(Response::Error::Reason::Other, "x");
    withError.xorWithKey(key);
    EXPECT_EQ(original, withError.data);
    Response notModified;
    notModified.data = original;
    notModified.notModified = true;
    notModified.xorWithKey(key);
    EXPECT_EQ(original, notModified.data);
    Response emptyKey;
    emptyKey.data = original;
    emptyKey.xorWithKey({});
    EXPECT_EQ(original, emptyKey.data);
    Response none;
    none.xorWithKey(key);
    EXPECT_FALSE(none.data);
}

TEST(ResponseRecord, CopyIsDeepForTheError) {
    Response a;
    a.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound, "gone");
    a.data = std::make_shared<const std::string>("d");
    a.tileRedirect = TileRedirect{ { 3, 1, 2 }, TileRedirect::Plain };
    Response b = a;
    ASSERT_TRUE(b.error);
    EXPECT_NE(a.error.get(), b.error.get());
    EXPECT_EQ("gone", b.error->message);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.tileRedirect, b.tileRedirect);
    b = Response();
    EXPECT_FALSE(b.error);
    EXPECT_TRUE(a.error);
}

TEST(ResponseRecord, ReasonTexts) {
    auto text = [](int v) {
        std::ostringstream os;
        os << static_cast<Response::Error::Reason>(v);
        return os.str();
    };
    EXPECT_EQ("Response::Error::Reason::Success", text(1));
    EXPECT_EQ("Response::Error::Reason::NotFound", text(2));
    EXPECT_EQ("Response::Error::Reason::RateLimit", text(5));
    EXPECT_EQ("Response::Error::Reason::NotFoundInFileOnlyMode", text(7));
    EXPECT_EQ("", text(0));
    EXPECT_EQ("", text(8));
}
