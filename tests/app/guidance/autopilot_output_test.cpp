// Steering and waypoint sentences: order and switches, the fields of each
// sentence read back by our codec (checksum required) and, where gpsd's
// gpsdecode is installed, accepted by its NMEA packet reader; the talker
// check; numbers independent of the locale.

#include "app/guidance/autopilot_output.hpp"

#include "app/nmea/nmea0183.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace n = nmea0183;
using qov::AutopilotOutputOptions;
using qov::AutopilotSteering;
using qov::UtcParts;

const UtcParts kNow{19, 12, 2026, 10, 30, 5};

// A leg from (50N, 1W) due east to (50N, 0.99W); the fix 20 m north of it.
AutopilotSteering leg() {
    AutopilotSteering s;
    s.originIdentifier = "WP0";
    s.destinationIdentifier = "WP1";
    s.originLongitude = -1.0;
    s.originLatitude = 50.0;
    s.destinationLongitude = -0.99;
    s.destinationLatitude = 50.0;
    s.fixLongitude = -0.995;
    s.fixLatitude = 50.0 + wgs84test::northDegrees(50.0, 20);
    s.speedOverGroundKnots = 5.5;
    s.heading = 95.0f;
    s.crossTrackNauticalMiles = 0.01;
    return s;
}

std::string tag(const std::string& s) { return s.substr(3, 3); }

TEST(AutopilotOutput, DefaultSwitchesGiveFourSentencesInOrderAndBwcAppendsAFifth) {
    AutopilotOutputOptions o;
    auto four = qov::steeringSentences(leg(), o, kNow);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(tag(four[0]), "RMB");
    EXPECT_EQ(tag(four[1]), "RMC");
    EXPECT_EQ(tag(four[2]), "APB");
    EXPECT_EQ(tag(four[3]), "XTE");
    o.sentenceFlags |= 16u;
    auto five = qov::steeringSentences(leg(), o, kNow);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(tag(five[4]), "BWC");
    o.sentenceFlags = 0;
    EXPECT_TRUE(qov::steeringSentences(leg(), o, kNow).empty());
}

TEST(AutopilotOutput, EverySentenceParsesBackWithItsFields) {
    AutopilotOutputOptions o;
    o.talker = "GP";
    o.sentenceFlags = 31u;
    AutopilotSteering s = leg();
    s.arrived = true;
    auto out = qov::steeringSentences(s, o, kNow);
    ASSERT_EQ(out.size(), 5u);
    for (const auto& text : out) EXPECT_EQ(text.substr(0, 3), "$GP") << text;

    // The fix lies left (north) of an eastbound leg: steer right.
    auto rmb = std::get<n::Rmb>(n::parse(out[0]).body);
    EXPECT_EQ(rmb.status, 'A');
    EXPECT_DOUBLE_EQ(*rmb.crossTrackNm, 0.01);
    EXPECT_EQ(rmb.steer, 'R');
    EXPECT_EQ(rmb.originId, "WP0");
    EXPECT_EQ(rmb.destinationId, "WP1");
    EXPECT_NEAR(*rmb.destinationLatitude, 50.0, 1e-6);
    EXPECT_NEAR(*rmb.destinationLongitude, -0.99, 1e-6);
    EXPECT_NEAR(*rmb.rangeNm, 0.193, 0.002);
    // The rhumb line's bearing: atan2 of the longitude difference over the
    // difference of isometric latitude, dpsi = dphi (1 - e^2) / ((1 - e^2 sin^2 phi) cos phi).
    const double phi = 50.0 * M_PI / 180, e2 = wgs84test::kE2;
    const double dPsi = -wgs84test::northDegrees(50.0, 20) * (1 - e2) /
                        ((1 - e2 * std::sin(phi) * std::sin(phi)) * std::cos(phi));
    EXPECT_NEAR(*rmb.bearingTrue, std::atan2(0.005, dPsi) * 180 / M_PI, 0.001);
    ASSERT_TRUE(rmb.closingVelocityKnots);
    EXPECT_NEAR(*rmb.closingVelocityKnots, 5.5 * std::cos((95.0 - *rmb.bearingTrue) * M_PI / 180), 0.002);
    EXPECT_EQ(rmb.arrival, 'A');

    auto rmc = std::get<n::Rmc>(n::parse(out[1]).body);
    EXPECT_EQ(*rmc.time, (n::Time{10, 30, 5}));
    EXPECT_EQ(*rmc.date, (n::Date{19, 12, 2026}));
    EXPECT_EQ(rmc.status, 'A');
    EXPECT_NEAR(*rmc.latitude, s.fixLatitude, 1e-6);
    EXPECT_NEAR(*rmc.longitude, -0.995, 1e-6);
    EXPECT_DOUBLE_EQ(*rmc.speedKnots, 5.5);
    EXPECT_DOUBLE_EQ(*rmc.trackTrue, 95.0);
    EXPECT_FALSE(rmc.magneticVariation);

    auto apb = std::get<n::Apb>(n::parse(out[2]).body);
    EXPECT_EQ(apb.steer, 'R');
    EXPECT_EQ(apb.crossTrackUnit, 'N');
    EXPECT_EQ(apb.arrivalCircle, 'A');
    EXPECT_EQ(apb.perpendicular, 'V');
    EXPECT_NEAR(*apb.bearingOriginToDestination, 90.0, 1e-3);
    EXPECT_EQ(apb.destinationId, "WP1");
    EXPECT_EQ(*apb.bearingToDestination, *rmb.bearingTrue);
    EXPECT_EQ(*apb.headingToSteer, *rmb.bearingTrue);
    EXPECT_EQ(apb.headingToSteerRef, 'T');

    auto xte = std::get<n::Xte>(n::parse(out[3]).body);
    EXPECT_EQ(xte.steer, 'R');
    EXPECT_DOUBLE_EQ(*xte.crossTrack, 0.01);
    EXPECT_EQ(xte.unit, 'N');

    auto bwc = std::get<n::Bwc>(n::parse(out[4]).body);
    EXPECT_EQ(bwc.waypointId, "WP1");
    EXPECT_FALSE(bwc.bearingMagnetic);
    EXPECT_EQ(*bwc.distanceNm, *rmb.rangeNm);

    auto wpl = n::parse(qov::waypointSentence(12.5, -33.25, QStringLiteral("Harbour"), "GP"));
    auto w = std::get<n::Wpl>(wpl.body);
    EXPECT_NEAR(*w.latitude, -33.25, 1e-6);
    EXPECT_NEAR(*w.longitude, 12.5, 1e-6);
    EXPECT_EQ(w.waypointId, "Harbour");
}

