/*
 * Replays a recorded log of NMEA 0183 and AIS lines as JSON, one object per line of output, and
 * tells of failing lines on a second stream. replayLog reads the log in blocks, cuts them into
 * lines, offers each line to the AIS assemblers first and parses it as another kind of sentence
 * only when they do not take it. The toJson functions build each object through JsonObject, which
 * writes straight into a TextBuffer. The keys of ordinary sentences come from the member names in
 * the shared sentence table, adjusted by kJsonKeys, while those of AIS messages are spelled out in
 * the code.
 */
#include "app/nmea/nmea_replay.hpp"

#include "app/nmea/ais_sources.hpp"
#include "app/nmea/decode_errors.hpp"
#include "app/nmea/line_assembler.hpp"
#include "engine/base/number_format.hpp"
#include "engine/base/text_escape.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <istream>
#include <ostream>

namespace nmea {

namespace {

// A growing text written through a pointer: one check of the room per
// piece, no terminating zero kept up.
class TextBuffer {
public:
    // The string starts at its full working size, so its size() is the room there is and n_ is the
    // length in use.
    TextBuffer() : s_(kStart, '\0') {}
    void operator+=(char c) { *room(1) = c, ++n_; }
    void operator+=(const char* text) { append(text, std::strlen(text)); }
    void append(const char* text, size_t len) {
        std::memcpy(room(len), text, len);
        n_ += len;
    }
    void append(const char* text, const char* end) { append(text, size_t(end - text)); }
    void append(const char* text) { *this += text; }
    // Room for `len` more bytes at the end; commit what was written there.
    char* room(size_t len) {
        // Doubling keeps the number of reallocations low, and the max covers a piece larger than
        // that: with 500 of 512 bytes used, a piece of 2000 asks for 2500, not 1024. Growing moves
        // the storage, so a pointer from an earlier call is dead once this one has run.
        if (n_ + len > s_.size()) s_.resize(std::max(s_.size() * 2, n_ + len));
        return &s_[n_];
    }
    // `end` must point into the storage the last room() gave, at most `len` bytes past its start;
    // nothing checks it here.
    void commit(const char* end) { n_ = size_t(end - s_.data()); }
    size_t size() const { return n_; }
    std::string take() {
        // Cuts off the unused room before the string leaves. n_ keeps its old value, so nothing
        // may be appended after this call.
        s_.resize(n_);
        return std::move(s_);
    }

private:
    static constexpr size_t kStart = 512;
    std::string s_;
    size_t n_ = 0;
};

// Builds one flat object, its keys in the order of the calls. Each member function returns the
// object so that calls can be chained, and done() must come last, since it gives the buffer away.
// A key used twice is written twice.
class JsonObject {
public:
    JsonObject() { s_ += '{'; }

