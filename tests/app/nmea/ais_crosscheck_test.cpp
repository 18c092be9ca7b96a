// Random messages of every supported AIS type are encoded field by field;
// our decoder must give back every field. Where gpsd's gpsdecode is
// installed (Debian gpsd-clients), the same sentences go through it too
// (unscaled JSON) and every field it reports must agree.

#include "app/nmea/ais.hpp"

#include "ais_test_encoder.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using Fields = std::map<std::string, std::string>;

// Field kinds: u unsigned, s signed, b flag, t six-bit text; an empty name
// is a spare field (random bits, not compared).
struct FieldSpec {
    const char* name;
    int bits;
    char kind;
    // For the kinds u and s the two limits are inclusive and count only when hi is not below lo,
    // which the defaults 0 and -1 fail. Kind t reads hi in another way: 1 asks for a text that
    // fills the field. Kind b ignores both.
    int64_t lo = 0;
    int64_t hi = -1; // -1: the full range of the field
};

// Has neither '@' nor a space, because normalizeText would cut those away and the text would no
// longer compare as it was drawn.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./";

// Cuts at the first '@' and then strips spaces from the end, so "ABC  @@" becomes "ABC". The other
// order would leave the spaces that stand before the '@'. Both sides of a comparison pass through
// here, so padding does not matter.
std::string normalizeText(std::string s) {
    auto at = s.find('@');
    if (at != std::string::npos) s.resize(at);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Pads to at least two digits: 7 gives "07" and 12 stays "12". A longer number is not cut.
std::string two(int64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// One message in both forms: the sentences to feed to a decoder, and the field values as text that
// must come back. A long message has more than one sentence, and their order matters.
struct Generated {
    int type = 0;
    std::vector<std::string> sentences;
    Fields expected;
};

// Draws all values from one random stream, so the order of calls decides each value: one more draw
// shifts everything after it. The same seed repeats the same messages with a given standard
// library; another library may map the stream to other values.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    int64_t range(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }

    std::string text(int chars, bool fullLength = false) {
        int len = fullLength ? chars : int(range(0, chars));
        std::string s;
        // sizeof counts the closing zero byte, so the last usable index is sizeof - 2: 38 for the
        // 39 characters.
        for (int i = 0; i < len; ++i) s += kAlphabet[range(0, sizeof(kAlphabet) - 2)];
        return s;
    }

    // `radio` 0: channel A for an even `seq`, B for an odd one.
    Generated make(int type, const std::vector<FieldSpec>& body, int seq, char radio = 0) {
        // Writes the 38 header bits (type 6, repeat 2, MMSI 30) and then the body in layout order.
        // Each value goes into the bits and, as text, into expected, so the two cannot drift
        // apart.
        Generated g;
        g.type = type;
        aistest::BitWriter w;
        w.u(uint64_t(type), 6);
        int64_t repeat = range(0, 3);
        w.u(uint64_t(repeat), 2);
        // Always nine digits, so no leading zero can be lost when it is compared as a number, and
        // well below the limit of 30 bits.
        int64_t mmsi = range(200000000, 799999999);
        w.u(uint64_t(mmsi), 30);
        g.expected["type"] = std::to_string(type);
        g.expected["repeat"] = std::to_string(repeat);
        g.expected["mmsi"] = std::to_string(mmsi);
        for (const auto& f : body) {
            std::string value;
            if (f.kind == 't') {
                // A field of 42 bits holds 7 characters. Unless the layout asks for a full text
                // the length is drawn too and may be 0, which tests the padding.
                std::string t = text(f.bits / 6, f.hi == 1);
                w.text(t, f.bits / 6);
                value = normalizeText(t);
            } else if (f.kind == 'b') {
                int64_t v = range(0, 1);
                w.u(uint64_t(v), 1);
                value = v ? "true" : "false";
            } else if (f.kind == 's') {
                // Without limits the full two's complement range is used: 8 bits give -128 to 127.
                int64_t lo = f.hi >= f.lo ? f.lo : -(int64_t(1) << (f.bits - 1));
                int64_t hi = f.hi >= f.lo ? f.hi : (int64_t(1) << (f.bits - 1)) - 1;
                int64_t v = range(lo, hi);
                w.s(v, f.bits);
                value = std::to_string(v);
            } else {
                // Without limits the range starts at 0 and fills the field: 10 bits give 0 to
                // 1023.
                int64_t hi = f.hi >= f.lo ? f.hi : (int64_t(1) << f.bits) - 1;
                int64_t v = range(f.lo, hi);
                w.u(uint64_t(v), f.bits);
                value = std::to_string(v);
            }
            // A spare field still takes its place in the bits, or all fields after it would shift;
            // it just leaves no expected value.
            if (f.name[0]) g.expected[f.name] = value;
        }
        // Must follow the loop, since it puts together values that the loop has stored.
        composite(g);
        g.sentences = aistest::vdmSentences(w, seq, 60, radio ? radio : seq % 2 ? 'B' : 'A');
        return g;
    }

private:
    // Values that gpsd reports as one composite field.
    static void composite(Generated& g) {
        Fields& e = g.expected;
        if (g.type == 4 || g.type == 11) {
            // Year 87, month 3, day 9 at 4:05:06 becomes "0087-03-09T04:05:06Z".
            e["timestamp"] = std::string(e["year"].size() < 4 ? std::string(4 - e["year"].size(), '0') : "") +
                             e["year"] + "-" + two(std::stoi(e["month"])) + "-" + two(std::stoi(e["day"])) + "T" +
                             two(std::stoi(e["hour"])) + ":" + two(std::stoi(e["minute"])) + ":" +
                             two(std::stoi(e["second"])) + "Z";
            // The single parts have to go: the tests look up each expected name, and neither
            // decoder's output is read under these.
            for (const char* k : {"year", "month", "day", "hour", "minute", "second"}) e.erase(k);
        } else if (g.type == 5) {
            // Month 5, day 9 at 7:03 becomes "05-09T07:03Z".
            e["eta"] = two(std::stoi(e["eta_month"])) + "-" + two(std::stoi(e["eta_day"])) + "T" +
                       two(std::stoi(e["eta_hour"])) + ":" + two(std::stoi(e["eta_minute"])) + "Z";
            for (const char* k : {"eta_month", "eta_day", "eta_hour", "eta_minute"}) e.erase(k);
        } else if (g.type == 21) {
            // The layout fills both texts completely, 20 and 8 characters, so the joined name has
            // no padding in the middle that would end it early.
            e["name"] = e["name"] + e["name_ext"];
            e.erase("name_ext");
        }
    }

    std::mt19937 rng_;
};

using L = std::vector<FieldSpec>;

// 130 bits after the header, 168 in all. The position fields use their full signed range, so
// values beyond 180 or 90 degrees occur; they are compared as raw integers, where that makes no
// difference.
const L kType123 = {{"status", 4, 'u'},   {"turn", 8, 's'},    {"speed", 10, 'u'},  {"accuracy", 1, 'b'},
                    {"lon", 28, 's'},     {"lat", 27, 's'},    {"course", 12, 'u'}, {"heading", 9, 'u'},
                    {"second", 6, 'u'},   {"maneuver", 2, 'u'}, {"", 3, 'u'},       {"raim", 1, 'b'},
                    {"radio", 19, 'u'}};
// Used for types 4 and 11. The date parts are limited one by one and not against each other, so
// the 31st of February can occur; it is only ever compared as text.
const L kType4 = {{"year", 14, 'u', 1, 9999}, {"month", 4, 'u', 1, 12}, {"day", 5, 'u', 1, 31},
                  {"hour", 5, 'u', 0, 23},    {"minute", 6, 'u', 0, 59}, {"second", 6, 'u', 0, 59},
                  {"accuracy", 1, 'b'},       {"lon", 28, 's'},          {"lat", 27, 's'},
                  {"epfd", 4, 'u'},           {"", 10, 'u', 0, 0},       {"raim", 1, 'b'},
                  {"radio", 19, 'u'}};
// 424 bits with the header, which is 71 six-bit characters. The tests below count on this layout
// giving exactly two sentences.
const L kType5 = {{"ais_version", 2, 'u'}, {"imo", 30, 'u'},          {"callsign", 42, 't'},
                  {"shipname", 120, 't'},  {"shiptype", 8, 'u'},      {"to_bow", 9, 'u'},
                  {"to_stern", 9, 'u'},    {"to_port", 6, 'u'},       {"to_starboard", 6, 'u'},
                  {"epfd", 4, 'u'},        {"eta_month", 4, 'u', 0, 12}, {"eta_day", 5, 'u', 0, 31},
                  {"eta_hour", 5, 'u', 0, 24}, {"eta_minute", 6, 'u', 0, 60}, {"draught", 8, 'u'},
                  {"destination", 120, 't'}, {"dte", 1, 'u'},         {"", 1, 'u', 0, 0}};
// Altitude and speed are whole numbers here, so they are compared with fields that have no raw
// form in the decoder.
const L kType9 = {{"alt", 12, 'u'},      {"speed", 10, 'u'},  {"accuracy", 1, 'b'}, {"lon", 28, 's'},
                  {"lat", 27, 's'},      {"course", 12, 'u'}, {"second", 6, 'u'},   {"regional", 8, 'u'},
                  {"dte", 1, 'u'},       {"", 3, 'u', 0, 0},  {"assigned", 1, 'b'}, {"raim", 1, 'b'},
                  {"radio", 20, 'u'}};
const L kType18 = {{"reserved", 8, 'u'}, {"speed", 10, 'u'},  {"accuracy", 1, 'b'}, {"lon", 28, 's'},
                   {"lat", 27, 's'},     {"course", 12, 'u'}, {"heading", 9, 'u'},  {"second", 6, 'u'},
                   {"regional", 2, 'u'}, {"cs", 1, 'b'},      {"display", 1, 'b'},  {"dsc", 1, 'b'},
                   {"band", 1, 'b'},     {"msg22", 1, 'b'},   {"assigned", 1, 'b'}, {"raim", 1, 'b'},
                   {"radio", 20, 'u'}};
// 312 bits with the header. Its first fields follow type 18 up to the second, after which regional
// is 4 bits wide and not 2.
const L kType19 = {{"reserved", 8, 'u'},  {"speed", 10, 'u'},    {"accuracy", 1, 'b'},  {"lon", 28, 's'},
                   {"lat", 27, 's'},      {"course", 12, 'u'},   {"heading", 9, 'u'},   {"second", 6, 'u'},
                   {"regional", 4, 'u'},  {"shipname", 120, 't'}, {"shiptype", 8, 'u'}, {"to_bow", 9, 'u'},
                   {"to_stern", 9, 'u'},  {"to_port", 6, 'u'},   {"to_starboard", 6, 'u'}, {"epfd", 4, 'u'},
                   {"raim", 1, 'b'},      {"dte", 1, 'u'},       {"assigned", 1, 'b'},  {"", 4, 'u', 0, 0}};
// Both texts have hi set to 1 and so fill their fields. A shorter name would put padding before
// name_ext and the joined text would be cut there.
const L kType21 = {{"aid_type", 5, 'u'},  {"name", 120, 't', 0, 1}, {"accuracy", 1, 'b'},  {"lon", 28, 's'},
                   {"lat", 27, 's'},      {"to_bow", 9, 'u'},     {"to_stern", 9, 'u'},    {"to_port", 6, 'u'},
                   {"to_starboard", 6, 'u'}, {"epfd", 4, 'u'},    {"second", 6, 'u'},      {"off_position", 1, 'b'},
                   {"regional", 8, 'u'},  {"raim", 1, 'b'},       {"virtual_aid", 1, 'b'}, {"assigned", 1, 'b'},
                   {"", 1, 'u', 0, 0},    {"name_ext", 48, 't', 0, 1}};
// The limits 0 and 0 fix the part number, so it is written like any other field and still
// compared.
const L kType24A = {{"part", 2, 'u', 0, 0}, {"shipname", 120, 't'}};
// The part number is fixed at 1. The vendor id fills its 18 bits, three characters, to match the
// three that are kept from gpsdecode's value.
const L kType24B = {{"part", 2, 'u', 1, 1},   {"shiptype", 8, 'u'},  {"vendorid", 18, 't', 0, 1},
                    {"model", 4, 'u'},        {"serial", 20, 'u'},   {"callsign", 42, 't'},
                    {"to_bow", 9, 'u'},       {"to_stern", 9, 'u'},  {"to_port", 6, 'u'},
                    {"to_starboard", 6, 'u'}, {"epfd", 4, 'u'},      {"", 2, 'u', 0, 0}};
// The short form, 96 bits with the header: positions have 18 and 17 bits where the other reports
// have 28 and 27.
const L kType27 = {{"accuracy", 1, 'b'}, {"raim", 1, 'b'},   {"status", 4, 'u'}, {"lon", 18, 's'},
                   {"lat", 17, 's'},     {"speed", 6, 'u'},  {"course", 9, 'u'}, {"gnss", 1, 'b'},
                   {"", 1, 'u', 0, 0}};

// Must spell the values as the generator does, since all comparisons are between strings.
std::string flag(bool b) { return b ? "true" : "false"; }

// Our decoded message under the same names.
Fields ours(const ais::AisMsg& m) {
    using namespace ais;
    // The names must match those in the layouts exactly, because a test finds a field by name
    // alone. A new message type needs a layout, a branch here and a call in generateAll.
    Fields f;
    f["type"] = std::to_string(m.messageType);
    f["repeat"] = std::to_string(m.repeatIndicator);
    f["mmsi"] = std::to_string(m.mmsi);
    // A message that failed to decode gives its header fields and an error mark, so a lookup of a
    // body field finds nothing.
    if (!m.ok()) {
        f["status_error"] = "1";
        return f;
    }
    auto i = [](int64_t v) { return std::to_string(v); };
    // Raw integers, not degrees, so no rounding can hide or cause a difference.
    auto pos = [&](const Position& p) {
        f["lon"] = i(p.longitudeRaw);
        f["lat"] = i(p.latitudeRaw);
    };
    if (auto* r = m.as<PositionReport>()) {
        f["status"] = i(r->navStatus); f["turn"] = i(r->rateOfTurnRaw); f["speed"] = i(r->sogRaw);
        f["accuracy"] = flag(r->positionAccuracy); pos(r->position); f["course"] = i(r->cogRaw);
        f["heading"] = i(r->trueHeading); f["second"] = i(r->timestamp); f["maneuver"] = i(r->specialManoeuvre);
        f["raim"] = flag(r->raim); f["radio"] = i(r->radio);
    } else if (auto* r = m.as<BaseStationReport>()) {
        // Pads the year to four digits as composite does: 7 gets "000" in front, 87 gets "00" and
        // 870 gets "0".
        f["timestamp"] = std::string(r->year < 1000 ? (r->year < 100 ? (r->year < 10 ? "000" : "00") : "0") : "") +
                         i(r->year) + "-" + two(r->month) + "-" + two(r->day) + "T" + two(r->hour) + ":" +
                         two(r->minute) + ":" + two(r->second) + "Z";
        f["accuracy"] = flag(r->positionAccuracy); pos(r->position); f["epfd"] = i(r->fixType);
        f["raim"] = flag(r->raim); f["radio"] = i(r->radio);
    } else if (auto* r = m.as<StaticVoyageData>()) {
        f["ais_version"] = i(r->aisVersion); f["imo"] = i(r->imoNumber); f["callsign"] = normalizeText(r->callsign);
        f["shipname"] = normalizeText(r->name); f["shiptype"] = i(r->shipType); f["to_bow"] = i(r->dimA);
        f["to_stern"] = i(r->dimB); f["to_port"] = i(r->dimC); f["to_starboard"] = i(r->dimD);
        f["epfd"] = i(r->fixType);
        f["eta"] = two(r->etaMonth) + "-" + two(r->etaDay) + "T" + two(r->etaHour) + ":" + two(r->etaMinute) + "Z";
        f["draught"] = i(r->draughtRaw); f["destination"] = normalizeText(r->destination); f["dte"] = i(r->dte);
    } else if (auto* r = m.as<SarAircraftReport>()) {
        f["alt"] = i(r->altitude); f["speed"] = i(r->sog); f["accuracy"] = flag(r->positionAccuracy);
        pos(r->position); f["course"] = i(r->cogRaw); f["second"] = i(r->timestamp); f["regional"] = i(r->regional);
        f["dte"] = i(r->dte); f["assigned"] = flag(r->assigned); f["raim"] = flag(r->raim); f["radio"] = i(r->radio);
    } else if (auto* r = m.as<DgnssBroadcast>()) {
        pos(r->position);
        static const char hex[] = "0123456789abcdef";
        // The bit count, a colon, then two hex digits for each byte, high half first: 16 bits with
        // the bytes 0x3f and 0xa0 give "16:3fa0".
        std::string d = i(r->dataBits) + ":";
        for (uint8_t b : r->data) {
            d += hex[b >> 4];
            d += hex[b & 15];
        }
        f["data"] = d;
    } else if (auto* r = m.as<ClassBPositionReport>()) {
        f["reserved"] = i(r->reserved); f["regional"] = i(r->regional);
        f["speed"] = i(r->sogRaw); f["accuracy"] = flag(r->positionAccuracy); pos(r->position);
        f["course"] = i(r->cogRaw); f["heading"] = i(r->trueHeading); f["second"] = i(r->timestamp);
        f["cs"] = flag(r->csUnit); f["display"] = flag(r->display); f["dsc"] = flag(r->dsc); f["band"] = flag(r->band);
        f["msg22"] = flag(r->msg22); f["assigned"] = flag(r->assigned); f["raim"] = flag(r->raim);
        f["radio"] = i(r->radio);
    } else if (auto* r = m.as<ClassBExtendedReport>()) {
        f["reserved"] = i(r->reserved); f["regional"] = i(r->regional);
        f["speed"] = i(r->sogRaw); f["accuracy"] = flag(r->positionAccuracy); pos(r->position);
        f["course"] = i(r->cogRaw); f["heading"] = i(r->trueHeading); f["second"] = i(r->timestamp);
        f["shipname"] = normalizeText(r->name); f["shiptype"] = i(r->shipType); f["to_bow"] = i(r->dimA);
        f["to_stern"] = i(r->dimB); f["to_port"] = i(r->dimC); f["to_starboard"] = i(r->dimD);
        f["epfd"] = i(r->fixType); f["raim"] = flag(r->raim); f["dte"] = i(r->dte); f["assigned"] = flag(r->assigned);
    } else if (auto* r = m.as<AidToNavigationReport>()) {
        // Joined before it is normalized, as the expected value is joined too. Padding inside the
        // first half would end the whole name.
        f["aid_type"] = i(r->aidType); f["name"] = normalizeText(r->name + r->nameExtension);
        f["accuracy"] = flag(r->positionAccuracy); pos(r->position); f["to_bow"] = i(r->dimA);
        f["to_stern"] = i(r->dimB); f["to_port"] = i(r->dimC); f["to_starboard"] = i(r->dimD);
        f["epfd"] = i(r->fixType); f["second"] = i(r->timestamp); f["off_position"] = flag(r->offPosition);
        f["regional"] = i(r->regional); f["raim"] = flag(r->raim); f["virtual_aid"] = flag(r->virtualAid);
        f["assigned"] = flag(r->assigned);
    } else if (auto* r = m.as<StaticDataReport>()) {
        f["part"] = i(r->partNumber);
        // Only the fields of the part at hand are reported, so the names match either kType24A or
        // kType24B.
        if (r->partNumber == 0) {
            f["shipname"] = normalizeText(r->name);
        } else {
            f["shiptype"] = i(r->shipType); f["vendorid"] = normalizeText(r->vendorId); f["model"] = i(r->model);
            f["serial"] = i(r->serial); f["callsign"] = normalizeText(r->callsign); f["to_bow"] = i(r->dimA);
            f["to_stern"] = i(r->dimB); f["to_port"] = i(r->dimC); f["to_starboard"] = i(r->dimD);
            f["epfd"] = i(r->fixType);
        }
    } else if (auto* r = m.as<LongRangeReport>()) {
        f["accuracy"] = flag(r->positionAccuracy); f["raim"] = flag(r->raim); f["status"] = i(r->navStatus);
        pos(r->position); f["speed"] = i(r->sog); f["course"] = i(r->cog); f["gnss"] = flag(r->gnssLatency);
    }
    return f;
}

// The fixed seed gives both tests that call this the same messages. A round adds 14 of them, so 30
// rounds make 420, with the types mixed so that messages of one and of several sentences follow
// each other.
std::vector<Generated> generateAll() {
    Generator gen(20261219);
    std::vector<Generated> out;
    int seq = 0;
    // The remainder keeps the sequence id to one digit, 0 to 9. The parity of 10 is even, so the
    // radio channel still alternates from one message to the next.
    auto add = [&](int type, const L& layout) { out.push_back(gen.make(type, layout, seq++ % 10)); };
    for (int n = 0; n < 30; ++n) {
        for (int t : {1, 2, 3}) add(t, kType123);
        add(4, kType4);
        add(11, kType4);
        add(5, kType5);
        add(9, kType9);
        // Type 17 with 0 to 6 bytes of correction data.
        {
            L l17 = {{"", 2, 'u', 0, 0}, {"lon", 18, 's'}, {"lat", 17, 's'}, {"", 5, 'u', 0, 0}};
            // Rounds 0 to 6 give 0 to 6 bytes and round 7 starts again at 0, so the case without
            // any data comes up too.
            int bytes = n % 7;
            Generated g;
            // The empty name keeps these bytes out of the expected fields, which is why
            // fillType17Data has to add them later.
            FieldSpec data{"", 8, 'u'};
            for (int b = 0; b < bytes; ++b) l17.push_back(data);
            g = gen.make(17, l17, seq++ % 10);
            out.push_back(g);
        }
        add(18, kType18);
        add(19, kType19);
        add(21, kType21);
        add(27, kType27);
        // Both parts of a message 24 for one MMSI.
        out.push_back(gen.make(24, kType24A, 0));
        out.push_back(gen.make(24, kType24B, 0));
    }
    return out;
}

// The data field of a type 17 is not in the layout's names: rebuild it from
// the payload the way our decoder reports it.
void fillType17Data(Generated& g) {
    // Decodes the message once with an assembler of its own, so the one in the calling test is not
    // disturbed, and stores the data text as the expected value. The gpsdecode test then holds
    // that text against a second decoder. Other types are left as they are.
    if (g.type != 17) return;
    ais::VdmAssembler a;
    for (const auto& s : g.sentences) a.addLine(s);
    auto m = a.popMessage();
    auto f = ours(*m);
    g.expected["data"] = f["data"];
}

} // namespace

