// The NMEA 0183 sentence table and the AIS layout table, exercised from the
// tables themselves: random values of every field of every sentence type and
// message layout are written and must read back unchanged, and a field that
// does not parse is reported where the table puts it.

#include "app/nmea/ais.hpp"
#include "app/nmea/ais_layout.hpp"
#include "app/nmea/nmea0183.hpp"

#include "ais_test_encoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Seventeen significant digits tell any two different doubles apart, so comparing these texts is
// an exact comparison. As text a NaN can also match another NaN, which a comparison of the doubles
// would not allow.
std::string exact(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// ------------------------------------------------------------------ NMEA

namespace nf = nmea0183::field;

// Random values that the codec's formats carry exactly: three decimals,
// coordinates in 1/10000 minute, whole seconds, years within the century
// the reader places two-digit years in (around the clock's year).
class SentenceFiller {
public:
    // `presence`: the chance, in quarters, that an optional value is set.
    SentenceFiller(std::mt19937& rng, int presence) : rng_(rng), presence_(presence) {}

    // Seconds are whole numbers even though the member is a double, so no fraction can be lost in
    // the text.
    void operator()(nf::Time, std::optional<nmea0183::Time>& v) {
        if (present()) v = nmea0183::Time{pick(0, 23), pick(0, 59), double(pick(0, 59))};
    }
    void operator()(nf::Date, std::optional<nmea0183::Date>& v) {
        if (!present()) return;
        // A day the month has: the reader refuses the others.
        const int reference = nmea0183::referenceYearOfClock(nmea0183::currentUtcYear());
        // These hundred years hold each two-digit ending once. With a reference of 2025 they run
        // from 1975 to 2074, so 75 can only mean 1975 and 74 only 2074.
        const int year = pick(reference - 50, reference + 49);
        const int month = pick(1, 12);
        static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The full Gregorian rule is needed because the range can include a century year: 2000 has
        // a 29 February, 2100 does not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        v = nmea0183::Date{pick(1, kDays[month - 1] + (month == 2 && leap ? 1 : 0)), month, year};
    }
    // The limit is one below the pole because coordinate() adds up to 59.9999 minutes to the
    // degrees, which keeps the result under 90. The 179 for longitude works the same way.
    void operator()(nf::Latitude, nmea0183::OptDouble& v) { coordinate(v, 89); }
    void operator()(nf::Longitude, nmea0183::OptDouble& v) { coordinate(v, 179); }
    void operator()(nf::Integer, nmea0183::OptInt& v) {
        if (present()) v = pick(0, 99999);
    }
    void operator()(nf::Number, nmea0183::OptDouble& v) { number(v); }
    void operator()(nf::Bearing, nmea0183::OptDouble& v) { bearing(v); }
    void operator()(nf::Letter, nmea0183::OptChar& v) { letter(v); }
    void operator()(nf::TrailingLetter, nmea0183::OptChar& v) { letter(v); }
    // Text has no unset state, so presence is not asked and a length of 0 gives the empty field.
    // The alphabet must stay free of commas and asterisks, since splitFields() cuts the sentence
    // at those.
    void operator()(nf::Text, std::string& v) {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.";
        v.clear();
        // sizeof counts the terminating zero too: 39 characters give 40, and 40 - 2 = 38 is the
        // last usable index.
        for (int n = pick(0, 8); n > 0; --n) v += alphabet[pick(0, int(sizeof alphabet) - 2)];
    }
    void operator()(nf::WithUnit, nmea0183::OptDouble& v) { number(v); }
    void operator()(nf::BearingWithUnit, nmea0183::OptDouble& v) { bearing(v); }
    void operator()(nf::Variation, nmea0183::OptDouble& v) {
        if (!present()) return;
        // Drawn as whole thousandths from 0 to 180 degrees and then given a sign, so both
        // directions occur with at most three decimals.
        int thousandths = pick(0, 180000);
        v = (thousandths > 0 && pick(0, 1) ? -thousandths : thousandths) / 1000.0;
    }
    void operator()(nf::Celsius, nmea0183::OptDouble& v) { number(v); }

private:
    // Both ends are included, so pick(0, 3) has four outcomes.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Presence 0 sets nothing and 4 sets every optional value, because the draw is at most 3. With
    // 3, about three values in four are set.
    bool present() { return pick(0, 3) < presence_; }
    void coordinate(nmea0183::OptDouble& v, int maxDegrees) {
        if (!present()) return;
        // Built from whole degrees and ten-thousandths of a minute, the steps the sentence can
        // hold. Degrees 12 and a draw of 345678 give 34.5678 minutes, that is 12 + 0.57613 =
        // 12.57613 degrees.
        double magnitude = pick(0, maxDegrees) + (pick(0, 599999) / 10000.0) / 60.0;
        v = pick(0, 1) ? -magnitude : magnitude;
    }
    void number(nmea0183::OptDouble& v) {
        if (present()) v = pick(-1000000, 1000000) / 1000.0;
    }
    void bearing(nmea0183::OptDouble& v) {
        // Stops at 359.999, so 360 does not occur as a second way to write north.
        if (present()) v = pick(0, 359999) / 1000.0;
    }
    void letter(nmea0183::OptChar& v) {
        if (present()) v = char('A' + pick(0, 25));
    }

    // Held by reference so that the caller's generator moves on. A copy would give a new filler
    // the same draws as the one before it.
    std::mt19937& rng_;
    int presence_;
};

// Every value as exact text, and the number of sentence fields the values
// take as written (a trailing letter that is not set takes none).
struct SentenceValues {
    std::vector<std::string> values;
    size_t fields = 0;

    // Handles the optional kinds. An unset value becomes a bare dash, which cannot be confused
    // with a text field because the overload for strings puts quotes around its value.
    template <class Kind, class T>
    void operator()(Kind, const std::optional<T>& v) {
        add(Kind::width, v ? text(*v) : "-");
        // add() has already counted the letter, so its width is taken back here. The entry in
        // `values` stays, which keeps the lists of two sentences aligned.
        if (std::is_same_v<Kind, nf::TrailingLetter> && !v) fields -= Kind::width;
    }
    template <class Kind>
    void operator()(Kind, const std::string& v) {
        add(Kind::width, "'" + v + "'");
    }

private:
    void add(size_t width, std::string s) {
        values.push_back(std::move(s));
        fields += width;
    }
    static std::string text(double v) { return exact(v); }
    static std::string text(int v) { return std::to_string(v); }
    static std::string text(char v) { return std::string(1, v); }
    static std::string text(const nmea0183::Time& t) {
        return std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + exact(t.second);
    }
    static std::string text(const nmea0183::Date& d) {
        return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
    }
};

// Two bodies of the same type are equal for these tests when their `values` lists match, so a
// mismatch prints the differing texts.
template <class Body>
SentenceValues valuesOf(const Body& body) {
    SentenceValues v;
    nmea0183::forEachField(body, v);
    return v;
}

// Returns the address as element 0 and the data fields after it, without the dollar sign and the
// checksum. In \"$GPXXX,1*hh\" the asterisk is at index 8, so the 7 characters \"GPXXX,1\" are
// split.
std::vector<std::string> splitFields(const std::string& sentence) {
    std::string body = sentence.substr(1, sentence.rfind('*') - 1);
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = body.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(body.substr(start, comma - start));
    // The piece after the last comma is added even when it is empty, so trailing empty fields
    // still count.
    fields.push_back(body.substr(start));
    return fields;
}

// The reverse of splitFields(). The checksum is computed anew, so a sentence with one altered
// field is refused for that field and not for its checksum.
std::string joinFields(const std::vector<std::string>& fields) {
    std::string s = "$";
    for (size_t i = 0; i < fields.size(); ++i) s += (i ? "," : "") + fields[i];
    return nmea0183::withChecksum(s);
}

// Calls f with a default-constructed value of each alternative of SentenceBody, in order. Callers
// use the value for its type only, and f is passed on as the same object, so what it captures
// carries over.
template <size_t I = 0, class F>
void forEachSentenceType(F&& f) {
    if constexpr (I < std::variant_size_v<nmea0183::SentenceBody>) {
        f(std::variant_alternative_t<I, nmea0183::SentenceBody>{});
        forEachSentenceType<I + 1>(f);
    }
}

// The macro turns each table row into its tag and a comma, so including the table fills the
// initializer list. The first test compares this set with the tags reached through the variant,
// which catches a row or an alternative that lacks its counterpart.
const std::set<std::string> kTableTags = {
#define NMEA_SENTENCE(Type, Tag, MinFields, MaxFields, Fields) Tag,
#include "app/nmea/nmea0183_sentences.def"
};

TEST(Nmea0183Table, EveryTypeWritesAndReadsBackEveryValue) {
    // A fixed seed lets a failure be repeated with the same standard library, except that the
    // dates also depend on the clock's year.
    std::mt19937 rng(74);
    std::set<std::string> tags;
    forEachSentenceType([&](auto empty) {
        using Body = decltype(empty);
        const std::string tag = nmea0183::tagOf(Body{});
        tags.insert(tag);
        for (int n = 0; n < 300; ++n) {
            Body body;
            // The first ten rounds go through presence 0 to 4 twice, so wholly empty and wholly
            // filled sentences are both certain to be tried. The other 290 use 3.
            nmea0183::forEachField(body, SentenceFiller(rng, n < 10 ? n % 5 : 3));
            const std::string text = nmea0183::format(body, "GP");
            SCOPED_TRACE(text);
            const SentenceValues written = valuesOf(body);
            // The extra one is the address. A failed ASSERT leaves only this lambda, so the
            // remaining sentence types are still tested.
            ASSERT_EQ(splitFields(text).size(), written.fields + 1) << "fields written for " << tag;
            nmea0183::Sentence back = nmea0183::parse(text);
            ASSERT_TRUE(std::holds_alternative<Body>(back.body));
            EXPECT_EQ(back.talker, "GP");
            EXPECT_EQ(valuesOf(std::get<Body>(back.body)).values, written.values);
            // Writing the parsed body again must give the same text, which also catches a
            // difference in formatting that the value comparison would not show.
            EXPECT_EQ(nmea0183::format(back.body, back.talker), text);
        }
    });
    EXPECT_EQ(tags, kTableTags);
    EXPECT_EQ(tags.size(), 13u);
}

// For each value a field that does not parse, with the exact error it gives.
class Corruptions {
public:
    struct Case {
        size_t field; // 0-based, after the address
        std::string text;
        std::string message;
    };

    explicit Corruptions(std::string tag) : tag_(std::move(tag)) {}

    // The visitor ignores the value and works from the kind alone. add() must run before next_
    // moves on, because it needs the position of the kind's first field.
    template <class Kind, class Value>
    void operator()(Kind kind, const Value&) {
        add(kind);
        next_ += Kind::width;
    }

    std::vector<Case> cases;

private:
    // Messages count fields from 1 while next_ counts from 0: with next_ at 2 the text reads
    // \"invalid number in field 3: \".
    std::string numbered(const char* what) const { return std::string(what) + std::to_string(next_ + 1) + ": "; }
    void add(nf::Time) { cases.push_back({next_, "12", "invalid time: '12'"}); }
    void add(nf::Date) { cases.push_back({next_, "1", "invalid date: '1'"}); }
    // The hemisphere is the second field of the pair, hence the + 1. E is a valid letter for a
    // longitude, so this shows that the two axes are not mixed up; N does the same for longitude
    // below.
    void add(nf::Latitude) { cases.push_back({next_ + 1, "E", "invalid hemisphere: 'E'"}); }
    void add(nf::Longitude) { cases.push_back({next_ + 1, "N", "invalid hemisphere: 'N'"}); }
    void add(nf::Integer) { cases.push_back({next_, "1x", numbered("invalid integer in field ") + "'1x'"}); }
    void add(nf::Number) { cases.push_back({next_, "1x", numbered("invalid number in field ") + "'1x'"}); }
    void add(nf::Bearing) { cases.push_back({next_, "1x", numbered("invalid number in field ") + "'1x'"}); }
    void add(nf::Letter) { cases.push_back({next_, "XY", numbered("invalid character field ") + "'XY'"}); }
    void add(nf::TrailingLetter) { cases.push_back({next_, "XY", numbered("invalid character field ") + "'XY'"}); }
    void add(nf::Text) {} // any text reads
    // Two separate cases, one for the unit and one for the number. Each leaves the other field
    // good, so the expected error can come from one place only.
    void add(nf::WithUnit k) {
        cases.push_back({next_ + 1, "Q", std::string("unexpected unit 'Q', expected ") + k.unit});
        cases.push_back({next_, "1x", numbered("invalid number in field ") + "'1x'"});
    }
    void add(nf::BearingWithUnit k) {
        cases.push_back({next_ + 1, "Q", std::string("unexpected unit 'Q', expected ") + k.unit});
        cases.push_back({next_, "1x", numbered("invalid number in field ") + "'1x'"});
    }
    void add(nf::Variation) {
        cases.push_back({next_ + 1, "Q", "invalid variation direction"});
        cases.push_back({next_, "1x", numbered("invalid number in field ") + "'1x'"});
    }
    void add(nf::Celsius) {
        // This message carries the sentence tag, which is why the class is given the tag at
        // construction.
        cases.push_back({next_ + 1, "Q", tag_ + ": unit must be C, got 'Q'"});
        cases.push_back({next_, "1x", numbered("invalid number in field ") + "'1x'"});
    }

    std::string tag_;
    // Counts data fields by the width of the kinds visited so far. It assumes that an optional
    // trailing letter was written, so it fits only sentences with every optional value set.
    size_t next_ = 0;
};

TEST(Nmea0183Table, AFieldThatDoesNotParseIsReportedWhereTheTablePutsIt) {
    std::mt19937 rng(1974);
    size_t checked = 0;
    forEachSentenceType([&](auto empty) {
        using Body = decltype(empty);
        Body body;
        // Presence 4 is required here: an unset trailing letter takes no field and would shift the
        // positions that Corruptions works out.
        nmea0183::forEachField(body, SentenceFiller(rng, 4)); // every value set
        const std::string good = nmea0183::format(body, "II");
        const std::vector<std::string> fields = splitFields(good);
        Corruptions corruptions(nmea0183::tagOf(body));
        nmea0183::forEachField(body, corruptions);
        for (const auto& c : corruptions.cases) {
            std::vector<std::string> bad = fields;
            // Stops before the write below can go past the end of the vector. The + 1 skips the
            // address, which Case::field does not count.
            ASSERT_LT(c.field + 1, bad.size());
            bad[c.field + 1] = c.text;
            const std::string text = joinFields(bad);
            SCOPED_TRACE(text);
            // Only field_error is caught. An exception of another type escapes and fails the test,
            // so the kind of error is checked as well as its text.
            try {
                nmea0183::parse(text);
                ADD_FAILURE() << "no error";
            } catch (const nmea0183::field_error& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            ++checked;
        }
        // The sentence the cases were made from reads.
        EXPECT_EQ(valuesOf(std::get<Body>(nmea0183::parse(good).body)).values, valuesOf(body).values);
    });
    // A lower limit on the number of cases, so the test cannot pass by visiting few fields or
    // none.
    EXPECT_GE(checked, 90u);
}

// ------------------------------------------------------------------- AIS

namespace af = ais::field;

// The six-bit characters, each of which reads back as itself.
char sixBitCharacter(int v) { return char(v < 32 ? v + 64 : v); }

// Random values of every field, with the scaled values the decoder gives
// for them (scales from ais.hpp).
class MessageFiller {
public:
    explicit MessageFiller(std::mt19937& rng) : rng_(rng) {}

    template <class T>
    void operator()(af::UInt k, T& v) {
        // The conversion to T lets one overload serve members of different types that hold an
        // unsigned field.
        v = T(unsignedOf(k.bits));
    }
    void operator()(af::Flag, bool& v) { v = pick(0, 1) != 0; }
    // Six bits per character, so a 120-bit field gets exactly 20 characters and the encoder has no
    // padding to add.
    void operator()(af::Text k, std::string& v) { v = text(k.bits / 6); }
    void operator()(af::OptionalUInt k, int& v) { v = int(unsignedOf(k.bits)); }
    // The length is random from empty to full, since this kind of text may end early and the
    // message ends with it.
    void operator()(af::TrailingText k, std::string& v) { v = text(size_t(pick(0, int(k.bits / 6)))); }
    void operator()(af::Tenths k, int& raw, double& value) {
        raw = int(unsignedOf(k.bits));
        // The scaled value is set along with the raw one because MessageValues compares both. It
        // has to be the same calculation as the decoder's, as the comparison allows no rounding
        // difference.
        value = raw / 10.0;
    }
    void operator()(af::RateOfTurn k, int& raw, double& value) {
        raw = int(signedOf(k.bits));
        double r = raw / 4.733;
        // Squaring loses the sign, so it is put back for negative values: raw 47 gives about 98.6
        // and raw -47 about -98.6. Raw -128 has no rate and becomes NaN.
        value = raw == -128 ? std::numeric_limits<double>::quiet_NaN() : raw < 0 ? -(r * r) : r * r;
    }
    void operator()(af::Position k, ais::Position& p) { position(k.bits, 600000.0, p); }
    void operator()(af::CoarsePosition k, ais::Position& p) { position(k.bits, 600.0, p); }
    void operator()(af::Data, std::vector<uint8_t>& data, int& dataBits) {
        dataBits = pick(0, 200);
        data.clear();
        for (int i = 0; i < dataBits; i += 8) {
            int n = std::min(8, dataBits - i);
            // Bytes are filled from the top bit, so a partial last byte is shifted left. For 13
            // bits the second byte has n = 5, a draw of 0 to 31, shifted by 3.
            data.push_back(uint8_t(pick(0, (1 << n) - 1) << (8 - n)));
        }
    }
    void operator()(af::Spare) {}

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    int64_t unsignedOf(size_t bits) {
        // Three bits give 0 to 7. The width must stay below 63, or the upper limit overflows
        // int64_t.
        return std::uniform_int_distribution<int64_t>(0, (int64_t(1) << bits) - 1)(rng_);
    }
    int64_t signedOf(size_t bits) {
        // The two's complement range of the width: 8 bits give half = 128 and values from -128 to
        // 127.
        int64_t half = int64_t(1) << (bits - 1);
        return std::uniform_int_distribution<int64_t>(-half, half - 1)(rng_);
    }
    std::string text(size_t chars) {
        std::string s;
        for (size_t i = 0; i < chars; ++i) s += sixBitCharacter(pick(0, 63));
        return s;
    }
    void position(size_t bits, double perDegree, ais::Position& p) {
        // Longitude takes the odd bit: 55 bits split into 28 and 27. The whole signed range is
        // drawn, and 28 bits at 600000 per degree reach about 223.7 degrees, so the decoder must
        // also hand on positions that are off the globe.
        p.longitudeRaw = int32_t(signedOf((bits + 1) / 2));
        p.latitudeRaw = int32_t(signedOf(bits / 2));
        p.longitude = p.longitudeRaw / perDegree;
        p.latitude = p.latitudeRaw / perDegree;
    }

    std::mt19937& rng_;
};

// Writes the fields as bits, one character per bit.
struct MessageEncoder {
    std::string bits;

    // The highest bit comes first. The cast to unsigned keeps the two's complement pattern, so
    // put(-2, 4) appends \"1110\". Without the check on b, a shift by 64 or more would be
    // undefined.
    void put(int64_t v, size_t width) {
        // A field wider than 64 bits (a spare) has zeros above the value's bits.
        for (size_t b = width; b-- > 0;) bits += char('0' + (b < 64 ? (uint64_t(v) >> b) & 1 : 0));
    }
    void text(const std::string& s) {
        // The low six bits undo sixBitCharacter(): 1 becomes 'A' (65), and 65 & 63 is 1 again,
        // while '?' (63) stays 63.
        for (char c : s) put(static_cast<unsigned char>(c) & 63, 6);
    }
    template <class T>
    void operator()(af::UInt k, const T& v) {
        put(int64_t(v), k.bits);
    }
    void operator()(af::Flag k, bool v) { put(v, k.bits); }
    void operator()(af::Text, const std::string& v) { text(v); }
    void operator()(af::OptionalUInt k, int v) { put(v, k.bits); }
    void operator()(af::TrailingText, const std::string& v) { text(v); }
    // Only the raw number is sent. The scaled value is left out, so the decoder has to work it out
    // and cannot simply return it.
    void operator()(af::Tenths k, int raw, double) { put(raw, k.bits); }
    void operator()(af::RateOfTurn k, int raw, double) { put(raw, k.bits); }
    void operator()(af::Position k, const ais::Position& p) { position(k.bits, p); }
    void operator()(af::CoarsePosition k, const ais::Position& p) { position(k.bits, p); }
    void operator()(af::Data, const std::vector<uint8_t>& data, int dataBits) {
        // Reads the bytes from the top bit down, matching how MessageFiller packs them: bit 9 is
        // bit 6 of byte 1.
        for (int i = 0; i < dataBits; ++i) put((data[size_t(i / 8)] >> (7 - i % 8)) & 1, 1);
    }
    void operator()(af::Spare k) { put(0, k.bits); }

    void position(size_t bits, const ais::Position& p) {
        // The split must match MessageFiller::position(), otherwise the raw values would be cut at
        // the wrong bit.
        put(p.longitudeRaw, (bits + 1) / 2);
        put(p.latitudeRaw, bits / 2);
    }
};

// Every member as exact text.
struct MessageValues {
    std::vector<std::string> values;

    // Takes a variable number of members because some kinds fill two, such as a raw number with
    // its scaled value. Each member gets its own entry.
    template <class Kind, class... Members>
    void operator()(Kind, const Members&... members) {
        (values.push_back(text(members)), ...);
    }
    void operator()(af::Spare) {}

    static std::string text(int v) { return std::to_string(v); }
    static std::string text(bool v) { return v ? "true" : "false"; }
    static std::string text(double v) { return exact(v); }
    static std::string text(const std::string& v) { return "'" + v + "'"; }
    static std::string text(const ais::Position& p) {
        return exact(p.longitude) + " " + exact(p.latitude) + " " + std::to_string(p.longitudeRaw) + " " +
               std::to_string(p.latitudeRaw);
    }
    static std::string text(const std::vector<uint8_t>& data) {
        std::string s;
        // The dot after each byte keeps lists apart that would otherwise read alike, such as 1, 23
        // and 12, 3.
        for (uint8_t b : data) s += std::to_string(b) + ".";
        return s;
    }
};

// Type, part number and MMSI of a message of each layout.
struct Header {
    int type;
    int part;
    int32_t mmsi;
};

// Finds the headers by asking layoutOf() about all 64 types, four part numbers and two MMSIs, so
// the test needs no list of its own of which type uses which layout.
std::vector<Header> headersOf(ais::Layout layout) {
    std::vector<Header> out;
    for (int type = 0; type < 64; ++type)
        for (int part = 0; part < 4; ++part)
            for (int32_t mmsi : {235000000, 985000000}) {
                auto l = ais::layoutOf(type, part, mmsi);
                // The part number is written only into a static data report, so for types other
                // than 24 one part is enough. Keeping all four would repeat the same header.
                if (l && *l == layout && (type == 24 || part == 0)) out.push_back({type, part, mmsi});
            }
    return out;
}

struct EncodedMessage {
    std::string bits;
    std::vector<std::string> values;
};

template <ais::Layout L>
EncodedMessage randomMessage(std::mt19937& rng, const Header& h) {
    using Message = ais::LayoutOf<L>;
    typename Message::Body body;
    Message::forEachField(body, MessageFiller(rng));
    // The random part number is replaced before anything is encoded. It helps to choose the
    // layout, so a value other than the header's could make the decoder read the bits as another
    // layout.
    if constexpr (std::is_same_v<typename Message::Body, ais::StaticDataReport>) body.partNumber = h.part;
    MessageEncoder e;
    // The common start of 6 + 2 + 30 = 38 bits is written by hand, and the layout's fields follow
    // it. The two middle bits are random and are not compared afterwards.
    e.put(h.type, 6);
    e.put(int(rng() % 4), 2);
    e.put(h.mmsi, 30);
    Message::forEachField(body, e);
    MessageValues v;
    Message::forEachField(body, v);
    return {e.bits, v.values};
}

aistest::BitWriter armoured(const std::string& bits) {
    aistest::BitWriter w;
    // Each character '0' or '1' becomes one bit, so message lengths that are not a multiple of six
    // are kept exactly.
    for (char b : bits) w.u(uint64_t(b - '0'), 1);
    return w;
}

// Passes the layout as an integral_constant, so the callback can take it from the argument's type
// and use it as a template argument. A plain enum value would not allow that.
template <int I = 0, class F>
void forEachLayout(F&& f) {
    if constexpr (I < ais::kLayoutCount) {
        f(std::integral_constant<ais::Layout, ais::Layout(I)>{});
        forEachLayout<I + 1>(f);
    }
}

TEST(AisTable, EveryLayoutEncodesAndDecodesBackEveryField) {
    std::mt19937 rng(2474);
    std::set<int> types;
    int layouts = 0;
    forEachLayout([&](auto layout) {
        constexpr ais::Layout L = decltype(layout)::value;
        using Message = ais::LayoutOf<L>;
        SCOPED_TRACE(Message::name);
        const std::vector<Header> headers = headersOf(L);
        ASSERT_FALSE(headers.empty()) << "no message type has this layout";
        ++layouts;
        ais::VdmAssembler assembler;
        for (int n = 0; n < 200; ++n) {
            // The headers are taken in turn, so types that share a layout all get messages.
            const Header& h = headers[size_t(n) % headers.size()];
            types.insert(h.type);
            const EncodedMessage sent = randomMessage<L>(rng, h);
            // A message may need several sentences. The assembler must accept them all before the
            // message is taken out.
            for (const auto& line : aistest::vdmSentences(armoured(sent.bits), n % 10))
                ASSERT_EQ(assembler.addLine(line), ais::AddResult::Accepted) << line << ": " << assembler.lastError();
            ais::AisMsgPtr m = assembler.popMessage();
            ASSERT_TRUE(m);
            ASSERT_TRUE(m->ok()) << sent.bits;
            EXPECT_EQ(m->messageType, h.type);
            EXPECT_EQ(m->mmsi, h.mmsi);
            const auto* body = m->as<typename Message::Body>();
            // The pointer is null when the body has another type, so this has to come before the
            // dereference.
            ASSERT_TRUE(body);
            MessageValues got;
            Message::forEachField(*body, got);
            EXPECT_EQ(got.values, sent.values) << sent.bits;
        }
    });
    EXPECT_EQ(layouts, ais::kLayoutCount);
    // The types come from layoutOf() through headersOf(), so supporting another type there makes
    // this fail until the type is listed here.
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 9, 11, 17, 18, 19, 21, 24, 27}));
}