    JsonObject& str(const char* key, std::string_view v) {
        keyOf(key);
        s_ += '"';
        // Runs of printable ASCII are appended whole; quotes, backslashes
        // and other bytes are escaped one by one.
        size_t run = 0;
        // `run` marks the first byte not yet copied. For the three bytes a"b the loop stops at i =
        // 1, copies a, sets run to 2 and writes the escaped quote; the append after the loop then
        // copies b.
        for (size_t i = 0; i < v.size(); ++i) {
            const unsigned char u = static_cast<unsigned char>(v[i]);
            if (u >= 0x20 && u < 0x7f && u != '"' && u != '\\') continue;
            s_.append(v.data() + run, i - run);
            run = i + 1;
            if (u == '"' || u == '\\') {
                s_ += '\\';
                s_ += char(u);
            } else {
                // Every byte that is not printable ASCII is written as the
                // code point of that byte, so the output is valid UTF-8 JSON
                // whatever the input held.
                static const char hex[] = "0123456789abcdef";
                const char escaped[6] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]};
                s_.append(escaped, sizeof escaped);
            }
        }
        s_.append(v.data() + run, v.size() - run);
        s_ += '"';
        return *this;
    }
    // The same text as navgl::util::formatDouble and formatInteger (the
    // shortest form that reads back), written in place.
    JsonObject& num(const char* key, double v) {
        keyOf(key);
        // JSON has no notation for infinity or NaN, so the key stays and its value is null.
        if (!std::isfinite(v)) {
            s_ += "null";
            return *this;
        }
        // The pointer is taken after keyOf, which may itself grow the buffer. The shortest form of
        // a double needs far fewer than 64 characters, so the error result of to_chars is not
        // looked at.
        char* at = s_.room(64);
        s_.commit(std::to_chars(at, at + 64, v).ptr);
        return *this;
    }
    JsonObject& integer(const char* key, int64_t v) {
        keyOf(key);
        // The longest value, the smallest int64_t, takes 20 characters with its sign.
        char* at = s_.room(24);
        s_.commit(std::to_chars(at, at + 24, v).ptr);
        return *this;
    }
    JsonObject& boolean(const char* key, bool v) {
        keyOf(key);
        s_ += v ? "true" : "false";
        return *this;
    }
    // A value the sentence did not carry leaves its key out altogether, unlike a non-finite
    // number, which is written as null.
    JsonObject& opt(const char* key, const std::optional<double>& v) { return v ? num(key, *v) : *this; }
    JsonObject& opt(const char* key, const std::optional<int>& v) { return v ? integer(key, *v) : *this; }
    // The view points at the character inside the optional; str copies it before returning, so it
    // need not outlive the call.
    JsonObject& opt(const char* key, const std::optional<char>& v) {
        return v ? str(key, std::string_view(&*v, 1)) : *this;
    }
    JsonObject& time(const char* key, const std::optional<nmea0183::Time>& t) {
        if (!t) return *this;
        // Hour 9, minute 5 and second 7.5 give "09:05:07.5". The second is padded separately
        // because it may have a fraction. A negative value gets no zero, which would otherwise
        // land before its sign.
        auto twoDigits = [](int v) { return (v >= 0 && v < 10 ? "0" : "") + navgl::util::formatInteger(v); };
        const std::string second = navgl::util::formatDouble(t->second);
        return str(key, twoDigits(t->hour) + ":" + twoDigits(t->minute) + ":" +
                            (t->second >= 0 && t->second < 10 ? "0" : "") + second);
    }
    JsonObject& date(const char* key, const std::optional<nmea0183::Date>& d) {
        if (!d) return *this;
        // ISO 8601: "yyyy-mm-dd", as the times are "hh:mm:ss".
        const auto padded = [](int v, size_t width) {
            std::string text = navgl::util::formatInteger(v);
            // Pads on the left up to `width`: month 3 becomes "03" and year 987 becomes "0987".
            // Longer numbers are kept whole, and negative ones are left as they are.
            if (v >= 0 && text.size() < width) text.insert(0, width - text.size(), '0');
            return text;
        };
        return str(key, padded(d->year, 4) + "-" + padded(d->month, 2) + "-" + padded(d->day, 2));
    }
    // Gives the position both as the integers of the message and as the converted values, so a
    // reader can compare them without rounding.
    JsonObject& position(const ais::Position& p) {
        integer("lon_raw", p.longitudeRaw);
        integer("lat_raw", p.latitudeRaw);
        num("lon", p.longitude);
        return num("lat", p.latitude);
    }
    std::string done() {
        s_ += '}';
        return s_.take();
    }

private:
    // Writes the separator, the key and the colon; the caller must write exactly one value next.
    // The key is copied without escaping, so it must hold no quote, backslash or control
    // character.
    void keyOf(const char* key) {
        const size_t len = std::strlen(key);
        // The four extra bytes are the comma, the two quotes and the colon.
        char* at = s_.room(len + 4);
        // The constructor has written the opening brace, so a size of 1 means that this is the
        // first key and takes no comma.
        if (s_.size() > 1) *at++ = ',';
        *at++ = '"';
        std::memcpy(at, key, len);
        at += len;
        *at++ = '"';
        *at++ = ':';
        s_.commit(at);
    }
    TextBuffer s_;
};