TEST(AisCrossCheck, OurDecoderGivesBackEveryEncodedField) {
    auto all = generateAll();
    // One assembler takes all messages in turn, so a part left over from one message would show up
    // in the next.
    ais::VdmAssembler a;
    size_t checked = 0;
    std::set<int> types;
    for (auto& g : all) {
        fillType17Data(g);
        for (const auto& s : g.sentences) ASSERT_EQ(a.addLine(s), ais::AddResult::Accepted) << s << a.lastError();
        // Exactly one message must be ready after the last sentence: parts must not come out
        // singly, and the pop below must have emptied the queue the time before.
        ASSERT_EQ(a.messageCount(), 1u);
        auto m = a.popMessage();
        ASSERT_TRUE(m->ok()) << g.sentences[0];
        Fields f = ours(*m);
        for (const auto& [k, v] : g.expected) {
            // Checked before f[k] is read, because operator[] of a map would add an empty value
            // for a missing name.
            ASSERT_TRUE(f.count(k)) << "type " << g.type << " field " << k;
            EXPECT_EQ(f[k], v) << "type " << g.type << " field " << k << " in " << g.sentences[0];
            ++checked;
        }
        types.insert(g.type);
    }
    // Catches a type that was dropped from generateAll, which the loop alone would not notice.
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 9, 11, 17, 18, 19, 21, 24, 27}));
    // A round has 194 named fields, so 30 rounds compare 5,820. The limit guards against a run
    // that passes because it compared next to nothing.
    EXPECT_GT(checked, 5000u);
}

