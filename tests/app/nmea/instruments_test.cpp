/*
 * Runs NMEA sentences as text through two users of the codec, the instrument decoder and the
 * position reader, and checks the values they hand out. Instrument sentences go through
 * addSentence, which says whether a sentence counted, and toInstrumentsData then gives the
 * collected record; mergeFrom folds a later record into one already held. Positions go from parse
 * to gpsFixOf, or through parseGpsFix, which turns errors into diagnostics instead of exceptions.
 * Speeds come out in metres per second and depths in metres. A missing value is NaN, so presence
 * is tested with isnan and not by comparison with zero.
 */
#include "app/nmea/instruments.hpp"

#include <gtest/gtest.h>

using namespace nmea;

namespace {

// Rows fill this by position, so a field added or moved anywhere but at the end shifts the meaning
// of the rows below. The defaults let a refused row stop at {false, false}.
struct Expect {
    bool accepted;
    bool record;
    double windSpeed = kNaN;
    int windReference = WindNone;
    double windDirection = kNaN;
    double depth = kNaN;
    double temperature = kNaN;
    int kinds = 0;
    int absent = 0;
};

// NaN equals nothing, itself included, so an expected NaN means the value must be missing and
// takes its own branch. The 1e-4 tolerance leaves room for the table's rounding: 10 knots are 10 *
// 1852 / 3600 = 5.14444 m/s against the 5.1444 written there.
void expectValue(double actual, double expected, const char* what) {
    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    else EXPECT_NEAR(actual, expected, 1e-4) << what;
}

} // namespace

