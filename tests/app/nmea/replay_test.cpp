#include "app/nmea/nmea_replay.hpp"

#include "tests/app/nmea/tag_block.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

} // namespace

TEST(Replay, MixedLogGivesOneObjectPerDecodedSentence) {
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/nmea/mixed.nmea", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream out, diag;
    auto counts = nmea::replayLog(in, out, diag);
    EXPECT_EQ(counts.lines, 15u);
    EXPECT_EQ(counts.sentences, 6u);
    EXPECT_EQ(counts.aisMessages, 5u);
    EXPECT_EQ(counts.errors, 3u);

    auto objects = splitLines(out.str());
    ASSERT_EQ(objects.size(), 11u);
    EXPECT_EQ(objects[0].rfind(R"({"class":"NMEA","talker":"GP","sentence":"GGA","time":"12:35:19","lat":48.1173,)", 0),
              0u)
        << objects[0];
    EXPECT_EQ(objects[2].rfind(R"({"class":"AIS","type":1,"repeat":0,"mmsi":477553000,"status":5,)", 0), 0u)
        << objects[2];
    EXPECT_NE(objects[3].find(R"("sentence":"MWV","angle":45,"reference":"R","speed":10,"unit":"N","status":"A")"),
              std::string::npos)
        << objects[3];
    // The two-part message 5 comes out when its second part arrives.
    EXPECT_NE(objects[5].find(R"("type":5,"repeat":0,"mmsi":369190000)"), std::string::npos) << objects[5];
    EXPECT_NE(objects[5].find(R"("shipname":"MT.MITCHELL@@@@@@@@@")"), std::string::npos);

    auto diags = splitLines(diag.str());
    ASSERT_EQ(diags.size(), 3u);
    EXPECT_EQ(diags[0], "NMEA/AIS error: checksum mismatch: expected 47, got 48 for sentence: "
                        "[$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48]");
    EXPECT_EQ(diags[1], "NMEA unknown: unknown sentence: ZDA");
    EXPECT_EQ(diags[2].rfind("NMEA/AIS error: AIS fragment count out of range: 12 for sentence: [!AIVDM,12,1,1,A,15M,0*", 0),
              0u)
        << diags[2];
}