TEST(AutopilotOutput, SteerDirectionAndEmptyFieldsForUnknownSpeed) {
    AutopilotOutputOptions o;
    // North of the eastbound leg, on it (at its start) and south of it.
    struct Case {
        double fixLatitudeOffset;
        double fixLongitude;
        char steer;
    } cases[] = {{20, -0.995, 'R'}, {0, -1.0, 'R'}, {-20, -0.995, 'L'}};
    for (const auto& c : cases) {
        AutopilotSteering s = leg();
        s.fixLatitude = 50.0 + wgs84test::northDegrees(50.0, c.fixLatitudeOffset);
        s.fixLongitude = c.fixLongitude;
        s.speedOverGroundKnots = std::nan("");
        s.heading = std::nanf("");
        auto out = qov::steeringSentences(s, o, kNow);
        ASSERT_EQ(out.size(), 4u);
        auto rmb = std::get<n::Rmb>(n::parse(out[0]).body);
        EXPECT_EQ(rmb.steer, c.steer) << c.fixLatitudeOffset;
        EXPECT_FALSE(rmb.closingVelocityKnots);
        EXPECT_EQ(rmb.arrival, 'V');
        auto rmc = std::get<n::Rmc>(n::parse(out[1]).body);
        EXPECT_FALSE(rmc.speedKnots);
        EXPECT_FALSE(rmc.trackTrue);
        EXPECT_EQ(std::get<n::Apb>(n::parse(out[2]).body).steer, c.steer);
        EXPECT_EQ(std::get<n::Xte>(n::parse(out[3]).body).steer, c.steer);
    }
}

TEST(AutopilotOutput, TalkerIsCheckedWhenReadAndReservedCharactersStayOut) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"GP", "GP"}, {"II", "II"}, {"E1", "E1"}, {"", "EC"}, {"G", "EC"},  {"GPS", "EC"},
                 {"gp", "EC"}, {"G,", "EC"}, {"*P", "EC"}, {"$G", "EC"}, {"\xc3\xa9", "EC"}};
    for (const auto& c : cases) EXPECT_EQ(qov::checkedTalkerId(QString::fromUtf8(c.in)), c.out) << c.in;

    // A talker that got past the check anyway: every sentence is dropped with
    // its reason, nothing throws.
    AutopilotOutputOptions o;
    o.talker = "G,";
    std::vector<std::string> errors;
    EXPECT_TRUE(qov::steeringSentences(leg(), o, kNow, &errors).empty());
    EXPECT_EQ(errors.size(), 4u);
    std::string error;
    EXPECT_EQ(qov::waypointSentence(1, 2, QStringLiteral("A"), "G,", &error), "");
    EXPECT_NE(error.find("WPL"), std::string::npos);

    // Identifiers with framing characters still give a readable sentence.
    AutopilotSteering s = leg();
    s.destinationIdentifier = "A,B*C$";
    auto out = qov::steeringSentences(s, AutopilotOutputOptions{}, kNow);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::get<n::Rmb>(n::parse(out[0]).body).destinationId, "A_B_C_");
}

