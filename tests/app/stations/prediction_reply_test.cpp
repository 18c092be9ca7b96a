/*
 * Checks how the two reply parsers, one for high and low tides and one for currents, turn XML
 * files into prediction lists or errors. A test writes a reply into a temporary directory, parses
 * it from there, and compares the returned collection with the error flag, message and code filled
 * in by the call. Success means a collection, a cleared flag and code -1; failure means no
 * collection, a set flag and code 0. The tests run once under a UTC scope and once under
 * Europe/Berlin, so a result that wrongly depends on the computer's zone differs between the runs.
 */
#include "app/stations/prediction_reply.hpp"
#include "tests/app/stations/tz_scope.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <iterator>
#include <string>

namespace {

// The test parameter is the name of the time zone. Google Test builds a new fixture for each run,
// so the directory and the file counter start afresh and no reply is shared between tests.
class Replies : public ::testing::TestWithParam<const char*> {
protected:
    // The zone must be in force before the test body parses anything, and TearDown ends it before
    // the next parameter sets its own.
    void SetUp() override { zone = std::make_unique<qovtest::TimeZoneScope>(GetParam()); }
    void TearDown() override { zone.reset(); }
    // Returns the path of a new file on each call: the counter is raised first, giving r1.xml,
    // then r2.xml. The QFile is closed by its destructor on return, so the body is flushed to disk
    // before the parser opens the path.
    QString write(const QByteArray& body) {
        const QString path = dir.filePath(QStringLiteral("r%1.xml").arg(++count));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(body);
        return path;
    }
    // Wrapping the parameter in a QByteArray compares the characters; comparing the bare pointers
    // would test addresses.
    bool berlin() const { return QByteArray(GetParam()) == "Europe/Berlin"; }

