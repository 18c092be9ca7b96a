/*
 * Checks the AIS decoder and the assembler in front of it. The decoding tests take payloads,
 * ready-made or packed bit by bit, and compare raw codes and converted values in the typed message
 * body. The assembly tests feed sentences one line at a time to a VdmAssembler, which keeps
 * unfinished messages between lines, queues finished ones and hands them out oldest first through
 * popMessage. Each line is answered with Accepted, Refused or NotAis, and lastError gives the
 * reason for a refusal. Since state carries over from line to line, the order of the lines
 * matters.
 */
#include "app/nmea/ais.hpp"

#include "ais_test_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace ais;

namespace {

// Feeds the lines of exactly one message to a fresh assembler and returns the decoded result. The
// checks are EXPECT because the fatal ASSERT forms of GoogleTest work only in functions returning
// void. If a line is refused, the returned pointer may be null.
AisMsgPtr decodeLines(std::initializer_list<std::string> lines) {
    VdmAssembler a;
    for (const auto& l : lines) EXPECT_EQ(a.addLine(l), AddResult::Accepted) << l << ": " << a.lastError();
    EXPECT_EQ(a.messageCount(), 1u);
    return a.popMessage();
}

} // namespace

// Published example payloads, checked field by field against a decoding of
// the bits by hand.
TEST(AisDecode, Type1PositionReport) {
    auto m = decodeLines({"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C"});
    ASSERT_TRUE(m->ok());
    EXPECT_EQ(m->messageType, 1);
    EXPECT_EQ(m->repeatIndicator, 0);
    EXPECT_EQ(m->mmsi, 477553000);
    EXPECT_EQ(m->radioChannel, 'B');
    const auto* r = m->as<PositionReport>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->navStatus, 5);
    EXPECT_EQ(r->rateOfTurnRaw, 0);
    EXPECT_EQ(r->rateOfTurn, 0);
    EXPECT_EQ(r->sogRaw, 0);
    EXPECT_FALSE(r->positionAccuracy);
    // Raw positions are in 1/10000 minute, so dividing by 600000 gives degrees: -73407500 becomes
    // -122.345833. West and south are negative, which also shows that the sign bit of the 28 bit
    // field is honoured.
    EXPECT_EQ(r->position.longitudeRaw, -73407500);
    EXPECT_EQ(r->position.latitudeRaw, 28549700);
    EXPECT_NEAR(r->position.longitude, -122.345833, 1e-6);
    EXPECT_NEAR(r->position.latitude, 47.582833, 1e-6);
    EXPECT_EQ(r->cogRaw, 510);
    EXPECT_DOUBLE_EQ(r->cog, 51.0);
    EXPECT_EQ(r->trueHeading, 181);
    EXPECT_EQ(r->timestamp, 15);
    EXPECT_EQ(r->specialManoeuvre, 0);
    EXPECT_FALSE(r->raim);
    EXPECT_EQ(r->radio, 149208);
}

TEST(AisDecode, Type5TwoPartStaticData) {
    // The first part carries 56 payload characters and no fill bits, the second 15 characters and
    // 2 fill bits. Joined they are 71 characters, 426 bits less 2, the 424 bits of a type 5
    // message.
    auto m = decodeLines({"!AIVDM,2,1,3,B,55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53,0*3E",
                          "!AIVDM,2,2,3,B,1@0000000000000,2*55"});
    ASSERT_TRUE(m->ok());
    EXPECT_EQ(m->messageType, 5);
    EXPECT_EQ(m->mmsi, 369190000);
    const auto* r = m->as<StaticVoyageData>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->aisVersion, 0);
    EXPECT_EQ(r->imoNumber, 6710932);
    EXPECT_EQ(r->callsign, "WDA9674");
    // The decoder leaves texts at their full length; removing the padding is the business of the
    // code that uses them.
    EXPECT_EQ(r->name, "MT.MITCHELL@@@@@@@@@"); // fill characters kept
    EXPECT_EQ(r->shipType, 99);
    EXPECT_EQ(r->dimA, 90);
    EXPECT_EQ(r->dimB, 90);
    EXPECT_EQ(r->dimC, 10);
    EXPECT_EQ(r->dimD, 10);
    EXPECT_EQ(r->fixType, 1);
    EXPECT_EQ(r->etaMonth, 1);
    EXPECT_EQ(r->etaDay, 2);
    EXPECT_EQ(r->etaHour, 8);
    EXPECT_EQ(r->etaMinute, 0);
    EXPECT_DOUBLE_EQ(r->draught, 6.0);
    EXPECT_EQ(r->destination, "SEATTLE@@@@@@@@@@@@@");
    EXPECT_EQ(r->dte, 0);
}