// A gpsd or Signal K log: tag blocks are checked and passed over, a block
// with a wrong checksum refuses its line.
TEST(Replay, TagBlockedLinesAreRead) {
    std::istringstream in("\\s:gps,c:1438489697*5B\\$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                          "\\s:gps,c:1438489697*5C\\$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    std::ostringstream out, diag;
    const auto counts = nmea::replayLog(in, out, diag);
    EXPECT_EQ(counts.sentences, 1u);
    EXPECT_EQ(counts.errors, 1u);
    EXPECT_EQ(out.str().rfind(R"({"class":"NMEA","talker":"GP","sentence":"GGA")", 0), 0u) << out.str();
    EXPECT_EQ(diag.str().rfind("NMEA/AIS error: tag block checksum mismatch: expected 5B, got 5C", 0), 0u) << diag.str();
}

// A log of a multiplexed feed: two receivers' type 5 messages under the same
// sequential id and radio channel, their parts interleaved and told apart by
// the tag blocks' source and group, come out each whole, with its own
// destination.
TEST(Replay, TheMessagesOfTwoTaggedSourcesComeOutWhole) {
    using nmeatest::tagBlock;
    const std::string x1 = "!AIVDM,2,1,1,A,539>K9@0Bm`MQQP0001Q85V0I8tn1P000000000N<PD::5jf3=lSm51DQ0C@,0*65";
    const std::string x2 = "!AIVDM,2,2,1,A,00000000000,2*25";
    const std::string y1 = "!AIVDM,2,1,1,A,539>K9P0Bm`MUUT0001T4pdDF0I8tn1T0000000t<PD::5jf3=ikm21CPUDQ,0*7C";
    const std::string y2 = "!AIVDM,2,2,1,A,h0000000000,2*7D";
    std::istringstream in(tagBlock("g:1-2-31,s:rcv1") + x1 + "\r\n" + tagBlock("s:rcv2") + y1 + "\r\n" +
                          tagBlock("g:2-2-31") + x2 + "\r\n" + tagBlock("s:rcv2") + y2 + "\r\n");
    std::ostringstream out, diag;
    const auto counts = nmea::replayLog(in, out, diag);
    EXPECT_EQ(counts.aisMessages, 2u);
    EXPECT_EQ(counts.errors, 0u) << diag.str();
    const auto objects = splitLines(out.str());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_NE(objects[0].find(R"("mmsi":211000101)"), std::string::npos) << objects[0];
    EXPECT_NE(objects[0].find(R"("destination":"ROTTERDAM)"), std::string::npos) << objects[0];
    EXPECT_NE(objects[1].find(R"("mmsi":211000102)"), std::string::npos) << objects[1];
    EXPECT_NE(objects[1].find(R"("destination":"GOTHENBURG)"), std::string::npos) << objects[1];
}

// Every sentence type with every value set, and with its values empty: the
// objects read as written in every_sentence.json (made by the nmea_replay
// tool from every_sentence.nmea), key for key and byte for byte.
TEST(Replay, EverySentenceTypeGivesItsKnownObject) {
    const std::string dir = std::string(QOV_TEST_DATA_DIR) + "/nmea/";
    std::ifstream in(dir + "every_sentence.nmea", std::ios::binary);
    std::ifstream expected(dir + "every_sentence.json", std::ios::binary);
    ASSERT_TRUE(in);
    ASSERT_TRUE(expected);
    std::ostringstream out, diag, want;
    want << expected.rdbuf();
    const auto counts = nmea::replayLog(in, out, diag);
    EXPECT_EQ(counts.sentences, 17u);
    EXPECT_EQ(counts.errors, 0u) << diag.str();
    const auto got = splitLines(out.str());
    const auto wanted = splitLines(want.str());
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], wanted[i]) << "line " << i + 1;
    EXPECT_EQ(out.str(), want.str());
}

// A replay's output depends on the log alone, never on the day it runs:
// two-digit years are placed by a fixed rule (69 to 99 in the 1900s, 00 to
// 68 in the 2000s) or nearest the year the log was recorded, when given;
// dates and times are written with two digits to each field, as ISO 8601
// writes them.
TEST(Replay, DatesAndTimesComeFromTheLogAlone) {
    struct Case {
        const char* time;  // hhmmss.ss of the RMC
        const char* date;  // ddmmyy of the RMC
        int year;          // the log's year, 0 for none
        const char* timeJson;
        const char* dateJson;
    };
    const Case cases[] = {
        {"123519", "230394", 0, R"("time":"12:35:19")", R"("date":"1994-03-23")"},
        {"020509.5", "010169", 0, R"("time":"02:05:09.5")", R"("date":"1969-01-01")"},
        {"000000", "311268", 0, R"("time":"00:00:00")", R"("date":"2068-12-31")"},
        {"235959.25", "311268", 1990, R"("time":"23:59:59.25")", R"("date":"1968-12-31")"},
        {"100000", "230394", 2080, R"("time":"10:00:00")", R"("date":"2094-03-23")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " " + c.date + " " + std::to_string(c.year));
        std::istringstream in(nmea0183::withChecksum(std::string("$GPRMC,") + c.time + ",A,4807.038,N,01131.000,E,"
                                                     "022.4,084.4," + c.date + ",003.1,W,D") + "\r\n");
        std::ostringstream out, diag;
        const auto counts = c.year ? nmea::replayLog(in, out, diag, c.year) : nmea::replayLog(in, out, diag);
        ASSERT_EQ(counts.sentences, 1u) << diag.str();
        EXPECT_NE(out.str().find(c.timeJson), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(c.dateJson), std::string::npos) << out.str();
    }
}

TEST(Replay, JsonEscapesText) {
    nmea0183::Sentence s;
    s.talker = "EC";
    nmea0183::Wpl w;
    w.waypointId = "a\"b\\c\x01";
    s.body = w;
    EXPECT_EQ(nmea::toJson(s), R"({"class":"NMEA","talker":"EC","sentence":"WPL","waypoint":"a\"b\\c\u0001"})");
}

// Hostile bytes in the input: the JSON stays valid UTF-8 and control
// characters never reach the diagnostics raw; CR alone ends a line.
TEST(Replay, HostileBytesGiveValidJsonAndEscapedDiagnostics) {
    const std::string apb = nmea0183::withChecksum("$GPAPB,\x8e,A,0.10,R,N,V,V,011,M,D\xc3\xa9ST\x7f,011,M,011,M");
    const std::string bell = nmea0183::withChecksum("!AIVDM,1,1,,A,\x1b[2J\a,0");
    const std::string badChecksum = "$GPGLL,4916.45,N,12311.12,W,225444,A\x1b]0;owned\a*00";
    const std::string crOnly = nmea0183::withChecksum("$GPGLL,4916.45,N,12311.12,W,225444,A") + "\r" +
                               nmea0183::withChecksum("$GPGLL,4916.46,N,12311.12,W,225445,A") + "\r";
    std::istringstream in(apb + "\r\n" + bell + "\n" + badChecksum + "\n" + crOnly);
    std::ostringstream out, diag;
    const auto counts = nmea::replayLog(in, out, diag);
    EXPECT_EQ(counts.lines, 5u);
    EXPECT_EQ(counts.sentences, 3u);
    EXPECT_EQ(counts.errors, 2u);

    const auto objects = splitLines(out.str());
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_NE(objects[0].find(R"("status1":"\u008e")"), std::string::npos) << objects[0];
    EXPECT_NE(objects[0].find(R"("destination":"D\u00c3\u00a9ST\u007f")"), std::string::npos) << objects[0];
    for (const auto& o : objects)
        for (unsigned char c : o) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << o;
    EXPECT_NE(objects[1].find(R"("sentence":"GLL")"), std::string::npos);
    EXPECT_NE(objects[2].find(R"("time":"22:54:45")"), std::string::npos) << objects[2];

    const std::string d = diag.str();
    EXPECT_EQ(d.find('\x1b'), std::string::npos) << d;
    EXPECT_EQ(d.find('\a'), std::string::npos) << d;
    EXPECT_NE(d.find("AIS payload character invalid: '\\x1b' for sentence: [!AIVDM,1,1,,A,\\x1b[2J\\x07,0*"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("\\x1b]0;owned\\x07"), std::string::npos) << d;
}

// Damaged input of every kind is refused with a typed error or decoded; it
// never crashes, hangs or throws anything else.
TEST(Robustness, MutatedSentencesNeverCrash) {
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/nmea/mixed.nmea", std::ios::binary);
    std::vector<std::string> seeds;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        seeds.push_back(l);
    }
    ASSERT_FALSE(seeds.empty());
    std::mt19937 rng(99);
    const std::string alphabet = "0123456789,.*$!-+NSEWAVMTRfFC@`wW\r\x01\xff";
    ais::VdmAssembler assembler;
    size_t decoded = 0, refused = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string s = seeds[rng() % seeds.size()];
        int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
            case 1: s.erase(at, 1 + rng() % 4); break;
            case 2: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 3: s.resize(at); break;
            }
        }
        // Half of them get a valid checksum again, so the field checks run.
        if (rng() % 2 && s.size() > 1) {
            auto star = s.rfind('*');
            s = nmea0183::withChecksum(star == std::string::npos ? s : s.substr(0, star));
        }
        try {
            if (assembler.addLine(s) != ais::AddResult::NotAis) {
                while (auto m = assembler.popMessage()) nmea::toJson(*m);
                continue;
            }
            nmea::toJson(nmea0183::parse(s));
            ++decoded;
        } catch (const nmea0183::unknown_sentence&) {
            ++refused;
        } catch (const std::runtime_error&) {
            ++refused;
        } catch (const std::logic_error&) { // out_of_range, checksum_error, field_error
            ++refused;
        }
    }
    EXPECT_GT(decoded, 100u);
    EXPECT_GT(refused, 100u);
}