    // Held by pointer so that SetUp and TearDown decide how long the zone lasts, not the fixture's
    // construction and destruction.
    std::unique_ptr<qovtest::TimeZoneScope> zone;
    QTemporaryDir dir;
    int count = 0;
};

// The rows vary the spelling on purpose: slashes and dashes in dates, padded day names, hours with
// and without a leading zero, and the high or low mark in both cases and with spaces. The last two
// have no day element, and the last has no mark either.
const QByteArray kHighLow =
    "<?xml version=\"1.0\"?><datainfo><stationname>San Francisco</stationname><dataUnits>feet</dataUnits>"
    "<Timezone>LST/LDT</Timezone><data>"
    "<item><date>2024/03/07</date><day> Thu </day><time>03:12 AM</time><pred>5.81</pred><highlow>h</highlow></item>"
    "<item><date>2024-03-07</date><day>Thu</day><time>9:40 AM</time><pred>-0.5</pred><highlow> L </highlow></item>"
    "<item><date>2024-12-25</date><time>1:00 PM</time><pred>4</pred><highlow> H </highlow></item>"
    "<item><date>2024-12-25</date><time>7:00 PM</time><pred>1</pred></item>"
    "</data></datainfo>";

TEST_P(Replies, HighLowReplyValues) {
    // The outputs start at values that a successful parse must change, so a parser that leaves one
    // of them alone fails the checks below.
    bool err = true;
    QString msg = "x";
    int code = 7;
    auto c = qov::parseHighLowTideFile(write(kHighLow), &err, &msg, &code);
    ASSERT_TRUE(c);
    EXPECT_FALSE(err);
    // Qt treats a null and an empty QString as equal, so either passes here.
    EXPECT_EQ(QString(), msg);
    EXPECT_EQ(-1, code);
    EXPECT_FALSE(c->currentPredictions());
    auto list = c->highLowTidePredictions();
    // The fatal check on the size protects the indexing below, which reaches up to element 3.
    ASSERT_EQ(4u, list->size());
    const auto& a = *(*list)[0];
    const auto& b = *(*list)[1];
    EXPECT_EQ("2024", a.yearText());
    EXPECT_EQ("03", a.monthText());
    EXPECT_EQ("07", a.dayText());
    // 2024/03/07 and 2024-03-07 must split into the same three parts.
    EXPECT_EQ(b.yearText() + b.monthText() + b.dayText(), a.yearText() + a.monthText() + a.dayText());
    EXPECT_EQ("Thu", a.dayName());
    // The space before AM is dropped but the hour keeps its digits: "03:12 AM" gives "03:12AM",
    // and "9:40 AM" gives "9:40AM" with no zero added.
    EXPECT_EQ("03:12AM", a.timeText());
    EXPECT_EQ("9:40AM", b.timeText());
    EXPECT_DOUBLE_EQ(5.81, a.height());
    EXPECT_DOUBLE_EQ(-0.5, b.height());
    // High water is 0 and low water is 1, after trimming and without regard to case: "h" and " H "
    // give 0, " L " gives 1.
    EXPECT_EQ(0, a.highLow());
    EXPECT_EQ(1, b.highLow());
    EXPECT_EQ(0, (*list)[2]->highLow());
    EXPECT_EQ(1, (*list)[3]->highLow()); // no highlow: low water
    EXPECT_EQ("12", (*list)[2]->monthText());
}

TEST_P(Replies, HighLowFailures) {
    // An empty message marks a reply that must parse, here a document with no items. The date rows
    // fail at different depths: "x" is no number, 13 is no month, and 2024/02/30 has plausible
    // parts but is not in the calendar. "nan" and "-inf" are listed apart from "high" because
    // common text-to-number conversions accept them.
    struct Case {
        const char* name;
        QByteArray body;
        const char* message; // a prefix when it ends in "*"
    } cases[] = {
        {"empty document", "<data/>", ""},
        {"faultcode only", "<r><faultcode>Server</faultcode></r>", "An error occurred parsing tidal predictions."},
        {"faultstring", "<r><faultcode>1</faultcode><faultstring>No such station</faultstring></r>",
         "HighLowTideXmlParser::faultstringEndAction exception.No such station"},
        {"error element", "<r><error>Station not found</error></r>", "Station not found"},
        {"empty error element", "<r><error></error></r>", "An error occurred parsing tidal predictions."},
        {"malformed", "<r><item><date>2024-01-01</date></r>", "mismatched tag at line 1"},
        {"bad height", "<r><item><date>2024-01-01</date><pred>high</pred></item></r>",
         "HighLowTideXmlParser::endElement exception."},
        {"dotted date", "<r><item><date>2024.01.01</date></item></r>", "HighLowTideXmlParser::endElement exception."},
        {"bad month", "<r><item><date>2024-x-01</date></item></r>", "HighLowTideXmlParser::endElement exception."},
        {"height not a number", "<r><item><date>2024-01-01</date><pred>nan</pred></item></r>",
         "HighLowTideXmlParser::endElement exception."},
        {"infinite height", "<r><item><date>2024-01-01</date><pred>-inf</pred></item></r>",
         "HighLowTideXmlParser::endElement exception."},
        {"thirteenth month", "<r><item><date>2024-13-01</date></item></r>", "HighLowTideXmlParser::endElement exception."},
        {"thirtieth of February", "<r><item><date>2024/02/30</date></item></r>",
         "HighLowTideXmlParser::endElement exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the failing rows these start opposite to the expected outcome: the flag must turn
        // true and the code must go from 5 to 0.
        bool err = false;
        QString msg;
        int code = 5;
        auto result = qov::parseHighLowTideFile(write(c.body), &err, &msg, &code);
        const bool good = QByteArray(c.message).isEmpty();
        EXPECT_EQ(!good, err);
        EXPECT_EQ(good, bool(result));
        EXPECT_EQ(good ? -1 : 0, code);
        EXPECT_EQ(QString::fromLatin1(c.message), msg);
    }
    bool err = false;
    QString msg;
    int code = 5;
    // No test step creates this file. Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(qov::parseHighLowTideFile(dir.filePath("missing.xml"), &err, &msg, &code));
    EXPECT_TRUE(err);
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(0, code);
}

// An item opened inside another replaces the one being built: the height 1 is lost, and the two
// closing tags yield a single row with height 2. The row is kept although it has no date.
TEST_P(Replies, HighLowItemsWithoutEndKeepTheSecond) {
    bool err = true;
    QString msg;
    int code = 0;
    auto c = qov::parseHighLowTideFile(
        write("<r><item><pred>1</pred><item><pred>2</pred></item></item></r>"), &err, &msg, &code);
    ASSERT_TRUE(c);
    ASSERT_EQ(1u, c->highLowTidePredictions()->size());
    EXPECT_DOUBLE_EQ(2.0, (*c->highLowTidePredictions())[0]->height());
}

// The same reply as in the plain test, compressed with zlib, must give the same four rows through
// the same function.
TEST_P(Replies, GzipReplyIsRead) {
    const QString path = dir.filePath("z.xml.gz");
    gzFile f = gzopen(QFile::encodeName(path).constData(), "wb");
    gzwrite(f, kHighLow.constData(), unsigned(kHighLow.size()));
    // Closing writes the remaining compressed data and the gzip trailer, so it has to come before
    // the parse.
    gzclose(f);
    bool err = true;
    QString msg;
    int code = 0;
    auto c = qov::parseHighLowTideFile(path, &err, &msg, &code);
    ASSERT_TRUE(c);
    EXPECT_EQ(4u, c->highLowTidePredictions()->size());
}

// The first two rows name the same instant, once without a zone and once with Z. The others cover
// an empty direction, a direction left out, a missing type and an unknown type.
const QByteArray kCurrents =
    "<?xml version=\"1.0\"?><currentpredictionsinfo><stationName>Golden Gate</stationName><unit>knots</unit>"
    "<item type=\"flood\"><timeStamp>2024-03-30T23:30:00</timeStamp><CS>3.2</CS><CD>65</CD></item>"
    "<item type=\"ebb\"><timeStamp>2024-03-30T23:30:00Z</timeStamp><CS>-2.5</CS><CD></CD></item>"
    "<item type=\"slack\"><timeStamp>2024-03-30T05:07:59Z</timeStamp><CS>0</CS></item>"
    "<item><timeStamp>2024-01-02T00:00:00Z</timeStamp><CS>1</CS><CD>10.5</CD></item>"
    "<item type=\"max\"><timeStamp>2024-01-02T00:00:00Z</timeStamp><CS>1</CS></item>"
    "</currentpredictionsinfo>";

TEST_P(Replies, CurrentReplyInUtcAndLocalTime) {
    bool err = true;
    QString msg;
    int code = 0;
    // The last argument selects the computer's local time for the texts; with false they stay in
    // UTC under both test zones.
    auto c = qov::parseCurrentPredictionFile(write(kCurrents), &err, &msg, &code, false);
    ASSERT_TRUE(c);
    EXPECT_FALSE(err);
    EXPECT_EQ(-1, code);
    EXPECT_FALSE(c->highLowTidePredictions());
    auto list = c->currentPredictions();
    ASSERT_EQ(5u, list->size());
    const auto& a = *(*list)[0];
    const auto& b = *(*list)[1];
    EXPECT_EQ("2024-03-30 23:30", a.yearText() + "-" + a.monthText() + "-" + a.dayText() + " " + a.timeText());
    EXPECT_EQ(a.yearText() + a.monthText() + a.dayText() + a.timeText(),
              b.yearText() + b.monthText() + b.dayText() + b.timeText());
    EXPECT_FLOAT_EQ(3.2f, a.speed());
    EXPECT_FLOAT_EQ(65.0f, a.direction());
    // An empty direction is stored as NaN, which compares unequal to itself, so it needs isnan and
    // not an equality check.
    EXPECT_TRUE(std::isnan(b.direction()));
    // The codes are slack 0, ebb 1 and flood 2; a missing type and the unknown "max" both give 3.
    EXPECT_EQ(2, a.currentType());
    EXPECT_EQ(1, b.currentType());
    EXPECT_EQ(0, (*list)[2]->currentType());
    // Seconds are cut off, not rounded: 05:07:59 reads 05:07.
    EXPECT_EQ("05:07", (*list)[2]->timeText());
    EXPECT_EQ(3, (*list)[3]->currentType());
    EXPECT_EQ(3, (*list)[4]->currentType());

    auto local = qov::parseCurrentPredictionFile(write(kCurrents), &err, &msg, &code, true);
    ASSERT_TRUE(local);
    const auto& l = *(*local->currentPredictions())[0];
    if (berlin()) {
        // 23:30 UTC on 30 March 2024 is 00:30 CET on the 31st (summer time starts at 01:00 UTC).
        EXPECT_EQ("2024-03-31 00:30", l.yearText() + "-" + l.monthText() + "-" + l.dayText() + " " + l.timeText());
        // Berlin is one hour ahead of UTC on this date, so 05:07 becomes 06:07 on the same day.
        EXPECT_EQ("06:07", (*local->currentPredictions())[2]->timeText());
    } else {
        EXPECT_EQ("2024-03-30 23:30", l.yearText() + "-" + l.monthText() + "-" + l.dayText() + " " + l.timeText());
    }
}

// A timestamp with its own offset keeps it, one without is UTC: every row
// below is 2024-03-30 23:30 UTC (00:30 on the 31st in Berlin, whose summer
// time starts at 01:00 UTC), whatever zone the computer is in.
TEST_P(Replies, CurrentTimestampsWithOffsetsKeepThem) {
    // Offsets with half and quarter hours show that their minutes count too: 05:15 at +05:45 is
    // 23:30 on the day before, and 20:00 at -03:30 is 23:30 on the same day. The fraction in the
    // last stamp must not disturb the parse.
    const char* stamps[] = {
        "2024-03-30T23:30:00",       "2024-03-30T23:30:00Z",     "2024-03-31T10:00:00+10:30",
        "2024-03-30T20:00:00-03:30", "2024-03-31T05:15:00+05:45", "2024-03-31T13:15:00.5+13:45",
    };
    QByteArray body = "<?xml version=\"1.0\"?><currentpredictionsinfo>";
    for (const char* s : stamps) body += QByteArray("<item type=\"flood\"><timeStamp>") + s + "</timeStamp><CS>1</CS></item>";
    body += "</currentpredictionsinfo>";
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local time" : "UTC");
        bool err = true;
        QString msg;
        int code = 0;
        auto c = qov::parseCurrentPredictionFile(write(body), &err, &msg, &code, local);
        ASSERT_TRUE(c) << msg.toStdString();
        EXPECT_FALSE(err);
        auto list = c->currentPredictions();
        ASSERT_EQ(std::size(stamps), list->size());
        // Local output differs from UTC only in the Berlin run; under UTC both passes expect the
        // same text.
        const std::string want = local && berlin() ? "2024-03-31 00:30" : "2024-03-30 23:30";
        for (size_t i = 0; i < list->size(); ++i) {
            const auto& e = *(*list)[i];
            EXPECT_EQ(want, (e.yearText() + "-" + e.monthText() + "-" + e.dayText() + " " + e.timeText()).toStdString())
                << stamps[i];
        }
    }
}

TEST_P(Replies, CurrentFailures) {
    // As with the tide replies, an empty message marks success. An empty speed is an error,
    // whereas the test above accepts an empty direction.
    struct Case {
        const char* name;
        QByteArray body;
        const char* message;
    } cases[] = {
        {"faultcode only", "<r><faultcode>x</faultcode></r>", "An error occurred parsing tidal predictions."},
        {"faultstring", "<r><faultstring>Denied</faultstring></r>",
         "CurrentPredictionXmlParser::faultstringEndAction exception.Denied"},
        {"error", "<r><error>Busy</error></r>", "Busy"},
        {"bad timestamp", "<r><item><timeStamp>yesterday</timeStamp></item></r>",
         "CurrentPredictionXmlParser::endElement exception."},
        {"empty speed", "<r><item><timeStamp>2024-01-01T00:00:00Z</timeStamp><CS></CS></item></r>",
         "CurrentPredictionXmlParser::endElement exception."},
        {"bad direction", "<r><item><CS>1</CS><CD>north</CD></item></r>",
         "CurrentPredictionXmlParser::endElement exception."},
        {"speed not a number", "<r><item><timeStamp>2024-01-01T00:00:00Z</timeStamp><CS>nan</CS></item></r>",
         "CurrentPredictionXmlParser::endElement exception."},
        {"infinite direction", "<r><item><CS>1</CS><CD>inf</CD></item></r>",
         "CurrentPredictionXmlParser::endElement exception."},
        {"malformed", "<r><item></r>", "mismatched tag at line 1"},
        {"no items", "<r></r>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool err = false;
        QString msg;
        int code = 5;
        auto result = qov::parseCurrentPredictionFile(write(c.body), &err, &msg, &code, true);
        const bool good = QByteArray(c.message).isEmpty();
        EXPECT_EQ(!good, err);
        EXPECT_EQ(good, bool(result));
        EXPECT_EQ(good ? -1 : 0, code);
        EXPECT_EQ(QString::fromLatin1(c.message), msg);
    }
}

// Google Test allows only letters, digits and underscores in these names, so the slash in
// "Europe/Berlin" rules out using the parameter itself.
INSTANTIATE_TEST_SUITE_P(TimeZones, Replies, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "UTC" ? std::string("UTC") : std::string("Berlin");
                         });

} // namespace
