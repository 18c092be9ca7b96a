/*
 * Packs AIS messages field by field, runs them through the real decoder and checks what the target
 * information functions make of the result. The helpers write values in transmission order, since
 * the decoder finds a field by its bit position alone. Static records are created from one message
 * and updated by later ones, which add or replace values but never clear them. Details rows
 * combine a target, an optional static record and an environment of callbacks for formatting, own
 * position and time. The remaining tests call the text, country and formatting functions directly.
 */
#include "app/nmea/ais_target_info.hpp"

#include "ais_test_encoder.hpp"
#include "app/nmea/nav_support.hpp"
#include "engine/base/number_format.hpp"
#include "tests/app/core/wgs84_degrees.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace aisutils;

namespace {

// Turns the collected bits into payload characters plus the count of fill bits that pad the last
// one; the decoder needs both to know where the data ends. No sentence is involved, so nothing
// that only a sentence carries, such as the radio channel, reaches the message.
AisMsgSharedPtr decoded(const aistest::BitWriter& w) {
    auto [payload, fill] = w.armour();
    return std::make_shared<ais::AisMsg>(ais::decodePayload(payload, fill));
}

// Writes the 38 bits that open the messages built here: type in 6, repeat indicator in 2, MMSI in
// 30. It has to run before any other write, or every later field would be read from the wrong
// position.
void header(aistest::BitWriter& w, int type, int32_t mmsi) {
    w.u(uint64_t(type), 6);
    w.u(0, 2);
    w.u(uint64_t(mmsi), 30);
}

// The defaults form a report whose values are all valid, so a test overrides just the ones it is
// about. Apart from lon and lat the numbers are raw transmitted codes, which lets a test pass a
// "not available" code such as heading 511 directly.
struct PosArgs {
    int32_t mmsi = 211000001;
    double lon = 10.5;
    double lat = 54.25;
    int sog = 123;    // 1/10 knot
    int cog = 2705;   // 1/10 degree
    int heading = 270;
    int rot = 20;
};

// Positions travel in 1/10000 minute, 600000 to the degree, so latitude 54.25 is sent as 32550000;
// rounding keeps a product that lands just below a whole number from losing a unit. Position and
// rate of turn use the signed writer because they can be negative. With the header the fields come
// to 168 bits.
AisMsgSharedPtr type1(const PosArgs& a, int type = 1) {
    aistest::BitWriter w;
    header(w, type, a.mmsi);
    w.u(0, 4); w.s(a.rot, 8); w.u(uint64_t(a.sog), 10); w.u(1, 1);
    w.s(std::llround(a.lon * 600000), 28); w.s(std::llround(a.lat * 600000), 27);
    w.u(uint64_t(a.cog), 12); w.u(uint64_t(a.heading), 9); w.u(10, 6); w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return decoded(w);
}

// Everything but the heading is fixed: 1 degree north and east, 5.0 knots, course 90.0. Heading
// 511 therefore gives a message that has a course but no heading, which the icon test relies on.
AisMsgSharedPtr type18(int32_t mmsi, int heading) {
    aistest::BitWriter w;
    header(w, 18, mmsi);
    w.u(0, 8); w.u(50, 10); w.u(0, 1); w.s(600000, 28); w.s(600000, 27); w.u(900, 12);
    w.u(uint64_t(heading), 9); w.u(0, 6); w.u(0, 2); w.u(0, 8); w.u(0, 20);
    return decoded(w);
}

// A type 4 report has a time and a position but no speed, course or heading, so its target can
// have no direction to draw.
AisMsgSharedPtr baseStation(int32_t mmsi) {
    aistest::BitWriter w;
    header(w, 4, mmsi);
    w.u(2026, 14); w.u(12, 4); w.u(19, 5); w.u(3, 5); w.u(0, 6); w.u(0, 6); w.u(0, 1);
    w.s(600000, 28); w.s(600000, 27); w.u(1, 4); w.u(0, 10); w.u(0, 1); w.u(0, 19);
    return decoded(w);
}

// The lengths a, b, c and d come back from the record as the distances to bow, stern, port and
// starboard. Zero in one of them stands for "not available", as do month 0, day 0, hour 24 and
// minute 60.
struct StaticArgs {
    int32_t mmsi = 211000001;
    int imo = 9074729;
    std::string callsign = "DABC";
    std::string name = "NORDLICHT";
    int shipType = 70;
    int a = 100, b = 20, c = 10, d = 12;
    int month = 7, day = 5, hour = 14, minute = 3;
    std::string destination = "HAMBURG";
    int dte = 0;
};

// text() fills the field up to the given number of characters, so the 20 character name arrives as
// NORDLICHT followed by fill characters that the record has to remove. Together with the header
// this makes 424 bits, which is 71 payload characters with 2 fill bits.
AisMsgSharedPtr type5(const StaticArgs& s) {
    aistest::BitWriter w;
    header(w, 5, s.mmsi);
    w.u(0, 2); w.u(uint64_t(s.imo), 30); w.text(s.callsign, 7); w.text(s.name, 20); w.u(uint64_t(s.shipType), 8);
    w.u(uint64_t(s.a), 9); w.u(uint64_t(s.b), 9); w.u(uint64_t(s.c), 6); w.u(uint64_t(s.d), 6); w.u(1, 4);
    w.u(uint64_t(s.month), 4); w.u(uint64_t(s.day), 5); w.u(uint64_t(s.hour), 5); w.u(uint64_t(s.minute), 6);
    w.u(55, 8); w.text(s.destination, 20); w.u(uint64_t(s.dte), 1); w.u(0, 1);
    return decoded(w);
}

// The 2 bits after the header are the part number; 0 marks part A, which carries the name alone.
AisMsgSharedPtr type24A(int32_t mmsi, const std::string& name) {
    aistest::BitWriter w;
    header(w, 24, mmsi);
    w.u(0, 2); w.text(name, 20);
    return decoded(w);
}

// Part number 1 marks part B. Vendor, model and serial are constants because no test here looks at
// them; they still have to be written to put the call sign and dimensions in their place.
AisMsgSharedPtr type24B(int32_t mmsi, int shipType, const std::string& callsign, int a, int b, int c, int d) {
    aistest::BitWriter w;
    header(w, 24, mmsi);
    w.u(1, 2); w.u(uint64_t(shipType), 8); w.text("ACM", 3); w.u(1, 4); w.u(42, 20); w.text(callsign, 7);
    w.u(uint64_t(a), 9); w.u(uint64_t(b), 9); w.u(uint64_t(c), 6); w.u(uint64_t(d), 6); w.u(0, 4); w.u(0, 2);
    return decoded(w);
}

AisMsgSharedPtr type21(int32_t mmsi, const std::string& name, int a, int b, int c, int d) {
    aistest::BitWriter w;
    header(w, 21, mmsi);
    w.u(1, 5); w.text(name, 20); w.u(0, 1); w.s(600000, 28); w.s(600000, 27);
    w.u(uint64_t(a), 9); w.u(uint64_t(b), 9); w.u(uint64_t(c), 6); w.u(uint64_t(d), 6);
    w.u(1, 4); w.u(0, 6); w.u(0, 1); w.u(0, 8); w.u(0, 1); w.u(0, 1); w.u(0, 1); w.u(0, 1);
    return decoded(w);
}

} // namespace