// Joins several lambdas into one callable for std::visit, which picks the one whose parameter fits
// the value held.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces, which C++17 does not do
// for an aggregate by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

namespace {

// The JSON key of a sentence's value: its member name in snake case
// (geoidSeparation: "geoid_separation"), but where a row below names it
// otherwise; an empty key leaves the value out (the unit and reference
// letters, the mode of the navigation sentences). A sentence of nullptr
// holds for every sentence.
struct JsonKeyRow {
    // Compared with the type name as the sentence table spells it ("Gga"), not with the tag in the
    // data. A row whose sentence or member matches nothing has no effect and raises no error.
    const char* sentence;
    const char* member;
    const char* key;
};
constexpr JsonKeyRow kJsonKeys[] = {
    {nullptr, "latitude", "lat"},
    {nullptr, "longitude", "lon"},
    {"Gga", "altitudeUnit", ""},
    {"Gga", "geoidUnit", ""},
    {"Rmc", "trackTrue", "track"},
    {"Rmc", "magneticVariation", "variation"},
    {"Rmc", "navStatus", ""},
    {"Mwv", "speedUnit", "unit"},
    {"Dpt", "depthMetres", "depth"},
    {"Dpt", "offsetMetres", "offset"},
    {"Dpt", "maxRangeMetres", "max_range"},
    {"Mtw", "temperatureCelsius", "temperature"},
    {"Rmb", "crossTrackNm", "xte"},
    {"Rmb", "originId", "origin"},
    {"Rmb", "destinationId", "destination"},
    {"Rmb", "destinationLatitude", "lat"},
    {"Rmb", "destinationLongitude", "lon"},
    {"Rmb", "rangeNm", "range"},
    {"Rmb", "bearingTrue", "bearing"},
    {"Rmb", "closingVelocityKnots", "closing_velocity"},
    {"Rmb", "mode", ""},
    {"Apb", "crossTrack", "xte"},
    {"Apb", "crossTrackUnit", "xte_unit"},
    {"Apb", "bearingOriginToDestination", "bearing_origin_destination"},
    {"Apb", "bearingOriginToDestinationRef", ""},
    {"Apb", "destinationId", "destination"},
    {"Apb", "bearingToDestinationRef", ""},
    {"Apb", "headingToSteerRef", ""},
    {"Apb", "mode", ""},
    {"Xte", "crossTrack", "xte"},
    {"Xte", "mode", ""},
    {"Bwc", "distanceNm", "distance"},
    {"Bwc", "waypointId", "waypoint"},
    {"Bwc", "mode", ""},
    {"Wpl", "waypointId", "waypoint"},
};

// Looks for a row for this sentence and member, then for one that holds for every sentence, and
// last derives the key from the member name. So "destinationLatitude" is "lat" in Rmb, but would
// be "destination_latitude" in a sentence without such a row.
std::string jsonKey(std::string_view sentence, std::string_view member) {
    const JsonKeyRow* found = nullptr;
    for (const JsonKeyRow& row : kJsonKeys) {
        if (row.member != member) continue;
        if (row.sentence && row.sentence == sentence) return row.key; // the sentence's own row wins
        // Only remembered, not returned, because a row for this very sentence may still follow.
        if (!row.sentence) found = &row;
    }
    if (found) return found->key;
    std::string key;
    for (char c : member) {
        // Each capital starts a new word, so two in a row are split: "trackXY" would give
        // "track_x_y".
        if (c >= 'A' && c <= 'Z') {
            key += '_';
            key += char(c - 'A' + 'a');
        } else {
            key += c;
        }
    }
    return key;
}

// This overload and the one for dates are preferred to the template below for the same argument,
// as a plain function wins over an equally good template. They are needed because JsonObject::opt
// takes no times or dates.
void writeValue(JsonObject& j, const std::string& key, const std::optional<nmea0183::Time>& v) { j.time(key.c_str(), v); }
void writeValue(JsonObject& j, const std::string& key, const std::optional<nmea0183::Date>& v) { j.date(key.c_str(), v); }
void writeValue(JsonObject& j, const std::string& key, const std::string& v) { j.str(key.c_str(), v); }
template <class T>
void writeValue(JsonObject& j, const std::string& key, const std::optional<T>& v) {
    j.opt(key.c_str(), v);
}

template <class Value>
void writeField(JsonObject& j, const std::string& key, const Value& v) {
    if (!key.empty()) writeValue(j, key, v);
}

// One writer per sentence, its values in table order. The keys are worked
// out once per row.
#define NMEA_SENTENCE(Type, Tag, MinFields, MaxFields, Fields) \
    void writeFields(JsonObject& j, const nmea0183::Type& s) {  \
        const std::string_view sentence = #Type;                \
        Fields                                                  \
    }
// The braces give each field its own scope, so that every one can have a static named `key`. It is
// set at the first call of that writer and kept for the rest of the run. `sentence` is the local
// variable NMEA_SENTENCE declares.
#define NMEA_FIELD(Kind, member)                                       \
    {                                                                  \
        static const std::string key = jsonKey(sentence, #member);     \
        writeField(j, key, s.member);                                  \
    }
// The unit in the table is not written; the value goes out under its key like any other.
#define NMEA_FIELD_UNIT(Kind, member, unit) NMEA_FIELD(Kind, member)
#include "app/nmea/nmea0183_sentences.def"

} // namespace

std::string toJson(const nmea0183::Sentence& s) {
    using namespace nmea0183;
    JsonObject j;
    j.str("class", "NMEA").str("talker", s.talker).str("sentence", tagOf(s.body));
    // Overload resolution picks the writer generated for the type held, so a sentence type that
    // has no row in the table does not compile here.
    std::visit([&](const auto& v) { writeFields(j, v); }, s.body);
    return j.done();
}

std::string toJson(const ais::AisMsg& m) {
    using namespace ais;
    JsonObject j;
    j.str("class", "AIS").integer("type", m.messageType).integer("repeat", m.repeatIndicator);
    j.integer("mmsi", m.mmsi);
    // The header values above are written even for a message that failed to decode. The body is
    // then not read, and every failure other than TooShort is reported as "bad_payload".
    if (!m.ok()) {
        j.str("error", m.status == DecodeStatus::TooShort ? "too_short" : "bad_payload");
        return j.done();
    }
    // No lambda here accepts just any type, so a new kind of message body needs one of its own.
    // OtherMessage adds nothing: its object holds the header values alone.
    std::visit(Overloaded{
                   [&](const OtherMessage&) {},
                   [&](const PositionReport& r) {
                       j.integer("status", r.navStatus).integer("turn_raw", r.rateOfTurnRaw).num("turn", r.rateOfTurn);
                       j.integer("speed_raw", r.sogRaw).boolean("accuracy", r.positionAccuracy).position(r.position);
                       j.integer("course_raw", r.cogRaw).integer("heading", r.trueHeading);
                       j.integer("second", r.timestamp).integer("maneuver", r.specialManoeuvre);
                       j.boolean("raim", r.raim).integer("radio", r.radio);
                   },
                   [&](const BaseStationReport& r) {
                       j.integer("year", r.year).integer("month", r.month).integer("day", r.day);
                       j.integer("hour", r.hour).integer("minute", r.minute).integer("second", r.second);
                       j.boolean("accuracy", r.positionAccuracy).position(r.position).integer("epfd", r.fixType);
                       j.boolean("raim", r.raim).integer("radio", r.radio);
                   },
                   [&](const StaticVoyageData& r) {
                       j.integer("ais_version", r.aisVersion).integer("imo", r.imoNumber).str("callsign", r.callsign);
                       j.str("shipname", r.name).integer("shiptype", r.shipType);
                       j.integer("to_bow", r.dimA).integer("to_stern", r.dimB).integer("to_port", r.dimC);
                       j.integer("to_starboard", r.dimD).integer("epfd", r.fixType);
                       j.integer("month", r.etaMonth).integer("day", r.etaDay).integer("hour", r.etaHour);
                       j.integer("minute", r.etaMinute).integer("draught_raw", r.draughtRaw);
                       j.str("destination", r.destination).integer("dte", r.dte);
                   },
                   [&](const SarAircraftReport& r) {
                       j.integer("alt", r.altitude).integer("speed", r.sog).boolean("accuracy", r.positionAccuracy);
                       j.position(r.position).integer("course_raw", r.cogRaw).integer("second", r.timestamp);
                       j.integer("regional", r.regional).integer("dte", r.dte).boolean("assigned", r.assigned);
                       j.boolean("raim", r.raim).integer("radio", r.radio);
                   },
                   [&](const DgnssBroadcast& r) { j.position(r.position).integer("data_bits", r.dataBits); },
                   [&](const ClassBPositionReport& r) {
                       j.integer("speed_raw", r.sogRaw).boolean("accuracy", r.positionAccuracy).position(r.position);
                       j.integer("course_raw", r.cogRaw).integer("heading", r.trueHeading);
                       j.integer("second", r.timestamp).boolean("cs", r.csUnit).boolean("display", r.display);
                       j.boolean("dsc", r.dsc).boolean("band", r.band).boolean("msg22", r.msg22);
                       j.boolean("assigned", r.assigned).boolean("raim", r.raim).integer("radio", r.radio);
                   },
                   [&](const ClassBExtendedReport& r) {
                       j.integer("speed_raw", r.sogRaw).boolean("accuracy", r.positionAccuracy).position(r.position);
                       j.integer("course_raw", r.cogRaw).integer("heading", r.trueHeading);
                       j.integer("second", r.timestamp).str("shipname", r.name).integer("shiptype", r.shipType);
                       j.integer("to_bow", r.dimA).integer("to_stern", r.dimB).integer("to_port", r.dimC);
                       j.integer("to_starboard", r.dimD).integer("epfd", r.fixType).boolean("raim", r.raim);
                       j.integer("dte", r.dte).boolean("assigned", r.assigned);
                   },
                   [&](const AidToNavigationReport& r) {
                       j.integer("aid_type", r.aidType).str("name", r.name).boolean("accuracy", r.positionAccuracy);
                       j.position(r.position).integer("to_bow", r.dimA).integer("to_stern", r.dimB);
                       j.integer("to_port", r.dimC).integer("to_starboard", r.dimD).integer("epfd", r.fixType);
                       j.integer("second", r.timestamp).boolean("off_position", r.offPosition);
                       j.integer("regional", r.regional).boolean("raim", r.raim).boolean("virtual_aid", r.virtualAid);
                       j.boolean("assigned", r.assigned).str("name_extension", r.nameExtension);
                   },
                   [&](const StaticDataReport& r) {
                       j.integer("part", r.partNumber);
                       // The two parts of this report carry different values, so only those of the
                       // part received are written. Any other part number leaves "part" as the
                       // only key of the body.
                       if (r.partNumber == 0) {
                           j.str("shipname", r.name);
                       } else if (r.partNumber == 1) {
                           j.integer("shiptype", r.shipType).str("vendorid", r.vendorId).integer("model", r.model);
                           j.integer("serial", r.serial).str("callsign", r.callsign);
                           j.integer("to_bow", r.dimA).integer("to_stern", r.dimB).integer("to_port", r.dimC);
                           j.integer("to_starboard", r.dimD).integer("mothership_mmsi", r.mothershipMmsi);
                       }
                   },
                   [&](const LongRangeReport& r) {
                       j.boolean("accuracy", r.positionAccuracy).boolean("raim", r.raim).integer("status", r.navStatus);
                       j.position(r.position).integer("speed", r.sog).integer("course", r.cog);
                       j.boolean("gnss", r.gnssLatency);
                   },
               },
               m.body);
    return j.done();
}

constexpr size_t kOutBlock = 65536;

// `lines` counts every line handed to onLine, whatever becomes of it. `aisMessages` counts
// messages taken from the assemblers, not lines, and includes those whose object holds an "error"
// key; these do not add to `errors`.
ReplayCounts replayLog(std::istream& in, std::ostream& out, std::ostream& diagnostics, int referenceYear) {
    ReplayCounts counts;
    LineAssembler lines;
    // A log of a multiplexed feed holds several receivers' messages: their
    // parts join by the sources and groups the tag blocks name.
    ais::SourceAssemblers aisStream;
    // The objects go out in blocks of some 64 KiB; the block is written
    // before any diagnostic line, so the two streams keep their order when
    // they are one.
    std::string block;
    // A block is written as soon as it reaches kOutBlock, so before an object is added it holds at
    // most 65535 bytes. The extra 4096 leave room for an object of that size and its line end
    // without a reallocation.
    block.reserve(kOutBlock + 4096);
    auto flush = [&] {
        out.write(block.data(), std::streamsize(block.size()));
        block.clear();
    };
    auto put = [&](std::string&& json) {
        block += json;
        block += '\n';
        if (block.size() >= kOutBlock) flush();
    };
    auto onLine = [&](std::string_view line) {
        ++counts.lines;
        try {
            // NMEA 4 tag blocks are checked and passed over, as the readers do.
            nmea0183::TagBlockFields tags;
            // `tags` is new for every line, so a source or group named on one line does not carry
            // over to the next. `sentence` is what follows the tag blocks, while diagnostics quote
            // the whole line.
            const std::string_view sentence = nmea0183::skipTagBlocks(line, &tags);
            // The sender is the empty string throughout, as all lines come from one log; only the
            // tag blocks tell sources apart.
            switch (aisStream.addLine(std::string(), tags, sentence)) {
            case ais::AddResult::Accepted:
                // The line may complete no message, as when it is the first part of several, so
                // the loop takes out whatever is ready.
                while (auto m = aisStream.popMessage()) {
                    put(toJson(*m));
                    ++counts.aisMessages;
                }
                return;
            case ais::AddResult::Refused:
                // A refusal by the assemblers comes as a result, not an exception, so it is
                // counted and told here rather than in the handler below.
                ++counts.errors;
                flush();
                diagnostics << navgl::util::escapeForDisplay("NMEA/AIS error: " + aisStream.lastError() +
                                                             " for sentence: [" + std::string(line) + "]")
                            << '\n';
                return;
            case ais::AddResult::PassedOver: // a later part of a message a source began before the log
                return;
            case ais::AddResult::NotAis:
                break;
            }
            // The parser reports failure by throwing, which skips both the output and the count
            // below. The year comes from the caller rather than from the clock, so replaying an
            // old log does not depend on the day it is done.
            put(toJson(nmea0183::parse(sentence, nmea0183::ChecksumCheck::Required, referenceYear)));
            ++counts.sentences;
        } catch (...) {
            // Counted before the description is asked for, since that may be empty: such an error
            // shows in the count but prints nothing.
            ++counts.errors;
            flush();
            // Diagnostics quote the input: control characters from it (an
            // ESC, a BEL) are shown escaped, never sent to the terminal.
            if (auto l = describeDecodeError(std::current_exception(), line))
                diagnostics << navgl::util::escapeForDisplay(*l) << '\n';
        }
    };
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and sets the stream's fail state, yet its bytes are
        // valid. A log of 100000 bytes gives 65536, then 34464, which are still fed before the
        // loop condition ends the loop.
        std::streamsize n = in.gcount();
        if (n <= 0) break;
        // A line cut by the end of the block stays in `lines` until the next block brings the
        // rest.
        auto r = lines.feed(std::string_view(buf, size_t(n)), onLine);
        // Lines the assembler dropped add to the error count without a diagnostic line from here.
        counts.errors += r.droppedLines;
    }
    // A log may end without a line end; this one makes the assembler hand out the last line.
    if (!lines.pending().empty()) lines.feed("\n", onLine);
    // Writes the rest that never filled a block; a short log has all its output here. It comes
    // after the last line has been handled, and leaves flushing `out` itself to the caller.
    flush();
    return counts;
}

} // namespace nmea
