// Steering and waypoint sentences: order and switches, the fields of each
// sentence read back by our codec (checksum required) and, where gpsd's
// gpsdecode is installed, accepted by its NMEA packet reader; the talker
// check; numbers independent of the locale.

#include "app/guidance/autopilot_output.hpp"

#include "app/nmea/nmea0183.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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
// A leg on the equator and the prime meridian, its positions -0.0 as a
// subtraction or a sign change leaves them: every position goes out N and E.
TEST(AutopilotOutput, PositionsOfMinusZeroGoOutNorthAndEast) {
    AutopilotSteering s = leg();
    s.originLatitude = -0.0;
    s.originLongitude = -0.01;
    s.destinationLatitude = -0.0;
    s.destinationLongitude = -0.0;
    s.fixLatitude = -0.0;
    s.fixLongitude = -0.0;
    s.heading = 90.0f;
    AutopilotOutputOptions o;
    o.sentenceFlags = 31u;
    const std::vector<std::string> out = qov::steeringSentences(s, o, kNow);
    ASSERT_EQ(out.size(), 5u);
    for (const std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(4)}) {
        SCOPED_TRACE(out[i]);
        EXPECT_NE(out[i].find(",0000.0000,N,00000.0000,E,"), std::string::npos);
        EXPECT_EQ(out[i].find(",S,"), std::string::npos);
        EXPECT_EQ(out[i].find(",W,"), std::string::npos);
    }
    std::string error;
    EXPECT_EQ(qov::waypointSentence(-0.0, -0.0, QStringLiteral("ZERO"), "EC", &error),
              n::withChecksum("$ECWPL,0000.0000,N,00000.0000,E,ZERO"))
        << error;
}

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