TEST(AisTable, AMessageShorterThanItsLayoutIsTooShort) {
    std::mt19937 rng(42);
    forEachLayout([&](auto layout) {
        constexpr ais::Layout L = decltype(layout)::value;
        using Message = ais::LayoutOf<L>;
        SCOPED_TRACE(Message::name);
        const Header h = headersOf(L).front();
        const std::string bits = randomMessage<L>(rng, h).bits;
        ASSERT_GE(bits.size(), Message::minimumBits);
        // One bit too few, exactly enough, and the full length. This fixes the limit to the bit
        // and shows that the part beyond the minimum may be missing.
        for (size_t length : {Message::minimumBits - 1, Message::minimumBits, bits.size()}) {
            auto [payload, fill] = armoured(bits.substr(0, length)).armour();
            ais::AisMsg m = ais::decodePayload(payload, fill);
            // The type is still reported for a message that is too short, although its body is
            // then only an OtherMessage.
            EXPECT_EQ(m.messageType, h.type);
            if (length < Message::minimumBits) {
                EXPECT_EQ(m.status, ais::DecodeStatus::TooShort) << length;
                EXPECT_TRUE(std::holds_alternative<ais::OtherMessage>(m.body));
            } else {
                EXPECT_TRUE(m.ok()) << length;
                EXPECT_TRUE(m.as<typename Message::Body>()) << length;
            }
        }
    });
    // A type 5 message without its DTE bit reads it as not available.
    const std::string bits = randomMessage<ais::Layout::StaticVoyageData>(rng, {5, 0, 235000000}).bits;
    // Keeps bits 0 to 421. The bit that was sent for the DTE is random, so the 1 expected below
    // has to come from the decoder's default.
    auto [payload, fill] = armoured(bits.substr(0, 422)).armour();
    ais::AisMsg m = ais::decodePayload(payload, fill);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.as<ais::StaticVoyageData>()->dte, 1);
}

} // namespace