TEST(AisStaticInfo, Message5Fields) {
    auto info = createStaticInfo(type5(StaticArgs{}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getName(), "NORDLICHT"); // without the fill characters
    EXPECT_EQ(info->getCallsign(), "DABC");
    EXPECT_EQ(info->getShipTypeName(), "cargo");
    EXPECT_EQ(info->getDimBow(), 100);
    EXPECT_EQ(info->getDimStarboard(), 12);
    EXPECT_EQ(info->getDestination(), "HAMBURG");
    // Day comes before month and neither is padded, while hour and minute always take two digits:
    // month 7, day 5, 14 h, 3 min reads 5/7 14:03.
    EXPECT_EQ(info->getEta(), "5/7 14:03");
    EXPECT_EQ(info->getImoNumber(), 9074729);
    EXPECT_TRUE(info->hasDte());
    EXPECT_FALSE(info->isDteNotAvailable());
}

TEST(AisStaticInfo, EtaTexts) {
    struct Case {
        int month, day, hour, minute;
        const char* eta; // null: no ETA
    };
    // The date and the time are judged separately. If hour or minute is not available the time is
    // left out as a whole, so 23 h with minute 60 gives just 5/7, while midnight is a real time
    // and is shown. A month outside 1 to 12 or day 0 leaves no ETA at all.
    const Case cases[] = {
        {7, 5, 14, 3, "5/7 14:03"}, {7, 5, 0, 0, "5/7 00:00"}, {12, 31, 23, 59, "31/12 23:59"}, {12, 31, 24, 60, "31/12"},
        {7, 5, 23, 60, "5/7"},     {0, 5, 14, 3, nullptr},          {13, 5, 14, 3, nullptr},
        {7, 0, 14, 3, nullptr},
    };
    for (const auto& c : cases) {
        StaticArgs s;
        s.month = c.month;
        s.day = c.day;
        s.hour = c.hour;
        s.minute = c.minute;
        // Each case gets a record of its own. Updating a shared one would let an ETA from an
        // earlier case survive, because an unavailable value does not erase a known one.
        auto info = createStaticInfo(type5(s));
        EXPECT_EQ(info->hasEta(), c.eta != nullptr) << c.month << "/" << c.day;
        if (c.eta) {
            EXPECT_EQ(info->getEta(), c.eta);
        }
    }
}

TEST(AisStaticInfo, NotAvailableValuesLeaveFieldsAbsent) {
    StaticArgs s;
    s.name = std::string(20, '@');
    s.callsign = std::string(7, '@');
    s.destination = std::string(20, '@');
    s.imo = 0;
    s.shipType = 0;
    // Dimensions are taken one by one: bow 0 with stern 25 leaves the bow absent and still keeps
    // the stern, and the same holds for port 0 with starboard 6.
    s.a = 0;
    s.b = 25;
    s.c = 0;
    s.d = 6;
    s.dte = 1;
    auto info = createStaticInfo(type5(s));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->hasName());
    EXPECT_FALSE(info->hasCallsign());
    EXPECT_FALSE(info->hasDestination());
    EXPECT_FALSE(info->hasImoNumber());
    EXPECT_FALSE(info->hasShipType());
    EXPECT_EQ(info->getShipTypeName(), "");
    EXPECT_FALSE(info->hasDimBow());
    EXPECT_TRUE(info->hasDimStern());
    EXPECT_FALSE(info->hasDimPort());
    EXPECT_TRUE(info->hasDimStarboard());
    EXPECT_TRUE(info->isDteNotAvailable());

    // A later message fills what was missing; nothing is ever cleared.
    StaticArgs later;
    // The second message brings a new IMO number and the default name but zeros for all four
    // dimensions. The stern of 25 and starboard of 6 seen below can therefore only come from the
    // first message.
    later.imo = 1234567;
    later.a = 0; later.b = 0; later.c = 0; later.d = 0;
    EXPECT_TRUE(info->updateFromMessage(type5(later)));
    EXPECT_EQ(info->getImoNumber(), 1234567);
    EXPECT_EQ(info->getDimStern(), 25);
    EXPECT_EQ(info->getDimStarboard(), 6);
    EXPECT_TRUE(info->hasName());
}