TEST(AisDecode, Type18ClassBPosition) {
    auto m = decodeLines({"!AIVDM,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*76"});
    ASSERT_TRUE(m->ok());
    EXPECT_EQ(m->messageType, 18);
    EXPECT_EQ(m->mmsi, 367430530);
    const auto* r = m->as<ClassBPositionReport>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sogRaw, 0);
    EXPECT_EQ(r->position.longitudeRaw, -73360392);
    EXPECT_EQ(r->position.latitudeRaw, 22671021);
    EXPECT_NEAR(r->position.longitude, -122.26732, 1e-6);
    EXPECT_NEAR(r->position.latitude, 37.785035, 1e-6);
    EXPECT_EQ(r->cogRaw, 0);
    // 511 is the code for "no heading". The decoder passes such codes on unchanged, so whoever
    // reads a message has to test for them.
    EXPECT_EQ(r->trueHeading, 511);
    EXPECT_EQ(r->timestamp, 55);
    EXPECT_TRUE(r->csUnit);
    EXPECT_FALSE(r->display);
    EXPECT_TRUE(r->dsc);
    EXPECT_TRUE(r->band);
    EXPECT_TRUE(r->msg22);
    EXPECT_FALSE(r->assigned);
    EXPECT_FALSE(r->raim);
    EXPECT_EQ(r->radio, 917510);
}

TEST(AisDecode, Type24PartsAAndB) {
    auto a = decodeLines({"!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D"});
    ASSERT_TRUE(a->ok());
    EXPECT_EQ(a->mmsi, 271041815);
    const auto* pa = a->as<StaticDataReport>();
    ASSERT_TRUE(pa);
    EXPECT_EQ(pa->partNumber, 0);
    EXPECT_EQ(pa->name, "PROGUY@@@@@@@@@@@@@@");

    auto b = decodeLines({"!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40"});
    ASSERT_TRUE(b->ok());
    const auto* pb = b->as<StaticDataReport>();
    ASSERT_TRUE(pb);
    // The part number decides which fields are present. Part B fills type, vendor, call sign and
    // dimensions, and the name, which only part A carries, stays empty.
    EXPECT_EQ(pb->partNumber, 1);
    EXPECT_EQ(pb->shipType, 60);
    EXPECT_EQ(pb->vendorId, "1D0");
    EXPECT_EQ(pb->model, 12);
    EXPECT_EQ(pb->serial, 199796);
    EXPECT_EQ(pb->callsign, "TC6163@");
    EXPECT_EQ(pb->dimA, 0);
    EXPECT_EQ(pb->dimB, 15);
    EXPECT_EQ(pb->dimC, 0);
    EXPECT_EQ(pb->dimD, 5);
    EXPECT_TRUE(pb->name.empty());
}