TEST(AutopilotOutput, SendToAutoPilotWritesThroughItsSink) {
    std::vector<std::string> sent;
    AutopilotOutputOptions options;
    qov::SendToAutoPilotImpl out([&] { return options; }, [&](std::string s) { sent.push_back(std::move(s)); },
                                 [] { return kNow; });
    out.sendSteering(leg());
    EXPECT_EQ(sent.size(), 4u);
    out.sendWaypoint(1, 2, QStringLiteral("X"));
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(tag(sent[4]), "WPL");
    options.sentenceFlags = 0; // read afresh on every call
    out.sendSteering(leg());
    EXPECT_EQ(sent.size(), 5u);
}

TEST(AutopilotOutput, NumbersDoNotFollowTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not available";
    auto out = qov::steeringSentences(leg(), AutopilotOutputOptions{}, kNow);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NE(out[0].find(",0.01,R,"), std::string::npos) << out[0];
    for (const auto& s : out) EXPECT_NO_THROW(n::parse(s)) << s;
}

TEST(AutopilotOutput, GpsdecodeAcceptsEverySentence) {
    const char* tool = "/usr/bin/gpsdecode";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "gpsdecode not installed (Debian package gpsd-clients)";
    AutopilotOutputOptions o;
    o.sentenceFlags = 31u;
    auto all = qov::steeringSentences(leg(), o, kNow);
    AutopilotSteering s = leg();
    s.fixLatitude = 49.99;
    s.arrived = true;
    for (auto& x : qov::steeringSentences(s, o, kNow)) all.push_back(x);
    all.push_back(qov::waypointSentence(-0.99, 50.0, QStringLiteral("WP1"), "EC"));
    ASSERT_EQ(all.size(), 11u);

    auto dir = std::filesystem::temp_directory_path() / ("autopilot_gpsdecode_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto in = dir / "in.nmea";
    auto outPath = dir / "out.nmea";
    {
        std::ofstream f(in, std::ios::binary);
        for (const auto& x : all) f << x << "\r\n";
    }
    // At a debug level above 0 gpsdecode passes on every NMEA packet its
    // reader accepts (framing and checksum) and drops the rest.
    const std::string cmd = std::string(tool) + " -D 1 < '" + in.string() + "' > '" + outPath.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(outPath);
    std::vector<std::string> back;
    for (std::string line; std::getline(f, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) back.push_back(line);
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(back, all);
}

} // namespace

// BWC is bearing and distance along the great circle (BWR is the rhumb-line
// sentence); RMB and APB keep the rhumb-line bearing. On long legs the two
// differ by degrees.
TEST(AutopilotOutput, BwcCarriesTheGeodesicBearingAndDistance) {
    struct Case {
        const char* name;
        double fixLat, fixLon, destLat, destLon;
    };
    const Case cases[] = {
        {"864 nmi across the Bay of Biscay and beyond", 50.0, -30.0, 43.0, -10.0},
        {"across the 180th meridian", -35.0, 175.0, -30.0, -170.0},
        {"due north: both alike", 10.0, 5.0, 20.0, 5.0},
    };
    AutopilotOutputOptions o;
    o.sentenceFlags = 0x1F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutopilotSteering s = leg();
        s.fixLatitude = c.fixLat;
        s.fixLongitude = c.fixLon;
        s.originLatitude = c.fixLat;
        s.originLongitude = c.fixLon;
        s.destinationLatitude = c.destLat;
        s.destinationLongitude = c.destLon;
        const std::vector<std::string> out = qov::steeringSentences(s, o, kNow);
        ASSERT_EQ(out.size(), 5u);
        const auto bwc = std::get<n::Bwc>(n::parse(out[4]).body);
        const auto rmb = std::get<n::Rmb>(n::parse(out[0]).body);
        const double geodesic = geodesicoracle::bearing(c.fixLat, c.fixLon, c.destLat, c.destLon);
        const double rhumb = geodesicoracle::rhumbBearing(c.fixLat, c.fixLon, c.destLat, c.destLon);
        EXPECT_NEAR(*bwc.bearingTrue, geodesic, 2e-3);
        EXPECT_NEAR(*rmb.bearingTrue, rhumb, 2e-3);
        EXPECT_NEAR(*bwc.distanceNm, geodesicoracle::distance(c.fixLat, c.fixLon, c.destLat, c.destLon) / 1852.0,
                    2e-3);
    }
}

