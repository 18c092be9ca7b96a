#pragma once

// NMEA 0183 sentence codec: checksum, parsing of the sentences the plotter
// reads (GGA, RMC, GLL, MWD, MWV, DBT, DPT, MTW) and formatting of the
// sentences it writes to an autopilot (RMB, RMC, APB, XTE, BWC, WPL). Every
// type parses and formats from one field list (nmea0183_sentences.def), so
// each one round trips.
//
// Field formats:
//   latitude   ddmm.mmmm  (two degree digits, minutes with four decimals)
//   longitude  dddmm.mmmm (three degree digits, minutes with four decimals);
//              one beyond +-180 is written on its meridian in [-180, 180)
//              (181.5 as 17830.0000,W), one that is not finite left empty
//   time       hhmmss     (parsing also takes hhmmss.sss; written without fraction)
//   date       ddmmyy     (a two-digit year is read in the century that puts it
//                          nearest the reference year, the computer's clock
//                          unless the caller gives one: within 50 years before
//                          it and 49 after; a clock before kEarliestClockYear
//                          counts as that year)
//   numbers    fixed point rounded to three decimals, trailing zeros and a
//              trailing point removed ("12.5", "3", "0.125", "-1.2"); never
//              exponent notation, always '.' whatever the locale. Bearings
//              that round up to 360 are written as 0.
//
// Errors (all derive from std::exception, so callers can tell them apart):
//   unknown_sentence      the sentence tag is not one of the types above
//   std::runtime_error    broken framing: no '$' or '!', bad address field
//   checksum_error        checksum missing, malformed or wrong (std::invalid_argument)
//   field_error           wrong field count, a field that does not parse or a
//                         text field holding ',', '*', '$', '!', CR or LF
//                         (std::invalid_argument)
//   std::length_error     (formatToSend) a sentence longer than
//                         kMaxSentenceLength once its text fields are cut to nothing
//   std::out_of_range     a value that parses but lies outside its range
//                         (latitude above 90, minutes of 60 or more, hour 24,
//                         31 April, 29 February of a common year...)
//   std::invalid_argument a talker id that is not two upper-case letters or digits

#include "engine/base/export.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace nmea0183 {

class QOV_EXPORT unknown_sentence : public std::exception {
public:
    explicit unknown_sentence(std::string tag);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& tag() const { return tag_; }

private:
    std::string tag_;
    std::string message_;
};

class QOV_EXPORT checksum_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class QOV_EXPORT field_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// XOR of the characters between the start character and '*'.
QOV_EXPORT uint8_t checksumOf(std::string_view body);
// The value of a checksum's two hex digits (either case); none for anything else.
QOV_EXPORT std::optional<uint8_t> checksumValue(std::string_view digits);

// Appends "*HH" to a sentence that has its start character but no checksum.
QOV_EXPORT std::string withChecksum(std::string_view sentenceWithoutChecksum);

// True when `talker` is two characters, each 'A'-'Z' or '0'-'9'.
QOV_EXPORT bool isValidTalker(std::string_view talker);

// Checks a talker id; throws std::invalid_argument when it is not valid.
QOV_EXPORT void checkTalker(std::string_view talker);

enum class Hemisphere : char { North = 'N', South = 'S', East = 'E', West = 'W' };

struct Time {
    int hour = 0;
    int minute = 0;
    double second = 0; // may carry a fraction when parsed
    bool operator==(const Time& o) const { return hour == o.hour && minute == o.minute && second == o.second; }
};

struct Date {
    int day = 1;
    int month = 1;
    int year = 2000; // full year
    bool operator==(const Date& o) const { return day == o.day && month == o.month && year == o.year; }
};

// A position value is signed decimal degrees, north and east positive. It is
// present only when both the number and its hemisphere letter are present.
using OptDouble = std::optional<double>;
using OptChar = std::optional<char>;
using OptInt = std::optional<int>;

// Field kinds of the sentence table (nmea0183_sentences.def, where each kind
// is described): the type of the struct member and the number of
// comma-separated fields the value takes in the sentence.
namespace field {
struct Time { using Value = std::optional<nmea0183::Time>; static constexpr size_t width = 1; };
struct Date { using Value = std::optional<nmea0183::Date>; static constexpr size_t width = 1; };
struct Latitude { using Value = OptDouble; static constexpr size_t width = 2; };
struct Longitude { using Value = OptDouble; static constexpr size_t width = 2; };
struct Integer { using Value = OptInt; static constexpr size_t width = 1; };
struct Number { using Value = OptDouble; static constexpr size_t width = 1; };
struct Bearing { using Value = OptDouble; static constexpr size_t width = 1; };
struct Letter { using Value = OptChar; static constexpr size_t width = 1; };
struct TrailingLetter { using Value = OptChar; static constexpr size_t width = 1; };
struct Text { using Value = std::string; static constexpr size_t width = 1; };
struct WithUnit { using Value = OptDouble; static constexpr size_t width = 2; char unit; };
struct BearingWithUnit { using Value = OptDouble; static constexpr size_t width = 2; char unit; };
struct Variation { using Value = OptDouble; static constexpr size_t width = 2; };
struct Celsius { using Value = OptDouble; static constexpr size_t width = 2; };
} // namespace field