TEST(AisDecode, RateOfTurnRule) {
    // The transmitted code is 4.733 times the square root of the rate, with the sign of the turn.
    // Squaring alone would lose that sign, so the negative codes are listed next to the positive
    // ones: 50 stands for about 111.6 degrees per minute and -50 for about -111.6.
    const std::pair<int, double> cases[] = {
        {0, 0.0},
        {50, (50 / 4.733) * (50 / 4.733)},
        {-50, -(50 / 4.733) * (50 / 4.733)},
        {126, (126 / 4.733) * (126 / 4.733)},
        {127, (127 / 4.733) * (127 / 4.733)},
        {-127, -(127 / 4.733) * (127 / 4.733)},
    };
    // Packs a complete type 1 report in which only the rate of turn varies. All fields after it
    // are still written, because a shorter message would be answered with TooShort.
    auto encode = [](int rot) {
        aistest::BitWriter w;
        w.u(1, 6); w.u(0, 2); w.u(211000001, 30); w.u(0, 4); w.s(rot, 8);
        w.u(0, 10); w.u(0, 1); w.s(0, 28); w.s(0, 27); w.u(0, 12); w.u(0, 9); w.u(0, 6);
        w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
        auto [payload, fill] = w.armour();
        return decodePayload(payload, fill);
    };
    for (auto [raw, expected] : cases) {
        AisMsg m = encode(raw);
        ASSERT_TRUE(m.ok());
        EXPECT_EQ(m.as<PositionReport>()->rateOfTurnRaw, raw);
        EXPECT_NEAR(m.as<PositionReport>()->rateOfTurn, expected, 1e-9) << raw;
    }
    // The message is a temporary that lives to the end of the full expression, so the pointer from
    // as() may be used within this statement but must not be stored.
    EXPECT_NEAR(encode(127).as<PositionReport>()->rateOfTurn, 720.0, 0.1);
    // -128 means that no rate is available and is converted to not-a-number, which keeps it apart
    // from a real rate of 0.
    EXPECT_TRUE(std::isnan(encode(-128).as<PositionReport>()->rateOfTurn));
}

TEST(AisDecode, ShortAndOtherMessagesKeepTypeAndMmsi) {
    // A type 1 cut after the MMSI.
    aistest::BitWriter w;
    w.u(1, 6); w.u(0, 2); w.u(244660000, 30); w.u(0, 20);
    auto [payload, fill] = w.armour();
    // 58 bits are enough for the header but not for a position report. The status says so, yet
    // type and MMSI are filled in, so a caller must check the status before it uses the body.
    AisMsg m = decodePayload(payload, fill);
    EXPECT_EQ(m.status, DecodeStatus::TooShort);
    EXPECT_EQ(m.messageType, 1);
    EXPECT_EQ(m.mmsi, 244660000);

    aistest::BitWriter o;
    o.u(8, 6); o.u(3, 2); o.u(987654321 % (1 << 30), 30); o.u(0xABCD, 16);
    auto [p8, f8] = o.armour();
    AisMsg other = decodePayload(p8, f8);
    // A type without a body of its own still decodes successfully: the header fields are set and
    // the body holds OtherMessage.
    EXPECT_TRUE(other.ok());
    EXPECT_EQ(other.messageType, 8);
    EXPECT_EQ(other.repeatIndicator, 3);
    EXPECT_EQ(other.mmsi, 987654321 % (1 << 30));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(other.body));

    EXPECT_EQ(decodePayload("", 0).status, DecodeStatus::TooShort);
    // X lies in the gap of the armouring alphabet. A character outside the alphabet is reported as
    // BadPayload, distinct from a payload that merely ends early.
    EXPECT_EQ(decodePayload("1X", 0).status, DecodeStatus::BadPayload);
}

TEST(AisDecode, SixBitAlphabet) {
    // The alphabet has two runs: 0 to W stand for 0 to 39 and the backtick to w for 40 to 63. The
    // four characters checked here are the ends of these runs, and the refused ones below include
    // their direct neighbours on the outside.
    EXPECT_EQ(sixBitValue('0'), 0);
    EXPECT_EQ(sixBitValue('W'), 39);
    EXPECT_EQ(sixBitValue('`'), 40);
    EXPECT_EQ(sixBitValue('w'), 63);
    for (char c : {'X', '_', 'x', ' ', '/', ','}) EXPECT_EQ(sixBitValue(c), -1) << c;
}

// ------------------------------------------------------------------ assembly

