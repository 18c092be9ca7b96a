// The glyph and sprite build tools: their output read back by the engine's
// own readers, and the committed glyph fixture checked against FreeType.

#include "engine/symbols/glyph_pbf.hpp"
#include "engine/symbols/sprite_parser.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace navgl;

namespace {

// Serves both as the build tool's input and as the FreeType reference, so the glyph tests need
// this font installed at this path.
const char* const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Gives an empty string when the file can't be opened, so a missing file looks the same as an
// empty one.
std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Runs a tool; its exit code, with stderr kept for the failure message and
// stdout for its report.
int run(const QString& program, const QStringList& arguments, QString* errors = nullptr, QString* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started. After two minutes or a failed start the
    // result is -1 and both output strings stay untouched.
    if (!process.waitForFinished(120000)) return -1;
    if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    // An exit code means nothing after a crash, so a crash gives -1 too. That is also non-zero,
    // which is why callers expecting a refusal check the message as well.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// FreeType's advance of each printable ASCII character at 24 pixels, and
// the height of each one's bitmap above the baseline.
std::map<char16_t, double> freetypeAdvances(std::map<char16_t, int>* tops = nullptr) {
    std::map<char16_t, double> advances;
    FT_Library library;
    FT_Face face;
    // Without the library or the font the map comes back empty, and the caller's count of 95
    // catches it.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, dejaVuSans, 0, &face)) return advances;
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, 24);
    // 0x20 to 0x7E makes 95 characters.
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        // FreeType gives advances in 1/64 pixel, so 640 means 10 pixels. The value is read before
        // the next load, which overwrites the glyph slot.
        if (!FT_Load_Char(face, c, FT_LOAD_NO_HINTING)) advances[c] = double(face->glyph->advance.x) / 64.0;
        if (tops && !FT_Load_Char(face, c, FT_LOAD_RENDER)) (*tops)[c] = face->glyph->bitmap_top;
    }
    // The face belongs to the library, so it goes first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return advances;
}

// Compares decoded glyphs with FreeType's own measurements. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void expectPrintableAscii(const std::vector<Glyph>& glyphs) {
    std::map<char16_t, int> tops;
    const auto advances = freetypeAdvances(&tops);
    // With an empty map the loop below would check nothing and pass.
    ASSERT_EQ(advances.size(), 95u);
    std::map<char16_t, const Glyph*> byID;
    // Points into the caller's vector, which must outlive this map.
    for (const Glyph& g : glyphs) byID[g.id] = &g;
    for (const auto& expected : advances) {
        SCOPED_TRACE(testing::Message() << "character " << char(expected.first));
        // Must precede the lookup: operator[] would insert a null pointer for a missing character,
        // and the next line dereferences it.
        ASSERT_EQ(byID.count(expected.first), 1u);
        const Glyph& g = *byID[expected.first];
        EXPECT_LE(std::fabs(double(g.metrics.advance) - expected.second), 1.0);
        // Tops count from the top of the 24-pixel em, not from the baseline.
        if (expected.first != u' ') {
            // A bitmap reaching 18 pixels above the baseline must be stored as 18 - 24 = -6.
            EXPECT_EQ(g.metrics.top, tops.at(expected.first) - 24);
        }
        if (expected.first == u' ') {
            EXPECT_FALSE(g.bitmap.valid());
        } else {
            ASSERT_TRUE(g.bitmap.valid());
            // The field has a border of 3 pixels on each side, so a glyph 10 wide has a bitmap 16
            // wide.
            EXPECT_EQ(g.bitmap.size, Size(g.metrics.width + 6, g.metrics.height + 6));
        }
    }
    // The field: 'l' is a plain vertical bar. Across its middle row the value
    // is 255 − 255 × (distance outside ÷ 8 + 1/4): about 96 three pixels
    // outside, about 207 half a pixel inside, and it rises toward the bar.
    const Glyph& l = *byID.at(u'l');
    // Half of the bitmap's height, border included, which lands in the middle of the bar.
    const uint32_t row = (l.metrics.height + 6) / 2;
    const uint8_t* line = l.bitmap.data.get() + row * l.bitmap.stride();
    // Column 0 is the outer edge of the border: 255 * (1 - 3/8 - 1/4) is about 96. Column 3 is the
    // first one of the bar: 255 * (1 + 1/16 - 1/4) is about 207.
    EXPECT_NEAR(line[0], 96, 16);
    EXPECT_NEAR(line[3], 207, 24);
    EXPECT_LT(line[0], line[1]);
    EXPECT_LT(line[1], line[2]);
    EXPECT_NEAR(line[l.bitmap.size.width - 1], 96, 16);
}

} // namespace