const char kGpsdecode[] = "/usr/bin/gpsdecode";

// The AIS objects gpsdecode reports for `lines`, in order.
std::vector<QJsonObject> gpsdecodeObjects(const std::vector<std::string>& lines) {
    // The process id keeps test programs that run at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("nmea_crosscheck_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto in = dir / "in.nmea";
    auto out = dir / "out.json";
    {
        // The block ends before the command runs, so the stream is closed and all lines are on
        // disk by then.
        std::ofstream f(in, std::ios::binary);
        for (const auto& s : lines) f << s << "\r\n";
    }
    // With -s gpsdecode reports the two halves of a message 24 one by one. The callers need that,
    // as they expect one object for each message.
    std::string cmd = std::string(kGpsdecode) + " -u -j -s < '" + in.string() + "' > '" + out.string() + "'";
    // A fatal assertion cannot be used in a function that returns a value. After a failure the
    // work goes on, and the callers' check of the object count ends the test.
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    std::ifstream result(out);
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(result, line);) {
        auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        // Lines that are not JSON objects, and objects of another class, are passed over without
        // an error; a missing message shows in the callers' count.
        if (doc.isObject() && doc.object().value("class").toString() == "AIS") objects.push_back(doc.object());
    }
    std::filesystem::remove_all(dir);
    return objects;
}