namespace {

// A message of type 5 split into `parts` fragments on sequence channel `seq`.
std::vector<std::string> type5(int32_t mmsi, int seq, size_t maxChars = 30) {
    // The 424 bits make 71 payload characters, which fixes the number of parts: three at 30
    // characters each, two at 60, nine at 8 and eleven at 7. Several tests depend on these counts,
    // so a change in the fields can change what they exercise.
    aistest::BitWriter w;
    w.u(5, 6); w.u(0, 2); w.u(uint64_t(mmsi), 30); w.u(0, 2); w.u(1234567, 30);
    w.text("CALL", 7); w.text("SHIP", 20); w.u(70, 8); w.u(10, 9); w.u(20, 9); w.u(5, 6); w.u(6, 6);
    w.u(1, 4); w.u(7, 4); w.u(5, 5); w.u(14, 5); w.u(3, 6); w.u(55, 8); w.text("PORT", 20); w.u(0, 1); w.u(0, 1);
    return aistest::vdmSentences(w, seq, maxChars);
}

// The new checksum matters: with the old one the altered sentence would be turned away as NotAis
// before its fields are looked at. The index must name an existing field, since the access is not
// checked.
std::string replaceField(const std::string& sentence, int index, const std::string& value) {
    // Fields counted from 0 = address; rebuilds the checksum.
    std::string body = sentence.substr(0, sentence.rfind('*'));
    std::vector<std::string> f;
    size_t start = 0;
    // Splits at each comma and keeps empty fields, so that a sentence without a sequence id or
    // radio channel is put together again with the same number of commas.
    while (true) {
        size_t c = body.find(',', start);
        f.push_back(body.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    f[size_t(index)] = value;
    std::string out = f[0];
    for (size_t i = 1; i < f.size(); ++i) out += "," + f[i];
    return nmea0183::withChecksum(out);
}

} // namespace

TEST(AisAssembly, InterleavedChannelsCompleteIndependently) {
    auto a = type5(211000001, 3);
    auto b = type5(232000002, 7);
    ASSERT_GE(a.size(), 3u);
    ASSERT_EQ(a.size(), b.size());
    VdmAssembler asm_;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(asm_.addLine(b[i]), AddResult::Accepted) << asm_.lastError();
        EXPECT_EQ(asm_.addLine(a[i]), AddResult::Accepted) << asm_.lastError();
        // The count is read after both lines of a round. Nothing may be finished before the last
        // round, and then both messages complete within it.
        EXPECT_EQ(asm_.messageCount(), i + 1 == a.size() ? 2u : 0u);
    }
    // Oldest first: b completed before a.
    auto first = asm_.popMessage();
    auto second = asm_.popMessage();
    EXPECT_EQ(first->mmsi, 232000002);
    EXPECT_EQ(second->mmsi, 211000001);
    EXPECT_EQ(second->as<StaticVoyageData>()->destination, "PORT@@@@@@@@@@@@@@@@");
    // An empty queue yields a null pointer, which loops over popMessage can use as their end.
    EXPECT_EQ(asm_.popMessage(), nullptr);
}

// Receivers that leave the sequential id of a multi-part message empty: its
// parts join on a channel of their own, apart from the numbered ones and
// per radio channel; a missing part drops only its own message.
TEST(AisAssembly, MultiPartMessagesWithoutAnIdAreJoined) {
    // Field 3 is the sequence id and field 4 the radio channel. The parts are taken by value, so
    // the caller's sentences stay as they are.
    const auto withoutId = [](std::vector<std::string> parts, const std::string& radio) {
        for (auto& p : parts) p = replaceField(replaceField(p, 3, ""), 4, radio);
        return parts;
    };
    const auto a = withoutId(type5(211000001, 0), "A");
    const auto b = withoutId(type5(232000002, 0), "B");
    const auto numbered = type5(244000003, 0); // id 0 on the radio channel of a
    ASSERT_GE(a.size(), 2u);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), numbered.size());
    VdmAssembler asm_;
    // In each round a part of all three messages goes in before any of them moves on, so three
    // partial messages are open at the same time. They complete in the order of the inner list,
    // which is the order expected from the queue.
    for (size_t i = 0; i < a.size(); ++i)
        for (const std::string* line : {&a[i], &numbered[i], &b[i]})
            ASSERT_EQ(asm_.addLine(*line), AddResult::Accepted) << *line << ": " << asm_.lastError();
    std::vector<int32_t> mmsis;
    while (AisMsgPtr m = asm_.popMessage()) {
        ASSERT_EQ(m->status, DecodeStatus::Ok);
        EXPECT_EQ(m->as<StaticVoyageData>()->name, "SHIP@@@@@@@@@@@@@@@@");
        mmsis.push_back(m->mmsi);
    }
    EXPECT_EQ(mmsis, (std::vector<int32_t>{211000001, 244000003, 232000002}));

    // The first part of one message lost: its second part is refused, the
    // next message is whole.
    EXPECT_EQ(asm_.addLine(a[1]), AddResult::Refused);
    // The message of this radio channel was completed above, so nothing is open there and a second
    // part has nothing to continue.
    EXPECT_EQ(asm_.lastError(), "AIS fragment out of sequence without a sequence id");
    for (const auto& line : a) ASSERT_EQ(asm_.addLine(line), AddResult::Accepted) << asm_.lastError();
    ASSERT_EQ(asm_.messageCount(), 1u);
    EXPECT_EQ(asm_.popMessage()->mmsi, 211000001);
    // Its last part lost: the next message's first part starts afresh.
    for (size_t i = 0; i + 1 < a.size(); ++i) ASSERT_EQ(asm_.addLine(a[i]), AddResult::Accepted);
    // One message must result, not two: the first parts sent before are discarded when a new first
    // part arrives, and are neither finished nor mixed into it.
    for (const auto& line : a) ASSERT_EQ(asm_.addLine(line), AddResult::Accepted) << asm_.lastError();
    ASSERT_EQ(asm_.messageCount(), 1u);
}