TEST(GlyphBuild, DejaVuSansRangeDecodesWithFreeTypeAdvances) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString errors;
    // "Noto Sans Regular" only names the output folder; the glyphs come from DejaVu Sans.
    ASSERT_EQ(run(GLYPH_BUILD, {dejaVuSans, "Noto Sans Regular", dir.path(), "0-255"}, &errors), 0)
        << errors.toStdString();
    const std::string data = readFile(dir.path() + "/Noto Sans Regular/0-255.pbf");
    ASSERT_FALSE(data.empty());
    const std::vector<Glyph> glyphs = parseGlyphPBF({0, 255}, data);
    expectPrintableAscii(glyphs);

    // The committed fixture is this tool's output.
    const std::string fixture = readFile(QOV_TEST_DATA_DIR "/symbols/glyphs/Noto Sans Regular/0-255.pbf");
    // The fixture is held to the same measurements, not compared byte for byte with the fresh
    // output.
    expectPrintableAscii(parseGlyphPBF({0, 255}, fixture));
}

TEST(GlyphBuild, RefusesBadArguments) {
    QTemporaryDir dir;
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The range 1-256 has the right length but doesn't start at a multiple of 256, as 0-255 and
    // 1280-1535 do. The code points are hexadecimal, so 10000 is one past FFFF; the others are
    // reversed, prefixed and open-ended. The last two cases lack a required argument.
    for (const Case& c : {Case{{dejaVuSans, "Sans", dir.path(), "1-256"}, "bad range '1-256'"},
                          Case{{dejaVuSans, "../escape", dir.path()}, "cannot be a folder name"},
                          Case{{"/nonexistent.ttf", "Sans", dir.path(), "0-255"}, "cannot read font"},
                          Case{{"--leave-out", "05FF..0590", dejaVuSans, "Sans", dir.path()}, "bad code points '05FF..0590'"},
                          Case{{"--leave-out", "10000", dejaVuSans, "Sans", dir.path()}, "bad code points '10000'"},
                          Case{{"--leave-out", "U+05D0", dejaVuSans, "Sans", dir.path()}, "bad code points 'U+05D0'"},
                          Case{{"--leave-out", "0590..", dejaVuSans, "Sans", dir.path()}, "bad code points '0590..'"},
                          Case{{"--leave-out", "0590..05FF", dejaVuSans, "Sans"}, "usage"},
                          Case{{dejaVuSans}, "usage"}}) {
        QString errors;
        EXPECT_NE(run(GLYPH_BUILD, c.arguments, &errors), 0);
        // The exit code only tells that the tool failed; the message shows that the intended check
        // refused.
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
    }
    // Joined to the output folder, the name would have led beside the temporary directory, which
    // its cleanup doesn't reach.
    EXPECT_FALSE(QDir(dir.path() + "/../escape").exists());
}

// Code points left out are in no range even where the font has them; the
// rest of their range is written, and the report counts what was left out.
TEST(GlyphBuild, LeftOutCodePointsAreInNoRange) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto idsOf = [&dir](const QString& stack) {
        std::map<char16_t, int> ids;
        // The range 1280-1535 is 0x0500 to 0x05FF. It holds both Armenian and Hebrew, so leaving
        // out one shows that the other survives in the same file.
        for (const Glyph& g : parseGlyphPBF({1280, 1535}, readFile(dir.path() + "/" + stack + "/1280-1535.pbf")))
            ++ids[g.id];
        return ids;
    };
    // The cases also cover both letter cases of the hex digits, a single code point as well as a
    // span, and a repeated option, whose values add up.
    const struct {
        const char* stack;
        QStringList leaveOut;
        bool hebrew;      // U+05D0 alef is written
        bool armenianAyb; // U+0531 is written
    } cases[] = {
        {"whole", {}, true, true},
        {"no-hebrew", {"--leave-out", "0590..05ff"}, false, true},
        {"one-letter", {"--leave-out", "0531"}, true, false},
        {"both", {"--leave-out", "0531", "--leave-out", "0590..05FF"}, false, false},
    };
    std::map<char16_t, int> whole;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stack);
        QString errors, output;
        ASSERT_EQ(run(GLYPH_BUILD, c.leaveOut + QStringList{dejaVuSans, c.stack, dir.path(), "1280-1535"}, &errors,
                      &output),
                  0)
            << errors.toStdString();
        const std::map<char16_t, int> ids = idsOf(c.stack);
        // The first case leaves nothing out and becomes the baseline for the counts below, so it
        // has to stay first.
        if (whole.empty()) whole = ids;
        EXPECT_EQ(ids.count(0x05D0), c.hebrew ? 1u : 0u);
        EXPECT_EQ(ids.count(0x0531), c.armenianAyb ? 1u : 0u);
        EXPECT_EQ(ids.count(0x0561), 1u) << "the rest of Armenian";
        int hebrew = 0;
        // Each true comparison adds 1.
        for (const auto& id : ids) hebrew += id.first >= 0x0590 && id.first <= 0x05FF;
        if (!c.hebrew) {
            EXPECT_EQ(hebrew, 0);
        }
        const std::size_t leftOut = whole.size() - ids.size();
        // The comma after the second number matters: without it an expected 4 would also match a
        // reported 40.
        EXPECT_TRUE(output.contains(QStringLiteral("\"glyphs\":%1,\"left_out\":%2,").arg(ids.size()).arg(leftOut)))
            << output.toStdString();
    }
    // Guards the cases above: with a font lacking Hebrew there would be nothing to leave out.
    EXPECT_GT(whole.size(), idsOf("no-hebrew").size() + 40) << "the font has Hebrew";

    // Without ranges, a range whose every code point the font has is left
    // out is not written.
    QString errors;
    // The two spans leave only 0500 to 05FF, so a single file may appear.
    ASSERT_EQ(run(GLYPH_BUILD, {"--leave-out", "0000..04FF", "--leave-out", "0600..FFFF", dejaVuSans, "only",
                                dir.path()},
                  &errors),
              0)
        << errors.toStdString();
    EXPECT_EQ(QDir(dir.path() + "/only").entryList(QDir::Files), QStringList{"1280-1535.pbf"});
}

