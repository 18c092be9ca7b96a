// The glyph ranges shipped under assets/styles/glyphs, read with the
// engine's own reader: each range of each font stack holds the letters of
// its scripts, and no range holds a right-to-left letter, which labels,
// laid out left to right, would draw backwards.

#include "engine/symbols/glyph_pbf.hpp"

#include <QChar>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace navgl;

namespace {

const QString glyphFolder = QStringLiteral(QOV_SOURCE_DIR "/assets/styles/glyphs");
// The stacks the shipped styles and the program's own layers name.
const char* const stacks[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "osb"};

std::vector<Glyph> readRange(const QString& path, const GlyphRange& range) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return parseGlyphPBF(range, std::string(bytes.constData(), std::size_t(bytes.size())));
}

// The right-to-left blocks of the 16-bit code points.
struct Block {
    char16_t first;
    char16_t last;
    const char* name;
};
const Block rightToLeftBlocks[] = {
    {0x0590, 0x05FF, "Hebrew"},
    {0x0600, 0x06FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},
    {0x0750, 0x077F, "Arabic Supplement"},
    {0x0780, 0x07BF, "Thaana"},
    {0x07C0, 0x07FF, "N'Ko"},
    {0x0800, 0x083F, "Samaritan"},
    {0x0840, 0x085F, "Mandaic"},
    {0x0860, 0x086F, "Syriac Supplement"},
    {0x0870, 0x08FF, "Arabic Extended-B and -A"},
    {0xFB1D, 0xFB4F, "Hebrew presentation forms"},
    {0xFB50, 0xFDFF, "Arabic Presentation Forms-A"},
    {0xFE70, 0xFEFF, "Arabic Presentation Forms-B"},
};

} // namespace

// Each new range of every stack: the letters its scripts write place names
// with, each with its bitmap and an advance.
TEST(ShippedGlyphs, EveryStackHoldsTheLettersOfEachScript) {
    const struct {
        GlyphRange range;
        const char* what;
        std::u16string letters;
    } cases[] = {
        {{512, 767}, "Romanian comma below, schwa, okina", u"\u0218\u0219\u021A\u021B\u0259\u02BB"},
        {{768, 1023}, "Greek", u"\u03A0\u03B5\u03B9\u03C1\u03B1\u03B9\u03AC\u03C2\u03A9\u03CE"},
        {{1024, 1279}, "Cyrillic", u"\u041C\u0443\u0440\u043C\u0430\u043D\u0441\u043A\u0416\u0451\u0457\u0454"},
        {{1280, 1535}, "Cyrillic Supplement, Armenian", u"\u0510\u0535\u0580\u0561\u0576"},
        {{4096, 4351}, "Georgian", u"\u10D1\u10D0\u10D7\u10E3\u10DB\u10D8"},
        {{7680, 7935}, "Vietnamese, Welsh", u"\u1EA1\u1EAF\u1EC7\u1EDF\u1EF3\u1E81\u1E83"},
        {{7936, 8191}, "Greek Extended", u"\u1F00\u1F10\u1FF6\u1FB3"},
        {{8192, 8447}, "punctuation, euro", u"\u2019\u201C\u201D\u2013\u2014\u2026\u20AC"},
        {{8448, 8703}, "letterlike, number forms, arrows", u"\u2116\u2122\u2153\u2192"},
    };
    for (const char* stack : stacks) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << stack << " " << c.range.first << "-" << c.range.second << " (" << c.what
                                            << ")");
            const QString path = QStringLiteral("%1/%2/%3-%4.pbf")
                                     .arg(glyphFolder, QString::fromLatin1(stack))
                                     .arg(c.range.first)
                                     .arg(c.range.second);
            std::map<char16_t, Glyph> byId;
            for (Glyph& glyph : readRange(path, c.range)) byId.emplace(glyph.id, std::move(glyph));
            ASSERT_FALSE(byId.empty()) << path.toStdString();
            for (const char16_t letter : c.letters) {
                const auto found = byId.find(letter);
                ASSERT_NE(found, byId.end()) << "no glyph U+" << std::hex << unsigned(letter);
                EXPECT_TRUE(found->second.bitmap.valid()) << "U+" << std::hex << unsigned(letter);
                EXPECT_GT(found->second.metrics.width, 0u) << "U+" << std::hex << unsigned(letter);
                EXPECT_GT(found->second.metrics.advance, 0u) << "U+" << std::hex << unsigned(letter);
            }
        }
    }
}

// Every shipped file, of every stack: no glyph of a right-to-left block, and
// none whose bidirectional class is right to left (letters, and the marks
// and controls that ask for right-to-left order).
TEST(ShippedGlyphs, NoRangeHoldsARightToLeftCodePoint) {
    int files = 0;
    for (const char* stack : stacks) {
        const QDir folder(glyphFolder + "/" + QString::fromLatin1(stack));
        for (const QString& name : folder.entryList({QStringLiteral("*.pbf")}, QDir::Files)) {
            SCOPED_TRACE(testing::Message() << stack << "/" << name.toStdString());
            const QStringList bounds = name.chopped(4).split('-');
            ASSERT_EQ(bounds.size(), 2);
            const GlyphRange range{uint16_t(bounds[0].toUInt()), uint16_t(bounds[1].toUInt())};
            const std::vector<Glyph> glyphs = readRange(folder.filePath(name), range);
            EXPECT_FALSE(glyphs.empty());
            ++files;
            for (const Glyph& glyph : glyphs) {
                for (const Block& block : rightToLeftBlocks)
                    EXPECT_FALSE(glyph.id >= block.first && glyph.id <= block.last)
                        << block.name << ": U+" << std::hex << unsigned(glyph.id);
                const QChar::Direction direction = QChar::direction(uint(glyph.id));
                EXPECT_TRUE(direction != QChar::DirR && direction != QChar::DirAL && direction != QChar::DirRLE &&
                            direction != QChar::DirRLO && direction != QChar::DirRLI)
                    << "U+" << std::hex << unsigned(glyph.id) << " of direction " << std::dec << int(direction);
            }
        }
    }
    // Eleven ranges a stack.
    EXPECT_EQ(files, 4 * 11);
}