TEST(AisAssembly, RefusedAndDeclinedLines) {
    auto parts = type5(211000001, 1);
    const std::string& p1 = parts[0];
    struct Case {
        std::string line;
        AddResult result;
        const char* error; // beginning of lastError
    };
    // The rows fall into two groups. Lines that are no valid AIS sentence, by address or by
    // checksum, are declined as NotAis, so a caller can offer them elsewhere. Lines that are AIS
    // but break a rule are refused with a reason. The message has three parts, which is why part
    // number 4 is out of range, and a sentence has seven fields counting the address, so six are
    // too few and eight too many.
    const Case cases[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", AddResult::NotAis, ""},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5D", AddResult::NotAis, ""},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", AddResult::NotAis, ""},
        {"!AIXYZ,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", AddResult::NotAis, ""},
        {replaceField(p1, 1, "10"), AddResult::Refused, "AIS fragment count out of range"},
        {replaceField(p1, 1, "0"), AddResult::Refused, "AIS fragment count out of range"},
        {replaceField(p1, 1, "x"), AddResult::Refused, "AIS fragment count out of range"},
        {replaceField(p1, 2, "4"), AddResult::Refused, "AIS fragment number out of range"},
        {replaceField(p1, 2, "0"), AddResult::Refused, "AIS fragment number out of range"},
        {replaceField(p1, 3, "10"), AddResult::Refused, "AIS sequence channel out of range"},
        {replaceField(p1, 3, "-1"), AddResult::Refused, "AIS sequence channel out of range"},
        {replaceField(p1, 5, "15M!"), AddResult::Refused, "AIS payload character invalid"},
        {replaceField(p1, 6, "6"), AddResult::Refused, "AIS fill bits out of range"},
        {nmea0183::withChecksum("!AIVDM,1,1,,A,15M"), AddResult::Refused, "AIS sentence with fewer"},
        {nmea0183::withChecksum("!AIVDM,1,1,,A,15M,0,0"), AddResult::Refused, "AIS sentence with more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new assembler for each case keeps a refused line from influencing the next one.
        VdmAssembler a;
        EXPECT_EQ(a.addLine(c.line), c.result);
        // Searching backwards from position 0 finds the text only at the very start, so this
        // compares the beginning and leaves the rest of the error message free.
        EXPECT_EQ(a.lastError().rfind(c.error, 0), 0u) << a.lastError();
        EXPECT_EQ(a.messageCount(), 0u);
    }
}