// Compares every expected field of `g` with gpsdecode's object; returns the
// number of fields compared.
size_t compareWithGpsd(const Generated& g, const QJsonObject& o, size_t n) {
    // Fields gpsd leaves out of its output for some types.
    static const std::set<std::pair<int, std::string>> notReported = {
        {9, "assigned"}, {18, "assigned"}, {21, "assigned"}, {24, "epfd"}};
    size_t compared = 0;
    EXPECT_EQ(o.value("type").toInt(), g.type) << "message " << n;
    // With the wrong type each field would differ as well, so one failure is reported and nothing
    // is counted.
    if (o.value("type").toInt() != g.type) return 0;
    for (const auto& [k, v] : g.expected) {
        QJsonValue j = o.value(QString::fromStdString(k));
        // A field may be missing only when it is listed above for this type; any other gap is a
        // failure. Missing fields are not counted as compared.
        if (j.isUndefined()) {
            EXPECT_TRUE(notReported.count({g.type, k})) << "gpsdecode has no '" << k << "' for type " << g.type;
            continue;
        }
        std::string got;
        // Brings the JSON value into the generator's spelling: true or false, a whole number, or a
        // text without padding. JSON numbers arrive as doubles, so they are rounded and not cut
        // off.
        if (j.isBool()) got = j.toBool() ? "true" : "false";
        else if (j.isDouble()) got = std::to_string(int64_t(std::llround(j.toDouble())));
        else got = normalizeText(j.toString().toStdString());
        // The field holds three characters; anything gpsdecode puts after them is not compared.
        if (k == "vendorid") got = got.substr(0, 3);
        // gpsdecode names the parts A and B, while the layouts use the numbers 0 and 1.
        if (k == "part") got = got == "A" ? "0" : got == "B" ? "1" : got;
        EXPECT_EQ(got, v) << "type " << g.type << " field " << k << " in " << g.sentences[0];
        ++compared;
    }
    return compared;
}