TEST(SpriteBuild, OutputRoundTripsThroughTheSpriteReader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString errors;
    // One run writes both sets, the plain one and the @2x one, which the loop below reads back.
    ASSERT_EQ(run(SPRITE_BUILD, {QOV_TEST_DATA_DIR "/symbols/sprite_icons", dir.path() + "/sprite"}, &errors), 0)
        << errors.toStdString();

    const QImage source(QOV_TEST_DATA_DIR "/symbols/sprite_icons/anchor.png");
    ASSERT_FALSE(source.isNull());
    for (int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        const QString base = dir.path() + (ratio == 2 ? "/sprite@2x" : "/sprite");
        const auto images = parseSprite(readFile(base + ".png"), readFile(base + ".json"));
        // The pointers are owned by images, so the map is good only within this pass of the loop.
        std::map<std::string, const style::Image*> byID;
        for (const auto& image : images) byID[image->getID()] = image.get();
        ASSERT_EQ(byID.size(), 3u);
        // Pixel sizes grow with the ratio: the anchor is 6 × 4 in the plain set and 12 × 8 in the
        // @2x set.
        EXPECT_EQ(byID.at("anchor")->getImage().size, Size(6 * ratio, 4 * ratio));
        EXPECT_EQ(byID.at("buoy")->getImage().size, Size(12 * ratio, 16 * ratio));
        EXPECT_EQ(byID.at("light")->getImage().size, Size(10 * ratio, 10 * ratio));
        for (const auto& entry : byID) EXPECT_EQ(entry.second->getPixelRatio(), float(ratio));

        const PremultipliedImage& anchor = byID.at("anchor")->getImage();
        // Only the plain set matches the source pixel for pixel.
        if (ratio == 1) {
            // Opaque pixels come back exactly.
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 6; ++x) {
                    // Four bytes a pixel, row by row: pixel (2, 1) starts at byte (1 * 6 + 2) * 4
                    // = 32. With alpha at 255, premultiplying changes nothing, so the channels can
                    // be compared exactly.
                    const uint8_t* p = anchor.data.get() + (y * 6 + x) * 4;
                    const QRgb expected = source.pixel(int(x), int(y));
                    EXPECT_EQ(p[0], qRed(expected));
                    EXPECT_EQ(p[1], qGreen(expected));
                    EXPECT_EQ(p[2], qBlue(expected));
                    EXPECT_EQ(p[3], 255);
                }
            }
        }
        // The half-transparent light: premultiplied, so no channel exceeds alpha.
        const PremultipliedImage& light = byID.at("light")->getImage();
        // For the 10 × 10 light this is pixel (5, 5), at byte 220.
        const uint8_t* centre = light.data.get() + ((light.size.height / 2) * light.size.width + light.size.width / 2) * 4;
        EXPECT_NEAR(centre[3], 128, 2);
        EXPECT_LE(centre[0], centre[3]);
    }

    QString emptyErrors;
    QTemporaryDir empty;
    // A folder without icons must be an error, not an empty sprite.
    EXPECT_NE(run(SPRITE_BUILD, {empty.path(), dir.path() + "/none"}, &emptyErrors), 0);
    EXPECT_TRUE(emptyErrors.contains("no PNG or SVG icons")) << emptyErrors.toStdString();
}