TEST(AisAssembly, FragmentCapAndSequence) {
    // Nine fragments (the cap) assemble; the cap is a count, not a length.
    auto nine = type5(211000009, 2, 8);
    ASSERT_EQ(nine.size(), 9u);
    VdmAssembler a;
    for (const auto& l : nine) ASSERT_EQ(a.addLine(l), AddResult::Accepted) << a.lastError();
    ASSERT_EQ(a.messageCount(), 1u);
    EXPECT_EQ(a.popMessage()->mmsi, 211000009);

    // More than nine fragments exceed it: every one of them is refused, nothing is kept.
    auto ten = type5(211000010, 2, 7);
    ASSERT_GT(ten.size(), 9u);
    // The count stands in each of these sentences, so they are refused from the first one on and
    // no partial message is ever opened.
    for (const auto& l : ten) EXPECT_EQ(a.addLine(l), AddResult::Refused);
    EXPECT_EQ(a.messageCount(), 0u);

    // A fragment that does not continue its channel is refused and drops
    // the partial message; a new first fragment restarts the channel.
    auto parts = type5(211000001, 4);
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(a.addLine(parts[1]), AddResult::Refused);
    EXPECT_EQ(a.addLine(parts[0]), AddResult::Accepted);
    // Part 3 directly after part 1 leaves a gap. The assembler does not wait for the missing part:
    // it drops what it has, and so part 2 is refused as well when it comes afterwards.
    EXPECT_EQ(a.addLine(parts[2]), AddResult::Refused);
    EXPECT_EQ(a.addLine(parts[1]), AddResult::Refused); // partial was dropped
    EXPECT_EQ(a.addLine(parts[0]), AddResult::Accepted);
    EXPECT_EQ(a.addLine(parts[0]), AddResult::Accepted); // restart
    for (size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(a.addLine(parts[i]), AddResult::Accepted);
    ASSERT_EQ(a.messageCount(), 1u);
    // The repeated first part replaced the earlier one. Had it been appended, the payload would be
    // too long by one fragment and its fields shifted.
    EXPECT_TRUE(a.popMessage()->ok());
}

TEST(AisAssembly, VdoIsOwnShip) {
    // The radio channel field is empty, as the sentence describes the own vessel; it is reported
    // as 0, not as a letter. The payload is the one from the type 1 test, so the same MMSI is
    // expected.
    std::string vdo = nmea0183::withChecksum("!AIVDO,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,0");
    VdmAssembler a;
    ASSERT_EQ(a.addLine(vdo), AddResult::Accepted);
    auto m = a.popMessage();
    EXPECT_TRUE(m->own);
    EXPECT_EQ(m->radioChannel, 0);
    EXPECT_EQ(m->mmsi, 477553000);
}

// Two two-part messages under one sequence id, interleaved part by part:
// they stay apart whenever their sentence (the transponder's own VDO and a
// VDM it receives meanwhile) or their radio channel differs. Channels 1 and
// 2 are A and B by their older names.
TEST(AisAssembly, SentencesAndRadioChannelsKeepTheirPartsApart) {
    struct Form {
        const char* tag;
        const char* radio;
    };
    struct Case {
        Form a, b;
        char radioA, radioB;
    };
    // Sequence id 4 is used throughout, so it cannot tell the messages apart. Each row differs in
    // the sentence, the radio channel or both, and an empty radio channel counts as a channel of
    // its own, separate from A.
    const Case cases[] = {
        {{"VDM", "A"}, {"VDM", "B"}, 'A', 'B'},
        {{"VDM", "1"}, {"VDM", "2"}, 'A', 'B'},
        {{"VDM", "1"}, {"VDM", ""}, 'A', 0},
        {{"VDM", "A"}, {"VDO", "A"}, 'A', 'A'},
        {{"VDO", ""}, {"VDM", ""}, 0, 0},
        {{"VDM", "B"}, {"VDO", "2"}, 'B', 'B'},
    };
    const auto inForm = [](std::vector<std::string> parts, const Form& form) {
        for (auto& p : parts) p = replaceField(replaceField(p, 0, std::string("!AI") + form.tag), 4, form.radio);
        return parts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.tag) + "," + c.a.radio + " with " + c.b.tag + "," + c.b.radio);
        const auto a = inForm(type5(211000001, 4, 60), c.a);
        const auto b = inForm(type5(232000002, 4, 60), c.b);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        VdmAssembler asm_;
        // With the order a, b, a, b each second part arrives while both messages are open. An
        // assembler that looked at the sequence id alone would see the first part of b as a
        // restart and lose a.
        for (const std::string* line : {&a[0], &b[0], &a[1], &b[1]})
            ASSERT_EQ(asm_.addLine(*line), AddResult::Accepted) << *line << ": " << asm_.lastError();
        ASSERT_EQ(asm_.messageCount(), 2u);
        const std::tuple<int32_t, Form, char> expected[] = {{211000001, c.a, c.radioA}, {232000002, c.b, c.radioB}};
        for (const auto& [mmsi, form, radio] : expected) {
            const AisMsgPtr m = asm_.popMessage();
            ASSERT_TRUE(m->ok());
            EXPECT_EQ(m->mmsi, mmsi);
            EXPECT_EQ(m->as<StaticVoyageData>()->destination, "PORT@@@@@@@@@@@@@@@@");
            // The tag is compared as a std::string because comparing two const char pointers would
            // compare addresses instead of characters.
            EXPECT_EQ(m->own, std::string(form.tag) == "VDO");
            EXPECT_EQ(m->radioChannel, radio);
        }
    }
}