TEST(AisCrossCheck, GpsdecodeAgreesOnEveryField) {
    if (!std::filesystem::exists(kGpsdecode)) GTEST_SKIP() << "gpsdecode not installed (Debian package gpsd-clients)";

    auto all = generateAll();
    std::vector<std::string> lines;
    for (auto& g : all) {
        fillType17Data(g);
        lines.insert(lines.end(), g.sentences.begin(), g.sentences.end());
    }
    const auto objects = gpsdecodeObjects(lines);
    // Messages and objects are paired by position, so one lost object would set each later pair
    // against the wrong message. The test stops here instead.
    ASSERT_EQ(objects.size(), all.size());

    size_t compared = 0;
    for (size_t n = 0; n < all.size(); ++n) compared += compareWithGpsd(all[n], objects[n], n);
    // 30 rounds have 5,820 fields. The four that may be missing in a round take away at most 120,
    // which leaves 5,700.
    EXPECT_GT(compared, 5000u);
}

// Two two-part messages under one sequential message id, one on radio
// channel A and one on B, interleaved A1 B1 A2 B2 (and the same with the
// channels named 1 and 2): each ship keeps its own halves, as gpsd joins them.
TEST(AisCrossCheck, SameSequenceIdOnTwoRadioChannelsStaysApart) {
    for (auto [radioA, radioB] : {std::pair{'A', 'B'}, std::pair{'1', '2'}}) {
        SCOPED_TRACE(std::string("radio channels ") + radioA + " and " + radioB);
        // Seeded anew in each pass, so both passes use the same two ships and differ only in the
        // names of the channels.
        Generator gen(8079);
        std::vector<Generated> ships = {gen.make(5, kType5, 3, radioA), gen.make(5, kType5, 3, radioB)};
        ASSERT_EQ(ships[0].sentences.size(), 2u);
        ASSERT_EQ(ships[1].sentences.size(), 2u);
        // The ships must differ, or halves joined to the wrong ship could go unnoticed.
        ASSERT_NE(ships[0].expected["mmsi"], ships[1].expected["mmsi"]);
        const std::vector<std::string> lines = {ships[0].sentences[0], ships[1].sentences[0], ships[0].sentences[1],
                                                ships[1].sentences[1]};

        ais::VdmAssembler a;
        for (const auto& l : lines) ASSERT_EQ(a.addLine(l), ais::AddResult::Accepted) << l << a.lastError();
        ASSERT_EQ(a.messageCount(), 2u);
        // Messages come out in the order they were completed: the third line ends the first ship's
        // and the fourth line the second's, so the order of ships fits.
        for (const auto& ship : ships) {
            auto m = a.popMessage();
            ASSERT_TRUE(m->ok());
            Fields f = ours(*m);
            for (const auto& [k, v] : ship.expected) EXPECT_EQ(f[k], v) << "field " << k;
        }

        // Goes on with the next pair instead of skipping the test, so our own decoder is still
        // checked on the channels 1 and 2.
        if (!std::filesystem::exists(kGpsdecode)) continue;
        const auto objects = gpsdecodeObjects(lines);
        ASSERT_EQ(objects.size(), 2u);
        for (size_t n = 0; n < ships.size(); ++n) EXPECT_GT(compareWithGpsd(ships[n], objects[n], n), 10u);
    }
}