// Each part of message 24 changes only what it carries: part A the name,
// part B type, call sign and dimensions.
TEST(AisStaticInfo, Message24PartsDoNotEraseEachOther) {
    const int32_t mmsi = 232004567;
    auto info = createStaticInfo(type24A(mmsi, "SEA BREEZE"));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->hasDimBow());
    EXPECT_TRUE(info->updateFromMessage(type24B(mmsi, 36, "MABC1", 5, 7, 2, 2)));
    EXPECT_EQ(info->getName(), "SEA BREEZE");
    EXPECT_EQ(info->getShipTypeName(), "sailing");
    EXPECT_EQ(info->getCallsign(), "MABC1");
    EXPECT_EQ(info->getDimBow(), 5);
    EXPECT_EQ(info->getDimStern(), 7);

    // Part B first, then part A: the dimensions survive.
    auto other = createStaticInfo(type24B(mmsi, 37, "MXYZ", 8, 3, 1, 2));
    EXPECT_TRUE(other->updateFromMessage(type24A(mmsi, "LATE NAME")));
    EXPECT_EQ(other->getDimBow(), 8);
    EXPECT_EQ(other->getDimStern(), 3);
    EXPECT_EQ(other->getDimPort(), 1);
    EXPECT_EQ(other->getDimStarboard(), 2);
    EXPECT_EQ(other->getShipTypeName(), "pleasure_craft");
    EXPECT_EQ(other->getName(), "LATE NAME");

    // A part B with unavailable dimensions keeps the known ones.
    EXPECT_TRUE(other->updateFromMessage(type24B(mmsi, 0, "", 0, 0, 0, 0)));
    EXPECT_EQ(other->getDimBow(), 8);
    // Ship type 0 and a call sign made of nothing but fill characters count as unavailable too, so
    // the type from code 37 and the call sign MXYZ stay.
    EXPECT_EQ(other->getShipTypeName(), "pleasure_craft");
    EXPECT_EQ(other->getCallsign(), "MXYZ");
}