TEST(AisAssembly, PayloadLongerThanFiveSlotsIsRefused) {
    // Fragments of one message of `chars` armoured characters.
    const auto fragments = [](size_t chars, size_t perFragment) {
        const std::string payload = "8" + std::string(chars - 1, '0');
        // Division rounded up: 169 characters in pieces of 56 give 4 fragments, the last with a
        // single character. The payload starts with 8, which makes it a type 8 message whose
        // content may have any length up to the limit.
        const size_t count = (chars + perFragment - 1) / perFragment;
        std::vector<std::string> lines;
        for (size_t i = 0; i < count; ++i)
            lines.push_back(nmea0183::withChecksum("!AIVDM," + std::to_string(count) + "," + std::to_string(i + 1) +
                                                   (count > 1 ? ",3,A," : ",,A,") +
                                                   payload.substr(i * perFragment, perFragment) + ",0"));
        return lines;
    };
    // The limit applies to the joined payload, whichever way it is cut: 168 characters of 6 bits
    // are 1008 bits, one character more is refused. 400 characters in pieces of 60 need just 7
    // fragments, so that case fails on its length and not on the fragment count.
    struct Case {
        size_t chars, perFragment;
        bool accepted;
    } cases[] = {
        {168, 56, true},  // 1008 bits: five slots
        {168, 168, true}, // the same in one (overlong) sentence
        {169, 56, false},
        {169, 169, false},
        {400, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.chars) + " in pieces of " + std::to_string(c.perFragment));
        VdmAssembler a;
        const auto lines = fragments(c.chars, c.perFragment);
        AddResult last = AddResult::NotAis;
        bool refusedForLength = false;
        for (const auto& l : lines) {
            last = a.addLine(l);
            // The reason is collected over all lines because the limit can be passed before the
            // last fragment. Fragments arriving after that no longer continue anything and are
            // refused for another reason, which would hide this one in lastError.
            refusedForLength = refusedForLength || a.lastError().rfind("AIS payload longer than five slots", 0) == 0;
        }
        if (c.accepted) {
            EXPECT_EQ(last, AddResult::Accepted) << a.lastError();
            ASSERT_EQ(a.messageCount(), 1u);
            EXPECT_EQ(a.popMessage()->messageType, 8);
        } else {
            EXPECT_EQ(last, AddResult::Refused);
            EXPECT_TRUE(refusedForLength);
            EXPECT_EQ(a.messageCount(), 0u);
            // The channel starts afresh with the next first fragment.
            for (const auto& l : fragments(168, 56)) EXPECT_EQ(a.addLine(l), AddResult::Accepted);
            EXPECT_EQ(a.messageCount(), 1u);
        }
    }
}