namespace strict {

// A strict NMEA 0183 reader of the sentences we send: the reason it refuses
// `s` (no line end), or empty. It wants a '$' or '!', at most 82 characters
// with CR LF, printable ASCII, a good two-hex-digit checksum, the sentence's
// field count, no reserved character inside a field, positions as
// ddmm.mmm/dddmm.mmm with a hemisphere letter, numbers as plain ASCII
// decimals, bearings in [0, 360) and times as hhmmss.
struct Layout {
    const char* tag;
    size_t fields;                  // after the address field
    std::vector<size_t> latitudes;  // each followed by N/S, then longitude and E/W
    std::vector<size_t> numbers;
    std::vector<size_t> bearings;
    std::vector<size_t> times;
};

const std::vector<Layout>& layouts() {
    static const std::vector<Layout> all = {
        {"RMB", 14, {6}, {2, 10, 12}, {11}, {}},
        {"RMC", 12, {3}, {7}, {8}, {1}},
        {"APB", 15, {}, {3}, {8, 11, 13}, {}},
        {"XTE", 6, {}, {3}, {}, {}},
        {"BWC", 13, {2}, {10}, {6, 8}, {1}},
        {"WPL", 5, {1}, {}, {}, {}},
    };
    return all;
}

bool has(const std::vector<size_t>& v, size_t i) { return std::find(v.begin(), v.end(), i) != v.end(); }

// A field's value read the same way under every locale (the checks run under
// a comma locale too).
double fieldNumber(const std::string& text) {
    double value = std::nan("");
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string refusal(const std::string& s) {
    if (s.empty() || (s[0] != '$' && s[0] != '!')) return "no start character";
    if (s.size() + 2 > 82) return "longer than 82 characters with CR LF";
    for (const unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return "not printable ASCII";
    const size_t star = s.find('*');
    if (star == std::string::npos || star + 3 != s.size()) return "no checksum at the end";
    const std::string hex = s.substr(star + 1);
    if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
        return "checksum not two hex digits";
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
    if (std::stoul(hex, nullptr, 16) != sum) return "wrong checksum";
    std::vector<std::string> f;
    std::stringstream body(s.substr(1, star - 1));
    for (std::string field; std::getline(body, field, ',');) f.push_back(field);
    if (s[star - 1] == ',') f.emplace_back();
    if (f.empty() || f[0].size() != 5) return "bad address field";
    const auto layout = std::find_if(layouts().begin(), layouts().end(),
                                     [&](const Layout& l) { return f[0].substr(2) == l.tag; });
    if (layout == layouts().end()) return "unknown sentence";
    if (f.size() != layout->fields + 1) return "field count " + std::to_string(f.size() - 1);
    static const std::regex number("-?[0-9]+(\\.[0-9]+)?"), time("[0-9]{6}"),
        latitude("[0-9]{4}\\.[0-9]{3,}"), longitude("[0-9]{5}\\.[0-9]{3,}");
    for (size_t i = 1; i < f.size(); ++i) {
        const std::string& v = f[i];
        const std::string at = " in field " + std::to_string(i) + " \"" + v + "\"";
        if (v.find_first_of("*$!\\") != std::string::npos) return "reserved character" + at;
        if (v.empty()) continue;
        if ((has(layout->numbers, i) || has(layout->bearings, i)) && !std::regex_match(v, number))
            return "not a number" + at;
        if (has(layout->bearings, i) && !(fieldNumber(v) >= 0 && fieldNumber(v) < 360)) return "bearing out of range" + at;
        if (has(layout->times, i) && !std::regex_match(v, time)) return "not a time" + at;
    }
    for (const size_t i : layout->latitudes) {
        const bool noLat = f[i].empty() && f[i + 1].empty(), noLon = f[i + 2].empty() && f[i + 3].empty();
        if (!noLat && (!std::regex_match(f[i], latitude) || (f[i + 1] != "N" && f[i + 1] != "S") ||
                       fieldNumber(f[i].substr(0, 2)) * 60 + fieldNumber(f[i].substr(2)) > 90 * 60 ||
                       fieldNumber(f[i].substr(2)) >= 60))
            return "bad latitude \"" + f[i] + "," + f[i + 1] + "\"";
        if (!noLon && (!std::regex_match(f[i + 2], longitude) || (f[i + 3] != "E" && f[i + 3] != "W") ||
                       fieldNumber(f[i + 2].substr(0, 3)) * 60 + fieldNumber(f[i + 2].substr(3)) > 180 * 60 ||
                       fieldNumber(f[i + 2].substr(3)) >= 60))
            return "bad longitude \"" + f[i + 2] + "," + f[i + 3] + "\"";
    }
    return {};
}

// Sets LC_ALL and back again.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

} // namespace strict

// Every sentence sent, for names, positions and values that stress it, and
// under locales with other digits and separators, passes a strict reader.
// A value too large for any sentence drops that sentence with its reason;
// nothing else is dropped.
TEST(AutopilotOutput, EverySentenceSentPassesAStrictReader) {
    struct Case {
        const char* what;
        std::string name;
        double fixLat, fixLon, destLat, destLon;
        double xte, sog;
        float heading;
        bool someDropped;
    };
    const std::string longName(120, 'N');
    const std::vector<Case> cases = {
        {"plain", "WP1", 50, -1, 50, -0.99, 0.01, 5.5, 95, false},
        {"framing characters", "A,B*C$D!E\\F^G~H", 50, -1, 50, -0.99, 0.01, 5.5, 95, false},
        {"letters beyond ASCII", "\xc3\x8ele d'Yeu \xe2\x9a\x93 \xf0\x9f\x8c\x8a", 50, -1, 50, -0.99, 0.01, 5.5, 95,
         false},
        {"control characters", std::string("a\tb\rc\nd\x01" "e\x7f", 10), 50, -1, 50, -0.99, 0.01, 5.5, 95, false},
        {"a name longer than a sentence carries", longName, 50, -1, 50, -0.99, 0.01, 5.5, 95, false},
        {"zero", "Z", 0, 0, 0.001, 0.001, 0, 0, 0, false},
        {"negative zero", "Z", -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0f, false},
        {"date line", "D", 10, 180, 10, -180, 0.5, 3, 270, false},
        {"near the date line", "D", 10, 179.9999999999, 10.01, -179.9999999999, 0.5, 3, 90, false},
        {"near the pole", "P", 89.99, 10, -89.9999999999, -10, 0.5, 3, 180, false},
        {"bearings that round to 360", "B", 0, 0, 10, -0.0001, 0.5, 3, 359.9996f, false},
        {"half the world away, fast", longName, 50, -1, -50, 179, 10799.999, 102.299, 359.99f, false},
        {"values no sentence holds", longName, 50, -1, 50, -0.99, 1e30, 1e30, 95, true},
    };
    for (const char* locale : {"C", "de_DE.UTF-8", "ar_EG.UTF-8"}) {
        const strict::ScopedLocale scoped(locale);
        if (!scoped.ok()) {
            std::printf("locale %s not available: skipped\n", locale);
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " under " + locale);
            AutopilotSteering s = leg();
            s.originIdentifier = c.name;
            s.destinationIdentifier = c.name;
            s.originLatitude = c.fixLat;
            s.originLongitude = c.fixLon;
            s.fixLatitude = c.fixLat;
            s.fixLongitude = c.fixLon;
            s.destinationLatitude = c.destLat;
            s.destinationLongitude = c.destLon;
            s.crossTrackNauticalMiles = c.xte;
            s.speedOverGroundKnots = c.sog;
            s.heading = c.heading;
            AutopilotOutputOptions o;
            o.sentenceFlags = 31u;
            std::vector<std::string> errors;
            std::vector<std::string> sent = qov::steeringSentences(s, o, kNow, &errors);
            EXPECT_EQ(sent.size() + errors.size(), 5u);
            EXPECT_EQ(!errors.empty(), c.someDropped) << (errors.empty() ? "" : errors[0]);
            std::string error;
            sent.push_back(qov::waypointSentence(c.destLon, c.destLat, QString::fromStdString(c.name), "EC", &error));
            EXPECT_EQ(error, "");
            for (const std::string& line : sent) {
                EXPECT_EQ(strict::refusal(line), "") << line;
                EXPECT_NO_THROW(n::parse(line)) << line;
            }
        }
    }
}

// A name too long for its sentence is cut, the longest text field first, so
// that each sentence keeps as much of each name as it can while its numbers
// take their widest form (a bearing of 359.999, a closing velocity of
// -99.999), which keeps the names the same from fix to fix.
TEST(AutopilotOutput, NamesTooLongForTheSentenceAreCut) {
    AutopilotSteering s = leg();
    s.originIdentifier = "ORIGIN";
    s.destinationIdentifier = std::string(100, 'D');
    const auto out = qov::steeringSentences(s, AutopilotOutputOptions{}, kNow);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_LE(out[0].size(), n::kMaxSentenceLength - 2) << out[0];
    const n::Rmb rmb = std::get<n::Rmb>(n::parse(out[0]).body);
    // RMB of this leg at its widest: "$ECRMB,A,0.999,R,,,5000.0000,N,00059.4000,W,
    // 0.999,359.999,-99.999,V,*hh" and CR LF leave 9 characters for the names.
    EXPECT_EQ(rmb.originId, "ORIG") << out[0];
    EXPECT_EQ(rmb.destinationId, "DDDDD") << out[0];
    s.originIdentifier = "ORI";
    EXPECT_EQ(std::get<n::Rmb>(n::parse(qov::steeringSentences(s, AutopilotOutputOptions{}, kNow)[0]).body).originId,
              "ORI");

    s.originIdentifier = std::string(100, 'O');
    const n::Rmb both = std::get<n::Rmb>(n::parse(qov::steeringSentences(s, AutopilotOutputOptions{}, kNow)[0]).body);
    EXPECT_LE(std::max(both.originId.size(), both.destinationId.size()) -
                  std::min(both.originId.size(), both.destinationId.size()),
              1u);

    const std::string wpl = qov::waypointSentence(1, 2, QString(200, QLatin1Char('W')), "EC");
    EXPECT_EQ(wpl.size(), n::kMaxSentenceLength - 2);
    EXPECT_EQ(std::get<n::Wpl>(n::parse(wpl).body).waypointId, std::string(wpl.size() - 35, 'W'));
}

// Names cut to fit are cut once for the leg: fix after fix, whatever the
// widths of the numbers ("1.7", "1.738", a closing velocity or none), every
// sentence names the same origin and destination, so that an autopilot
// never hears a new destination in the middle of a leg.
TEST(AutopilotOutput, NamesCutToFitStayTheSameAlongTheLegAndInEverySentence) {
    struct Fix {
        double lonOffset, xte, sog;
        float heading;
    };
    // Ranges and bearings of every width that one leg of a mile or two gives
    // (trailing zeros and all), with and without a known speed and heading.
    const std::vector<Fix> fixes = {
        {0.0, 0.012, 5.5, 95.0f},  {0.004, 0.01, 5.5, 90.0f}, {0.0065, 0.1, std::nan(""), std::nanf("")},
        {0.0089, 0, 12.25, 270.0f}, {0.00999, 0.021, 3, 91.5f},
    };
    for (const std::string& names : {std::string("StartAEro FordeMitteAEOA"), std::string(40, 'N')}) {
        for (const uint32_t flags : {31u, 15u, 1u, 4u + 16u}) {
            SCOPED_TRACE(names + " with sentences " + std::to_string(flags));
            std::string origin, destination;
            for (const Fix& f : fixes) {
                AutopilotSteering s = leg();
                // "origin destination", or one name for both.
                s.originIdentifier = names.substr(0, names.find(' '));
                s.destinationIdentifier = names.substr(names.find(' ') + 1);
                s.originLongitude = -1.02;
                s.fixLongitude = -1.01 + f.lonOffset;
                s.crossTrackNauticalMiles = f.xte;
                s.speedOverGroundKnots = f.sog;
                s.heading = f.heading;
                AutopilotOutputOptions o;
                o.sentenceFlags = flags;
                for (const std::string& line : qov::steeringSentences(s, o, kNow)) {
                    ASSERT_LE(line.size() + 2, n::kMaxSentenceLength) << line;
                    const n::SentenceBody body = n::parse(line).body;
                    std::string dest;
                    if (const auto* rmb = std::get_if<n::Rmb>(&body)) {
                        dest = rmb->destinationId;
                        if (origin.empty()) origin = rmb->originId;
                        EXPECT_EQ(rmb->originId, origin) << line;
                        EXPECT_FALSE(rmb->originId.empty()) << line;
                    } else if (const auto* apb = std::get_if<n::Apb>(&body)) {
                        dest = apb->destinationId;
                    } else if (const auto* bwc = std::get_if<n::Bwc>(&body)) {
                        dest = bwc->waypointId;
                    } else {
                        continue;
                    }
                    if (destination.empty()) destination = dest;
                    EXPECT_EQ(dest, destination) << line;
                    EXPECT_GE(dest.size(), 4u) << line;
                    EXPECT_EQ(s.destinationIdentifier.rfind(dest, 0), 0u) << line;
                }
            }
        }
    }
}
