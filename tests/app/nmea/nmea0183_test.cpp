/*
 * Exercises the NMEA 0183 codec in both directions. Text goes through parse, which checks framing,
 * checksum, field form and value range and gives a talker and a body holding one struct per
 * sentence type; format turns such a struct back into canonical text, and formatToSend does the
 * same for a peer with zero degrees normalised. Absent fields are empty optionals or empty strings
 * on one side and empty text between commas on the other, so the tests compare whole sentences as
 * well as single values. Tag blocks stand before a sentence and are taken off by skipTagBlocks
 * before anything is parsed.
 */
#include "app/nmea/nmea0183.hpp"

#include "tests/app/nmea/tag_block.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace nmea0183;

namespace {

// A sentence with its checksum computed here.
std::string sentence(const std::string& withoutChecksum) { return withChecksum(withoutChecksum); }

} // namespace

// checksumOf takes the bare text between the $ and the *, while withChecksum takes the sentence
// with its $ and appends the star and two digits. The checksum is the exclusive or of the
// characters.
TEST(Nmea0183Checksum, KnownSentenceAndFormatting) {
    EXPECT_EQ(checksumOf("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 0x47);
    EXPECT_EQ(withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    // Lower-case hex digits are accepted on input.
    EXPECT_NO_THROW(parse("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a"));
    // A small checksum keeps its leading zero; parse refuses a single digit after the star, as
    // ErrorsAreTyped shows.
    EXPECT_EQ(withChecksum("$GPMTW,18.5,C"), "$GPMTW,18.5,C*08");
}

TEST(Nmea0183Parse, GgaRmcGllValues) {
    Sentence s = parse("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    EXPECT_EQ(s.talker, "GP");
    // A reference into s: it holds just until s is assigned the next sentence, which replaces the
    // body it points into. The same goes for r below.
    const auto& g = std::get<Gga>(s.body);
    EXPECT_EQ(g.time->hour, 12);
    EXPECT_EQ(g.time->minute, 35);
    EXPECT_EQ(g.time->second, 19);
    // The last two digits before the point are minutes and what stands before them is degrees:
    // 4807.038 is 48 degrees and 7.038 minutes, 48.1173 degrees.
    EXPECT_NEAR(*g.latitude, 48 + 7.038 / 60, 1e-12);
    EXPECT_NEAR(*g.longitude, 11 + 31.0 / 60, 1e-12);
    EXPECT_EQ(*g.quality, 1);
    EXPECT_EQ(*g.satellites, 8);
    EXPECT_DOUBLE_EQ(*g.altitude, 545.4);
    // An empty field reads as no value, not as zero.
    EXPECT_FALSE(g.dgpsAge.has_value());

    s = parse("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
    const auto& r = std::get<Rmc>(s.body);
    EXPECT_EQ(*r.status, 'A');
    EXPECT_DOUBLE_EQ(*r.speedKnots, 22.4);
    EXPECT_DOUBLE_EQ(*r.trackTrue, 84.4);
    EXPECT_EQ(r.date->day, 23);
    EXPECT_EQ(r.date->month, 3);
    // Two digits are all the sentence has for the year: 94 is read as 1994, while 26 is read as
    // 2026 in OutputSentencesValuesSurvive.
    EXPECT_EQ(r.date->year, 1994);
    // A variation to the west is negative, as are southern latitudes and western longitudes.
    EXPECT_DOUBLE_EQ(*r.magneticVariation, -3.1);

    s = parse(sentence("$GPGLL,4916.45,S,12311.12,W,225444,A,A"));
    const auto& l = std::get<Gll>(s.body);
    EXPECT_NEAR(*l.latitude, -(49 + 16.45 / 60), 1e-12);
    EXPECT_NEAR(*l.longitude, -(123 + 11.12 / 60), 1e-12);
    EXPECT_EQ(*l.status, 'A');
}

TEST(Nmea0183Parse, PositionNeedsValueAndHemisphere) {
    // Taken by value, since the Sentence that parse returns is gone at the end of the statement.
    // The latitude has its digits but no N or S, so its sign is unknown and it is left out; the
    // longitude beside it is not affected.
    const Gga g = std::get<Gga>(parse(sentence("$GPGGA,123519,4807.038,,01131.000,E,1,08,0.9,,M,,M,,")).body);
    EXPECT_FALSE(g.latitude.has_value());
    EXPECT_TRUE(g.longitude.has_value());
    EXPECT_FALSE(g.altitude.has_value());
    const Rmc r = std::get<Rmc>(parse(sentence("$GPRMC,,V,,,,,5.0,,,,")).body);
    EXPECT_FALSE(r.latitude.has_value());
    // The codec reports the speed even though the status is V. Whether a void fix may be used is
    // decided further on, in gpsFixOf.
    EXPECT_DOUBLE_EQ(*r.speedKnots, 5.0);
}

// Coordinates as receivers write them: minutes with more or fewer decimals
// than four, degrees without their leading zero, the poles, the 180th
// meridian from either side and the zeros some receivers send; a value past
// a pole or past 180 is out of range.
TEST(Nmea0183Parse, CoordinatesAtTheirEdgesAndPrecisions) {
    struct Case {
        const char* fields; // latitude, N/S, longitude, E/W of a GLL
        double latitude;
        double longitude;
        bool outOfRange;
    };
    // Degrees are what remains in front of the two minute digits, however many digits that is:
    // 1131.0 is 11 degrees 31 minutes and 011.5 is 0 degrees 11.5 minutes. Reading keeps 180 E and
    // 180 W apart as 180 and -180. In the rows marked out of range the two zeros are fillers that
    // nothing compares.
    const Case cases[] = {
        {"4807.038,N,01131.000,E", 48 + 7.038 / 60, 11 + 31.0 / 60, false},
        {"4807.03812345,N,01131.00000001,E", 48 + 7.03812345 / 60, 11 + 31.00000001 / 60, false},
        {"4807,N,01131,W", 48 + 7.0 / 60, -(11 + 31.0 / 60), false},
        {"4807.0,S,1131.0,E", -(48 + 7.0 / 60), 11 + 31.0 / 60, false},
        {"04807.038,N,011.5,E", 48 + 7.038 / 60, 11.5 / 60, false},
        {"8959.99999,N,00000.0000,E", 89 + 59.99999 / 60, 0, false},
        {"9000.0000,S,00000.0000,W", -90, 0, false},
        {"0000.0000,N,18000.0000,E", 0, 180, false},
        {"0000.0000,N,18000.0000,W", 0, -180, false},
        {"0000.0000,N,17959.9999,W", 0, -(179 + 59.9999 / 60), false},
        {"0000.0000,N,17959.9999,E", 0, 179 + 59.9999 / 60, false},
        {"0000.0000,N,00000.0000,E", 0, 0, false},
        {"0000.0000,N,18000.0001,E", 0, 0, true},
        {"9000.0001,N,00000.0000,E", 0, 0, true},
    };
    for (const Case& c : cases) {
        const std::string text = sentence(std::string("$GPGLL,") + c.fields + ",123519,A,A");
        SCOPED_TRACE(text);
        if (c.outOfRange) {
            EXPECT_THROW(parse(text), std::out_of_range);
            continue;
        }
        const Gll g = std::get<Gll>(parse(text).body);
        // Stops the test before an empty optional is read through below.
        ASSERT_TRUE(g.latitude && g.longitude);
        EXPECT_NEAR(*g.latitude, c.latitude, 1e-12);
        EXPECT_NEAR(*g.longitude, c.longitude, 1e-12);
    }
}

TEST(Nmea0183Parse, ErrorsAreTyped) {
    // Field means text that does not have the form its field asks for; Range means text of the
    // right form whose value cannot be. The time 2254 is too short and gives Field, while 245444
    // has six digits but an hour of 24 and gives Range. Runtime is for text that is not framed as
    // a sentence, such as a missing $ or a talker in lower case.
    enum Kind { Unknown, Runtime, Checksum, Field, Range };
    struct Case {
        std::string text;
        Kind kind;
    };
    // Rows wrapped in sentence() carry a right checksum, so that the error under test is reached
    // and not hidden by a checksum error. The rows written out in full are those where the
    // checksum or the framing itself is wrong. Minutes have a range of their own: 4960.00 is
    // refused although 49 degrees is a fine latitude. In February 2024 the 30th is still refused,
    // leap year or not.
    const Case cases[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", Checksum},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", Checksum},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4", Checksum},
        {sentence("$GPXYZ,1,2"), Unknown},
        {sentence("!AIVDM,1,1,,A,15M,0"), Unknown},
        {"GPGGA,1*00", Runtime},
        {sentence("$GPGGAX,1"), Unknown},
        {sentence("$PSRFTXT,Version"), Unknown},
        {sentence("$PGRME,15.0,M,45.0,M,25.0,M"), Unknown},
        {sentence("$G,1"), Runtime},
        {sentence("$gpGGA,1"), Runtime},
        {sentence("$GPGGA,123519,4807.038,N"), Field},
        {sentence("$GPDBT,10.0,f,,M,,F,1"), Field},
        {sentence("$GPMTW,18.5,F"), Field},
        {sentence("$GPGLL,4916.45,X,12311.12,W,225444,A"), Field},
        {sentence("$GPGLL,49a6.45,N,12311.12,W,225444,A"), Field},
        {sentence("$GPGLL,4916.45,N,12311.12,W,2254,A"), Field},
        {sentence("$GPRMC,123519,AA,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), Field},
        {sentence("$GPMWV,nan,R,10,N,A"), Field},
        {sentence("$GPGLL,9100.00,N,12311.12,W,225444,A"), Range},
        {sentence("$GPGLL,4960.00,N,12311.12,W,225444,A"), Range},
        {sentence("$GPGLL,4916.45,N,18100.00,W,225444,A"), Range},
        {sentence("$GPGLL,4916.45,N,12311.12,W,245444,A"), Range},
        {sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,231394,003.1,W"), Range},
        // Days the month does not have (2001 is a common year whatever the clock).
        {sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,310494,003.1,W"), Range},
        {sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,290201,003.1,W"), Range},
        {sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,300224,003.1,W"), Range},
        // Text fields holding characters that frame a sentence: refused, as
        // they could not be written again.
        {sentence("$GPAPB,A,A,0.10,R,N,V,V,011,M,DEST$1,011,M,011,M,A"), Field},
        {sentence("$GPWPL,4917.16,N,12310.64,W,WP!2"), Field},
        {sentence("$GPBWC,225444,4917.24,N,12309.57,W,051.9,T,031.6,M,001.3,N,0*4,A"), Field},
        {sentence("$GPRMB,A,0.66,L,$03,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V,A"), Field},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The order of the handlers matters. unknown_sentence stands before std::runtime_error so
        // that it is told apart even if it derives from it. checksum_error and field_error stand
        // after the standard types, so their rows pass just as long as neither derives from
        // std::runtime_error or std::out_of_range. An exception of some other type leaves the
        // loop, and the test fails.
        try {
            parse(c.text);
            ADD_FAILURE() << "no error";
        } catch (const unknown_sentence&) {
            EXPECT_EQ(c.kind, Unknown);
        } catch (const std::runtime_error&) {
            EXPECT_EQ(c.kind, Runtime);
        } catch (const std::out_of_range&) {
            EXPECT_EQ(c.kind, Range);
        } catch (const checksum_error&) {
            EXPECT_EQ(c.kind, Checksum);
        } catch (const field_error&) {
            EXPECT_EQ(c.kind, Field);
        }
    }
}

TEST(Nmea0183Parse, ChecksumCanBeIgnored) {
    // Ignore covers both a wrong checksum and a missing one; the default check refuses either.
    EXPECT_NO_THROW(parse("$GPMTW,18.5,C*00", ChecksumCheck::Ignore));
    EXPECT_NO_THROW(parse("$GPMTW,18.5,C", ChecksumCheck::Ignore));
}

TEST(Nmea0183Format, TalkerIsChecked) {
    // A body with nothing set is enough, as absent values are written as empty fields and only the
    // talker is at stake.
    Xte x;
    for (const char* bad : {"", "G", "GPS", "gp", "G-"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(format(x, bad), std::invalid_argument);
    }
    EXPECT_EQ(format(x, "EC").substr(0, 6), "$ECXTE");
    EXPECT_EQ(format(x, "GP").substr(0, 6), "$GPXTE");
}

TEST(Nmea0183Format, NumbersAndCoordinates) {
    // At most three decimals, no trailing zeros, no exponent and no minus before a zero. 2.0005001
    // lies just above the half, so that rounding up to 2.001 does not hang on how a tie is stored
    // in binary.
    const std::pair<double, const char*> numbers[] = {
        {12.5, "12.5"}, {3, "3"}, {0.12345, "0.123"}, {-1.2, "-1.2"}, {-0.0004, "0"},
        {1e-7, "0"},    {123456.7891, "123456.789"}, {1e6, "1000000"}, {2.0005001, "2.001"},
    };
    for (auto [v, text] : numbers) EXPECT_EQ(formatNumber(v), text) << v;

    Wpl w;
    // This is 59 degrees and 59.99999994 minutes, which four decimals round to 60.0000. The carry
    // has to go into the degrees: 5960.0000 would be refused by parse as out of range.
    w.latitude = 59.999999999;
    w.longitude = -0.5;
    w.waypointId = "A";
    EXPECT_EQ(format(w, "EC"), withChecksum("$ECWPL,6000.0000,N,00030.0000,W,A"));
    w.latitude = -(12 + 34.56789 / 60);
    w.longitude = 179.5;
    EXPECT_EQ(format(w, "EC"), withChecksum("$ECWPL,1234.5679,S,17930.0000,E,A"));
    // A missing value and NaN give the same text, and the hemisphere letter is dropped together
    // with its number, which leaves four empty fields.
    w.latitude.reset();
    w.longitude = std::nan(""); // not a longitude: left empty
    EXPECT_EQ(format(w, "EC"), withChecksum("$ECWPL,,,,,A"));

    Rmb r;
    r.bearingTrue = 359.9996; // rounds to 360: written as 0
    // NaN in a plain number field is written as an empty field too.
    r.closingVelocityKnots = std::nan("");
    EXPECT_EQ(format(r, "EC"), withChecksum("$ECRMB,,,,,,,,,,,0,,,"));

    // Written out, the comma would split the name and shift the fields after it, so format refuses
    // the name instead of changing it.
    w.waypointId = "A,B";
    EXPECT_THROW(format(w, "EC"), field_error);
}

// A longitude beyond +-180 (a place on the map's next world copy) goes out
// on its meridian in [-180, 180), never as empty fields, and reads back as
// that meridian; what is not a number stays empty.
TEST(Nmea0183Format, LongitudesBeyond180AreWrittenOnTheirMeridian) {
    struct Case {
        double longitude;
        const char* fields; // longitude and hemisphere as written
        double readBack;
    };
    // Whole turns are taken off first: 180.1 - 360 = -179.9, which is 179 degrees 54 minutes west,
    // and 1080.25 - 3 * 360 = 0.25, which is 15 minutes east. Exactly 180 goes to the west side.
    // The last row is inside the range before it is rounded, so it keeps its E although its digits
    // come out as 180.
    const Case cases[] = {
        {179.9, "17954.0000,E", 179.9},      {180.0, "18000.0000,W", -180.0},
        {180.1, "17954.0000,W", -179.9},     {-180.1, "17954.0000,E", 179.9},
        {359.9, "00006.0000,W", -0.1},       {540.0, "18000.0000,W", -180.0},
        {-180.0, "18000.0000,W", -180.0},    {181.2, "17848.0000,W", -178.8},
        {-359.5, "00030.0000,E", 0.5},       {1080.25, "00015.0000,E", 0.25},
        {179.999999999, "18000.0000,E", 180.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longitude);
        Wpl w;
        w.latitude = -17.5;
        w.longitude = c.longitude;
        w.waypointId = "X";
        const std::string text = format(w, "EC");
        EXPECT_EQ(text, withChecksum(std::string("$ECWPL,1730.0000,S,") + c.fields + ",X"));
        const Wpl back = std::get<Wpl>(parse(text).body);
        ASSERT_TRUE(back.longitude);
        EXPECT_NEAR(*back.longitude, c.readBack, 1e-9);

        // Every sentence with a longitude field writes it the same way.
        Rmc r;
        r.status = 'A';
        r.latitude = 1.0;
        r.longitude = c.longitude;
        const Rmc rmc = std::get<Rmc>(parse(format(r, "GP")).body);
        ASSERT_TRUE(rmc.longitude);
        EXPECT_NEAR(*rmc.longitude, c.readBack, 1e-9);
    }
    // Neither infinity nor NaN has a meridian to be moved to.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Bwc b;
        b.latitude = 10.0;
        b.longitude = bad;
        b.waypointId = "Y";
        const std::string text = format(b, "EC");
        // These 22 characters end with the commas behind the longitude and its hemisphere, so they
        // show that both fields are empty.
        EXPECT_EQ(text.substr(0, 22), "$ECBWC,,1000.0000,N,,,") << text;
        const Bwc back = std::get<Bwc>(parse(text).body);
        EXPECT_FALSE(back.longitude) << text;
        // The name still stands in its own field, so the empty ones before it were written and not
        // left out.
        EXPECT_EQ(back.waypointId, "Y");
    }
}

// Sent to a peer, zero degrees is north and east: -0.0, a negative value
// too small to reach the last digit and a longitude a whole turn west all go
// out as zero with N or E, in every sentence that carries a position; the
// least negative value that is written keeps its S or W. The canonical text
// keeps the hemisphere a zero was read with.
TEST(Nmea0183Format, ZeroIsNorthAndEast) {
    // In minutes tiny is -0.00000006, which vanishes in four decimals, and lastDigit is -60 /
    // 600000 = -0.0001, the smallest step that can be written.
    const double tiny = -1e-9, lastDigit = -1.0 / 600000.0;
    struct Case {
        const char* name;
        double latitude, longitude;
        const char* fields; // latitude, hemisphere, longitude, hemisphere
    };
    const Case cases[] = {
        {"minus zero", -0.0, -0.0, "0000.0000,N,00000.0000,E"},
        {"plus zero", 0.0, 0.0, "0000.0000,N,00000.0000,E"},
        {"rounded to zero", tiny, tiny, "0000.0000,N,00000.0000,E"},
        {"a whole turn west", -0.0, -360.0, "0000.0000,N,00000.0000,E"},
        {"the last digit", lastDigit, lastDigit, "0000.0001,S,00000.0001,W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fields = c.fields;
        Wpl w;
        w.latitude = c.latitude;
        w.longitude = c.longitude;
        w.waypointId = "Z";
        EXPECT_EQ(formatToSend(w, "EC"), withChecksum("$ECWPL," + fields + ",Z"));
        Rmc r;
        r.status = 'A';
        r.latitude = c.latitude;
        r.longitude = c.longitude;
        // The status in front ties the match to the position fields of the RMC. Rmb and Bwc below
        // are searched for the four fields alone.
        EXPECT_NE(formatToSend(r, "EC").find(",A," + fields + ","), std::string::npos) << formatToSend(r, "EC");
        Rmb b;
        b.status = 'A';
        b.destinationLatitude = c.latitude;
        b.destinationLongitude = c.longitude;
        EXPECT_NE(formatToSend(b, "EC").find("," + fields + ","), std::string::npos) << formatToSend(b, "EC");
        Bwc d;
        d.latitude = c.latitude;
        d.longitude = c.longitude;
        EXPECT_NE(formatToSend(d, "EC").find("," + fields + ","), std::string::npos) << formatToSend(d, "EC");
        for (const std::string& text : {formatToSend(w, "EC"), formatToSend(r, "EC"), formatToSend(b, "EC"), formatToSend(d, "EC")})
            EXPECT_NO_THROW(parse(text)) << text;
    }
    const std::string readSouthWest = withChecksum("$ECWPL,0000.0000,S,00000.0000,W,Z");
    const Sentence read = parse(readSouthWest);
    // The same parsed body goes through both writers: format gives back the S and W it was read
    // with, formatToSend turns them into N and E.
    EXPECT_EQ(format(read.body, read.talker), readSouthWest);
    EXPECT_EQ(formatToSend(read.body, read.talker), withChecksum("$ECWPL,0000.0000,N,00000.0000,E,Z"));
}

// Canonical texts in the codec's own number format read back to the same
// text: every sentence type round trips.
TEST(Nmea0183RoundTrip, EveryTypeRoundTripsUnchanged) {
    // The bodies must already be in the form format writes, with four decimals for minutes and no
    // padding or trailing zeros in plain numbers; a satellite count of 08 would come back as 8 and
    // fail the comparison. Several rows leave fields empty to show that absence survives as well,
    // and the time 000000 is midnight, not a missing time.
    const char* bodies[] = {
        "$GPGGA,123519,4807.0380,N,01131.0000,E,1,8,0.9,545.4,M,46.9,M,2.5,31",
        "$GPGGA,000000,,,,,0,,,,,,,,",
        "$GPRMC,123519,A,4807.0380,N,01131.0000,E,22.4,84.4,230394,3.1,W,A",
        "$GPRMC,235959,V,0000.0000,S,00000.0000,W,,,010100,,,",
        "$GPGLL,4916.4500,N,12311.1200,W,225444,A,A",
        "$WIMWD,270.5,T,265,M,12.3,N,6.328,M",
        "$WIMWD,,,265,M,,,6.328,M",
        "$WIMWV,45,R,10,N,A",
        "$WIMWV,,,3.5,M,V",
        "$SDDBT,32.8,f,10,M,5.467,F",
        "$SDDPT,5,-1.2,100",
        "$YXMTW,18.5,C",
        "$ECRMB,A,0.125,L,START,DEST,5930.1234,N,01015.5000,E,12.345,123.4,5.5,V,",
        "$ECAPB,A,A,0.125,R,N,V,V,123.4,T,DEST,124.5,T,124.5,T,",
        "$ECXTE,A,A,0.125,L,N,",
        "$ECBWC,120000,5930.1234,N,01015.5000,E,123.4,T,,,12.345,N,DEST,",
        "$ECWPL,5930.1234,N,01015.5000,W,WP 1",
    };
    for (const char* body : bodies) {
        std::string text = withChecksum(body);
        SCOPED_TRACE(text);
        Sentence s = parse(text);
        // The talker is not part of the body, so it has to be handed over separately.
        EXPECT_EQ(format(s.body, s.talker), text);
    }
}

TEST(Nmea0183RoundTrip, OutputSentencesValuesSurvive) {
    Rmb rmb;
    rmb.status = 'A';
    rmb.crossTrackNm = 0.5;
    rmb.steer = 'R';
    rmb.originId = "ORIG";
    rmb.destinationId = "DEST";
    // The coordinates are whole minutes, 30 and 15, so four decimals lose nothing and the values
    // can be compared as doubles after the trip through text. The range has three decimals, the
    // most that a number is written with.
    rmb.destinationLatitude = -33.5;
    rmb.destinationLongitude = -70.25;
    rmb.rangeNm = 4.321;
    rmb.bearingTrue = 90;
    rmb.arrival = 'A';
    auto back = std::get<Rmb>(parse(format(rmb, "GP")).body);
    EXPECT_EQ(*back.steer, 'R');
    EXPECT_EQ(back.originId, "ORIG");
    EXPECT_DOUBLE_EQ(*back.destinationLatitude, -33.5);
    EXPECT_DOUBLE_EQ(*back.destinationLongitude, -70.25);
    EXPECT_DOUBLE_EQ(*back.rangeNm, 4.321);
    // Never set, so it was written as an empty field and reads back as absent.
    EXPECT_FALSE(back.closingVelocityKnots.has_value());
    EXPECT_EQ(*back.arrival, 'A');

    Rmc rmc;
    rmc.time = Time{9, 5, 7};
    rmc.status = 'A';
    rmc.latitude = 10.0;
    rmc.longitude = 20.0;
    // Goes out as 311226, without the century, which parse has to put back.
    rmc.date = Date{31, 12, 2026};
    std::string text = format(rmc, "EC");
    EXPECT_EQ(text, withChecksum("$ECRMC,090507,A,1000.0000,N,02000.0000,E,,,311226,,,"));
    auto rb = std::get<Rmc>(parse(text).body);
    EXPECT_EQ(*rb.time, (Time{9, 5, 7}));
    EXPECT_EQ(*rb.date, (Date{31, 12, 2026}));

    Bwc bwc;
    // Fractions of a second are cut off, not rounded: the text below ends in 59, where rounding
    // would give a second of 60.
    bwc.time = Time{23, 59, 59.75};
    bwc.bearingTrue = 10;
    bwc.distanceNm = 1;
    bwc.waypointId = "W";
    EXPECT_EQ(format(bwc, "EC"), withChecksum("$ECBWC,235959,,,,,10,T,,,1,N,W,"));
}

// The steering and waypoint sentences an autopilot receives, built field by
// field as the autopilot output fills them.
TEST(Nmea0183Format, AutopilotSentences) {
    // Bearing has more decimals than are written, so the texts below show it cut to 47.123.
    const double xte = 0.125, range = 3.456, bearing = 47.123456, legBearing = 45.5;
    Rmb rmb;
    rmb.status = 'A';
    rmb.crossTrackNm = xte;
    rmb.steer = 'L';
    rmb.originId = "WP001";
    rmb.destinationId = "WP002";
    rmb.destinationLatitude = 59.5;
    rmb.destinationLongitude = -10.25;
    rmb.rangeNm = range;
    rmb.bearingTrue = bearing;
    rmb.closingVelocityKnots = 5.25;
    rmb.arrival = 'V';
    EXPECT_EQ(format(rmb, "EC"),
              withChecksum("$ECRMB,A,0.125,L,WP001,WP002,5930.0000,N,01015.0000,W,3.456,47.123,5.25,V,"));

    Apb apb;
    apb.status1 = apb.status2 = 'A';
    apb.crossTrack = xte;
    apb.steer = 'L';
    apb.crossTrackUnit = 'N';
    apb.arrivalCircle = 'A';
    apb.perpendicular = 'V';
    apb.bearingOriginToDestination = legBearing;
    // The reference letters of an Apb are fields of their own and are set along with their
    // numbers; in the Bwc below the T comes out although it is not set here.
    apb.bearingOriginToDestinationRef = 'T';
    apb.destinationId = "WP002";
    apb.bearingToDestination = apb.headingToSteer = bearing;
    apb.bearingToDestinationRef = apb.headingToSteerRef = 'T';
    EXPECT_EQ(format(apb, "GP"), withChecksum("$GPAPB,A,A,0.125,L,N,A,V,45.5,T,WP002,47.123,T,47.123,T,"));

    Xte x;
    x.status1 = x.status2 = 'A';
    x.crossTrack = xte;
    x.steer = 'R';
    x.unit = 'N';
    // The comma at the end belongs to a last field that is left unset; it is written all the same,
    // so the number of fields stays fixed.
    EXPECT_EQ(format(x, "EC"), withChecksum("$ECXTE,A,A,0.125,R,N,"));

    Bwc b;
    b.time = Time{7, 8, 9};
    b.latitude = 59.5;
    b.longitude = -10.25;
    b.bearingTrue = bearing;
    b.distanceNm = range;
    b.waypointId = "WP002";
    EXPECT_EQ(format(b, "EC"), withChecksum("$ECBWC,070809,5930.0000,N,01015.0000,W,47.123,T,,,3.456,N,WP002,"));

    Wpl w;
    w.latitude = -33.9;
    w.longitude = 151.2;
    // A space is allowed in a waypoint name, unlike the comma that is refused above.
    w.waypointId = "Sydney Harbour";
    EXPECT_EQ(format(w, "EC"), withChecksum("$ECWPL,3354.0000,S,15112.0000,E,Sydney Harbour"));
}

// What the tag blocks before a sentence say of where it comes from: its
// source and its sentence group, in both group forms; a group that does not
// read is none, and parameters of other kinds are passed over.
TEST(Nmea0183TagBlocks, SourceAndGroupAreRead) {
    using nmeatest::tagBlock;
    // The sentence has to come back unchanged from behind the blocks, so a plain comparison with
    // this string shows that neither too much nor too little was taken off.
    const std::string vdm = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C";
    struct Case {
        const char* name;
        std::string blocks;
        std::string source, group;
        // Both are 0 where there is no usable group.
        int sentence, size;
    };
    // In g:1-2-1234 the parts are the sentence, the group's size and its id; 2G3:5473 says the
    // same for sentence 2 of 3 in group 5473. A later block overrides the source but does not
    // clear a group read earlier, as the row with two blocks shows. A group that does not hold
    // together, such as sentence 3 of 2, is dropped whole while the source beside it is kept.
    const Case cases[] = {
        {"none", "", "", "", 0, 0},
        {"source and time", tagBlock("s:r003669945,c:1241544035"), "r003669945", "", 0, 0},
        {"group, source, time", tagBlock("g:1-2-1234,s:rcv1,c:1241544035"), "rcv1", "1234", 1, 2},
        {"a group's later sentence", tagBlock("g:2-2-1234"), "", "1234", 2, 2},
        {"the older group form", tagBlock("2G3:5473,s:2573225"), "2573225", "5473", 2, 3},
        {"two blocks, the later one's source", tagBlock("s:a,g:1-3-9") + tagBlock("s:b"), "b", "9", 1, 3},
        {"a sentence beyond its group's size", tagBlock("g:3-2-9,s:x"), "x", "", 0, 0},
        {"a group without id", tagBlock("g:1-2-"), "", "", 0, 0},
        {"a group number that is no number", tagBlock("g:a-2-9"), "", "", 0, 0},
        {"an empty source, a parameter without value", tagBlock("s:,n:"), "", "", 0, 0},
        {"text and line count only", tagBlock("n:12,t:hello world"), "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each row, so that values from the row before cannot pass for read ones.
        TagBlockFields f;
        EXPECT_EQ(skipTagBlocks(c.blocks + vdm, &f), vdm);
        EXPECT_EQ(f.source, c.source);
        EXPECT_EQ(f.groupId, c.group);
        EXPECT_EQ(f.groupSentence, c.sentence);
        EXPECT_EQ(f.groupSize, c.size);
        // The id decides: a group that was dropped leaves it empty, and grouped() has to agree.
        EXPECT_EQ(f.grouped(), !c.group.empty());
    }
}