// The payload's fill bits never reach a field, whatever the sender put in
// them, and the data of a DGNSS broadcast ends where the bits end: data
// of lengths across byte and word bounds, behind fill bits sent as ones.
TEST(AisDecode, FillBitsAreDroppedAndTheDataEndsWithThePayload) {
    // With the 80 bits in front of the data these lengths produce every possible number of fill
    // bits from 0 to 5; 64 data bits, for example, end exactly on a character and need none.
    for (int dataBits : {0, 1, 7, 8, 13, 33, 64, 71, 300}) {
        aistest::BitWriter w;
        w.u(17, 6); w.u(0, 2); w.u(2734450, 30); w.u(0, 2);
        // This message type sends its position in 1/10 minute, 600 to the degree, and not in the
        // finer unit of the position reports.
        w.s(-600 * 3, 18); w.s(600 * 54, 17); w.u(0, 5);
        std::vector<uint8_t> expected;
        for (int i = 0; i < dataBits; i += 8) {
            const int n = std::min(8, dataBits - i);
            // An arbitrary pattern that changes from byte to byte, so that shifted or swapped
            // bytes show up. A last piece of fewer than 8 bits is expected at the upper end of its
            // byte: for 13 bits the second piece has 5 bits with value 3, stored as 3 << 3 = 24.
            const uint32_t v = uint32_t((i * 37 + 0x5b) & ((1 << n) - 1));
            w.u(v, n);
            expected.push_back(uint8_t(v << (8 - n)));
        }
        auto [payload, fill] = w.armour();
        // The fill bits set to ones.
        auto value = [](char c) { return c - 48 > 40 ? c - 56 : c - 48; };
        // The low bits of the last character are the fill bits, so this mask changes them and no
        // data bit: with 3 fill bits it is 7. The next line armours the value again, jumping over
        // the gap between 39 and 40.
        const int last = value(payload.back()) | ((1 << fill) - 1);
        payload.back() = char(last < 40 ? last + 48 : last + 56);
        const AisMsg m = decodePayload(payload, fill);
        ASSERT_TRUE(m.ok()) << dataBits;
        const auto* d = m.as<DgnssBroadcast>();
        ASSERT_TRUE(d) << dataBits;
        EXPECT_EQ(m.mmsi, 2734450);
        EXPECT_DOUBLE_EQ(d->position.longitude, -3.0);
        EXPECT_DOUBLE_EQ(d->position.latitude, 54.0);
        EXPECT_EQ(d->dataBits, dataBits);
        EXPECT_EQ(d->data, expected) << dataBits;
    }
    // Static and voyage data of 421 bits, the destination's last character
    // one bit short: that bit reads as zero, not as the fill bit sent as one.
    aistest::BitWriter w;
    w.u(5, 6); w.u(0, 2); w.u(244660000, 30);
    // Zeros for all fields between the header and the destination, from the version up to the
    // draught. They bring the length to 302 bits, where the destination starts.
    w.u(0, 2 + 30 + 42 + 120 + 8 + 30 + 4 + 20 + 8);
    for (int i = 0; i < 19; ++i) w.u(1, 6); // "AAAAAAAAAAAAAAAAAAA"
    w.u(0b00011, 5);                       // and "F" (000110) cut to five bits
    auto [payload, fill] = w.armour();
    ASSERT_EQ(fill, 5);
    // Only the top bit of this character is data, and it is the final 1 of 00011. If the first
    // fill bit were read as the missing sixth bit, the character would become 000111, a G, instead
    // of the expected F.
    payload.back() = 'w'; // 111111: the last bit sent and the five fill bits as ones
    const AisMsg m = decodePayload(payload, fill);
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.as<StaticVoyageData>());
    EXPECT_EQ(m.as<StaticVoyageData>()->destination, std::string(19, 'A') + "F");
}