TEST(Instruments, SentencesToRecords) {
    struct Case {
        std::string body;
        Expect e;
    };
    // Where a sentence gives one quantity in several units the metric one wins: 40.4 ft would be
    // 12.314 m, yet the first row expects the 12.3 of the metres field. Without metres the others
    // are converted: 10 ft * 0.3048 = 3.048 m, and 2 fathoms * 1.8288 = 3.6576 m. MWD shows the
    // same preference, 4 m/s over 10 knots, and takes the true direction 190 over the magnetic
    // 200.
    const Case cases[] = {
        {"$SDDBT,40.4,f,12.3,M,6.7,F", {true, true, kNaN, WindNone, kNaN, 12.3, kNaN, KindDepth}},
        {"$SDDBT,10.0,f,,M,,F", {true, true, kNaN, WindNone, kNaN, 3.048, kNaN, KindDepth}},
        {"$SDDBT,,f,,M,2,F", {true, true, kNaN, WindNone, kNaN, 3.6576, kNaN, KindDepth}},
        // A sounder that lost the bottom: no depth, said at once.
        {"$SDDBT,,f,,M,,F", {true, true, kNaN, WindNone, kNaN, kNaN, kNaN, KindDepth, KindDepth}},
        {"$SDDPT,,0.5", {true, true, kNaN, WindNone, kNaN, kNaN, kNaN, KindDepth, KindDepth}},
        {"$SDDPT,5.0,-1.2", {true, true, kNaN, WindNone, kNaN, 5.0, kNaN, KindDepth}},
        // The offset to the waterline (positive) or the keel (negative) and
        // the range scale do not change the depth below the transducer.
        {"$SDDPT,5.0,0.5", {true, true, kNaN, WindNone, kNaN, 5.0, kNaN, KindDepth}},
        {"$SDDPT,5.0,-1.2,100", {true, true, kNaN, WindNone, kNaN, 5.0, kNaN, KindDepth}},
        {"$SDDPT,5,,", {true, true, kNaN, WindNone, kNaN, 5.0, kNaN, KindDepth}},
        {"$SDDBT,,f,12.3,M,,F", {true, true, kNaN, WindNone, kNaN, 12.3, kNaN, KindDepth}},
        {"$SDDBT,,,12.345,M,,", {true, true, kNaN, WindNone, kNaN, 12.345, kNaN, KindDepth}},
        {"$WIMWV,45,R,10,N,A", {true, true, 5.1444, WindRelative, 45, kNaN, kNaN, KindWind}},
        // A true MWV angle is off the bow, not a direction over ground.
        {"$WIMWV,45,T,36,K,A", {true, true, 10.0, WindTrueFromBow, 45, kNaN, kNaN, KindWind}},
        {"$WIMWV,45,R,7,M,A", {true, true, 7.0, WindRelative, 45, kNaN, kNaN, KindWind}},
        // Statute miles an hour: 10 mph is 4.4704 m/s.
        {"$WIMWV,45,R,10,S,A", {true, true, 4.4704, WindRelative, 45, kNaN, kNaN, KindWind}},
        {"$IIMWV,045.25,R,012.3456,N,A",
         {true, true, 12.3456 * 1852 / 3600, WindRelative, 45.25, kNaN, kNaN, KindWind}},
        {"$WIMWV,45,R,10,X,A", {false, false}}, // a unit nobody knows: no speed
        {"$WIMWV,45,R,10,N,V", {false, false}},
        {"$WIMWV,45,R,10,N,", {false, false}},
        {"$WIMWV,45,,10,N,A", {true, true, 5.1444, WindNone, kNaN, kNaN, kNaN, KindWind}},
        {"$WIMWV,45,X,10,N,A", {true, true, 5.1444, WindNone, kNaN, kNaN, kNaN, KindWind}},
        {"$WIMWV,45,R,,N,A", {false, false}}, // direction without speed: not a reading
        {"$WIMWD,,T,200,M,10,N,,M", {true, true, 5.1444, WindMagnetic, 200, kNaN, kNaN, KindWind}},
        {"$WIMWD,190,T,200,M,10,N,4,M", {true, true, 4.0, WindTrue, 190, kNaN, kNaN, KindWind}},
        {"$YXMTW,18.5,C", {true, true, kNaN, WindNone, kNaN, kNaN, 18.5, KindWaterTemperature}},
        {"$IIMTW,-1.25,C", {true, true, kNaN, WindNone, kNaN, kNaN, -1.25, KindWaterTemperature}},
        {"$IIMTW,9,C", {true, true, kNaN, WindNone, kNaN, kNaN, 9, KindWaterTemperature}},
        {"$YXMTW,,C", {false, false}},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A", {false, false}},
    };
    for (const auto& c : cases) {
        std::string text = nmea0183::withChecksum(c.body);
        SCOPED_TRACE(text);
        std::vector<std::string> diags;
        // A new decoder for each row, so no reading carries over from the row before.
        RawInstrumentsData d([&](const std::string& l) { diags.push_back(l); });
        EXPECT_EQ(d.addSentence(text), c.e.accepted);
        // Refused rows are held to this too: a well-formed sentence without a usable reading is
        // turned down silently, unlike the decode errors of the next test.
        EXPECT_TRUE(diags.empty());
        if (!c.e.accepted) continue;
        auto r = d.toInstrumentsData();
        // Has to be an ASSERT, as the lines below read through r; for the same reason an accepted
        // row needs record set to true.
        ASSERT_EQ(r != nullptr, c.e.record);
        expectValue(r->windSpeed, c.e.windSpeed, "wind speed");
        EXPECT_EQ(r->windReference, c.e.windReference);
        expectValue(r->windDirection, c.e.windDirection, "wind direction");
        expectValue(r->depth, c.e.depth, "depth");
        expectValue(r->waterTemperature, c.e.temperature, "temperature");
        EXPECT_EQ(r->sentenceKinds, c.e.kinds);
        EXPECT_EQ(r->absentKinds, c.e.absent);
    }
}