// Multi-part messages whose sequential message id is empty, as some
// receivers send them, between single-part ones: each is joined whole, as
// gpsd joins them.
TEST(AisCrossCheck, MultiPartMessagesWithoutASequenceIdAreJoinedAsGpsdJoinsThem) {
    Generator gen(4242);
    std::vector<Generated> ships;
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        Generated g = gen.make(5, kType5, 0, 'B');
        ASSERT_EQ(g.sentences.size(), 2u);
        for (std::string& s : g.sentences) {
            // "!AIVDM,2,n,0,B,...": the id is the fourth field.
            const size_t third = s.find(',', s.find(',', s.find(',') + 1) + 1);
            // Makes sure that the character about to be removed is the id, so a change in the
            // encoder's output cannot make the edit spoil another field.
            ASSERT_EQ(s.substr(third, 3), ",0,");
            // "!AIVDM,2,1,0,B," becomes "!AIVDM,2,1,,B,": the first piece ends with the third
            // comma and the second starts at the comma after the id. The old checksum is cut off
            // at the '*' and a new one made, since it covers the removed digit.
            s = nmea0183::withChecksum(s.substr(0, third + 1) + s.substr(third + 2, s.rfind('*') - third - 2));
        }
        // Stored after the edit, so the lines gathered below are the ones without an id.
        ships.push_back(g);
        ships.push_back(gen.make(1, kType123, 0, 'A'));
    }
    for (const auto& g : ships) lines.insert(lines.end(), g.sentences.begin(), g.sentences.end());

    ais::VdmAssembler a;
    for (const auto& l : lines) ASSERT_EQ(a.addLine(l), ais::AddResult::Accepted) << l << ": " << a.lastError();
    ASSERT_EQ(a.messageCount(), ships.size());
    for (const auto& ship : ships) {
        auto m = a.popMessage();
        ASSERT_TRUE(m->ok());
        Fields f = ours(*m);
        for (const auto& [k, v] : ship.expected) EXPECT_EQ(f[k], v) << "field " << k;
    }

    // Comes after our own decoder has been checked, so a machine without gpsdecode still runs that
    // part, though the test is then listed as skipped.
    if (!std::filesystem::exists(kGpsdecode)) GTEST_SKIP() << "gpsdecode not installed (Debian package gpsd-clients)";
    const auto objects = gpsdecodeObjects(lines);
    ASSERT_EQ(objects.size(), ships.size());
    // The limit is low enough for both kinds of message: type 1 has 15 expected fields and type 5
    // has 17.
    for (size_t n = 0; n < ships.size(); ++n) EXPECT_GT(compareWithGpsd(ships[n], objects[n], n), 5u);
}