// A leg across the 180th meridian, eastbound along 17 S from 179.8 E to
// 179.8 W, with its ends and the fix given on either world copy (a route
// point or boat east of 180 on the map's next copy carries 180.2 for
// 179.8 W): every sentence goes out with its checksum and its positions on
// their meridian in [-180, 180), and range, bearings and the side to steer
// are those of the short way across the meridian.
TEST(AutopilotOutput, ALegAcrossThe180thMeridianKeepsItsPositionsAndTheShortWay) {
    struct Case {
        const char* name;
        double originLon, destinationLon, fixLon;
        double fixNorthMetres;
        char steer;
    };
    const Case cases[] = {
        {"all on the main world, fix north", 179.8, -179.8, 179.95, 300, 'R'},
        {"all on the main world, fix south", 179.8, -179.8, 179.95, -300, 'L'},
        {"destination on the next copy", 179.8, 180.2, -179.95, 300, 'R'},
        {"fix past 180 on the next copy", 179.8, -179.8, 180.05, -300, 'L'},
        {"origin and fix on the copy to the west", -180.2, -179.8, -180.05, 300, 'R'},
        {"everything a whole turn east", 539.8, 540.2, 540.05, -300, 'L'},
    };
    AutopilotOutputOptions o;
    o.sentenceFlags = 31u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutopilotSteering s = leg();
        s.originLatitude = -17.0;
        s.originLongitude = c.originLon;
        s.destinationLatitude = -17.0;
        s.destinationLongitude = c.destinationLon;
        s.fixLatitude = -17.0 + wgs84test::northDegrees(-17.0, c.fixNorthMetres);
        s.fixLongitude = c.fixLon;
        s.heading = 90.0f;
        std::vector<std::string> errors;
        const std::vector<std::string> out = qov::steeringSentences(s, o, kNow, &errors);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(out.size(), 5u);
        // The oracle on the same meridians, as a chart gives them.
        const double wrappedFix = std::remainder(c.fixLon, 360.0);
        const double rangeNm = geodesicoracle::distance(s.fixLatitude, wrappedFix, -17.0, -179.8) / 1852.0;
        const double rhumb = geodesicoracle::rhumbBearing(s.fixLatitude, wrappedFix, -17.0, -179.8);
        const double geodesic = geodesicoracle::bearing(s.fixLatitude, wrappedFix, -17.0, -179.8);
        // A few nautical miles, not most of the way round the world.
        EXPECT_LT(rangeNm, 15.0);

        for (const std::string& text : out) {
            // parse() checks the checksum.
            EXPECT_NO_THROW(n::parse(text)) << text;
        }
        const auto rmb = std::get<n::Rmb>(n::parse(out[0]).body);
        ASSERT_TRUE(rmb.destinationLongitude) << out[0];
        EXPECT_NEAR(*rmb.destinationLongitude, -179.8, 1e-6);
        EXPECT_NEAR(*rmb.destinationLatitude, -17.0, 1e-6);
        EXPECT_EQ(rmb.steer, c.steer);
        EXPECT_NEAR(*rmb.rangeNm, rangeNm, 2e-3);
        EXPECT_NEAR(*rmb.bearingTrue, rhumb, 2e-3);
        const auto rmc = std::get<n::Rmc>(n::parse(out[1]).body);
        ASSERT_TRUE(rmc.longitude) << out[1];
        EXPECT_NEAR(*rmc.longitude, wrappedFix, 1e-6);
        EXPECT_GE(*rmc.longitude, -180.0);
        EXPECT_LT(*rmc.longitude, 180.0);
        const auto apb = std::get<n::Apb>(n::parse(out[2]).body);
        EXPECT_EQ(apb.steer, c.steer);
        EXPECT_NEAR(*apb.bearingOriginToDestination, 90.0, 0.1);
        EXPECT_EQ(std::get<n::Xte>(n::parse(out[3]).body).steer, c.steer);
        const auto bwc = std::get<n::Bwc>(n::parse(out[4]).body);
        ASSERT_TRUE(bwc.longitude) << out[4];
        EXPECT_NEAR(*bwc.longitude, -179.8, 1e-6);
        EXPECT_NEAR(*bwc.bearingTrue, geodesic, 2e-3);
        EXPECT_NEAR(*bwc.distanceNm, rangeNm, 2e-3);
    }

    // A waypoint sent on its own from the next copy east or west.
    struct Mark {
        double longitude, expected;
        const char* fields;
    };
    for (const Mark& m : {Mark{181.2, -178.8, "17848.0000,W"}, Mark{-180.5, 179.5, "17930.0000,E"},
                          Mark{180.0, -180.0, "18000.0000,W"}}) {
        const std::string text = qov::waypointSentence(m.longitude, -17.0, QStringLiteral("Reef"), "EC");
        EXPECT_EQ(text, n::withChecksum(std::string("$ECWPL,1700.0000,S,") + m.fields + ",Reef"));
        EXPECT_NEAR(*std::get<n::Wpl>(n::parse(text).body).longitude, m.expected, 1e-9);
    }
}
