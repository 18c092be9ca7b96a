#include "app/nmea/nmea_reader_service.hpp"

#include "app/nmea/nmea0183.hpp"
#include "engine/base/number_format.hpp"
#include "engine/base/text_escape.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QElapsedTimer>
#include <QThread>

#include "tests/app/nmea/tag_block.hpp"
#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace nmea;

namespace {

class TestReader : public NmeaReaderService {
public:
    TestReader() : NmeaReaderService(true) {}
    bool isConnected() override { return false; }
    void doWork() override {}
    using NmeaReaderService::connectionStarted;
};

// 2026-12-27 12:00 UTC, in ms since the epoch.
constexpr int64_t kClockStartMs = 1'798'372'800'000;

std::string num(double v) { return std::isnan(v) ? "nan" : navgl::util::formatFixed(v, 4); }

// Records every signal and diagnostic as a line of text, in order.
struct Harness {
    Harness() {
        reader.setDiagnosticSink([this](const std::string& l) { events.push_back("diag " + l); });
        reader.setClock([this] { return now; });
        reader.setIntervalClock([this] { return now + setBackMs; });
        QObject::connect(&reader, &NmeaReaderService::gpsLocationReceived,
                         [this](double lon, double lat, double alt, double speed) {
                             events.push_back("fix " + num(lat) + " " + num(lon) + " alt " + num(alt) + " speed " +
                                              num(speed));
                         });
        QObject::connect(&reader, &NmeaReaderService::rawInstrumentsDataReceived,
                         [this](InstrumentsDataSharedPtr d) {
                             events.push_back("instr kinds " + std::to_string(d->sentenceKinds) + " depth " +
                                              num(d->depth) + " wind " + num(d->windSpeed));
                         });
        QObject::connect(&reader, &NmeaReaderService::aisMessageReceived, [this](AisMsgSharedPtr m) {
            events.push_back("ais " + std::to_string(m->messageType) + " " + std::to_string(m->mmsi));
        });
        QObject::connect(&reader, &NmeaReaderService::dataReceived,
                         [this](QString s) { data += s.toStdString(); });
        QObject::connect(&reader, &NmeaReaderService::inputRefused,
                         [this](QString why) { refusals.push_back(why.toStdString()); });
    }

    void feed(const std::string& bytes) { reader.handleReceivedBytes(QByteArray(bytes.data(), int(bytes.size()))); }
    void datagram(const std::string& bytes) {
        reader.handleReceivedDatagram(QByteArray(bytes.data(), int(bytes.size())));
    }
    // The events that are not diagnostics.
    std::vector<std::string> decoded() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("diag ", 0) != 0) out.push_back(e);
        return out;
    }
    std::vector<std::string> refusals;

    TestReader reader;
    std::vector<std::string> events;
    std::string data;
    // The clock stands in late 2026: two-digit years are read near it.
    int64_t now = kClockStartMs;
    // How far the wall clock was set back: the monotonic clock runs on
    // from where it was.
    int64_t setBackMs = 0;
    void setWallClockBack(int64_t ms) {
        now -= ms;
        setBackMs += ms;
    }
};

class ReaderFixture : public ::testing::Test, public Harness {
protected:
    void SetUp() override { setUseRawSpeedFromSensor(false); }
    void TearDown() override { setUseRawSpeedFromSensor(false); }
};

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kBadGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48";
const std::string kAis5a = "!AIVDM,2,1,3,B,55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53,0*3E";
const std::string kAis5b = "!AIVDM,2,2,3,B,1@0000000000000,2*55";
const std::string kAis1 = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C";

} // namespace