TEST(Instruments, DecodeErrorsGiveOneDiagnosticAndNothing) {
    std::vector<std::string> diags;
    RawInstrumentsData d([&](const std::string& l) { diags.push_back(l); });
    // The 1E in the message can be worked out from $GPMTW,18.5,C, whose checksum is 08: trading GP
    // (47 xor 50 = 17) for YX (59 xor 58 = 01) gives 08 xor 17 xor 01 = 1E.
    EXPECT_FALSE(d.addSentence("$YXMTW,18.5,C*00"));
    // The checksum is right here, so decoding gets as far as the unit.
    EXPECT_FALSE(d.addSentence(nmea0183::withChecksum("$YXMTW,18.5,F")));
    EXPECT_FALSE(d.addSentence(nmea0183::withChecksum("$YXABC,1")));
    ASSERT_EQ(diags.size(), 3u);
    EXPECT_EQ(diags[0], "NMEA/AIS error: checksum mismatch: expected 1E, got 00 for sentence: [$YXMTW,18.5,C*00]");
    // rfind with position 0 looks at the start of the text alone, so this is a prefix test and the
    // rest of the message may vary.
    EXPECT_EQ(diags[1].rfind("NMEA/AIS error: MTW: unit must be C", 0), 0u) << diags[1];
    EXPECT_EQ(diags[2], "NMEA unknown: unknown sentence: ABC");
    // Refused sentences leave no trace: there is no record at all, rather than one full of NaN.
    EXPECT_EQ(d.toInstrumentsData(), nullptr);
}

TEST(Instruments, MergeKeepsOlderValuesAndTakesNewKinds) {
    InstrumentsData held;
    held.windSpeed = 5;
    held.windReference = WindTrue;
    held.windDirection = 90;
    held.sentenceKinds = KindWind;
    InstrumentsData depthOnly;
    depthOnly.depth = 7.5;
    depthOnly.sentenceKinds = KindDepth;
    held.mergeFrom(depthOnly);
    EXPECT_EQ(held.windSpeed, 5);
    EXPECT_EQ(held.windReference, WindTrue);
    EXPECT_EQ(held.windDirection, 90);
    EXPECT_EQ(held.depth, 7.5);
    // The kinds are those of the record merged last, not a union: KindWind is gone although the
    // wind values stay.
    EXPECT_EQ(held.sentenceKinds, KindDepth);

    // A direction without reference does not replace the held direction.
    InstrumentsData noRef;
    // windReference stays at its default. The speed of such a record is taken all the same, as it
    // needs no reference.
    noRef.windDirection = 180;
    noRef.windSpeed = 6;
    noRef.sentenceKinds = KindWind;
    held.mergeFrom(noRef);
    EXPECT_EQ(held.windDirection, 90);
    EXPECT_EQ(held.windSpeed, 6);

    // A depth sentence with its depth empty clears the held depth at once
    // (stale, so the read-out says "--"); the wind stays.
    InstrumentsData noBottom;
    noBottom.sentenceKinds = KindDepth;
    // The depth is NaN both in a record that reports it empty and in one that is about wind;
    // absentKinds marks the first.
    noBottom.absentKinds = KindDepth;
    held.mergeFrom(noBottom);
    EXPECT_TRUE(std::isnan(held.depth));
    EXPECT_EQ(held.staleKinds, KindDepth);
    EXPECT_EQ(held.windSpeed, 6);
    // A fresh reading lifts the stale mark as well as filling the value.
    held.mergeFrom(depthOnly);
    EXPECT_EQ(held.depth, 7.5);
    EXPECT_EQ(held.staleKinds, 0);
}