TEST(AisStaticInfo, Message21AndOthers) {
    auto info = createStaticInfo(type21(992111111, "NORTH CARDINAL", 2, 2, 1, 1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getName(), "NORTH CARDINAL");
    EXPECT_EQ(info->getDimBow(), 2);
    EXPECT_FALSE(info->hasShipType());
    EXPECT_EQ(info->getShipTypeName(), "");

    // A position report holds no static data, so no record is created, just as for a null message.
    // Updating an existing record from such a message returns false and leaves its values as they
    // were.
    EXPECT_EQ(createStaticInfo(type1(PosArgs{})), nullptr);
    EXPECT_EQ(createStaticInfo(nullptr), nullptr);
    EXPECT_FALSE(info->updateFromMessage(type18(211000001, 90)));
    EXPECT_EQ(info->getName(), "NORTH CARDINAL");
}

TEST(AisStaticInfo, ShipTypeNames) {
    // Only the low eight bits of the code count: 256 + 30 is looked up as 30. Code 0 does have a
    // name here, although a record that received type 0 reports no ship type.
    const std::pair<int, const char*> cases[] = {
        {36, "sailing"}, {55, ""}, {99, "other_no_info"}, {20, "wing_in_ground"}, {49, "high_speed_craft_no_info"},
        {1, ""},         {100, ""}, {255, ""},             {0, "not_available"},  {256 + 30, "fishing"},
    };
    for (auto [code, name] : cases) EXPECT_EQ(shipTypeName(code), name) << code;
}

TEST(AisStaticInfo, ShipTypesReadByName) {
    const std::pair<int, const char*> cases[] = {
        {50, "Pilot vessel"},
        {36, "Sailing"},
        {71, "Cargo, hazardous category A"},
        {89, "Tanker, no additional information"},
        {32, "Towing, length over 200 m or breadth over 25 m"},
        {55, ""},
        {256 + 52, "Tug"},
    };
    for (auto [code, name] : cases) EXPECT_EQ(shipTypeDisplayName(code), name) << code;
    // Every listed identifier has a name a person reads.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(shipTypeName(code).empty(), shipTypeDisplayName(code).empty()) << code;
}

TEST(AisStaticInfo, TextsLoseTheirPadding) {
    // The text ends at the first fill character, so whatever follows it is lost: "A B@C@@" gives
    // "A B". Blanks are then trimmed at both ends, while those inside the text stay.
    const std::pair<const char*, const char*> cases[] = {
        {"PILOT SEABRIM@@@@@@@", "PILOT SEABRIM"},
        {"DABC@@@", "DABC"},
        {"@@@@@@@", ""},
        {"HAMBURG   @@@@@@@@@@", "HAMBURG"},
        {"  KIEL", "KIEL"},
        {"A B@C@@", "A B"},
        {"", ""},
        {"NO PADDING", "NO PADDING"},
    };
    for (auto [raw, clean] : cases) EXPECT_EQ(cleanAisText(raw), clean) << raw;
}

TEST(AisCountry, MidLookup) {
    struct Case {
        int mmsi;
        const char* name;
        const char* code;
    };
    // The country comes from three digits of the MMSI, usually the first three, 211 for Germany.
    // Numbers starting with 111 carry them after that prefix, so 111232123 is looked up as 232.
    // The other special forms, unlisted codes such as 200 and negative numbers give empty texts.
    const Case cases[] = {
        {211123456, "Germany", "DE"},
        {111232123, "Great Britain", "GB"},
        {2320001, "", ""},       // coast station 00 232 xxxx
        {992351234, "", ""},     // aid to navigation
        {970123456, "", ""},     // SART
        {201000000, "Albania", "AL"},
        {775999999, "Venezuela", "VE"},
        {366123456, "United States of America", "US"},
        {445000001, "People's Rep. of Korea", "KP"},
        {200000000, "", ""},
        {-5, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countryForMmsi(c.mmsi, true), c.name) << c.mmsi;
        EXPECT_EQ(countryForMmsi(c.mmsi, false), c.code) << c.mmsi;
    }
}

TEST(AisNavigation, NotAvailableCodesAreNoValues) {
    PosArgs na;
    na.lon = 181;
    na.lat = 91;
    na.sog = 1023;
    na.cog = 3600;
    na.heading = 511;
    na.rot = -128;
    auto m = type1(na);
    double lon = 0, lat = 0, v = 0;
    EXPECT_FALSE(positionOf(m, lon, lat));
    EXPECT_FALSE(speedOverGroundOf(m, v));
    EXPECT_FALSE(rateOfTurnOf(m, v));
    // Both flags start as true so that the checks fail unless the call writes false into them.
    bool hv = true, cv = true;
    int h = 0;
    double c = 0;
    headingAndCourseOf(m, hv, h, cv, c);
    EXPECT_FALSE(hv);
    EXPECT_FALSE(cv);
    EXPECT_EQ(iconNameFor(m, false), "rest_ais_circle");

    // Values beyond the valid range are refused as well as the codes 181 and 91; longitude and
    // latitude are tried separately, each with the other one valid.
    PosArgs far;
    far.lon = -180.5;
    EXPECT_FALSE(positionOf(type1(far), lon, lat));
    far.lon = 20;
    far.lat = -90.5;
    EXPECT_FALSE(positionOf(type1(far), lon, lat));

    // Course 360 is invalid; speed and rate of turn still count.
    PosArgs ok;
    ok.cog = 3600;
    ok.sog = 1022;
    auto m2 = type1(ok);
    EXPECT_TRUE(positionOf(m2, lon, lat));
    EXPECT_NEAR(lon, 10.5, 1e-9);
    EXPECT_NEAR(lat, 54.25, 1e-9);
    EXPECT_TRUE(speedOverGroundOf(m2, v));
    // 1022 is the highest speed that still counts, one below the "not available" code 1023, and is
    // 102.2 knots in tenths.
    EXPECT_DOUBLE_EQ(v, 102.2);
    EXPECT_TRUE(rateOfTurnOf(m2, v));
    // The transmitted code is 4.733 times the square root of the rate, so reading it means
    // dividing and squaring: 20 gives about 17.86 degrees per minute.
    EXPECT_NEAR(v, (20 / 4.733) * (20 / 4.733), 1e-9);
    headingAndCourseOf(m2, hv, h, cv, c);
    EXPECT_TRUE(hv);
    EXPECT_EQ(h, 270);
    EXPECT_FALSE(cv);

    EXPECT_FALSE(positionOf(nullptr, lon, lat));
}

TEST(AisNavigation, KindsAndIcons) {
    struct Case {
        AisMsgSharedPtr message;
        AisTargetKind kind;
        const char* fresh;
        const char* aged;
    };
    PosArgs sart;
    sart.mmsi = 970123456;
    // The direction shape depends on the heading: type 18 with heading 511 is drawn as a circle
    // despite its valid course. The SART row is an ordinary type 1 message and is recognised by
    // its MMSI starting with 970. An aged target loses the prefix of its kind but keeps its shape.
    const Case cases[] = {
        {type18(211000001, 511), AisTargetKind::CLASS_B, "classb_ais_circle", "aged_ais_circle"},
        {type18(211000001, 90), AisTargetKind::CLASS_B, "classb_ais_extended", "aged_ais_extended"},
        {type1(PosArgs{}), AisTargetKind::CLASS_A, "classa_ais_extended", "aged_ais_extended"},
        {type1(sart), AisTargetKind::SART, "sart_ais_extended", "aged_ais_extended"},
        {baseStation(2320001), AisTargetKind::BASE_STATION, "bs_ais_circle", "aged_ais_circle"},
        {type21(992111111, "BUOY", 1, 1, 1, 1), AisTargetKind::ATON, "aton_ais_circle", "aged_ais_circle"},
        {type5(StaticArgs{}), AisTargetKind::UNKNOWN, "rest_ais_circle", "aged_ais_circle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fresh);
        EXPECT_EQ(targetKindOf(c.message), c.kind);
        EXPECT_EQ(iconNameFor(c.message, false), c.fresh);
        EXPECT_EQ(iconNameFor(c.message, true), c.aged);
        EXPECT_EQ(iconScaleFor(c.message, false), 3.0f);
    }
}

TEST(AisDetails, RowsInOrder) {
    DetailsEnvironment env;
    env.formatLatitude = [](double v) { return "lat " + navgl::util::formatFixed(v, 3); };
    env.formatLongitude = [](double v) { return "lon " + navgl::util::formatFixed(v, 3); };
    env.formatDistanceShort = [](double m) { return navgl::util::formatFixed(m, 0) + " m"; };
    env.ownFix = [](double& lat, double& lon) {
        lat = 54.0;
        lon = 10.5;
        return true;
    };
    // The clock stands 3723000 ms after the reception time given to the target, which is 1 h, 2
    // min and 3 s in the Report Age row. A fixed clock keeps the expected rows exact.
    env.nowMs = [] { return int64_t(1000000 + 3723000); };

    AisTargetOverlay target{type1(PosArgs{}), 1000000};
    auto info = createStaticInfo(type5(StaticArgs{}));
    auto rows = buildTargetDetails(target, info, env);
    std::vector<AisTargetDetail> expected = {
        {"Name", "NORDLICHT"},
        {"User ID (MMSI)", "211000001"},
        {"Flag", "Germany(DE)"},
        {"Ais Target Type", "Class A"},
        {"Dest.", "HAMBURG"},
        {"ETA", "5/7 14:03"},
        {"Callsign", "DABC"},
        {"IMO Number", "9074729"},
        {"Report Age", "01:02:03"},
        {"Position", "lat 54.250,lon 10.500"},
        // The meridian arc from 54 N to 54.25 N on WGS84: 27826.83 m.
        {"Range", "27827 m"},
        {"Bearing", "0\xC2\xB0"},
        {"Dim Bow", "100"},
        {"Dim Stern", "20"},
        {"Dim Port", "10"},
        {"Dim Starboard", "12"},
        {"Type", "Cargo"},
        {"True heading", "270"},
        {"COG", "270.5\xC2\xB0"},
        {"SOG", "12.30 knots"},
        {"ROT", "17.86"},
        {"Data Terminal Equipment", "Available"},
        {"Message ID", "1"},
    };
    // Comparing the whole list checks the order of the rows as well as their texts, so a new or
    // moved row has to be entered above at its exact place.
    EXPECT_EQ(*rows, expected);

    // No static record, no own fix, a target without valid values.
    env.ownFix = [](double&, double&) { return false; };
    PosArgs na;
    na.mmsi = 992351234;
    na.lon = 181;
    na.lat = 91;
    na.sog = 1023;
    na.cog = 3600;
    na.heading = 511;
    na.rot = -128;
    rows = buildTargetDetails(AisTargetOverlay{type1(na), 1000000}, nullptr, env);
    // A row without a value is left out instead of being shown empty. Range and bearing need a
    // position on both sides, and this MMSI belongs to no country, so the flag is missing too.
    std::vector<AisTargetDetail> bare = {
        {"User ID (MMSI)", "992351234"},
        {"Ais Target Type", "Class A"},
        {"Report Age", "01:02:03"},
        {"Message ID", "1"},
    };
    EXPECT_EQ(*rows, bare);
}

TEST(NavSupport, Helpers) {
    EXPECT_EQ(nmea::formatDurationHms(0), "00:00:00");
    // Hours are not wrapped into days, and part of a second is dropped: 59999 ms counts as 59 s.
    EXPECT_EQ(nmea::formatDurationHms(100 * 3600 * 1000LL + 59999), "100:00:59");
    EXPECT_EQ(nmea::formatDegrees(123.456789), "123.45\xC2\xB0");
    EXPECT_EQ(nmea::formatDegrees(0.009), "0\xC2\xB0");
    // Cut by the rule of distances: a hundredth a hair below it by its
    // binary form reads as that hundredth; a value truly below it is cut.
    const std::pair<double, const char*> edges[] = {
        {0.29, "0.29"}, {8.2, "8.2"}, {4.35, "4.35"}, {0.28999999, "0.28"}, {-1.15, "-1.15"}, {-0.001, "0"},
    };
    // In binary 0.29 times 100 comes out just under 29, so a plain cut would print 0.28. A
    // negative value that is cut to zero loses its sign.
    for (const auto& [degrees, text] : edges) EXPECT_EQ(nmea::formatDegrees(degrees), std::string(text) + "\xC2\xB0") << degrees;
}

// A target across the 180th meridian from the own vessel is near, not half
// the world away: its range along the parallel (radii of curvature of the
// ellipsoid) and its bearing east or west, the short way round.
TEST(AisDetails, RangeAndBearingAcrossThe180thMeridianTakeTheShortWay) {
    const struct {
        double ownLon, targetLon;
        double eastDegrees;
        const char* bearing;
    } cases[] = {
        {179.995, -179.995, 0.01, "90\xC2\xB0"},
        {-179.995, 179.995, 0.01, "270\xC2\xB0"},
        {180.0, -179.99, 0.01, "90\xC2\xB0"},
        {-180.0, 179.98, 0.02, "270\xC2\xB0"},
    };
    constexpr double kLatitude = -16.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownLon);
        // Starts as not-a-number so that the comparison below fails if the range formatter is
        // never called. The formatter stores the unformatted metres, which allows a check to the
        // millimetre instead of one on a rounded text.
        double metres = std::nan("");
        DetailsEnvironment env;
        env.formatDistanceShort = [&metres](double m) {
            metres = m;
            return std::string("range");
        };
        env.ownFix = [&c](double& lat, double& lon) {
            lat = kLatitude;
            lon = c.ownLon;
            return true;
        };
        PosArgs at;
        at.lon = c.targetLon;
        at.lat = kLatitude;
        const auto rows = buildTargetDetails(AisTargetOverlay{type1(at), 0}, nullptr, env);
        // Only two rows matter here, so they are looked up by name and their place in the list is
        // left to the test above. A plain difference of longitudes would be 359.99 degrees in the
        // first case; the short way is 0.01 degrees, a little over one kilometre at this latitude.
        std::map<std::string, std::string> byName(rows->begin(), rows->end());
        ASSERT_EQ(byName.count("Range"), 1u);
        // Along the parallel the geodesic is shorter by far less than a millimetre here.
        EXPECT_NEAR(metres, c.eastDegrees * wgs84test::metresPerDegreeEast(kLatitude), 0.001);
        EXPECT_EQ(byName.at("Bearing"), c.bearing);
    }
}