TEST_F(ReaderFixture, ChunksToDecodedResults) {
    const std::string fix = "fix 48.1173 11.5167 alt 545.4000 speed nan";
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::vector<std::string>> afterEachChunk;
    };
    const Case cases[] = {
        {"sentence split across chunks", {kGga.substr(0, 20), kGga.substr(20) + "\r\n"}, {{}, {fix}}},
        {"CR LF and LF alone decode alike", {kGga + "\r\n" + kGga + "\n"}, {{fix, fix}}},
        {"empty lines decode nothing", {"\r\n\r\n"}, {{}}},
        {"two-part AIS message over two chunks", {kAis5a + "\r\n", kAis5b + "\r\n"}, {{}, {"ais 5 369190000"}}},
        {"bad checksum: one exact diagnostic, no fix",
         {kBadGga + "\r\n"},
         {{"diag NMEA/AIS error: checksum mismatch: expected 47, got 48 for sentence: [" + kBadGga + "]"}}},
        {"line with no end waits for its line feed", {kGga, "\r\n"}, {{}, {fix}}},
        {"AIS after the chunk's lines, fixes line by line",
         {kAis1 + "\r\n" + kGga + "\r\n" + nmea0183::withChecksum("$SDDPT,5.0,-1.2") + "\r\n"},
         {{fix, "instr kinds 1 depth 5.0000 wind nan", "ais 1 477553000"}}},
        {"bad AIS channel refused cleanly, rest of chunk decoded",
         {nmea0183::withChecksum("!AIVDM,2,1,10,A,15M,0") + "\n" + kGga + "\n"},
         {{"diag NMEA/AIS error: AIS sequence channel out of range: '10' for sentence: [" +
               nmea0183::withChecksum("!AIVDM,2,1,10,A,15M,0") + "]",
           fix}}},
        {"unknown sentence", {nmea0183::withChecksum("$GPZDA,1") + "\n"}, {{"diag NMEA unknown: unknown sentence: ZDA"}}},
        {"out of range value",
         {nmea0183::withChecksum("$GPGLL,9100.00,N,12311.12,W,225444,A") + "\n"},
         {{"diag NMEA/AIS out_of_range: latitude out of range: '9100.00' for sentence: [" +
           nmea0183::withChecksum("$GPGLL,9100.00,N,12311.12,W,225444,A") + "]"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h; // a fresh reader per case
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            h.feed(c.chunks[i]);
            EXPECT_EQ(h.events, c.afterEachChunk[i]) << "after chunk " << i;
            h.events.clear();
        }
    }
}

TEST_F(ReaderFixture, DataReceivedCarriesEveryChunk) {
    feed("abc");
    feed("");
    feed("def\n");
    EXPECT_EQ(data, "abcdef\n");
}

TEST_F(ReaderFixture, NoLineFeedStreamStaysBounded) {
    std::string junk(1500, 'z');
    for (int i = 0; i < 10; ++i) feed(junk);
    feed("\n" + kGga + "\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "diag NMEA/AIS error: line longer than 4096 bytes dropped");
    EXPECT_EQ(events[1].rfind("fix ", 0), 0u);
}

// Noise on a GPS port: 1 MB of random bytes gives a few lines, one per kind
// of refusal, with no raw control byte or broken UTF-8 among them, and
// every kind said again only with its count, once a minute.
TEST_F(ReaderFixture, BadInputIsSaidOncePerKindWithACountAndEscaped) {
    std::mt19937 rng(79);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = char(rng() & 0xff);
    for (size_t at = 0; at < noise.size(); at += 4096) feed(noise.substr(at, 4096));
    const size_t saidAtOnce = events.size();
    EXPECT_GT(saidAtOnce, 0u);
    EXPECT_LE(saidAtOnce, 12u) << "one line per kind, not one per line";
    for (const auto& e : events) {
        EXPECT_TRUE(navgl::util::isValidUtf8(e)) << e;
        for (unsigned char c : e) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << e;
    }

    // Sentences without a checksum, for two minutes: the first is said
    // whole, the others are counted; the refusal is told every 5 s.
    Harness h;
    std::vector<std::string> refused;
    QObject::connect(&h.reader, &NmeaReaderService::inputRefused,
                     [&](const QString& why) { refused.push_back(why.toStdString()); });
    const std::string bare = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    for (int second = 0; second < 125; ++second) {
        h.now += 1000;
        h.feed(bare + "\r\n" + bare + "\r\n");
    }
    const std::vector<std::string> expected = {
        "diag NMEA/AIS error: checksum missing for sentence: [" + bare + "]",
        "diag NMEA/AIS error: checksum missing: 119 more in the last 60 s",
        "diag NMEA/AIS error: checksum missing: 120 more in the last 60 s",
    };
    EXPECT_EQ(h.events, expected);
    ASSERT_EQ(refused.size(), 25u);
    for (const auto& r : refused) EXPECT_EQ(r, "sentences refused: checksum missing");

    // A sentence type nobody reads is said, but refuses nothing.
    Harness other;
    std::vector<std::string> none;
    QObject::connect(&other.reader, &NmeaReaderService::inputRefused,
                     [&](const QString& why) { none.push_back(why.toStdString()); });
    other.feed(nmea0183::withChecksum("$GPZDA,1") + "\n");
    EXPECT_EQ(other.events, std::vector<std::string>{"diag NMEA unknown: unknown sentence: ZDA"});
    EXPECT_TRUE(none.empty());
}

TEST_F(ReaderFixture, AltitudeOnlyAtTheSamePosition) {
    feed(kGga + "\n");
    feed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n");
    feed(nmea0183::withChecksum("$GPRMC,123520,A,4807.138,N,01131.000,E,022.4,084.4,230394,003.1,W") + "\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[0].find("alt 545.4000"), std::string::npos);
    EXPECT_NE(events[1].find("alt 545.4000"), std::string::npos);
    EXPECT_NE(events[2].find("alt nan"), std::string::npos);
}

TEST_F(ReaderFixture, RmcWithoutPositionUpdatesSensorSpeedOnly) {
    setUseRawSpeedFromSensor(true);
    feed(nmea0183::withChecksum("$GPRMC,,A,,,,,10.0,,,,") + "\n");
    EXPECT_TRUE(events.empty());
    EXPECT_NEAR(reader.fixTracker().sensorSpeed(), 10 * 1852.0 / 3600, 1e-9);
    // A GGA of another moment does not take that speed: no sentence of its
    // fix gave one.
    now += 1000;
    feed(kGga + "\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("speed nan"), std::string::npos) << events[0];
}

namespace {
using nmeatest::tagBlock;
const std::string kIecHeader("UdPbC\0", 6);
} // namespace

// NMEA 0183 4.x tag blocks and IEC 61162-450 datagrams: the block is checked
// by its own checksum and passed over, the sentence after it is read; a bad
// block refuses its line with the reason. UDP datagrams are whole messages.
TEST_F(ReaderFixture, TagBlocksAndDatagramsAreReadAsWholeSentences) {
    const std::string fix = "fix 48.1173 11.5167 alt 545.4000 speed nan";
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
    const std::string rmcFix = "fix 48.1173 11.5167 alt nan speed nan";
    struct Case {
        const char* name;
        std::string bytes;
        bool asDatagram;
        std::vector<std::string> decoded;
        std::vector<std::string> refusals;
    };
    const Case cases[] = {
        {"gpsd's tag-blocked RMC", "\\s:gps,c:1438489697*5B\\" + rmc + "\r\n", false, {rmcFix}, {}},
        {"tag-blocked AIS", tagBlock("s:r003669945,c:1241544035") + kAis1 + "\r\n", false, {"ais 1 477553000"}, {}},
        {"two-part AIS, each part tag-blocked",
         tagBlock("g:1-2-73,s:r003669945,c:1241544035") + kAis5a + "\r\n" + tagBlock("g:2-2-73") + kAis5b + "\r\n",
         false, {"ais 5 369190000"}, {}},
        {"two tag blocks", tagBlock("s:gps") + tagBlock("c:1438489697") + kGga + "\r\n", false, {fix}, {}},
        {"tag block checksum wrong", "\\s:gps,c:1438489697*5C\\" + kGga + "\r\n", false, {},
         {"sentences refused: tag block checksum mismatch"}},
        {"tag block without checksum", "\\s:gps,c:1438489697\\" + kGga + "\r\n", false, {},
         {"sentences refused: tag block checksum missing"}},
        {"tag block never closed", "\\s:gps,c:1438489697*5B" + kGga + "\r\n", false, {},
         {"sentences refused: tag block not closed"}},
        {"datagram without line end", kGga, true, {fix}, {}},
        {"datagram of two sentences, the last without line end", kGga + "\r\n" + rmc, true,
         {fix, "fix 48.1173 11.5167 alt 545.4000 speed nan"}, {}},
        {"IEC 61162-450 datagram", kIecHeader + tagBlock("s:GP0001,n:42") + kGga + "\r\n", true, {fix}, {}},
        {"IEC 61162-450 AIS datagram", kIecHeader + tagBlock("s:AI0001,n:43") + kAis1 + "\r\n", true,
         {"ais 1 477553000"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (c.asDatagram) h.datagram(c.bytes);
        else h.feed(c.bytes);
        EXPECT_EQ(h.decoded(), c.decoded);
        EXPECT_EQ(h.refusals, c.refusals);
    }

}

namespace {
// A datagram's bytes and its sender ("address:port").
struct Datagram {
    std::string bytes;
    std::string sender;
};
} // namespace

// A sender that cuts its stream into datagrams anywhere (a bridge from a
// serial line): a tail that does not end with its checksum goes on in the
// same sender's next datagram. A datagram that starts a sentence, or one from
// another sender, ends the tail as it is, and that is refused.
TEST_F(ReaderFixture, ASentenceCutBetweenDatagramsOfOneSenderIsJoined) {
    const std::string fix = "fix 48.1173 11.5167 alt 545.4000 speed nan";
    const std::string a = "10.0.0.1:10110", b = "10.0.0.2:10110";
    struct Case {
        const char* name;
        std::vector<Datagram> datagrams;
        std::vector<std::string> decoded;
        std::vector<std::string> refusals;
    };
    const Case cases[] = {
        {"cut in two", {{kGga.substr(0, 30), a}, {kGga.substr(30) + "\r\n", a}}, {fix}, {}},
        {"cut in three, the line end alone last",
         {{kGga.substr(0, 10), a}, {kGga.substr(10, 40), a}, {kGga.substr(50), a}, {"\r\n", a}},
         {fix},
         {}},
        {"cut inside the checksum", {{kGga.substr(0, kGga.size() - 1), a}, {kGga.substr(kGga.size() - 1), a}}, {fix}, {}},
        {"a whole sentence then the first half of the next",
         {{kGga + "\r\n" + kGga.substr(0, 20), a}, {kGga.substr(20), a}},
         {fix, fix},
         {}},
        {"two-part AIS cut inside its first part",
         {{kAis5a.substr(0, 25), a}, {kAis5a.substr(25) + "\r\n" + kAis5b + "\r\n", a}},
         {"ais 5 369190000"},
         {}},
        {"the rest never comes: the next sentence ends the tail",
         {{kGga.substr(0, 30), a}, {kGga + "\r\n", a}},
         {fix},
         {"sentences refused: checksum missing"}},
        {"another sender's datagram ends the tail",
         {{kGga.substr(0, 30), a}, {kGga.substr(30), b}},
         {},
         {"sentences refused: checksum missing", "sentences refused: sentence does not start with '$' or '!'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (const auto& d : c.datagrams)
            h.reader.handleReceivedDatagram(QByteArray(d.bytes.data(), int(d.bytes.size())),
                                            QString::fromStdString(d.sender));
        EXPECT_EQ(h.decoded(), c.decoded);
        EXPECT_EQ(h.refusals, c.refusals);
    }
}

// Two AIS receivers sending to one UDP port number their multi-part
// messages each on its own, often with the same sequential id on the same
// radio channel: parts join only with parts of their own sender, so neither
// ship's static data is lost or takes the other's tail.
TEST_F(ReaderFixture, TheAisPartsOfTwoSendersToOnePortJoinEachWithItsOwn) {
    // Two type 5 messages under sequential id 1 on channel A: ROTTERDAM for
    // 211000101, GOTHENBURG for 211000102 (gpsdecode reads them so); the
    // destination's end is in the second part.
    const std::string x1 = "!AIVDM,2,1,1,A,539>K9@0Bm`MQQP0001Q85V0I8tn1P000000000N<PD::5jf3=lSm51DQ0C@,0*65";
    const std::string x2 = "!AIVDM,2,2,1,A,00000000000,2*25";
    const std::string y1 = "!AIVDM,2,1,1,A,539>K9P0Bm`MUUT0001T4pdDF0I8tn1T0000000t<PD::5jf3=ikm21CPUDQ,0*7C";
    const std::string y2 = "!AIVDM,2,2,1,A,h0000000000,2*7D";
    const std::string x = "192.168.1.20:10110", y = "192.168.1.21:10110";
    const std::string rotterdam = "211000101 ROTTERDAM", gothenburg = "211000102 GOTHENBURG";
    struct Case {
        const char* name;
        std::vector<Datagram> datagrams;
        std::vector<std::string> messages;
        size_t passedOver;
    };
    const Case cases[] = {
        {"interleaved part by part", {{x1, x}, {y1, y}, {x2, x}, {y2, y}}, {rotterdam, gothenburg}, 0},
        {"one sender's message inside the other's", {{x1, x}, {y1, y}, {y2, y}, {x2, x}}, {gothenburg, rotterdam}, 0},
        {"two receivers on one host, told by their ports",
         {{x1, "192.168.1.20:4001"}, {y1, "192.168.1.20:4002"}, {x2, "192.168.1.20:4001"}, {y2, "192.168.1.20:4002"}},
         {rotterdam, gothenburg}, 0},
        // A sender heard first with a later part began its message before
        // it was heard: passed over, as at a connection's start.
        {"a new sender's first part is a second part", {{x1, x}, {y2, y}, {x2, x}}, {rotterdam}, 1},
        {"one sender alone, as before", {{y1, y}, {y2, y}, {x1, y}, {x2, y}}, {gothenburg, rotterdam}, 0},
    };
    // The assemblers of many senders are held to a number: the one silent
    // longest goes, and with it its unfinished message, whose later part is
    // then passed over as a new sender's.
    Case many{"the longest silent of more senders than are held", {{x1, x}}, {}, 1};
    for (int i = 0; i < 32; ++i) many.datagrams.push_back({kAis1, "10.0.1." + std::to_string(i) + ":10110"});
    many.datagrams.push_back({x2, x});
    many.messages.assign(32, "477553000 ?");
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(many);
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<std::string> messages;
        QObject::connect(&h.reader, &NmeaReaderService::aisMessageReceived, [&](AisMsgSharedPtr m) {
            const auto* voyage = m->as<ais::StaticVoyageData>();
            std::string destination = voyage ? voyage->destination : std::string("?");
            destination.erase(destination.find_last_not_of('@') + 1);
            messages.push_back(std::to_string(m->mmsi) + " " + destination);
        });
        h.reader.connectionStarted();
        for (const auto& d : c.datagrams)
            h.reader.handleReceivedDatagram(QByteArray(d.bytes.data(), int(d.bytes.size())),
                                            QString::fromStdString(d.sender));
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(h.refusals.empty()) << ::testing::PrintToString(h.refusals);
        size_t passedOver = 0;
        for (const std::string& e : h.events)
            if (e.rfind("diag NMEA/AIS: passed over at a connection's start: ", 0) == 0) ++passedOver;
        EXPECT_EQ(passedOver, c.passedOver) << ::testing::PrintToString(h.events);
    }
}

namespace {
// One line as a multiplexer sends it: its tag block (none when empty) and
// its sentence.
struct TaggedLine {
    std::string tags;
    std::string sentence;
};
} // namespace

// Several receivers merged by a multiplexer onto one TCP stream or one UDP
// sender are told apart only by the tag blocks' source (s:), and their
// multi-part messages often share the sequential id and radio channel:
// parts join by source, and by the sentence group (g:) where one is named,
// also where only a group's first sentence names the source, or only a
// message's first part carries a tag block. Sentences without tag blocks
// join as they always did.
TEST_F(ReaderFixture, TheAisPartsOfSourcesMergedOntoOneFeedJoinEachWithItsOwn) {
    // The same two type 5 messages as above, both under sequential id 1 on
    // channel A: ROTTERDAM for 211000101, GOTHENBURG for 211000102.
    const std::string x1 = "!AIVDM,2,1,1,A,539>K9@0Bm`MQQP0001Q85V0I8tn1P000000000N<PD::5jf3=lSm51DQ0C@,0*65";
    const std::string x2 = "!AIVDM,2,2,1,A,00000000000,2*25";
    const std::string y1 = "!AIVDM,2,1,1,A,539>K9P0Bm`MUUT0001T4pdDF0I8tn1T0000000t<PD::5jf3=ikm21CPUDQ,0*7C";
    const std::string y2 = "!AIVDM,2,2,1,A,h0000000000,2*7D";
    const std::string rotterdam = "211000101 ROTTERDAM", gothenburg = "211000102 GOTHENBURG";
    struct Case {
        const char* name;
        std::vector<TaggedLine> lines;
        std::vector<std::string> messages;
        std::vector<std::string> refusals;
        size_t passedOver;
    };
    std::vector<Case> cases = {
        {"every part names its source, interleaved part by part",
         {{"s:rcv1", x1}, {"s:rcv2", y1}, {"s:rcv1", x2}, {"s:rcv2", y2}}, {rotterdam, gothenburg}, {}, 0},
        {"one source's message inside the other's",
         {{"s:rcv1", x1}, {"s:rcv2", y1}, {"s:rcv2", y2}, {"s:rcv1", x2}}, {gothenburg, rotterdam}, {}, 0},
        {"every part grouped, the source on a group's first part only",
         {{"g:1-2-1234,s:rcv1,c:1767225600", x1}, {"g:1-2-88,s:rcv2,c:1767225600", y1}, {"g:2-2-1234", x2},
          {"g:2-2-88", y2}},
         {rotterdam, gothenburg}, {}, 0},
        {"two sources with the same group id",
         {{"g:1-2-7,s:rcv1", x1}, {"g:1-2-7,s:rcv2", y1}, {"g:2-2-7,s:rcv1", x2}, {"g:2-2-7,s:rcv2", y2}},
         {rotterdam, gothenburg}, {}, 0},
        {"groups that name no source", {{"g:1-2-11", x1}, {"g:1-2-12", y1}, {"g:2-2-11", x2}, {"g:2-2-12", y2}},
         {rotterdam, gothenburg}, {}, 0},
        {"the older group form", {{"1G2:11", x1}, {"1G2:12", y1}, {"2G2:11", x2}, {"2G2:12", y2}},
         {rotterdam, gothenburg}, {}, 0},
        {"a tag block on the first part only, the later one bare",
         {{"s:rcv1", x1}, {"", x2}, {"g:1-2-5,s:rcv2", y1}, {"c:1767225600", y2}}, {rotterdam, gothenburg}, {}, 0},
        {"a group on its first part only, its source on both",
         {{"g:1-2-5,s:rcv1", x1}, {"s:rcv2", y1}, {"s:rcv1", x2}, {"s:rcv2", y2}}, {rotterdam, gothenburg}, {}, 0},
        // Two sources wait for a bare part: it cannot be told whose it is,
        // and no ship is given another's destination.
        {"bare later parts two sources wait for", {{"s:rcv1", x1}, {"s:rcv2", y1}, {"", x2}, {"", y2}}, {}, {}, 1},
        // A tag block whose checksum is wrong refuses its line, as any bad
        // block does; the other source's message is whole, and the later
        // part of the refused one is passed over as a new source's.
        {"a source's first part with a bad tag block",
         {{"\\s:rcv1*00\\", x1}, {"s:rcv2", y1}, {"s:rcv1", x2}, {"s:rcv2", y2}}, {gothenburg},
         {"sentences refused: tag block checksum mismatch"}, 1},
        {"no tag blocks, one message after the other, as before", {{"", x1}, {"", x2}, {"", y1}, {"", y2}},
         {rotterdam, gothenburg}, {}, 0},
    };
    // The assemblers are held to a number, sources and senders together:
    // the one silent longest goes, and with it its unfinished message.
    Case many{"the longest silent of more sources than are held", {{"s:rcv1", x1}}, {}, {}, 1};
    for (int i = 0; i < 32; ++i) many.lines.push_back({"s:station" + std::to_string(i), kAis1});
    many.lines.push_back({"s:rcv1", x2});
    many.messages.assign(32, "477553000 ?");
    cases.push_back(many);
    for (const bool udp : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(udp ? "one UDP sender: " : "one TCP stream: ") + c.name);
            Harness h;
            std::vector<std::string> messages;
            QObject::connect(&h.reader, &NmeaReaderService::aisMessageReceived, [&](AisMsgSharedPtr m) {
                const auto* voyage = m->as<ais::StaticVoyageData>();
                std::string destination = voyage ? voyage->destination : std::string("?");
                destination.erase(destination.find_last_not_of('@') + 1);
                messages.push_back(std::to_string(m->mmsi) + " " + destination);
            });
            h.reader.connectionStarted();
            for (const TaggedLine& l : c.lines) {
                const std::string block = l.tags.empty() || l.tags[0] == '\\' ? l.tags : tagBlock(l.tags);
                const std::string bytes = block + l.sentence + "\r\n";
                if (udp) h.reader.handleReceivedDatagram(QByteArray::fromStdString(bytes), "192.168.1.30:10110");
                else h.feed(bytes);
            }
            EXPECT_EQ(messages, c.messages);
            EXPECT_EQ(h.refusals, c.refusals);
            size_t passedOver = 0;
            for (const std::string& e : h.events)
                if (e.rfind("diag NMEA/AIS: passed over at a connection's start: ", 0) == 0) ++passedOver;
            EXPECT_EQ(passedOver, c.passedOver) << ::testing::PrintToString(h.events);
        }
    }
}

namespace {
// `body` (without start character and checksum) as a sentence of `talker`.
std::string sentenceOf(const std::string& start, const std::string& talker, const std::string& body) {
    return nmea0183::withChecksum(start + talker + body);
}
} // namespace

// What receivers, instruments, AIS stations and other programs send: every
// talker of the satellite systems, instruments and AIS stations, checksums in
// lower case, the fields of NMEA 4.1, empty fields and status V, tag blocks,
// and the noise of a serial line around a sentence.
TEST_F(ReaderFixture, WhatReceiversAndOtherProgramsSendIsRead) {
    const std::string rmcBody = "RMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    const std::string fix = "fix 48.1173 11.5167 alt nan speed nan";
    const std::string ais1Body = "VDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0";
    const std::string ais1 = "ais 1 477553000";
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> decoded;
        std::vector<std::string> refusals;
    };
    std::vector<Case> cases;
    for (const char* talker : {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"})
        cases.push_back({std::string("RMC of talker ") + talker, sentenceOf("$", talker, rmcBody) + "\r\n", {fix}, {}});
    for (const char* talker : {"II", "IN", "WI", "SD", "YX"})
        cases.push_back({std::string("depth of talker ") + talker,
                         sentenceOf("$", talker, "DPT,5.0,-1.2") + "\r\n",
                         {"instr kinds 1 depth 5.0000 wind nan"},
                         {}});
    for (const char* talker : {"AI", "AB", "AD", "AN", "AR", "AS", "AT", "AX", "BS", "SA"})
        cases.push_back({std::string("AIS of talker ") + talker, sentenceOf("!", talker, ais1Body) + "\r\n", {ais1}, {}});
    std::string lowerHex = sentenceOf("$", "GP", rmcBody);
    for (size_t i = lowerHex.size() - 2; i < lowerHex.size(); ++i) lowerHex[i] = char(std::tolower(lowerHex[i]));
    ASSERT_NE(lowerHex, sentenceOf("$", "GP", rmcBody));
    cases.push_back({"checksum in lower case", lowerHex + "\r\n", {fix}, {}});
    const std::string more[][4] = {
        // name, bytes, one decoded event (may be empty), one refusal (may be empty)
        {"RMC of NMEA 4.1: mode A, navigational status V (not given)", sentenceOf("$", "GN", rmcBody + ",A,V") + "\r\n",
         fix, ""},
        {"RMC of NMEA 4.1: mode N is no fix", sentenceOf("$", "GN", rmcBody + ",N,V") + "\r\n", "", ""},
        {"RMC of NMEA 2.3 with its mode", sentenceOf("$", "GP", rmcBody + ",D") + "\r\n", fix, ""},
        {"GGA of a receiver without a fix: every field empty", sentenceOf("$", "GP", "GGA,,,,,,0,00,99.99,,,,,,") + "\r\n",
         "", ""},
        {"GGA with time only", sentenceOf("$", "GN", "GGA,123519.00,,,,,,,,,,,,,") + "\r\n", "", ""},
        {"GLL with mode A", sentenceOf("$", "GN", "GLL,4807.038,N,01131.000,E,123519,A,A") + "\r\n", fix, ""},
        {"GLL with mode N", sentenceOf("$", "GN", "GLL,4807.038,N,01131.000,E,123519,A,N") + "\r\n", "", ""},
        {"GLL of NMEA 2.0 without time and status", sentenceOf("$", "GP", "GLL,4807.038,N,01131.000,E") + "\r\n", fix, ""},
        {"a NUL before the sentence", std::string(1, '\0') + sentenceOf("$", "GP", rmcBody) + "\r\n", fix, ""},
        {"line noise before the sentence", "\xff\xfe~x" + sentenceOf("$", "GP", rmcBody) + "\r\n", fix, ""},
        {"blanks and a NUL after the checksum", sentenceOf("$", "GP", rmcBody) + " \t" + std::string(1, '\0') + "\r\n",
         fix, ""},
        {"a blank after an AIS sentence", sentenceOf("!", "AI", ais1Body) + " \r\n", ais1, ""},
        {"noise before a tag block", std::string("\x01\x02") + tagBlock("s:r003669945,c:1241544035") +
                                         sentenceOf("!", "AI", ais1Body) + "\r\n",
         ais1, ""},
        {"tag block checksum in lower case", "\\s:r003669945,c:1241544035*79\\" + sentenceOf("!", "AI", ais1Body) + "\r\n",
         ais1, ""},
        {"a sentence that lost its line end runs into the next",
         "$GPRMC,123519,A,48" + sentenceOf("$", "GP", rmcBody) + "\r\n", fix,
         "sentences refused: sentence cut short by the next one"},
        {"two sentences cut short before the one that ends the line",
         "$GPRMC,123519,A,48!AIVDM,1,1,,B,17" + sentenceOf("$", "GP", rmcBody) + "\r\n", fix,
         "sentences refused: sentence cut short by the next one"},
        {"AIS that lost its line end runs into a sentence",
         "!AIVDM,1,1,,B,177KQ" + sentenceOf("$", "GP", rmcBody) + "\r\n", fix,
         "sentences refused: sentence cut short by the next one"},
        {"own ship's AIVDO", sentenceOf("!", "AI", "VDO,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,0") + "\r\n", ais1, ""},
        {"MWV of status V is no wind", sentenceOf("$", "WI", "MWV,45.0,R,10.0,N,V") + "\r\n", "", ""},
        {"MWV with its speed empty is no wind", sentenceOf("$", "WI", "MWV,45.0,R,,N,A") + "\r\n", "", ""},
        {"MWV in km/h", sentenceOf("$", "WI", "MWV,45.0,R,36.0,K,A") + "\r\n", "instr kinds 2 depth nan wind 10.0000", ""},
        {"MWV in m/s, true", sentenceOf("$", "II", "MWV,300.0,T,7.5,M,A") + "\r\n", "instr kinds 2 depth nan wind 7.5000",
         ""},
        {"MWV in statute miles an hour", sentenceOf("$", "WI", "MWV,45.0,R,10.0,S,A") + "\r\n",
         "instr kinds 2 depth nan wind 4.4704", ""},
        {"GGA of dead reckoning (quality 6)",
         sentenceOf("$", "GN", "GGA,123519,4807.038,N,01131.000,E,6,00,,,M,,M,,") + "\r\n",
         "fix 48.1173 11.5167 alt nan speed nan", ""},
        {"GGA of a simulator (quality 8)",
         sentenceOf("$", "GP", "GGA,123519,4807.038,N,01131.000,E,8,12,1.0,,M,,M,,") + "\r\n",
         "fix 48.1173 11.5167 alt nan speed nan", ""},
        {"RMC of a receiver without a fix: every field empty", sentenceOf("$", "GP", "RMC,,V,,,,,,,,,,N") + "\r\n", "",
         ""},
        {"RMC of a receiver without a fix: zeros",
         sentenceOf("$", "GP", "RMC,000000.000,V,0000.0000,N,00000.0000,E,0.00,0.00,060180,,,N") + "\r\n", "", ""},
        {"AIS on radio channel 1", sentenceOf("!", "AI", ais1Body.substr(0, 9) + "1" + ais1Body.substr(10)) + "\r\n", ais1,
         ""},
        {"MWD with the true direction empty", sentenceOf("$", "WI", "MWD,,T,95.0,M,19.4,N,10.0,M") + "\r\n",
         "instr kinds 2 depth nan wind 10.0000", ""},
        {"DBT in feet only", sentenceOf("$", "SD", "DBT,32.8,f,,M,,F") + "\r\n", "instr kinds 1 depth 9.9974 wind nan",
         ""},
        {"DBT in fathoms only", sentenceOf("$", "SD", "DBT,,f,,M,5.0,F") + "\r\n", "instr kinds 1 depth 9.1440 wind nan",
         ""},
        {"DBT with every depth empty: no bottom", sentenceOf("$", "SD", "DBT,,f,,M,,F") + "\r\n",
         "instr kinds 1 depth nan wind nan", ""},
        {"DPT of NMEA 3 with its range", sentenceOf("$", "SD", "DPT,12.3,0.5,100") + "\r\n",
         "instr kinds 1 depth 12.3000 wind nan", ""},
        {"MTW", sentenceOf("$", "YX", "MTW,18.5,C") + "\r\n", "instr kinds 4 depth nan wind nan", ""},
    };
    for (const auto& m : more)
        cases.push_back({m[0], m[1], m[2].empty() ? std::vector<std::string>{} : std::vector<std::string>{m[2]},
                         m[3].empty() ? std::vector<std::string>{} : std::vector<std::string>{m[3]}});
    // The own transponder's two-part VDO and a two-part VDM it receives
    // meanwhile, under one sequence id: two messages, neither mixed.
    const auto asVdo = [](const std::string& vdm) {
        return nmea0183::withChecksum("!AIVDO" + vdm.substr(6, vdm.rfind('*') - 6));
    };
    cases.push_back({"a VDO and a VDM interleaved under one id",
                     kAis5a + "\r\n" + asVdo(kAis5a) + "\r\n" + kAis5b + "\r\n" + asVdo(kAis5b) + "\r\n",
                     {"ais 5 369190000", "ais 5 369190000"},
                     {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool asDatagram : {false, true}) {
            Harness h;
            if (asDatagram) h.datagram(c.bytes);
            else h.feed(c.bytes);
            EXPECT_EQ(h.decoded(), c.decoded) << (asDatagram ? "datagram" : "stream");
            EXPECT_EQ(h.refusals, c.refusals) << (asDatagram ? "datagram" : "stream");
        }
    }
}

// The reason of a refusal is said as it is now: a field count names the
// sentence and the count, and a feed that turns from one fault to another
// is told the new one at once.
// A wall clock set back an hour in the middle of a bad input neither
// silences the log's counts nor the refusals: both are paced on the
// monotonic clock, and go on at their own pace.
TEST_F(ReaderFixture, AWallClockSetBackLeavesTheDiagnosticsPaced) {
    const std::string bare = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    for (int second = 0; second < 125; ++second) {
        if (second == 30) setWallClockBack(3'600'000);
        now += 1000;
        feed(bare + "\r\n");
    }
    const std::vector<std::string> expected = {
        "diag NMEA/AIS error: checksum missing for sentence: [" + bare + "]",
        "diag NMEA/AIS error: checksum missing: 59 more in the last 60 s",
        "diag NMEA/AIS error: checksum missing: 60 more in the last 60 s",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(refusals.size(), 25u);
}

TEST_F(ReaderFixture, RefusalsSayTheCurrentReason) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> refusals;
    };
    const std::string gga13 = nmea0183::withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9");
    const std::string bare = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    const Case cases[] = {
        {"field count", {gga13}, {"sentences refused: GGA: wrong number of fields (11)"}},
        {"checksum wrong, then none",
         {kBadGga, kBadGga, bare, bare},
         {"sentences refused: checksum mismatch", "sentences refused: checksum missing"}},
        {"checksum none, then wrong",
         {bare, kBadGga},
         {"sentences refused: checksum missing", "sentences refused: checksum mismatch"}},
        {"a sentence nobody reads refuses nothing", {nmea0183::withChecksum("$GPZDA,1")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (const auto& l : c.lines) {
            h.now += 1000;
            h.feed(l + "\r\n");
        }
        EXPECT_EQ(h.refusals, c.refusals);
    }
}

// With the sensor's speed chosen, a fix takes the speed its own sentences
// gave (an RMC and the GGA of the same moment) and no other: a GLL fix, a
// fix after a void RMC or after a gap has the computed speed.
TEST_F(ReaderFixture, TheSensorsSpeedGoesOnlyWithItsOwnFix) {
    setUseRawSpeedFromSensor(true);
    const double eightKnots = 8 * 1852.0 / 3600, fiveKnots = 5 * 1852.0 / 3600;
    const double metresPerDegree = 111195.18 * std::cos(54.5 * M_PI / 180.0);
    std::vector<double> speeds;
    QObject::connect(&reader, &NmeaReaderService::gpsLocationReceived,
                     [&](double, double, double, double speed) { speeds.push_back(speed); });
    // 9 s of RMC at 8 kn (each with the GGA of its moment).
    for (int s = 0; s < 9; ++s) {
        now += 1000;
        nmea0183::Rmc r;
        r.time = nmea0183::Time{12, s / 60, double(s % 60)};
        r.status = 'A';
        r.latitude = 54.5;
        r.longitude = 10.3 + s * eightKnots / metresPerDegree;
        r.speedKnots = 8.0;
        r.date = nmea0183::Date{27, 12, 2026};
        nmea0183::Gga g;
        g.time = r.time;
        g.latitude = r.latitude;
        g.longitude = r.longitude;
        g.quality = 1;
        feed(nmea0183::format(r, "GP") + "\r\n" + nmea0183::format(g, "GP") + "\r\n");
    }
    ASSERT_EQ(speeds.size(), 18u);
    for (double v : speeds) EXPECT_NEAR(v, eightKnots, 1e-6);
    // A 7 s gap, then GLL fixes at 5 kn: never the RMC's 8 kn.
    speeds.clear();
    for (int s = 16; s < 24; ++s) {
        now += 1000;
        nmea0183::Gll g;
        g.latitude = 54.5;
        g.longitude = 10.3 + (8 * eightKnots + (s - 16) * fiveKnots) / metresPerDegree;
        g.time = nmea0183::Time{12, 0, double(s)};
        g.status = 'A';
        feed(nmea0183::format(g, "GP") + "\r\n");
    }
    ASSERT_EQ(speeds.size(), 8u);
    for (double v : speeds) EXPECT_TRUE(std::isnan(v) || std::abs(v - fiveKnots) < 0.05) << v;
    EXPECT_NEAR(speeds.back(), fiveKnots, 0.05);
    // A void RMC ends the last valid speed: the GGA of that moment has none.
    speeds.clear();
    feed(nmea0183::withChecksum("$GPRMC,120024,V,5430.000,N,01018.000,E,8.0,,271226,,") + "\r\n" +
         nmea0183::withChecksum("$GPGGA,120024,5430.000,N,01018.000,E,1,08,0.9,3.0,M,40.0,M,,") + "\r\n");
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_NE(speeds[0], eightKnots);
    EXPECT_TRUE(std::isnan(reader.fixTracker().sensorSpeed()));
}

// Two-digit RMC years are read in the century nearest the clock; a clock
// that was never set (1970, or any year before the earliest a set clock
// reads) places them nearest that earliest year.
TEST_F(ReaderFixture, TwoDigitYearsTakeTheCenturyNearestTheClock) {
    struct Case {
        int clockYear;
        const char* date;
        int year;
    };
    const Case cases[] = {
        {2026, "271226", 2026}, {2026, "010176", 1976}, {2026, "010175", 2075},
        {2090, "010140", 2040}, {2090, "010139", 2139}, {2100, "010100", 2100},
        {2100, "311299", 2099}, {1999, "010100", 2000},
        {1970, "271226", 2026}, {1970, "311299", 1999}, {1970, "010175", 1975}, {1970, "010174", 2074},
        {2009, "271226", 2026}, {2024, "010174", 2074}, {2025, "010175", 1975}, {2026, "010176", 1976},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        SCOPED_TRACE(c.clockYear);
        Harness h;
        h.now = QDateTime(QDate(c.clockYear, 6, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        qint64 fixTime = 0;
        QObject::connect(&h.reader, &NmeaReaderService::gpsLocationReceived,
                         [&](double, double, double, double, qint64 t) { fixTime = t; });
        h.feed(nmea0183::withChecksum("$GPRMC,120000,A,5430.000,N,01018.000,E,6.0,90.0," + std::string(c.date) + ",,") +
               "\r\n");
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(fixTime, Qt::UTC);
        EXPECT_EQ(at.date().year(), c.year);
        EXPECT_EQ(nmea0183::fullYear(std::stoi(std::string(c.date).substr(4)),
                                     nmea0183::referenceYearOfClock(c.clockYear)),
                  c.year);
    }

    // One reader whose clock passes midnight into a new year places the
    // same date by the year it is in at each chunk; a clock set back to
    // 1970 or before it places it nearest the earliest year a set clock
    // reads, and one set right again by its own year.
    struct Step {
        QDateTime clock;
        const char* date;
        int year;
    };
    const Step steps[] = {
        {QDateTime(QDate(2075, 12, 31), QTime(23, 59, 59), Qt::UTC), "010125", 2025},
        {QDateTime(QDate(2075, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), "010125", 2025},
        {QDateTime(QDate(2076, 1, 1), QTime(0, 0), Qt::UTC), "010125", 2125},
        {QDateTime(QDate(2076, 1, 1), QTime(12, 0), Qt::UTC), "010125", 2125},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC), "010119", 2019},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC), "010119", 2019},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 5), Qt::UTC), "010175", 1975},
        {QDateTime(QDate(2080, 1, 1), QTime(0, 0), Qt::UTC), "010175", 2075},
    };
    Harness h;
    qint64 fixTime = 0;
    QObject::connect(&h.reader, &NmeaReaderService::gpsLocationReceived,
                     [&](double, double, double, double, qint64 t) { fixTime = t; });
    // The steps lie a minute apart on the monotonic clock, so that a fix
    // dated before the one of the step before is taken too.
    int64_t monotonicMs = 0;
    h.reader.setIntervalClock([&] { return monotonicMs; });
    double east = 10.0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock.toString(Qt::ISODateWithMs).toStdString());
        h.now = step.clock.toMSecsSinceEpoch();
        monotonicMs += GpsFixTracker::kEarlierDatesTakenAfterMs;
        east += 0.01; // a new fix each time
        h.feed(nmea0183::withChecksum("$GPRMC,120000,A,5430.000,N,0" + navgl::util::formatFixed(east * 100, 3) +
                                      ",E,6.0,90.0," + std::string(step.date) + ",,") +
               "\r\n");
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(fixTime, Qt::UTC).date().year(), step.year);
    }
}

// A receiver that talks without a fix: no position, no speed, and no line
// handed on as an instrument reading or a diagnostic; the next valid fix
// goes through as before.
TEST_F(ReaderFixture, VoidFixesAreNotPositions) {
    setUseRawSpeedFromSensor(true);
    feed(nmea0183::withChecksum("$GPRMC,123519,V,4907.038,N,01231.000,E,010.0,084.4,230394,003.1,W") + "\n" +
         nmea0183::withChecksum("$GPGGA,123519,4907.038,N,01231.000,E,0,00,,,M,,M,,") + "\n" +
         nmea0183::withChecksum("$GPGLL,4907.038,N,01231.000,E,123519,V") + "\n");
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_TRUE(std::isnan(reader.fixTracker().sensorSpeed()));
    EXPECT_FALSE(reader.fixTracker().first().present);
    feed(kGga + "\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("fix 48.1173", 0), 0u) << events[0];
}

TEST_F(ReaderFixture, RawSpeedWithGgaOnlyIsNaN) {
    setUseRawSpeedFromSensor(true);
    feed(kGga + "\n" + kGga + "\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[1].find("speed nan"), std::string::npos);
}

TEST(GpsFixTracker, SpeedFromSuccessiveFixes) {
    // Steps a boat makes (8 and 17 m/s), below a receiver's jump.
    GpsFixTracker t;
    t.addFix(54.0, 10.0, 0);
    EXPECT_TRUE(std::isnan(t.computedSpeed()));
    t.addFix(54.0001, 10.0, 1000);
    EXPECT_TRUE(std::isnan(t.computedSpeed()));
    // Under 3000 ms after the first sample: stored, no speed yet.
    t.addFix(54.0002, 10.0, 2000);
    EXPECT_TRUE(std::isnan(t.computedSpeed()));
    // 4000 ms after the first sample, 0.0003 degrees north of it.
    t.addFix(54.0003, 10.0, 4000);
    // Metres of meridian per degree there, on the ellipsoid.
    const double perDegree = wgs84test::metresPerDegreeNorth(54.00045);
    double v1 = perDegree * 0.0003 / 4.0;
    EXPECT_NEAR(t.computedSpeed(), v1, 1e-4);
    // Next leg: 0.0006 degrees in 4 s, blended 0.75 new + 0.25 old.
    t.addFix(54.0009, 10.0, 8000);
    double v2 = perDegree * 0.0006 / 4.0;
    EXPECT_NEAR(t.computedSpeed(), 0.75 * v2 + 0.25 * v1, 1e-4);
    double before = t.computedSpeed();
    // Standing still: under 3 s nothing, then each fix 3 s after the second
    // sample quarters the speed.
    t.addFix(54.0009, 10.0, 10000);
    EXPECT_DOUBLE_EQ(t.computedSpeed(), before);
    t.addFix(54.0009, 10.0, 11000);
    EXPECT_DOUBLE_EQ(t.computedSpeed(), before * 0.25);
    t.addFix(54.0009, 10.0, 11500);
    EXPECT_DOUBLE_EQ(t.computedSpeed(), before * 0.0625);
}

// Where the fixes break off: a gap, an earlier time, or further than a boat
// could go in the time between; two fixes timed alike (the sentences of one
// fix, or two receivers on one feed) may lie only as far apart as the
// longest step that follows on allows.
TEST(GpsFixTracker, FixesBreakOffWhereNoBoatCouldHaveGone) {
    struct Case {
        const char* what;
        int64_t stepMs;
        double northMetres;
        bool breaks;
    };
    const Case cases[] = {
        {"a boat's second", 1000, 100, false},
        {"more than a second allows", 1000, 200, true},
        {"the sentences of one fix, rounded apart", 0, 0.2, false},
        {"a fix of the same time 5 km away", 0, 5000, true},
        {"after a gap", GpsFixTracker::kGapMs + 1, 1, true},
        {"timed before the last", -1000, 1, true},
    };
    const double perDegree = wgs84test::metresPerDegreeNorth(54.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GpsFixTracker::breaksOff(54.0, 10.0, 100000, 54.0 + c.northMetres / perDegree, 10.0,
                                           100000 + c.stepMs),
                  c.breaks);
    }
}

TEST(GpsFixTracker, StandingStillFromNaNGivesZero) {
    GpsFixTracker t;
    t.addFix(1, 1, 0);
    t.addFix(1, 1, 1000);
    t.addFix(1, 1, 5000);
    EXPECT_EQ(t.computedSpeed(), 0.0);
}

TEST(OutgoingQueue, FullQueuePlusOneLeaves1537) {
    class Q : public NmeaReaderService {
    public:
        Q() : NmeaReaderService(false) {}
        bool isConnected() override { return false; }
        void doWork() override {}
    } q;
    for (int i = 0; i < 2048; ++i) q.queueSentence("S" + std::to_string(i));
    EXPECT_EQ(q.queuedSentenceCount(), 2048u);
    q.queueSentence("last");
    auto all = q.takeQueuedSentences();
    ASSERT_EQ(all.size(), 1537u);
    EXPECT_EQ(all.front(), "S512");
    EXPECT_EQ(all.back(), "last");
    EXPECT_EQ(q.queuedSentenceCount(), 0u);

    // A batch never takes the queue past its bound.
    std::vector<std::string> batch(5000, "B");
    q.queueSentences(batch);
    EXPECT_LE(q.queuedSentenceCount(), 2048u);
}

// The reader decodes on its own thread; receivers on the main thread get the
// shared pointers through queued signals.
TEST(ReaderThread, SignalsReachTheMainThreadQueued) {
    int argc = 1;
    char name[] = "nmea_service_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    auto* reader = new TestReader;
    reader->setDiagnosticSink([](const std::string&) {});
    QThread thread;
    reader->moveToThread(&thread);
    QObject receiver;
    std::vector<std::string> got;
    std::vector<bool> onMainThread;
    auto note = [&](std::string what) {
        got.push_back(std::move(what));
        onMainThread.push_back(QThread::currentThread() == app.thread());
    };
    QObject::connect(reader, &NmeaReaderService::aisMessageReceived, &receiver,
                     [&](AisMsgSharedPtr m) { note("ais " + std::to_string(m->mmsi)); });
    QObject::connect(reader, &NmeaReaderService::rawInstrumentsDataReceived, &receiver,
                     [&](InstrumentsDataSharedPtr d) { note("depth " + num(d->depth)); });
    QObject::connect(reader, &NmeaReaderService::gpsLocationReceived, &receiver,
                     [&](double, double lat, double, double) { note("fix " + num(lat)); });
    // The bytes arrive on the reader's thread as it starts; everything the
    // thread reads is made before it starts.
    const std::string bytes = kAis1 + "\r\n" + kGga + "\r\n" + nmea0183::withChecksum("$SDDPT,5.0,-1.2") + "\r\n";
    QObject::connect(&thread, &QThread::started, reader,
                     [reader, &bytes] { reader->handleReceivedBytes(QByteArray::fromStdString(bytes)); });
    thread.start();
    qovtest::waitFor([&] { return got.size() >= 3; }, 5000);
    thread.quit();
    thread.wait();
    delete reader;

    EXPECT_EQ(got, (std::vector<std::string>{"fix 48.1173", "depth 5.0000", "ais 477553000"}));
    EXPECT_EQ(onMainThread, std::vector<bool>(got.size(), true));
}

namespace {

// Milliseconds of a UTC date and time, by Qt's calendar (an oracle apart
// from the tracker's own arithmetic).
int64_t utcMs(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

GpsFixFields fieldsOf(const std::string& body) { return gpsFixOf(nmea0183::parse(nmea0183::withChecksum(body))); }

const std::string kPosition = "5430.000,N,01018.000,E";

} // namespace

// Times of fixes: the receiver's UTC where the sentence has one (a GGA or
// GLL takes the date of the last RMC, the next day after midnight; before
// any, the date nearest the computer's clock), else the receive time.
TEST(GpsFixTracker, FixTimesComeFromTheReceiver) {
    const int64_t received = 1'600'000'000'000; // a computer clock years off
    struct Step {
        const char* what;
        std::string sentence;
        int64_t expected;
    };
    const Step steps[] = {
        {"GGA before any RMC: its time on the computer's nearest date",
         "$GPGGA,232148," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,", utcMs(2020, 9, 13, 23, 21, 48)},
        {"RMC: its time and date", "$GPRMC,232149,A," + kPosition + ",6.0,180.0,271226,,,A",
         utcMs(2026, 12, 27, 23, 21, 49)},
        {"GGA after it: the RMC's date", "$GPGGA,232150.25," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,",
         utcMs(2026, 12, 27, 23, 21, 50, 250)},
        {"GLL with a time", "$GPGLL," + kPosition + ",232151,A", utcMs(2026, 12, 27, 23, 21, 51)},
        {"GLL without a time: receive time", "$GPGLL," + kPosition + ",,A", received},
        {"RMC just before midnight", "$GPRMC,235959.5,A," + kPosition + ",6.0,180.0,311226,,,A",
         utcMs(2026, 12, 31, 23, 59, 59, 500)},
        {"GGA just after it: the next day (and year)", "$GPGGA,000000.5," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,",
         utcMs(2027, 1, 1, 0, 0, 0, 500)},
        {"RMC of the new day", "$GPRMC,000001,A," + kPosition + ",6.0,180.0,010127,,,A",
         utcMs(2027, 1, 1, 0, 0, 1)},
        {"a late GGA of the old day keeps it", "$GPGGA,235959," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,",
         utcMs(2026, 12, 31, 23, 59, 59)},
        {"RMC of a leap day", "$GPRMC,120000,A," + kPosition + ",6.0,180.0,290228,,,A", utcMs(2028, 2, 29, 12, 0, 0)},
    };
    GpsFixTracker t;
    for (const Step& s : steps) EXPECT_EQ(t.fixTimeMs(fieldsOf(s.sentence), received), s.expected) << s.what;
}

// The first GGA or GLL of a receiver, before any RMC gave a date, on a
// computer whose clock is hours off: its own time of day, on the UTC date
// that puts it nearest the computer's clock, so it is right while that clock
// is less than half a day off (exactly half a day: the computer's date), and
// the RMC of the same fix after it has the same time. Only a sentence
// without a time takes the computer's clock.
TEST(GpsFixTracker, AGgaBeforeAnyRmcIsTimedByItsTimeOfDayOnTheDateNearestTheClock) {
    const auto gga = [](const char* time) {
        return "$GPGGA," + std::string(time) + "," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,";
    };
    const struct {
        const char* what;
        std::string sentence;
        int64_t clockMs; // the computer's
        int64_t expected;
    } rows[] = {
        {"the clock 6 h ahead", gga("080000"), utcMs(2027, 1, 1, 14, 0, 0), utcMs(2027, 1, 1, 8, 0, 0)},
        {"the clock 6 h behind", gga("080000.25"), utcMs(2027, 1, 1, 2, 0, 0), utcMs(2027, 1, 1, 8, 0, 0, 250)},
        {"the clock 6 h ahead, past midnight", gga("230000"), utcMs(2027, 1, 1, 5, 0, 0),
         utcMs(2026, 12, 31, 23, 0, 0)},
        {"the clock 6 h behind, before midnight", gga("010000"), utcMs(2026, 12, 31, 19, 0, 0),
         utcMs(2027, 1, 1, 1, 0, 0)},
        {"the clock 11 h 59 min ahead over the new year", gga("235959.75"), utcMs(2027, 1, 1, 11, 59, 0),
         utcMs(2026, 12, 31, 23, 59, 59, 750)},
        {"a GLL, the clock 6 h behind", "$GPGLL," + kPosition + ",013000,A", utcMs(2026, 12, 31, 19, 30, 0),
         utcMs(2027, 1, 1, 1, 30, 0)},
        {"exactly 12 h before the clock: its date", gga("080000"), utcMs(2027, 1, 1, 20, 0, 0),
         utcMs(2027, 1, 1, 8, 0, 0)},
        {"exactly 12 h after the clock: its date", gga("200000"), utcMs(2027, 1, 1, 8, 0, 0),
         utcMs(2027, 1, 1, 20, 0, 0)},
        {"a second more than 12 h before: the next day", gga("080000"), utcMs(2027, 1, 1, 20, 0, 1),
         utcMs(2027, 1, 2, 8, 0, 0)},
        {"a second more than 12 h after: the day before", gga("200001"), utcMs(2027, 1, 1, 8, 0, 0),
         utcMs(2026, 12, 31, 20, 0, 1)},
        {"a GGA without a time: the clock", "$GPGGA,," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,",
         utcMs(2027, 1, 1, 14, 0, 0), utcMs(2027, 1, 1, 14, 0, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GpsFixTracker t;
        EXPECT_EQ(t.fixTimeMs(fieldsOf(r.sentence), r.clockMs), r.expected);
        // The date is the program's, not the receiver's.
        EXPECT_FALSE(t.receiverDated());
        if (!fieldsOf(r.sentence).time) continue;
        // The RMC of the same fix, a moment later.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(r.expected, Qt::UTC);
        const std::string rmc = "$GPRMC," + QLocale::c().toString(at.time(), QStringLiteral("HHmmss.zzz")).toStdString() +
                                ",A," + kPosition + ",6.0,180.0," +
                                QLocale::c().toString(at.date(), QStringLiteral("ddMMyy")).toStdString() + ",,,A";
        EXPECT_EQ(t.fixTimeMs(fieldsOf(rmc), r.clockMs + 5), r.expected);
    }
}

// The date a GGA or GLL takes on from the fix before it follows the
// computer's clock through a silence: a receiver of GGA alone that stops for
// the night, or an RMC and GGA receiver that sends only GGA after a long
// break, starts again on the right day, with the computer's clock hours off
// too; without a silence the fixes count their own days (see the run below).
TEST(GpsFixTracker, AfterASilenceAGgaTakesTheDayTheClockRanOnTo) {
    const std::string position = "," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,";
    const int64_t hour = 3'600'000;
    const struct {
        const char* what;
        std::string before; // the last sentence before the silence
        int64_t beforeClockMs;
        std::string after; // the first after it
        int64_t silenceMs;  // on the computer's clock
        int64_t expected;   // of `after`
    } rows[] = {
        {"GGA alone, silent 14 h overnight", "$GPGGA,200000" + position, utcMs(2026, 12, 30, 20, 0, 0),
         "$GPGGA,100000" + position, 14 * hour, utcMs(2026, 12, 31, 10, 0, 0)},
        {"the same, the clock 6 h behind", "$GPGGA,200000" + position, utcMs(2026, 12, 30, 14, 0, 0),
         "$GPGGA,100000" + position, 14 * hour, utcMs(2026, 12, 31, 10, 0, 0)},
        {"GGA alone, silent two days and an hour", "$GPGGA,200000" + position, utcMs(2026, 12, 30, 20, 0, 0),
         "$GPGGA,210000" + position, 49 * hour, utcMs(2027, 1, 1, 21, 0, 0)},
        {"an RMC, then a GGA 13 h on", "$GPRMC,200000,A," + kPosition + ",6.0,180.0,301226,,,A",
         utcMs(2026, 12, 30, 20, 0, 0), "$GPGGA,090000" + position, 13 * hour, utcMs(2026, 12, 31, 9, 0, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GpsFixTracker t;
        t.fixTimeMs(fieldsOf(r.before), r.beforeClockMs);
        EXPECT_EQ(t.fixTimeMs(fieldsOf(r.after), r.beforeClockMs + r.silenceMs), r.expected);
    }
}

// Some receivers move their date on a second or two after their time of day
// passes midnight: those RMC are read on the new day, and so are the GGA
// that follow them. A date that moves with the time, or a time that is not
// the one following on from the last RMC, stands as the receiver gives it.
TEST(GpsFixTracker, AnRmcWhoseDateComesLateAfterMidnightIsReadOnTheNewDay) {
    const int64_t received = 1'600'000'000'000;
    const auto rmc = [](const char* time, const char* date) {
        return "$GPRMC," + std::string(time) + ",A," + kPosition + ",6.0,180.0," + date + ",,,A";
    };
    const auto gga = [](const char* time) {
        return "$GPGGA," + std::string(time) + "," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,";
    };
    {
        SCOPED_TRACE("a date a few seconds late over the new year");
        const struct {
            std::string sentence;
            int64_t expected;
        } steps[] = {
            {rmc("235959.99", "311226"), utcMs(2026, 12, 31, 23, 59, 59, 990)},
            {rmc("000000.00", "311226"), utcMs(2027, 1, 1, 0, 0, 0)},
            {gga("000000.50"), utcMs(2027, 1, 1, 0, 0, 0, 500)},
            {rmc("000001.00", "311226"), utcMs(2027, 1, 1, 0, 0, 1)},
            {rmc("000002.00", "010127"), utcMs(2027, 1, 1, 0, 0, 2)},
            {gga("000002.00"), utcMs(2027, 1, 1, 0, 0, 2)},
            {rmc("000003.00", "010127"), utcMs(2027, 1, 1, 0, 0, 3)},
        };
        GpsFixTracker t;
        for (const auto& s : steps) EXPECT_EQ(t.fixTimeMs(fieldsOf(s.sentence), received), s.expected) << s.sentence;
    }
    const struct {
        const char* what;
        std::string before, after;
        int64_t expected; // of `after`
    } pairs[] = {
        {"the date moves with the time", rmc("235959.99", "311226"), rmc("000000.00", "010127"),
         utcMs(2027, 1, 1, 0, 0, 0)},
        {"a feed started again on the same date", rmc("235959", "311226"), rmc("000010", "311226"),
         utcMs(2026, 12, 31, 0, 0, 10)},
        {"a receiver set back a day", rmc("120000", "271226"), rmc("120001", "261226"),
         utcMs(2026, 12, 26, 12, 0, 1)},
        {"a time a second back on the same day", rmc("120000", "271226"), rmc("115959", "271226"),
         utcMs(2026, 12, 27, 11, 59, 59)},
        {"midnight of a leap day", rmc("235959", "280228"), rmc("000000", "280228"), utcMs(2028, 2, 29, 0, 0, 0)},
    };
    for (const auto& p : pairs) {
        GpsFixTracker t;
        t.fixTimeMs(fieldsOf(p.before), received);
        EXPECT_EQ(t.fixTimeMs(fieldsOf(p.after), received), p.expected) << p.what;
    }
}

// A receiver that sends GGA alone after one RMC: each day after midnight is
// the next, for a day and more, over the new year; an RMC after the run is
// read as it comes.
TEST(GpsFixTracker, ALongRunOfGgaWithoutRmcKeepsCountingTheDays) {
    const int64_t received = 1'600'000'000'000;
    GpsFixTracker t;
    const QDateTime start(QDate(2026, 12, 31), QTime(10, 0), Qt::UTC);
    ASSERT_EQ(t.fixTimeMs(fieldsOf("$GPRMC,100000,A," + kPosition + ",6.0,180.0,311226,,,A"), received),
              start.toMSecsSinceEpoch());
    // Every 10 minutes for 30 hours.
    for (int k = 1; k <= 180; ++k) {
        const QDateTime at = start.addSecs(600LL * k);
        const std::string time = QLocale::c().toString(at.time(), QStringLiteral("HHmmss")).toStdString();
        ASSERT_EQ(t.fixTimeMs(fieldsOf("$GPGGA," + time + "," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,"), received),
                  at.toMSecsSinceEpoch())
            << at.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(t.fixTimeMs(fieldsOf("$GPRMC,160001,A," + kPosition + ",6.0,180.0,010127,,,A"), received),
              utcMs(2027, 1, 1, 16, 0, 1));
}

// A receiver whose week number rolled over gives its dates 1024 weeks (or
// twice that) back with the right time of day: read on the computer's date,
// as are the GGA that take the date from it. A date that far back but more
// than a day off the computer's clock, or back by anything else, stands.
TEST(GpsFixTracker, DatesOfAReceiverWhoseWeekNumberRolledOverAreMovedToTheClocksWeeks) {
    const QDate today(2026, 12, 29);
    const int64_t received = utcMs(2026, 12, 29, 9, 30, 0);
    const auto rmc = [](QDate date, const char* time) {
        return "$GPRMC," + std::string(time) + ",A," + kPosition + ",6.0,180.0," +
               QLocale::c().toString(date, QStringLiteral("ddMMyy")).toStdString() + ",,,A";
    };
    const std::string gga = "$GPGGA,093001," + kPosition + ",1,08,0.9,3.0,M,40.0,M,,";
    struct Row {
        const char* what;
        QDate date; // the receiver's
        const char* time;
        int64_t rmcMs; // the RMC's time
        int64_t ggaMs; // the GGA's after it
    };
    const Row rows[] = {
        {"today", today, "093000", utcMs(2026, 12, 29, 9, 30, 0), utcMs(2026, 12, 29, 9, 30, 1)},
        {"1024 weeks back", today.addDays(-7168), "093000", utcMs(2026, 12, 29, 9, 30, 0),
         utcMs(2026, 12, 29, 9, 30, 1)},
        {"1024 weeks back, the clock 20 h behind", today.addDays(-7168 + 1), "053000", utcMs(2026, 12, 30, 5, 30, 0),
         utcMs(2026, 12, 30, 9, 30, 1)},
        {"2048 weeks back", today.addDays(-2 * 7168), "093000", utcMs(2026, 12, 29, 9, 30, 0),
         utcMs(2026, 12, 29, 9, 30, 1)},
        {"1024 weeks and 3 days back: a clock or a log of its own", today.addDays(-7168 - 3), "093000",
         QDateTime(today.addDays(-7168 - 3), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch(),
         QDateTime(today.addDays(-7168 - 3), QTime(9, 30, 1), Qt::UTC).toMSecsSinceEpoch()},
        {"10 years back", today.addYears(-10), "093000",
         QDateTime(today.addYears(-10), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch(),
         QDateTime(today.addYears(-10), QTime(9, 30, 1), Qt::UTC).toMSecsSinceEpoch()},
    };
    const auto fields = [](const std::string& body) {
        return gpsFixOf(nmea0183::parse(nmea0183::withChecksum(body), nmea0183::ChecksumCheck::Required, 2026));
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GpsFixTracker t;
        EXPECT_EQ(t.fixTimeMs(fields(rmc(r.date, r.time)), received), r.rmcMs);
        EXPECT_EQ(t.fixTimeMs(fields(gga), received), r.ggaMs);
    }
}

// A receiver that sends GGA and GLL but no RMC: its fixes take their own
// times of day, and are judged by them (fractions kept,
// midnight taken into account) as an RMC is by its date and time: a burst of
// old ones is not taken, a gap, a clock hours back or a fix without a time
// is, and old times are taken again a minute after the last fix taken.
TEST(GpsFixTracker, GgaAndGllWithoutRmcAreJudgedByTheirTimeOfDay) {
    struct Step {
        std::string sentence;
        int64_t afterMs; // received after the step before
        bool taken;
    };
    const auto gga = [](const QTime& at) {
        return "$GPGGA," + QLocale::c().toString(at, QStringLiteral("HHmmss.zzz")).toStdString() + "," + kPosition +
               ",1,08,0.9,3.0,M,40.0,M,,";
    };
    // `count` GGA from `from`, `stepMs` apart in the receiver's time and
    // `afterMs` apart as received.
    const auto run = [&](const QTime& from, int count, int stepMs, int64_t afterMs, bool taken) {
        std::vector<Step> steps;
        for (int k = 0; k < count; ++k) steps.push_back({gga(from.addMSecs(k * stepMs)), afterMs, taken});
        return steps;
    };
    const auto then = [](std::vector<Step> a, const std::vector<Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const QTime noon(12, 0);
    const std::vector<Step> live = run(noon, 6, 1000, 1000, true); // 12:00:00 to 12:00:05
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a burst replayed after 1 Hz fixes, then the live ones",
         then(then(run(noon, 10, 1000, 1000, true), run(QTime(11, 59, 55), 14, 1000, 5, false)),
              run(QTime(12, 0, 10), 2, 1000, 1000, true))},
        {"10 Hz, fractions kept",
         then(then(run(noon, 10, 100, 100, true), run(QTime(12, 0, 0, 500), 4, 100, 5, false)),
              run(QTime(12, 0, 1), 2, 100, 100, true))},
        {"midnight, then a burst from before it",
         then(then(run(QTime(23, 59, 58), 5, 1000, 1000, true), run(QTime(23, 59, 59), 3, 1000, 5, false)),
              run(QTime(0, 0, 3), 1, 1000, 1000, true))},
        {"the GGA and GLL of one fix",
         {{gga(noon), 1000, true},
          {"$GPGLL," + kPosition + ",120000,A", 5, true},
          {gga(noon.addSecs(1)), 1000, true},
          {"$GPGLL," + kPosition + ",120001,A", 5, true}}},
        {"the feed stops and starts again ten minutes on", then(live, run(QTime(12, 10), 2, 1000, 595000, true))},
        {"the feed starts again a day less half an hour on",
         then(live, run(QTime(11, 30), 2, 1000, 84600000, true))},
        {"a receiver restarted with its clock three hours behind", then(live, run(QTime(9, 0), 2, 1000, 1000, true))},
        {"a clock put back ten minutes is taken again after a minute",
         then(then(live, run(QTime(11, 50), 59, 1000, 1000, false)), run(QTime(11, 50, 59), 2, 1000, 1000, true))},
        {"a fix without a time within a burst is not judged",
         then(live, {{gga(QTime(11, 59, 59)), 5, false},
                     {"$GPGLL," + kPosition + ",,A", 5, true},
                     {gga(QTime(12, 0, 6)), 1000, true}})},
        {"the RMC after GGA alone, and the GGA after it by the RMC's date",
         then(run(noon, 2, 1000, 1000, true),
              {{"$GPRMC,120002,A," + kPosition + ",6.0,180.0,271226,,,A", 1000, true},
               {gga(QTime(12, 0, 2)), 5, true},
               {gga(QTime(12, 0, 1)), 5, false},
               {"$GPRMC,120003,A," + kPosition + ",6.0,180.0,271226,,,A", 1000, true}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GpsFixTracker t;
        int64_t received = utcMs(2026, 12, 27, 12, 0, 0);
        bool rmcSeen = false;
        for (const Step& s : c.steps) {
            received += s.afterMs;
            rmcSeen = rmcSeen || s.sentence.rfind("$GPRMC", 0) == 0;
            const int64_t time = t.fixTimeMs(fieldsOf(s.sentence), received);
            // Before any RMC the fix has its own time of day, within half a
            // day of the computer's clock; a fix without a time has the
            // clock's.
            if (!rmcSeen) {
                const GpsFixFields fields = fieldsOf(s.sentence);
                if (fields.time) {
                    EXPECT_EQ(time % 86'400'000, utcMilliseconds(nmea0183::Date{1, 1, 1970}, *fields.time))
                        << s.sentence;
                    EXPECT_LE(std::abs(time - received), 43'200'000) << s.sentence;
                } else {
                    EXPECT_EQ(time, received) << s.sentence;
                }
            }
            const bool taken = !t.datedBeforeLastTaken(received);
            if (taken) t.noteTaken(received);
            EXPECT_EQ(taken, s.taken) << s.sentence;
        }
    }
}

namespace {

// Fixes of a reader with their times and speeds.
struct TimedFixes {
    TimedFixes() {
        reader.setDiagnosticSink([this](const std::string& l) { diagnostics.push_back(l); });
        reader.setClock([this] { return received; });
        reader.setIntervalClock([this] { return received; });
        QObject::connect(&reader, &NmeaReaderService::gpsLocationReceived,
                         [this](double, double, double, double speed, qint64 t) { fixes.push_back({t, speed}); });
    }
    // One RMC `east` metres east of 54.5 N 10.3 E at 12:00 + `second`,
    // received `receivedAfter` ms later than the one before.
    void rmc(int second, double east, int64_t receivedAfter) {
        received += receivedAfter;
        nmea0183::Rmc r;
        r.time = nmea0183::Time{12 + second / 3600, (second / 60) % 60, double(second % 60)};
        r.status = 'A';
        r.latitude = 54.5;
        r.longitude = 10.3 + east / (111195.18 * std::cos(54.5 * M_PI / 180.0));
        r.speedKnots = 6.0;
        r.trackTrue = 90.0;
        r.date = date;
        reader.handleReceivedBytes(QByteArray::fromStdString(nmea0183::format(r, "GP") + "\r\n"));
    }
    nmea0183::Date date{27, 12, 2026}; // of the RMC
    // A GGA at 12:00 + `second` at 54.5 N 10.3 E, received `receivedAfter`
    // ms later than the sentence before.
    void gga(int second, int64_t receivedAfter) {
        received += receivedAfter;
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", 12 + second / 3600, (second / 60) % 60, second % 60);
        const std::string s =
            nmea0183::withChecksum(std::string("$GPGGA,") + time + ",5430.000,N,01018.000,E,1,08,0.9,5.0,M,46.9,M,,");
        reader.handleReceivedBytes(QByteArray::fromStdString(s + "\r\n"));
    }
    std::vector<std::string> diagnostics;
    struct Fix {
        qint64 timeMs;
        double speed;
    };
    TestReader reader;
    std::vector<Fix> fixes;
    int64_t received = kClockStartMs;
};

constexpr double kSixKnots = 6.0 * 1852.0 / 3600.0;

} // namespace

// A replay at ten times the speed: the fixes carry the receiver's times and
// the speed is the boat's 6 knots, not 60.
TEST_F(ReaderFixture, ReplayedFastFixesKeepTheirTimesAndTheirSpeed) {
    TimedFixes f;
    for (int s = 0; s < 20; ++s) f.rmc(s, s * kSixKnots, 100);
    ASSERT_EQ(f.fixes.size(), 20u);
    for (int s = 0; s < 20; ++s) EXPECT_EQ(f.fixes[size_t(s)].timeMs, utcMs(2026, 12, 27, 12, 0, s)) << s;
    EXPECT_NEAR(f.fixes.back().speed, kSixKnots, 0.01);
}

// Speed is never derived across a gap: after the feed was silent (or starts
// again with earlier times, or the receiver jumped further than a boat can
// go) the speed is unknown until fixes after the gap give it, and then it is
// the boat's speed, not the jump's.
TEST_F(ReaderFixture, SpeedStartsAfreshAfterAGap) {
    struct Case {
        const char* what;
        int gapSeconds;    // receiver time from the last fix before to the first after
        double jumpMetres; // how far the boat seems to have gone meanwhile
    };
    const Case cases[] = {
        {"the feed resumes 400 m on after 20 s", 20, 400},
        {"the feed starts again at a new place, 6 s later", 6, 1500},
        {"the feed starts again with earlier times", -120, 300},
        {"the receiver jumps 5 km within a second", 1, 5000},
        {"the receiver jumps 5 km within the same second", 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimedFixes f;
        for (int s = 0; s < 10; ++s) f.rmc(1000 + s, s * kSixKnots, 1000);
        ASSERT_NEAR(f.fixes.back().speed, kSixKnots, 0.01);
        const int resume = 1009 + c.gapSeconds;
        const double east = 9 * kSixKnots + c.jumpMetres;
        f.fixes.clear();
        for (int s = 0; s < 8; ++s) f.rmc(resume + s, east + s * kSixKnots, s == 0 ? 1000 * std::abs(c.gapSeconds) : 1000);
        ASSERT_EQ(f.fixes.size(), 8u);
        // Nothing is derived from the jump: unknown until three seconds of
        // fixes after it, then the boat's own speed.
        for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(f.fixes[size_t(s)].speed)) << s << ": " << f.fixes[size_t(s)].speed;
        for (int s = 3; s < 8; ++s) EXPECT_NEAR(f.fixes[size_t(s)].speed, kSixKnots, 0.01) << s;
    }
}

// A connection made to a feed that is already sending begins anywhere in
// it. What its start cut (the end of a sentence or tag block, the later parts
// of an AIS message, what the last connection left unfinished) is passed
// over without a refusal and said once as a diagnostic; the same input later
// in the connection is refused as before.
TEST_F(ReaderFixture, WhatAConnectionsStartCutIsPassedOverWithoutARefusal) {
    const std::string fix = "fix 48.1173 11.5167 alt 545.4000 speed nan";
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
    const std::string rmcFix = "fix 48.1173 11.5167 alt nan speed nan";
    enum class How { Connect, Bytes, Datagram };
    struct Step {
        How how;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> decoded;
        std::vector<std::string> refusals;
        size_t passedOver; // diagnostics that say so (once per kind)
    };
    const Step connect{How::Connect, ""};
    const Case cases[] = {
        {"the second part of a two-part AIS message",
         {connect, {How::Bytes, kAis5b + "\r\n" + kAis1 + "\r\n"}},
         {"ais 1 477553000"}, {}, 1},
        {"the same as a datagram", {connect, {How::Datagram, kAis5b + "\r\n" + kAis1}}, {"ais 1 477553000"}, {}, 1},
        {"then a whole two-part message",
         {connect, {How::Bytes, kAis5b + "\r\n" + kAis5a + "\r\n" + kAis5b + "\r\n"}},
         {"ais 5 369190000"}, {}, 1},
        {"half a sentence before the first line end",
         {connect, {How::Bytes, kGga.substr(30) + "\r\n" + kGga + "\r\n"}}, {fix}, {}, 1},
        {"the end of a tag block", {connect, {How::Bytes, "c:1438489697*5B\\" + rmc + "\r\n"}}, {rmcFix}, {}, 1},
        {"the line the last connection left unfinished",
         {{How::Bytes, kGga.substr(0, 30)}, connect, {How::Bytes, kGga.substr(45) + "\r\n" + kGga + "\r\n"}},
         {fix}, {}, 1}, // both passed over, said once
        {"an AIS part the last connection left is not joined with the new one's",
         {{How::Bytes, kAis5a + "\r\n"}, connect, {How::Bytes, kAis5b + "\r\n"}}, {}, {}, 1},
        {"a whole first line is read", {connect, {How::Bytes, kGga + "\r\n"}}, {fix}, {}, 0},
        // Once the connection is under way, broken input is refused.
        {"a cut line after the first", {connect, {How::Bytes, kGga + "\r\n" + kGga.substr(30) + "\r\n"}}, {fix},
         {"sentences refused: sentence does not start with '$' or '!'"}, 0},
        // A feed that interleaves the parts of its messages: the second part
        // whose first came before the connection follows another message.
        {"the second part of a message begun before it, after another message",
         {connect, {How::Bytes, kAis1 + "\r\n" + kAis5b + "\r\n"}}, {"ais 1 477553000"}, {}, 1},
        {"a lone second part after a message began on its channel",
         {connect, {How::Bytes, kAis5a + "\r\n" + kAis5b + "\r\n" + kAis1 + "\r\n" + kAis5b + "\r\n"}},
         {"ais 5 369190000", "ais 1 477553000"},
         {"sentences refused: AIS fragment out of sequence on channel 3"}, 0},
        {"a lone second part without a connection's start", {{How::Bytes, kAis5b + "\r\n"}}, {},
         {"sentences refused: AIS fragment out of sequence on channel 3"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (const Step& step : c.steps) {
            if (step.how == How::Connect) h.reader.connectionStarted();
            else if (step.how == How::Bytes) h.feed(step.bytes);
            else h.datagram(step.bytes);
        }
        EXPECT_EQ(h.decoded(), c.decoded);
        EXPECT_EQ(h.refusals, c.refusals);
        size_t passedOver = 0;
        for (const std::string& e : h.events)
            if (e.rfind("diag NMEA/AIS: passed over at a connection's start: ", 0) == 0) ++passedOver;
        EXPECT_EQ(passedOver, c.passedOver) << ::testing::PrintToString(h.events);
    }
}

// A fix the receiver dates before the last one taken from the connection
// (a burst of old fixes from a receiver that connects again, or from a
// multiplexer that replays its buffer) is not taken, whichever sentence
// carries it, a GGA before any RMC by its time of day; a receiver whose
// clock was put back is taken again once nothing newer has come for a
// minute, at once when it stepped back an hour or more (reset to another
// date).
TEST_F(ReaderFixture, FixesDatedBeforeTheLastOneTakenAreNotTaken) {
    struct Sentence {
        char type;      // 'R' RMC, 'Y' RMC of the day before, 'G' GGA
        int second;     // receiver time: 12:00 + second
        int receivedMs; // after the sentence before
    };
    struct Case {
        const char* name;
        std::vector<Sentence> sentences;
        std::vector<int> taken; // the seconds of the fixes emitted
        const char* saidAt = nullptr; // the first passed over, as said
    };
    std::vector<Sentence> live;
    for (int s = 100; s < 110; ++s) live.push_back({'R', s, 1000});
    std::vector<int> liveTaken;
    for (int s = 100; s < 110; ++s) liveTaken.push_back(s);
    const auto then = [](std::vector<Sentence> a, const std::vector<Sentence>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto plus = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Sentence> burst, clockPutBack;
    for (int s = 95; s < 109; ++s) burst.push_back({'R', s, 5});
    for (int k = 0; k < 70; ++k) clockPutBack.push_back({'R', 10 + k, 1000});
    std::vector<int> afterAMinute;
    for (int k = 59; k < 70; ++k) afterAMinute.push_back(10 + k);
    // GGA alone take their own times of day (on the receive clock's date):
    // 1 s apart, then the burst 5 ms apart.
    std::vector<Sentence> liveGga, ggaBurst;
    std::vector<int> liveGgaTaken;
    for (int s = 100; s < 110; ++s) liveGga.push_back({'G', s, 1000});
    for (int s = 100; s < 110; ++s) liveGgaTaken.push_back(s);
    for (int s = 95; s < 109; ++s) ggaBurst.push_back({'G', s, 5});
    const Case cases[] = {
        {"a replayed burst of RMC, then the live fixes",
         then(then(live, burst), {{'R', 110, 2000}, {'R', 111, 1000}}), plus(liveTaken, {110, 111}),
         "2026-12-27T12:01:35.000Z"},
        {"GGA of the burst take the old fix's date",
         then(live, {{'R', 90, 2000}, {'G', 90, 5}, {'G', 91, 5}, {'R', 110, 1000}, {'G', 110, 5}}),
         plus(liveTaken, {110, 110})},
        {"a GGA alone with an earlier time", then(live, {{'G', 105, 1000}, {'G', 110, 1000}}), plus(liveTaken, {110})},
        {"the RMC and GGA of one fix are both taken", then(live, {{'G', 109, 5}}), plus(liveTaken, {109})},
        {"a receiver clock put back is taken again after a minute", then(live, clockPutBack),
         plus(liveTaken, afterAMinute)},
        {"a receiver reset to the day before is taken at once", then(live, {{'Y', 110, 1000}, {'Y', 111, 1000}}),
         plus(liveTaken, {110 - 86400, 111 - 86400})},
        {"before any RMC, GGA are timed and judged by their time of day",
         {{'G', 105, 1000}, {'G', 100, 1000}, {'G', 101, 1000}, {'G', 106, 1000}}, {105, 106}},
        {"a replayed burst of GGA alone, then the live ones",
         then(then(liveGga, ggaBurst), {{'G', 110, 2000}, {'G', 111, 1000}}), plus(liveGgaTaken, {110, 111}),
         "12:01:35.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedFixes f;
        for (const Sentence& s : c.sentences) {
            f.date = s.type == 'Y' ? nmea0183::Date{26, 12, 2026} : nmea0183::Date{27, 12, 2026};
            if (s.type == 'G') f.gga(s.second, s.receivedMs);
            else f.rmc(s.second, 0, s.receivedMs);
        }
        // Seconds after 12:00, the receive clock's start too.
        std::vector<int> taken;
        for (const auto& fix : f.fixes) taken.push_back(int((fix.timeMs - utcMs(2026, 12, 27, 12, 0, 0)) / 1000));
        EXPECT_EQ(taken, c.taken);
        const bool said = std::any_of(f.diagnostics.begin(), f.diagnostics.end(), [](const std::string& l) {
            return l.rfind("NMEA: fix dated before the last one taken passed over: ", 0) == 0;
        });
        EXPECT_EQ(said, taken.size() < c.sentences.size());
        // Said with the receiver's time: its date only where it gave one.
        if (c.saidAt) {
            EXPECT_NE(std::find(f.diagnostics.begin(), f.diagnostics.end(),
                                std::string("NMEA: fix dated before the last one taken passed over: ") + c.saidAt),
                      f.diagnostics.end())
                << ::testing::PrintToString(f.diagnostics);
        }
    }
}
