/*
 * Checks points of interest from single objects up to their gzip file. Some tests build
 * collections, save them and look at both the raw text and what loads back; others write the text
 * by hand to show which deviations the reader accepts and which make it throw. Debug text serves
 * as the compact form for comparing whole collections, and it also decides which points count as
 * duplicates. The line escaping that keeps a multi-line description on one line of the file is
 * tested last.
 */
#include "app/core/text_lines.hpp"
#include "app/tracks/poi.hpp"
#include "tests/app/core/exception_message.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>

using namespace qov;
using qov::test::exceptionMessage;

namespace {

// The uncompressed text of a gzip file.
std::string gunzip(const QString& path) {
    gzFile f = gzopen(path.toUtf8().constData(), "rb");
    std::string out;
    char buf[4096];
    // gzread returns 0 at the end and a negative value on error, and either ends the loop; a file
    // that can't be opened gives an empty string.
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    gzclose(f);
    return out;
}

void gzipText(const QString& path, const std::string& text) {
    gzFile f = gzopen(path.toUtf8().constData(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
}

// The test framework builds a new fixture for each test, so every test starts with an empty folder
// that is removed when it ends.
class PoiFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

} // namespace

TEST(Poi, NamesAndDescriptions) {
    PoiGeneric p(1, 2, QStringLiteral("a\r\nb"), QString());
    // Carriage return and line feed each become a blank, hence two blanks here.
    EXPECT_EQ(p.name(), QStringLiteral("a  b"));
    p.setName(QString());
    EXPECT_EQ(p.name(), QStringLiteral(""));
    p.setDescription(QStringLiteral("anchor"));
    // A null description leaves the earlier one in place, unlike a null name, which empties it.
    p.setDescription(QString());
    EXPECT_EQ(p.description(), QStringLiteral("anchor"));
    EXPECT_TRUE(std::isnan(p.altitude()));
    const PoiSharedPtr dock = makePoi(PoiType::WithAltitude, 37.7749, -122.4194, QStringLiteral("Dock"), 3.5, QStringLiteral("x.jpg"));
    // Debug text rounds coordinates to six significant digits: -122.4194 prints as -122.419.
    EXPECT_EQ(dock->debugText(), QStringLiteral("37.7749,-122.419,Dock,3.5"));
    EXPECT_EQ(dock->extraText(), QString());
    EXPECT_EQ(makePoiOfType(static_cast<PoiType>(2)), nullptr);
}

TEST_F(PoiFiles, CollectionFileRoundTripsEveryKind) {
    PoiCollection c;
    c.add(std::make_shared<PoiGeneric>(46.7167, -2.35, QString::fromUtf8("Île d'Yeu"), QStringLiteral("harbour\nicon\\x")));
    c.add(makePoi(PoiType::WithAltitude, -33.86, 151.21, QStringLiteral("Sydney"), std::nan(""), QString()));
    c.add(makePoi(PoiType::GeoTaggedPhoto, 10, 20, QString::fromUtf8("Foto ⚓"), 12.25, QString::fromUtf8("/home/me/Bilder/ö.jpg")));
    PoiCollectionFile::instance().save(c, path("w.txt.gz"));
    const std::string text = gunzip(path("w.txt.gz"));
    EXPECT_EQ(text.substr(0, 2), "1\n");
    // A record is a type line, a count of the field lines that follow, then the fields. Longitude
    // comes before latitude in the file, although the constructor takes latitude first.
    EXPECT_NE(text.find("^%$_gen\n4\n-2.350000000000\n46.716700000000\n"), std::string::npos) << text;
    // The reader counts lines, so a raw line break inside a description would shift the fields
    // after it.
    EXPECT_NE(text.find("harbour\\nicon\\\\x\n"), std::string::npos);
    EXPECT_NE(text.find("\nnan\n"), std::string::npos);

    const PoiCollectionSharedPtr read = PoiCollectionFile::instance().load(path("w.txt.gz"));
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ(read->debugText(), c.debugText());
    EXPECT_EQ(read->at(0)->name(), QString::fromUtf8("Île d'Yeu"));
    EXPECT_EQ(read->at(0)->description(), QStringLiteral("harbour\nicon\\x"));
    EXPECT_EQ(read->at(1)->typeCode(), PoiType::WithAltitude);
    // NaN never equals itself, so this needs isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(read->at(1)->altitude()));
    EXPECT_EQ(read->at(2)->extraText(), QString::fromUtf8("/home/me/Bilder/ö.jpg"));
    EXPECT_EQ(read->at(-1), nullptr);
    EXPECT_EQ(read->at(3), nullptr);
}

TEST_F(PoiFiles, ReaderToleratesWhatTheFormatAllows) {
    // The count tells the reader where a record ends. In ExtraFieldsSkipped it is 7: 2, 1, A and d
    // fill the generic point, x, y and z are passed over, and the next type line is found. In
    // MissingTailLines the count promises 6 but the file stops after 3, so the altitude becomes
    // NaN and the description stays empty.
    struct Case {
        const char* name;
        std::string text;
        QString debug;
        // Qt compares null and empty strings as equal, so either spelling in the table matches
        // both.
        QString lastDescription;
    } cases[] = {
        {"VersionZero", "0\n^%$_gen\n3\n2\n1\nA\n", QStringLiteral("[{1,2,A}]"), QStringLiteral("")},
        {"ExtraFieldsSkipped", "1\n^%$_gen\n7\n2\n1\nA\nd\nx\ny\nz\n^%$_gen\n4\n4\n3\nB\ne\n",
         QStringLiteral("[{1,2,A},{3,4,B}]"), QStringLiteral("e")},
        {"StrayLineClearsDescription", "1\n^%$_gen\n4\n2\n1\nA\nd\nstray\n", QStringLiteral("[{1,2,A}]"), QString()},
        {"BadAltitudeIsNaN", "1\n^%$_alt\n5\n2\n1\nA\nd\nhigh\n", QStringLiteral("[{1,2,A,nan}]"), QStringLiteral("d")},
        {"MissingTailLines", "1\n^%$_geo_tagged\n6\n2\n1\nA\n", QStringLiteral("[{1,2,A,nan}]"), QStringLiteral("")},
        {"OnlyVersion", "1\n", QStringLiteral("[]"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gzipText(path("c.gz"), c.text);
        const PoiCollectionSharedPtr read = PoiCollectionFile::instance().load(path("c.gz"));
        EXPECT_EQ(read->debugText(), c.debug);
        // The file with only a version line yields no points, so there is no last one to ask.
        if (read->size() > 0) {
            EXPECT_EQ(read->last()->description(), c.lastDescription);
        }
    }
    // Unlike a bad altitude, a bad version or coordinate fails the whole load, and the message
    // ends with the offending text, which is nothing for the empty file.
    struct Bad {
        std::string text;
        const char* message;
    } bad[] = {
        {"", "stringToInt parse error:"},
        {"2\n^%$_gen\n4\n2\n1\nA\nd\n", "Unknown version for POI2"},
        {"1\n^%$_gen\n4\nwest\n1\nA\nd\n", "stringToDouble parse error:west"},
    };
    for (const Bad& b : bad) {
        gzipText(path("b.gz"), b.text);
        EXPECT_EQ(exceptionMessage([&] { PoiCollectionFile::instance().load(path("b.gz")); }), QLatin1String(b.message));
    }
    EXPECT_TRUE(exceptionMessage([&] { PoiCollectionFile::instance().load(path("missing.gz")); })
                    .startsWith(QStringLiteral("Error opening file ")));
}

TEST(PoiUniquifier, KeepsTheFirstOfEqualDebugTexts) {
    auto u = makePoiUniquifier();
    u->add(std::make_shared<PoiGeneric>(10.0000001, 5, QStringLiteral("A"), QString()));
    // Both latitudes print as 10, giving the same debug text as the first point, so this one is
    // dropped; the next differs by name and stays.
    u->add(std::make_shared<PoiGeneric>(10.0000002, 5, QStringLiteral("A"), QString()));
    u->add(std::make_shared<PoiGeneric>(10.0000002, 5, QStringLiteral("B"), QString()));
    const auto kept = u->uniquePois();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_DOUBLE_EQ(kept[0]->latitude(), 10.0000001);
    EXPECT_EQ(kept[1]->name(), QStringLiteral("B"));
}

TEST(TextLines, WritersAndLineEscapes) {
    // The input holds a literal backslash-n beside a real line feed. Backslashes must be escaped
    // too, or both would come back as line feeds.
    EXPECT_EQ(unescapeLineText(escapeLineText(QStringLiteral("a\\n\nb\r"))), QStringLiteral("a\\n\nb\r"));
    EXPECT_EQ(escapeLineText(QStringLiteral("a\nb")), QStringLiteral("a\\nb"));
    EXPECT_EQ(unescapeLineText(QStringLiteral("plain")), QStringLiteral("plain"));
}