// One struct per sentence type (Gga, Rmc, Gll, Mwd, Mwv, Dbt, Dpt, Mtw, Rmb,
// Apb, Xte, Bwc, Wpl), a member per table row, in sentence order.
#define NMEA_SENTENCE(Type, Tag, MinFields, MaxFields, Fields) \
    struct Type {                                              \
        Fields                                                 \
    };
#define NMEA_FIELD(Kind, member) field::Kind::Value member;
#define NMEA_FIELD_UNIT(Kind, member, unit) field::Kind::Value member;
#include "app/nmea/nmea0183_sentences.def"

// Calls visit(kind, member) for every value of a sentence in sentence order,
// `kind` being the table's field kind (with its unit letter where it has
// one).
#define NMEA_SENTENCE(Type, Tag, MinFields, MaxFields, Fields)  \
    template <class Visit>                                      \
    void forEachField(Type& s, Visit&& visit) {                 \
        Fields                                                  \
    }                                                           \
    template <class Visit>                                      \
    void forEachField(const Type& s, Visit&& visit) {           \
        Fields                                                  \
    }
#define NMEA_FIELD(Kind, member) visit(field::Kind{}, s.member);
#define NMEA_FIELD_UNIT(Kind, member, unit) visit(field::Kind{unit}, s.member);
#include "app/nmea/nmea0183_sentences.def"

using SentenceBody = std::variant<Gga, Rmc, Gll, Mwd, Mwv, Dbt, Dpt, Mtw, Rmb, Apb, Xte, Bwc, Wpl>;

struct Sentence {
    std::string talker; // as received ("GP", "II", ...)
    SentenceBody body;
};

enum class ChecksumCheck { Required, Ignore };

// Parses one sentence (no line end). Throws the errors listed above.
// `referenceYear` places two-digit years (see the date format above); 0
// takes the year of the computer's clock (UTC, referenceYearOfClock).
QOV_EXPORT Sentence parse(std::string_view text, ChecksumCheck check = ChecksumCheck::Required,
                          int referenceYear = 0);

// The full year of a two-digit year: the one nearest `referenceYear`, from
// referenceYear - 50 to referenceYear + 49.
QOV_EXPORT int fullYear(int twoDigitYear, int referenceYear);

// The current year of the computer's clock (UTC).
QOV_EXPORT int currentUtcYear();

// A clock that reads a year before this one was never set: a computer
// without a clock battery starts at 1970 until it finds the time. Its
// receiver's two-digit years are placed nearest this year instead, so that
// a fix of today is not dated a century back.
constexpr int kEarliestClockYear = 2025;

// The reference year of two-digit years for a clock in `clockYear`.
constexpr int referenceYearOfClock(int clockYear) {
    return clockYear < kEarliestClockYear ? kEarliestClockYear : clockYear;
}

// The line from its first '$', '!' or '\\' (a sentence or its tag block) on,
// passing over bytes before it (a NUL, line noise), and without the blanks
// and NULs some senders put after the checksum; a line without a start
// character is only trimmed at its end.
QOV_EXPORT std::string_view trimToSentence(std::string_view line);

// NMEA 0183 4.x tag blocks ("\s:gps,c:1438489697*5B\" before the sentence):
// the line after the tag blocks at its start. Each block's own checksum (the
// XOR of the characters between its backslashes, before its '*') is checked;
// a block without its closing backslash, without a checksum or with a wrong
// one throws checksum_error ("tag block checksum mismatch", ...). A line
// without a tag block comes back as it is.
//
// With `fields`, what the blocks say about where the sentence comes from is
// read into it (a later block's value replaces an earlier one's):
//   s:SOURCE      the station that sent it ("r003669945", "AI0001"); a
//                 multiplexer that merges receivers tells them apart so
//   g:N-T-ID      sentence N of the T sentences of group ID (NMEA 4.10); the
//                 older form NGT:ID ("1G2:1234") is read as well
// A group whose numbers do not read (not 1 <= N <= T <= 99) or whose id is
// empty counts as none; other parameters (c:, n:, t:, ...) are not kept.
struct TagBlockFields {
    std::string source;
    std::string groupId;       // empty: the sentence names no group
    int groupSentence = 0;     // N, 0 without a group
    int groupSize = 0;         // T, 0 without a group

    bool grouped() const { return !groupId.empty(); }
};
QOV_EXPORT std::string_view skipTagBlocks(std::string_view line, TagBlockFields* fields = nullptr);

// The header of an IEC 61162-450 datagram ("UdPbC" and a NUL byte), which
// precedes its tag-blocked sentences.
inline constexpr std::string_view kIec61162_450Header{"UdPbC\0", 6};

// The longest sentence, its CR LF included.
inline constexpr size_t kMaxSentenceLength = 82;

// Formats a sentence with its start character '$', talker, fields and
// checksum, without line end. Throws std::invalid_argument for a bad talker.
QOV_EXPORT std::string format(const SentenceBody& body, std::string_view talker);
// As format, for a sentence sent to a peer: text fields too long for
// kMaxSentenceLength are cut, the longest first; a sentence still too long
// throws std::length_error.
QOV_EXPORT std::string formatToSend(const SentenceBody& body, std::string_view talker);

// The three-letter tag of a body ("GGA", "RMC", ...).
QOV_EXPORT const char* tagOf(const SentenceBody& body);

// Number text in the codec's format (see above).
QOV_EXPORT std::string formatNumber(double v);

} // namespace nmea0183