TEST(GpsFix, FieldsOfPositionSentences) {
    auto gga = gpsFixOf(nmea0183::parse("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"));
    EXPECT_TRUE(gga.hasPosition());
    EXPECT_DOUBLE_EQ(gga.altitude, 545.4);
    // GGA carries no speed and RMC no altitude, so each leaves the other's value NaN.
    EXPECT_TRUE(std::isnan(gga.speed));
    auto rmc = gpsFixOf(nmea0183::parse("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"));
    EXPECT_NEAR(rmc.speed, 22.4 * 1852 / 3600, 1e-12);
    EXPECT_TRUE(std::isnan(rmc.altitude));
    // Valid status but empty coordinates: the speed, 5 * 1852 / 3600 = 2.572 m/s, is kept without
    // a position.
    auto noPos = gpsFixOf(nmea0183::parse(nmea0183::withChecksum("$GPRMC,,A,,,,,5.0,,,,")));
    EXPECT_FALSE(noPos.hasPosition());
    EXPECT_NEAR(noPos.speed, 5.0 * 1852 / 3600, 1e-12);
    // A sentence that holds no position is no error here, just an empty fix.
    EXPECT_FALSE(gpsFixOf(nmea0183::parse(nmea0183::withChecksum("$YXMTW,18.5,C"))).hasPosition());
}

// What the receiver marks as no fix gives no position, speed or altitude,
// whatever else the sentence holds; the same sentences marked valid do.
TEST(GpsFix, VoidFixesGiveNothing) {
    struct Case {
        const char* body;
        bool isVoid;
    };
    // A fix is void by status V, by mode N even beside status A, or by GGA quality 0. A field left
    // empty or out does not void it, as the rows with no quality, no mode or no status show.
    const Case cases[] = {
        {"$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,D", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,E", false},
        // NMEA 4.1: the navigational status V says no status is given.
        {"$GNRMC,123519.00,A,4807.03812,N,01131.00045,E,0.146,,230394,,,A,V", false},
        {"$GNRMC,123519.00,A,4807.03812,N,01131.00045,E,0.146,,230394,,,N,V", true},
        {"$GPRMC,,V,,,,,,,,,,N", true},
        {"$GPRMC,,V,,,,,,,,,", true},
        {"$GPRMC,000000.000,V,0000.0000,N,00000.0000,E,0.00,0.00,060180,,,N", true},
        {"$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,", true},
        {"$GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,", false},
        // Dead reckoning (6), manual input (7) and a simulator (8) are
        // positions the receiver stands by.
        {"$GPGGA,123519,4807.038,N,01131.000,E,6,00,,545.4,M,46.9,M,,", false},
        {"$GNGGA,123519,4807.038,N,01131.000,E,7,00,,,M,,M,,", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,8,12,1.0,545.4,M,46.9,M,,", false},
        // Receivers without a fix: every field empty, or zeros.
        {"$GPGGA,,,,,,0,00,99.99,,,,,,", true},
        {"$GPGGA,000000.000,0000.0000,N,00000.0000,E,0,0,,0.0,M,0.0,M,,0000", true},
        {"$GPGGA,123519,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,", false},
        {"$GPGLL,4916.45,N,12311.12,W,225444,V", true},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A,N", true},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A,A", false},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A", false},
        {"$GPGLL,4916.45,N,12311.12,W", false},
        {"$GPGLL,,,,,,V,N", true},
    };
    for (const Case& c : cases) {
        const GpsFixFields f = gpsFixOf(nmea0183::parse(nmea0183::withChecksum(c.body)));
        EXPECT_EQ(f.voidFix, c.isVoid) << c.body;
        // Checked as the exact opposite, so a row marked false must carry full coordinates.
        EXPECT_EQ(f.hasPosition(), !c.isVoid) << c.body;
        if (c.isVoid) {
            EXPECT_TRUE(std::isnan(f.speed) && std::isnan(f.altitude)) << c.body;
        }
    }
}

TEST(GpsFix, ParseGpsFixReportsErrorsOnce) {
    std::vector<std::string> diags;
    auto sink = [&](const std::string& l) { diags.push_back(l); };
    EXPECT_TRUE(parseGpsFix("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", sink).hasPosition());
    // Differs from the sentence above in the last checksum digit alone; the error reaches the sink
    // and the caller gets an empty fix, not an exception.
    EXPECT_FALSE(parseGpsFix("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", sink).hasPosition());
    // One line for two calls: the good sentence says nothing.
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].rfind("NMEA/AIS error: checksum mismatch", 0), 0u);
}
