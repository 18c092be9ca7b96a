/*
 * Turns NMEA 0183 lines into typed sentences and typed sentences back into text. A received line
 * is first cut to its start character and freed of its tag blocks, since parse accepts only text
 * that begins with '$' or '!'. parse then checks the checksum, splits the body at its commas and
 * picks the sentence type by its tag. Reading and writing walk the same field table, one pulling
 * values out of the split fields, the other appending text fields that are joined and given a
 * checksum at the end. Nothing is kept between calls; the clock is asked only when a date comes
 * without a reference year.
 */
#include "app/nmea/nmea0183.hpp"

#include "app/core/geodesy.hpp"

#include "engine/base/civil_date.hpp"
#include "engine/base/number_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <ctime>
#include <type_traits>
#include <vector>

namespace nmea0183 {

// The parameter is moved from first, so the message is built from tag_. Members are initialised in
// the order of their declaration, so tag_ has to be declared before message_.
unknown_sentence::unknown_sentence(std::string tag)
    : tag_(std::move(tag)), message_("unknown sentence: " + tag_) {}

// The body is the text between the start character and the '*', both left out. An empty body gives
// 0; "GP" gives 0x47 ^ 0x50 = 0x17.
uint8_t checksumOf(std::string_view body) {
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    return sum;
}

namespace {

const char kHex[] = "0123456789ABCDEF";

// Takes lower case digits as well, though kHex writes upper case ones. The result -1 marks a
// character that is no hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Throws checksum_error unless `cs` is two hex digits that give the XOR of
// `body`: `malformed` and the digits quoted, or `mismatch` and the right
// digits with the ones given.
void requireChecksum(std::string_view body, std::string_view cs, const std::string& malformed,
                     const std::string& mismatch) {
    const std::optional<uint8_t> expected = checksumValue(cs);
    if (!expected) throw checksum_error(malformed + quoted(cs));
    const uint8_t actual = checksumOf(body);
    if (*expected != actual) {
        // The message names the digits worked out from the body first, then the ones in the line
        // just as they were spelled there.
        std::string msg = mismatch;
        msg += kHex[actual >> 4];
        msg += kHex[actual & 0xF];
        msg += ", got " + std::string(cs);
        throw checksum_error(msg);
    }
}

} // namespace

std::optional<uint8_t> checksumValue(std::string_view digits) {
    // The length is tested first, so that both digits exist when they are indexed. "1f" gives 1 *
    // 16 + 15 = 31.
    if (digits.size() != 2 || hexValue(digits[0]) < 0 || hexValue(digits[1]) < 0) return std::nullopt;
    return uint8_t(hexValue(digits[0]) * 16 + hexValue(digits[1]));
}

std::string withChecksum(std::string_view s) {
    std::string out(s);
    // The first character is the start character and does not count in the sum. The test for empty
    // text is needed because substr(1) of an empty view throws.
    uint8_t sum = checksumOf(s.empty() ? s : s.substr(1));
    out += '*';
    out += kHex[sum >> 4];
    out += kHex[sum & 0xF];
    return out;
}

bool isValidTalker(std::string_view talker) {
    if (talker.size() != 2) return false;
    for (char c : talker)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void checkTalker(std::string_view talker) {
    if (!isValidTalker(talker))
        throw std::invalid_argument("invalid talker id: " + quoted(talker));
}

// Rounds to three decimals and then takes off the zeros that say nothing: 12.3 goes from "12.300"
// to "12.3", and 5 from "5.000" to "5".
std::string formatNumber(double v) {
    std::string s = navgl::util::formatFixed(v, 3);
    auto dot = s.find('.');
    // Zeros are stripped only behind a decimal point; without this test a whole number such as 100
    // would shrink to 1.
    if (dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A small negative value such as -0.0004 has become "-0" by now and goes out without its sign.
    if (s == "-0") s = "0";
    return s;
}

namespace {

// A text field (a waypoint name) holds none of the characters that frame a
// sentence; read or written, such a field is refused, so that what is read
// can be written again.
void checkTextField(std::string_view s) {
    for (char c : s)
        if (c == ',' || c == '*' || c == '$' || c == '!' || c == '\r' || c == '\n')
            throw field_error("reserved character in text field: " + quoted(s));
}

// ---------------------------------------------------------------- reading

class FieldReader {
public:
    // The fields are views into the text given to parse, so a reader must not outlive that text.
    // Index 0 is the first field after the address.
    FieldReader(std::vector<std::string_view> fields, int referenceYear)
        : f_(std::move(fields)), referenceYear_(referenceYear) {}

    size_t size() const { return f_.size(); }

    void expectCount(size_t minCount, size_t maxCount, const char* tag) const {
        if (f_.size() < minCount || f_.size() > maxCount)
            throw field_error(std::string(tag) + ": wrong number of fields (" +
                              navgl::util::formatInteger(uint64_t(f_.size())) + ")");
    }

    // An index past the end reads as an empty field. Optional fields left off the end of a
    // sentence therefore come out as absent values, the same as empty ones.
    std::string_view raw(size_t i) const { return i < f_.size() ? f_[i] : std::string_view(); }

    OptDouble number(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        // This test comes before the parser so that spellings such as "1e5", "inf" or "nan" are
        // refused whatever the parser would make of them.
        for (char c : s)
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'))
                throw field_error("invalid number in field " + navgl::util::formatInteger(uint64_t(i + 1)) +
                                  ": " + quoted(s));
        auto v = navgl::util::parseDouble(s);
        // Text like "1-2" passes the character test above, so the parser's verdict is still
        // needed. Fields are counted from 1 in the messages.
        if (!v || !std::isfinite(*v))
            throw field_error("invalid number in field " + navgl::util::formatInteger(uint64_t(i + 1)) +
                              ": " + quoted(s));
        return v;
    }

    OptInt integer(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        auto v = navgl::util::parseInt(s);
        if (!v)
            throw field_error("invalid integer in field " + navgl::util::formatInteger(uint64_t(i + 1)) +
                              ": " + quoted(s));
        return v;
    }

    // An empty field is an absent letter, but a field of two or more characters is an error and is
    // not cut to its first one.
    OptChar letter(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        if (s.size() != 1)
            throw field_error("invalid character field " + navgl::util::formatInteger(uint64_t(i + 1)) +
                              ": " + quoted(s));
        return s[0];
    }

    std::string text(size_t i) const {
        checkTextField(raw(i));
        return std::string(raw(i));
    }

    // ddmm.mmmm (lat, degreeDigits 2) or dddmm.mmmm (lon, 3) with its letter.
    OptDouble coordinate(size_t valueIndex, size_t letterIndex, bool latitude) const {
        // Both fields are read before either is judged, so a malformed number or a wrong
        // hemisphere letter is reported even when the other field is empty.
        OptDouble v = number(valueIndex);
        OptChar h = letter(letterIndex);
        if (h) {
            bool ok = latitude ? (*h == 'N' || *h == 'S') : (*h == 'E' || *h == 'W');
            if (!ok) throw field_error("invalid hemisphere: " + quoted(raw(letterIndex)));
        }
        // Half a coordinate counts as none: a value without its letter, or a letter without its
        // value, gives no position and no error.
        if (!v || !h) return std::nullopt;
        // The side of the equator or of Greenwich comes from the letter alone, so a signed value
        // is refused.
        if (*v < 0) throw std::out_of_range("negative coordinate: " + quoted(raw(valueIndex)));
        // Degrees and minutes are read from the text apart, so that no
        // rounding of the combined number leaks into the minutes.
        std::string_view text = raw(valueIndex);
        size_t dot = text.find('.');
        size_t minutesStart = (dot == std::string_view::npos ? text.size() : dot);
        // The minutes start two digits before the point. In "4807.038" the point is at 4, so the
        // degrees are "48" and the minutes "07.038", which makes 48 + 7.038 / 60 = 48.1173. With
        // two digits or fewer before the point the whole text is minutes and the degrees are 0.
        minutesStart = minutesStart >= 2 ? minutesStart - 2 : 0;
        auto degreesPart = minutesStart > 0 ? navgl::util::parseDouble(text.substr(0, minutesStart)) : OptDouble(0.0);
        auto minutesPart = navgl::util::parseDouble(text.substr(minutesStart));
        if (!degreesPart || !minutesPart || *minutesPart < 0)
            throw field_error("invalid coordinate: " + quoted(text));
        double degrees = *degreesPart;
        double minutes = *minutesPart;
        // Text of the wrong form throws field_error; text that reads well but names an impossible
        // value throws std::out_of_range. The time and date readers keep to the same split.
        if (minutes >= 60.0) throw std::out_of_range("minutes out of range: " + quoted(raw(valueIndex)));
        double result = degrees + minutes / 60.0;
        // The limits themselves are valid, so "9000.000" is a latitude while "9000.001" is not.
        if (result > (latitude ? 90.0 : 180.0))
            throw std::out_of_range((latitude ? "latitude out of range: " : "longitude out of range: ") +
                                    quoted(raw(valueIndex)));
        // For zero the minus sign gives -0.0, which still remembers S or W. The canonical writer
        // gets the letter back from that sign bit.
        return (*h == 'S' || *h == 'W') ? -result : result;
    }

    std::optional<Time> time(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        // The form is hhmmss, with an optional point and further digits. The digits are proved
        // here because the arithmetic below subtracts '0' from them unchecked.
        bool ok = s.size() >= 6;
        for (size_t k = 0; ok && k < 6; ++k) ok = s[k] >= '0' && s[k] <= '9';
        if (ok && s.size() > 6) {
            ok = s[6] == '.';
            for (size_t k = 7; ok && k < s.size(); ++k) ok = s[k] >= '0' && s[k] <= '9';
        }
        if (!ok) throw field_error("invalid time: " + quoted(s));
        Time t;
        t.hour = (s[0] - '0') * 10 + (s[1] - '0');
        t.minute = (s[2] - '0') * 10 + (s[3] - '0');
        auto seconds = navgl::util::parseDouble(s.substr(4));
        if (!seconds) throw field_error("invalid time: " + quoted(s));
        t.second = *seconds;
        // Seconds may run up to, but not reach, 61, so that a leap second such as 23:59:60.5 is
        // accepted.
        if (t.hour > 23 || t.minute > 59 || t.second >= 61.0)
            throw std::out_of_range("time out of range: " + quoted(s));
        return t;
    }

    std::optional<Date> date(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        bool ok = s.size() == 6;
        for (size_t k = 0; ok && k < 6; ++k) ok = s[k] >= '0' && s[k] <= '9';
        if (!ok) throw field_error("invalid date: " + quoted(s));
        Date d;
        // The order is ddmmyy. The full year has to be known before the day is judged, since only
        // the year tells whether 29 February exists.
        d.day = (s[0] - '0') * 10 + (s[1] - '0');
        d.month = (s[2] - '0') * 10 + (s[3] - '0');
        int yy = (s[4] - '0') * 10 + (s[5] - '0');
        // The clock is read only for a sentence that carries a date.
        d.year = fullYear(yy, referenceYear_ != 0 ? referenceYear_ : referenceYearOfClock(currentUtcYear()));
        // A day the month does not have (31 April, 29 February of a
        // common year) is out of range too, not a day of the next month.
        if (!navgl::isValidCivilDate(d.year, d.month, d.day))
            throw std::out_of_range("date out of range: " + quoted(s));
        return d;
    }

    // A value with a fixed unit letter in the next field ("12.3,M"); the
    // letter, when present, must be the expected one.
    OptDouble withUnit(size_t i, char unit) const {
        // The letter is looked at before the number, so a wrong unit is an error even beside an
        // empty value. An empty or absent letter is accepted.
        OptChar u = letter(i + 1);
        if (u && *u != unit)
            throw field_error(std::string("unexpected unit ") + quoted(raw(i + 1)) + ", expected " + unit);
        return number(i);
    }

private:
    std::vector<std::string_view> f_;
    int referenceYear_;
};

// ---------------------------------------------------------------- writing

class FieldWriter {
public:
    // For a peer zero degrees is north and east, whatever its sign; the
    // canonical text keeps the hemisphere that was read ("0000.0000,S").
    explicit FieldWriter(bool forPeer) : forPeer_(forPeer) {}
    // An absent value still takes up its fields as empty text, so that the fields behind it keep
    // their positions.
    void empty() { f_.emplace_back(); }
    void text(const std::string& s) {
        f_.push_back(s);
        // The index is noted because finish may shorten text fields but must leave numbers and
        // letters whole.
        texts_.push_back(f_.size() - 1);
    }
    void letter(const OptChar& c) { f_.push_back(c ? std::string(1, *c) : std::string()); }
    void number(const OptDouble& v) {
        // Infinity and NaN have no spelling that the reader would accept, so they are written like
        // an absent value.
        f_.push_back(v && std::isfinite(*v) ? formatNumber(*v) : std::string());
    }
    void bearing(const OptDouble& v) {
        if (!v || !std::isfinite(*v)) return empty();
        std::string s = formatNumber(*v);
        // The test is on the rounded text, not on the number: 359.9996 is formatted as "360" and
        // has to go out as "0" too.
        if (s == "360") s = "0";
        f_.push_back(s);
    }
    void integer(const OptInt& v) { f_.push_back(v ? navgl::util::formatInteger(*v) : std::string()); }
    void withUnit(const OptDouble& v, char unit) {
        number(v);
        // The unit goes out only beside a finite number, so a lone letter does not follow an empty
        // value. The field itself is written either way.
        f_.push_back(v && std::isfinite(*v) ? std::string(1, unit) : std::string());
    }
    void bearingWithRef(const OptDouble& v, const OptChar& ref) {
        bearing(v);
        letter(ref);
    }
    void coordinate(const OptDouble& given, bool latitude) {
        // A longitude east or west of +-180 (a place on the map's next world
        // copy) goes out on its meridian in [-180, 180).
        const OptDouble v = given && !latitude ? OptDouble(qov::geodesy::normalLongitude(*given)) : given;
        // A position that cannot be written, such as a latitude of 91, becomes two empty fields
        // and not an exception.
        if (!v || !std::isfinite(*v) || std::fabs(*v) > (latitude ? 90.0 : 180.0)) {
            empty();
            empty();
            return;
        }
        // Work in 1/10000 minute so that rounding carries into the degrees.
        long long total = std::llround(std::fabs(*v) * 600000.0);
        long long degrees = total / 600000;
        long long rest = total % 600000;
        long long minutes = rest / 10000;
        long long frac = rest % 10000;
        char buf[32];
        int w = latitude ? 2 : 3;
        std::string s;
        // The degrees are filled with zeros to a fixed width, two for latitude and three for
        // longitude, because the reader finds the minutes by their place before the point.
        std::string d = navgl::util::formatInteger(int64_t(degrees));
        while (int(d.size()) < w) d.insert(d.begin(), '0');
        s += d;
        // The remainders above keep minutes below 60 and frac below 10000, so each of these
        // characters is a single decimal digit.
        buf[0] = char('0' + minutes / 10);
        buf[1] = char('0' + minutes % 10);
        buf[2] = '.';
        buf[3] = char('0' + frac / 1000);
        buf[4] = char('0' + (frac / 100) % 10);
        buf[5] = char('0' + (frac / 10) % 10);
        buf[6] = char('0' + frac % 10);
        s.append(buf, 7);
        f_.push_back(s);
        // Sent, zero (also -0.0, and a small negative value written as
        // zero) is north and east.
        const bool negative = forPeer_ ? *v < 0 && total != 0 : std::signbit(*v);
        f_.emplace_back(1, latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E'));
    }
    void time(const std::optional<Time>& t) {
        if (!t) return empty();
        // Fractions of a second are cut off, not rounded: 59.9 is written as 59, so nothing has to
        // carry into the minute. The digit arithmetic below holds for parts from 0 to 99.
        int sec = int(std::floor(t->second));
        char buf[7] = {char('0' + t->hour / 10), char('0' + t->hour % 10), char('0' + t->minute / 10),
                       char('0' + t->minute % 10), char('0' + sec / 10), char('0' + sec % 10), 0};
        f_.emplace_back(buf, 6);
    }
    void date(const std::optional<Date>& d) {
        if (!d) return empty();
        // The second remainder keeps the two digits from going negative for a year below zero;
        // 2026 simply gives 26.
        int yy = ((d->year % 100) + 100) % 100;
        char buf[7] = {char('0' + d->day / 10), char('0' + d->day % 10), char('0' + d->month / 10),
                       char('0' + d->month % 10), char('0' + yy / 10), char('0' + yy % 10), 0};
        f_.emplace_back(buf, 6);
    }

    // A limited sentence is at most kMaxSentenceLength characters with its
    // line end: text fields (names) too long for that are cut, the longest
    // first; one that is too long without them throws std::length_error.
    std::string finish(std::string_view talker, const char* tag, bool limited) {
        // Counts the start character, the address, three for '*' and its two digits, and two for
        // the line end, which is not part of the returned text. The loop below adds each field
        // with its comma.
        size_t length = 1 + talker.size() + std::strlen(tag) + 3 + 2;
        for (const auto& f : f_) length += 1 + f.size();
        while (limited && length > kMaxSentenceLength) {
            std::string* longest = nullptr;
            for (const size_t i : texts_)
                if (!longest || f_[i].size() > longest->size()) longest = &f_[i];
            // Nothing is left to cut when the sentence has no text field or when even the longest
            // one is empty.
            if (!longest || longest->empty())
                throw std::length_error(std::string(tag) + ": sentence longer than " +
                                        std::to_string(kMaxSentenceLength) + " characters");
            longest->pop_back();
            --length;
        }
        std::string s = "$";
        s += talker;
        s += tag;
        for (const auto& f : f_) {
            s += ',';
            s += f;
        }
        return withChecksum(s);
    }

private:
    const bool forPeer_;
    std::vector<std::string> f_;
    std::vector<size_t> texts_; // indexes of the text fields in f_
};

// ------------------------------------------------------- by the field table

// Reads the values of one sentence in table order, each from as many fields
// as its kind takes.
class SentenceReader {
public:
    // The FieldReader is held by reference and must outlive this object. The tag serves only the
    // error text.
    SentenceReader(const FieldReader& r, const char* tag) : r_(r), tag_(tag) {}

    // The first argument picks the overload by its type. Each overload calls take once, so the
    // calls have to come in the order of the fields in the sentence.
    void operator()(field::Time, std::optional<Time>& v) { v = r_.time(take<field::Time>()); }
    void operator()(field::Date, std::optional<Date>& v) { v = r_.date(take<field::Date>()); }
    void operator()(field::Latitude, OptDouble& v) {
        size_t i = take<field::Latitude>();
        v = r_.coordinate(i, i + 1, true);
    }
    void operator()(field::Longitude, OptDouble& v) {
        size_t i = take<field::Longitude>();
        v = r_.coordinate(i, i + 1, false);
    }
    void operator()(field::Integer, OptInt& v) { v = r_.integer(take<field::Integer>()); }
    void operator()(field::Number, OptDouble& v) { v = r_.number(take<field::Number>()); }
    // A bearing is read like any number, 360 included; the kind makes a difference only in
    // writing, where 360 becomes 0.
    void operator()(field::Bearing, OptDouble& v) { v = r_.number(take<field::Bearing>()); }
    void operator()(field::Letter, OptChar& v) { v = r_.letter(take<field::Letter>()); }
    void operator()(field::TrailingLetter, OptChar& v) { v = r_.letter(take<field::TrailingLetter>()); }
    void operator()(field::Text, std::string& v) { v = r_.text(take<field::Text>()); }
    void operator()(field::WithUnit k, OptDouble& v) { v = r_.withUnit(take<field::WithUnit>(), k.unit); }
    void operator()(field::BearingWithUnit k, OptDouble& v) {
        v = r_.withUnit(take<field::BearingWithUnit>(), k.unit);
    }
    void operator()(field::Variation, OptDouble& v) {
        size_t i = take<field::Variation>();
        OptDouble var = r_.number(i);
        OptChar varDir = r_.letter(i + 1);
        if (varDir && *varDir != 'E' && *varDir != 'W') throw field_error("invalid variation direction");
        // West is stored as negative: "3.1,W" gives -3.1. If the value or the letter is missing, v
        // is left as it was.
        if (var && varDir) v = *varDir == 'W' ? -*var : *var;
    }
    void operator()(field::Celsius, OptDouble& v) {
        size_t i = take<field::Celsius>();
        OptChar unit = r_.letter(i + 1);
        if (unit && *unit != 'C')
            throw field_error(std::string(tag_) + ": unit must be C, got " + quoted(r_.raw(i + 1)));
        v = r_.number(i);
    }

private:
    // Index of the first field of the next value.
    template <class Kind>
    size_t take() {
        // Hands out the current position and moves past the whole value. The width of a kind must
        // equal the number of fields its overload looks at, or every later value is read from the
        // wrong place.
        size_t i = next_;
        next_ += Kind::width;
        return i;
    }

    const FieldReader& r_;
    const char* tag_;
    size_t next_ = 0;
};

// Writes the values of one sentence in table order.
class SentenceWriter {
public:
    explicit SentenceWriter(FieldWriter& w) : w_(w) {}

    void operator()(field::Time, const std::optional<Time>& v) { w_.time(v); }
    void operator()(field::Date, const std::optional<Date>& v) { w_.date(v); }
    void operator()(field::Latitude, const OptDouble& v) { w_.coordinate(v, true); }
    void operator()(field::Longitude, const OptDouble& v) { w_.coordinate(v, false); }
    void operator()(field::Integer, const OptInt& v) { w_.integer(v); }
    void operator()(field::Number, const OptDouble& v) { w_.number(v); }
    void operator()(field::Bearing, const OptDouble& v) { w_.bearing(v); }
    void operator()(field::Letter, const OptChar& v) { w_.letter(v); }
    void operator()(field::TrailingLetter, const OptChar& v) {
        // An absent trailing letter leaves out the field and its comma, where an ordinary letter
        // leaves an empty field. Reading accepts this because a field past the end counts as
        // empty.
        if (v) w_.letter(v);
    }
    void operator()(field::Text, const std::string& v) {
        // Checked before the text joins the sentence: a comma inside a name would shift the fields
        // behind it, and a '*' would be taken for the start of the checksum.
        checkTextField(v);
        w_.text(v);
    }
    void operator()(field::WithUnit k, const OptDouble& v) { w_.withUnit(v, k.unit); }
    void operator()(field::BearingWithUnit k, const OptDouble& v) {
        w_.bearingWithRef(v, v ? OptChar(k.unit) : std::nullopt);
    }
    void operator()(field::Variation, const OptDouble& v) {
        // The sign goes into the letter and the number is written without it, the reverse of
        // reading: -3.1 becomes "3.1,W".
        if (v && std::isfinite(*v)) {
            w_.number(std::fabs(*v));
            w_.letter(*v < 0 ? 'W' : 'E');
        } else {
            w_.empty();
            w_.empty();
        }
    }
    void operator()(field::Celsius, const OptDouble& v) { w_.withUnit(v, 'C'); }

private:
    FieldWriter& w_;
};

// The tag and the field counts of each sentence type.
template <class Type>
struct Shape;
// Each row of the table becomes one Shape specialisation here; the Fields column is not used in
// this expansion. parse defines the same macro with another body, so the name must be free again
// by then.
#define NMEA_SENTENCE(Type, TagText, MinFields, MaxFields, Fields) \
    template <>                                                    \
    struct Shape<Type> {                                           \
        static constexpr const char* tag = TagText;                \
        static constexpr size_t minFields = MinFields;             \
        static constexpr size_t maxFields = MaxFields;             \
    };
#include "app/nmea/nmea0183_sentences.def"

template <class Type>
Type readSentence(const FieldReader& r) {
    // The count is checked before any value is read, because missing fields would otherwise pass
    // silently as empty ones.
    r.expectCount(Shape<Type>::minFields, Shape<Type>::maxFields, Shape<Type>::tag);
    Type s;
    forEachField(s, SentenceReader(r, Shape<Type>::tag));
    return s;
}

} // namespace

int fullYear(int twoDigitYear, int referenceYear) {
    // The year with these last two digits in [referenceYear - 50, referenceYear + 49].
    const int low = referenceYear - 50;
    const int lowTwoDigits = ((low % 100) + 100) % 100;
    // For the reference year 2026 the range starts at 1976: 75 gives 1976 + 99 = 2075, 76 gives
    // 1976 and 26 gives 2026. Adding 100 before the last remainder keeps the offset from going
    // negative when the digits lie below those of the first year.
    return low + ((twoDigitYear - lowTwoDigits) % 100 + 100) % 100;
}

// Uses UTC and not local time, so the result does not depend on the time zone of the computer. The
// calls below fill the local tm, and tm_year counts from 1900.
int currentUtcYear() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return tm.tm_year + 1900;
}

std::string_view trimToSentence(std::string_view line) {
    // A backslash opens a tag block and so counts as a start as well. A line with none of the
    // three characters is not emptied; it stays for parse to refuse.
    const size_t start = line.find_first_of("$!\\");
    if (start != std::string_view::npos) line.remove_prefix(start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\0')) line.remove_suffix(1);
    return line;
}

namespace {

// A sentence number or count of a group: 1 to 99.
int groupNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 2) return 0;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

void setGroup(TagBlockFields& fields, std::string_view sentence, std::string_view size, std::string_view id) {
    const int n = groupNumber(sentence), t = groupNumber(size);
    // A size that failed to read is 0 and is caught by n > t, as n is at least 1 there. A refused
    // group changes nothing, so values from an earlier parameter stay.
    if (n < 1 || n > t || id.empty()) return;
    fields.groupSentence = n;
    fields.groupSize = t;
    fields.groupId.assign(id);
}

// The parameters of one block (its text before the '*'), comma separated.
void readTagParameters(std::string_view text, TagBlockFields& fields) {
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view parameter = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t colon = parameter.find(':');
        // A parameter without a colon is passed over, and so is one with an unknown code; neither
        // is an error.
        if (colon == std::string_view::npos) continue;
        const std::string_view code = parameter.substr(0, colon), value = parameter.substr(colon + 1);
        if (code == "s") {
            if (!value.empty()) fields.source.assign(value);
        } else if (code == "g") {
            const size_t first = value.find('-');
            // When there is no first dash npos is handed on as it is, because npos + 1 would wrap
            // to 0 and start the search again from the front.
            const size_t second = first == std::string_view::npos ? first : value.find('-', first + 1);
            // "g:1-2-1234" is sentence 1 of 2 in group 1234. Only the first two dashes divide, so
            // further ones stay in the id.
            if (second != std::string_view::npos)
                setGroup(fields, value.substr(0, first), value.substr(first + 1, second - first - 1),
                         value.substr(second + 1));
        } else if (const size_t g = code.find('G'); g != std::string_view::npos) {
            // The other spelling puts the numbers in the code: "1G2:1234" means the same group as
            // "g:1-2-1234".
            setGroup(fields, code.substr(0, g), code.substr(g + 1), value);
        }
    }
}

} // namespace

std::string_view skipTagBlocks(std::string_view line, TagBlockFields* fields) {
    // Several blocks may stand in a row. If a later one sets a value again, it replaces the
    // earlier one.
    while (!line.empty() && line.front() == '\\') {
        const size_t end = line.find('\\', 1);
        if (end == std::string_view::npos) throw checksum_error("tag block not closed");
        const std::string_view block = line.substr(1, end - 1);
        const size_t star = block.rfind('*');
        if (star == std::string_view::npos) throw checksum_error("tag block checksum missing");
        requireChecksum(block.substr(0, star), block.substr(star + 1), "tag block checksum malformed: ",
                        "tag block checksum mismatch: expected ");
        // Parameters are read only after their own block has passed its checksum. If a later block
        // throws, the values of the blocks before it are already in fields.
        if (fields) readTagParameters(block.substr(0, star), *fields);
        line.remove_prefix(end + 1);
    }
    return line;
}

Sentence parse(std::string_view text, ChecksumCheck check, int referenceYear) {
    if (text.empty() || (text[0] != '$' && text[0] != '!'))
        throw std::runtime_error("sentence does not start with '$' or '!'");
    std::string_view body = text.substr(1);
    auto star = body.rfind('*');
    if (star != std::string_view::npos) {
        std::string_view cs = body.substr(star + 1);
        // The '*' and what follows are cut off even when no checksum is required; the digits are
        // then not looked at.
        body = body.substr(0, star);
        if (check == ChecksumCheck::Required) requireChecksum(body, cs, "malformed checksum: ", "checksum mismatch: expected ");
    } else if (check == ChecksumCheck::Required) {
        throw checksum_error("checksum missing");
    }

    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            // The rest after the last comma is a field even when empty, so the list has at least
            // one entry and front() below is valid also for an empty body.
            fields.push_back(body.substr(start));
            break;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
    std::string_view address = fields.front();
    if (address.size() < 2) throw std::runtime_error("invalid address field: " + quoted(address));
    for (char c : address)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            throw std::runtime_error("invalid address field: " + quoted(address));
    // Proprietary sentences ("$P" + maker + type) and other address forms
    // are sentences this codec does not know.
    if (address.size() != 5 || address[0] == 'P') throw unknown_sentence(std::string(address));
    std::string tag(address.substr(2));
    // The address is taken out so that index 0 is the first data field. The address view stays
    // usable, as it points into the text and not into the list.
    fields.erase(fields.begin());
    FieldReader r(std::move(fields), referenceYear);

    Sentence s;
    s.talker = std::string(address.substr(0, 2));
    // Sentences starting with '!' get this far only with a valid checksum and address. The
    // exception carries the three letters of the tag, while the one above carries the whole
    // address.
    if (text[0] == '!') throw unknown_sentence(tag);
// Here each table row becomes a test of the tag that reads the matching type and returns. Errors
// from the fields go straight to the caller.
#define NMEA_SENTENCE(Type, TagText, MinFields, MaxFields, Fields) \
    if (tag == TagText) {                                           \
        s.body = readSentence<Type>(r);                             \
        return s;                                                   \
    }
#include "app/nmea/nmea0183_sentences.def"
    throw unknown_sentence(tag);
}

const char* tagOf(const SentenceBody& body) {
    // The type held by the variant selects the tag at compile time for each alternative. The
    // returned text is a literal and stays valid for the life of the program.
    return std::visit([](const auto& v) { return Shape<std::decay_t<decltype(v)>>::tag; }, body);
}

namespace {

std::string formatted(const SentenceBody& body, std::string_view talker, bool limited) {
    checkTalker(talker);
    // The one flag switches two things together: the length limit in finish, and the rule that
    // zero degrees goes out as north and east.
    FieldWriter w(limited);
    std::visit([&](const auto& v) { forEachField(v, SentenceWriter(w)); }, body);
    return w.finish(talker, tagOf(body), limited);
}

} // namespace

// Does not limit the length, so names stay whole and the text can be longer than a sentence fit to
// be sent.
std::string format(const SentenceBody& body, std::string_view talker) { return formatted(body, talker, false); }

// Shortens names to keep within the limit, so reading the text back may give a shorter name than
// the one in body. The line end is not included, though its two characters are counted.
std::string formatToSend(const SentenceBody& body, std::string_view talker) { return formatted(body, talker, true); }

} // namespace nmea0183
