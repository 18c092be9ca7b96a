#include "app/nmea/nmea0183.hpp"

#include "engine/base/number_format.hpp"

#include <cmath>
#include <vector>

namespace nmea0183 {

unknown_sentence::unknown_sentence(std::string tag)
    : tag_(std::move(tag)), message_("unknown sentence: " + tag_) {}

uint8_t checksumOf(std::string_view body) {
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    return sum;
}

namespace {

const char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

} // namespace

std::string withChecksum(std::string_view s) {
    std::string out(s);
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

std::string formatNumber(double v) {
    std::string s = navgl::util::formatFixed(v, 3);
    auto dot = s.find('.');
    if (dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

namespace {

// ---------------------------------------------------------------- reading

class FieldReader {
public:
    FieldReader(std::vector<std::string_view> fields) : f_(std::move(fields)) {}

    size_t size() const { return f_.size(); }

    void expectCount(size_t minCount, size_t maxCount, const char* tag) const {
        if (f_.size() < minCount || f_.size() > maxCount)
            throw field_error(std::string(tag) + ": wrong number of fields (" +
                              navgl::util::formatInteger(uint64_t(f_.size())) + ")");
    }

    std::string_view raw(size_t i) const { return i < f_.size() ? f_[i] : std::string_view(); }

    OptDouble number(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        for (char c : s)
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'))
                throw field_error("invalid number in field " + navgl::util::formatInteger(uint64_t(i + 1)) +
                                  ": " + quoted(s));
        auto v = navgl::util::parseDouble(s);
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

    OptChar letter(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
        if (s.size() != 1)
            throw field_error("invalid character field " + navgl::util::formatInteger(uint64_t(i + 1)) +
                              ": " + quoted(s));
        return s[0];
    }

    std::string text(size_t i) const { return std::string(raw(i)); }

    // ddmm.mmmm (lat, degreeDigits 2) or dddmm.mmmm (lon, 3) with its letter.
    OptDouble coordinate(size_t valueIndex, size_t letterIndex, bool latitude) const {
        OptDouble v = number(valueIndex);
        OptChar h = letter(letterIndex);
        if (h) {
            bool ok = latitude ? (*h == 'N' || *h == 'S') : (*h == 'E' || *h == 'W');
            if (!ok) throw field_error("invalid hemisphere: " + quoted(raw(letterIndex)));
        }
        if (!v || !h) return std::nullopt;
        if (*v < 0) throw std::out_of_range("negative coordinate: " + quoted(raw(valueIndex)));
        // Degrees and minutes are read from the text apart, so that no
        // rounding of the combined number leaks into the minutes.
        std::string_view text = raw(valueIndex);
        size_t dot = text.find('.');
        size_t minutesStart = (dot == std::string_view::npos ? text.size() : dot);
        minutesStart = minutesStart >= 2 ? minutesStart - 2 : 0;
        auto degreesPart = minutesStart > 0 ? navgl::util::parseDouble(text.substr(0, minutesStart)) : OptDouble(0.0);
        auto minutesPart = navgl::util::parseDouble(text.substr(minutesStart));
        if (!degreesPart || !minutesPart || *minutesPart < 0)
            throw field_error("invalid coordinate: " + quoted(text));
        double degrees = *degreesPart;
        double minutes = *minutesPart;
        if (minutes >= 60.0) throw std::out_of_range("minutes out of range: " + quoted(raw(valueIndex)));
        double result = degrees + minutes / 60.0;
        if (result > (latitude ? 90.0 : 180.0))
            throw std::out_of_range((latitude ? "latitude out of range: " : "longitude out of range: ") +
                                    quoted(raw(valueIndex)));
        return (*h == 'S' || *h == 'W') ? -result : result;
    }

    std::optional<Time> time(size_t i) const {
        std::string_view s = raw(i);
        if (s.empty()) return std::nullopt;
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
        d.day = (s[0] - '0') * 10 + (s[1] - '0');
        d.month = (s[2] - '0') * 10 + (s[3] - '0');
        int yy = (s[4] - '0') * 10 + (s[5] - '0');
        d.year = yy < 70 ? 2000 + yy : 1900 + yy;
        if (d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12)
            throw std::out_of_range("date out of range: " + quoted(s));
        return d;
    }

    // A value with a fixed unit letter in the next field ("12.3,M"); the
    // letter, when present, must be the expected one.
    OptDouble withUnit(size_t i, char unit) const {
        OptChar u = letter(i + 1);
        if (u && *u != unit)
            throw field_error(std::string("unexpected unit ") + quoted(raw(i + 1)) + ", expected " + unit);
        return number(i);
    }

private:
    std::vector<std::string_view> f_;
};

// ---------------------------------------------------------------- writing

class FieldWriter {
public:
    void empty() { f_.emplace_back(); }
    void text(const std::string& s) { f_.push_back(s); }
    void letter(const OptChar& c) { f_.push_back(c ? std::string(1, *c) : std::string()); }
    void number(const OptDouble& v) {
        f_.push_back(v && std::isfinite(*v) ? formatNumber(*v) : std::string());
    }
    void bearing(const OptDouble& v) {
        if (!v || !std::isfinite(*v)) return empty();
        std::string s = formatNumber(*v);
        if (s == "360") s = "0";
        f_.push_back(s);
    }
    void integer(const OptInt& v) { f_.push_back(v ? navgl::util::formatInteger(*v) : std::string()); }
    void withUnit(const OptDouble& v, char unit) {
        number(v);
        f_.push_back(v && std::isfinite(*v) ? std::string(1, unit) : std::string());
    }
    void bearingWithRef(const OptDouble& v, const OptChar& ref) {
        bearing(v);
        letter(ref);
    }
    void coordinate(const OptDouble& v, bool latitude) {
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
        std::string d = navgl::util::formatInteger(int64_t(degrees));
        while (int(d.size()) < w) d.insert(d.begin(), '0');
        s += d;
        buf[0] = char('0' + minutes / 10);
        buf[1] = char('0' + minutes % 10);
        buf[2] = '.';
        buf[3] = char('0' + frac / 1000);
        buf[4] = char('0' + (frac / 100) % 10);
        buf[5] = char('0' + (frac / 10) % 10);
        buf[6] = char('0' + frac % 10);
        s.append(buf, 7);
        f_.push_back(s);
        bool negative = std::signbit(*v);
        f_.emplace_back(1, latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E'));
    }
    void time(const std::optional<Time>& t) {
        if (!t) return empty();
        int sec = int(std::floor(t->second));
        char buf[7] = {char('0' + t->hour / 10), char('0' + t->hour % 10), char('0' + t->minute / 10),
                       char('0' + t->minute % 10), char('0' + sec / 10), char('0' + sec % 10), 0};
        f_.emplace_back(buf, 6);
    }
    void date(const std::optional<Date>& d) {
        if (!d) return empty();
        int yy = ((d->year % 100) + 100) % 100;
        char buf[7] = {char('0' + d->day / 10), char('0' + d->day % 10), char('0' + d->month / 10),
                       char('0' + d->month % 10), char('0' + yy / 10), char('0' + yy % 10), 0};
        f_.emplace_back(buf, 6);
    }

    std::string finish(std::string_view talker, const char* tag) const {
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
    std::vector<std::string> f_;
};

void checkTextField(const std::string& s) {
    for (char c : s)
        if (c == ',' || c == '*' || c == '$' || c == '!' || c == '\r' || c == '\n')
            throw field_error("reserved character in text field: " + quoted(s));
}

// ---------------------------------------------------------------- per type

Gga readGga(const FieldReader& r) {
    r.expectCount(14, 14, "GGA");
    Gga g;
    g.time = r.time(0);
    g.latitude = r.coordinate(1, 2, true);
    g.longitude = r.coordinate(3, 4, false);
    g.quality = r.integer(5);
    g.satellites = r.integer(6);
    g.hdop = r.number(7);
    g.altitude = r.number(8);
    g.altitudeUnit = r.letter(9);
    g.geoidSeparation = r.number(10);
    g.geoidUnit = r.letter(11);
    g.dgpsAge = r.number(12);
    g.dgpsStation = r.integer(13);
    return g;
}

void writeGga(FieldWriter& w, const Gga& g) {
    w.time(g.time);
    w.coordinate(g.latitude, true);
    w.coordinate(g.longitude, false);
    w.integer(g.quality);
    w.integer(g.satellites);
    w.number(g.hdop);
    w.number(g.altitude);
    w.letter(g.altitudeUnit);
    w.number(g.geoidSeparation);
    w.letter(g.geoidUnit);
    w.number(g.dgpsAge);
    w.integer(g.dgpsStation);
}

Rmc readRmc(const FieldReader& r) {
    r.expectCount(11, 13, "RMC");
    Rmc m;
    m.time = r.time(0);
    m.status = r.letter(1);
    m.latitude = r.coordinate(2, 3, true);
    m.longitude = r.coordinate(4, 5, false);
    m.speedKnots = r.number(6);
    m.trackTrue = r.number(7);
    m.date = r.date(8);
    OptDouble var = r.number(9);
    OptChar varDir = r.letter(10);
    if (varDir && *varDir != 'E' && *varDir != 'W') throw field_error("invalid variation direction");
    if (var && varDir) m.magneticVariation = *varDir == 'W' ? -*var : *var;
    m.mode = r.letter(11);
    m.navStatus = r.letter(12);
    return m;
}

void writeRmc(FieldWriter& w, const Rmc& m) {
    w.time(m.time);
    w.letter(m.status);
    w.coordinate(m.latitude, true);
    w.coordinate(m.longitude, false);
    w.number(m.speedKnots);
    w.bearing(m.trackTrue);
    w.date(m.date);
    if (m.magneticVariation && std::isfinite(*m.magneticVariation)) {
        w.number(std::fabs(*m.magneticVariation));
        w.letter(*m.magneticVariation < 0 ? 'W' : 'E');
    } else {
        w.empty();
        w.empty();
    }
    w.letter(m.mode);
    if (m.navStatus) w.letter(m.navStatus);
}

Gll readGll(const FieldReader& r) {
    r.expectCount(4, 7, "GLL");
    Gll g;
    g.latitude = r.coordinate(0, 1, true);
    g.longitude = r.coordinate(2, 3, false);
    g.time = r.time(4);
    g.status = r.letter(5);
    g.mode = r.letter(6);
    return g;
}

void writeGll(FieldWriter& w, const Gll& g) {
    w.coordinate(g.latitude, true);
    w.coordinate(g.longitude, false);
    w.time(g.time);
    w.letter(g.status);
    w.letter(g.mode);
}

Mwd readMwd(const FieldReader& r) {
    r.expectCount(8, 8, "MWD");
    Mwd m;
    m.directionTrue = r.withUnit(0, 'T');
    m.directionMagnetic = r.withUnit(2, 'M');
    m.speedKnots = r.withUnit(4, 'N');
    m.speedMps = r.withUnit(6, 'M');
    return m;
}

void writeMwd(FieldWriter& w, const Mwd& m) {
    w.bearing(m.directionTrue);
    w.letter(m.directionTrue ? OptChar('T') : std::nullopt);
    w.bearing(m.directionMagnetic);
    w.letter(m.directionMagnetic ? OptChar('M') : std::nullopt);
    w.withUnit(m.speedKnots, 'N');
    w.withUnit(m.speedMps, 'M');
}

Mwv readMwv(const FieldReader& r) {
    r.expectCount(5, 5, "MWV");
    Mwv m;
    m.angle = r.number(0);
    m.reference = r.letter(1);
    m.speed = r.number(2);
    m.speedUnit = r.letter(3);
    m.status = r.letter(4);
    return m;
}

void writeMwv(FieldWriter& w, const Mwv& m) {
    w.bearing(m.angle);
    w.letter(m.reference);
    w.number(m.speed);
    w.letter(m.speedUnit);
    w.letter(m.status);
}

Dbt readDbt(const FieldReader& r) {
    r.expectCount(6, 6, "DBT");
    Dbt d;
    d.depthFeet = r.withUnit(0, 'f');
    d.depthMetres = r.withUnit(2, 'M');
    d.depthFathoms = r.withUnit(4, 'F');
    return d;
}

void writeDbt(FieldWriter& w, const Dbt& d) {
    w.withUnit(d.depthFeet, 'f');
    w.withUnit(d.depthMetres, 'M');
    w.withUnit(d.depthFathoms, 'F');
}

Dpt readDpt(const FieldReader& r) {
    r.expectCount(2, 3, "DPT");
    Dpt d;
    d.depthMetres = r.number(0);
    d.offsetMetres = r.number(1);
    d.maxRangeMetres = r.number(2);
    return d;
}

void writeDpt(FieldWriter& w, const Dpt& d) {
    w.number(d.depthMetres);
    w.number(d.offsetMetres);
    w.number(d.maxRangeMetres);
}

Mtw readMtw(const FieldReader& r) {
    r.expectCount(2, 2, "MTW");
    OptChar unit = r.letter(1);
    if (unit && *unit != 'C') throw field_error("MTW: unit must be C, got " + quoted(r.raw(1)));
    Mtw m;
    m.temperatureCelsius = r.number(0);
    return m;
}

void writeMtw(FieldWriter& w, const Mtw& m) { w.withUnit(m.temperatureCelsius, 'C'); }

Rmb readRmb(const FieldReader& r) {
    r.expectCount(13, 14, "RMB");
    Rmb m;
    m.status = r.letter(0);
    m.crossTrackNm = r.number(1);
    m.steer = r.letter(2);
    m.originId = r.text(3);
    m.destinationId = r.text(4);
    m.destinationLatitude = r.coordinate(5, 6, true);
    m.destinationLongitude = r.coordinate(7, 8, false);
    m.rangeNm = r.number(9);
    m.bearingTrue = r.number(10);
    m.closingVelocityKnots = r.number(11);
    m.arrival = r.letter(12);
    m.mode = r.letter(13);
    return m;
}

void writeRmb(FieldWriter& w, const Rmb& m) {
    checkTextField(m.originId);
    checkTextField(m.destinationId);
    w.letter(m.status);
    w.number(m.crossTrackNm);
    w.letter(m.steer);
    w.text(m.originId);
    w.text(m.destinationId);
    w.coordinate(m.destinationLatitude, true);
    w.coordinate(m.destinationLongitude, false);
    w.number(m.rangeNm);
    w.bearing(m.bearingTrue);
    w.number(m.closingVelocityKnots);
    w.letter(m.arrival);
    w.letter(m.mode);
}

Apb readApb(const FieldReader& r) {
    r.expectCount(14, 15, "APB");
    Apb a;
    a.status1 = r.letter(0);
    a.status2 = r.letter(1);
    a.crossTrack = r.number(2);
    a.steer = r.letter(3);
    a.crossTrackUnit = r.letter(4);
    a.arrivalCircle = r.letter(5);
    a.perpendicular = r.letter(6);
    a.bearingOriginToDestination = r.number(7);
    a.bearingOriginToDestinationRef = r.letter(8);
    a.destinationId = r.text(9);
    a.bearingToDestination = r.number(10);
    a.bearingToDestinationRef = r.letter(11);
    a.headingToSteer = r.number(12);
    a.headingToSteerRef = r.letter(13);
    a.mode = r.letter(14);
    return a;
}

void writeApb(FieldWriter& w, const Apb& a) {
    checkTextField(a.destinationId);
    w.letter(a.status1);
    w.letter(a.status2);
    w.number(a.crossTrack);
    w.letter(a.steer);
    w.letter(a.crossTrackUnit);
    w.letter(a.arrivalCircle);
    w.letter(a.perpendicular);
    w.bearingWithRef(a.bearingOriginToDestination, a.bearingOriginToDestinationRef);
    w.text(a.destinationId);
    w.bearingWithRef(a.bearingToDestination, a.bearingToDestinationRef);
    w.bearingWithRef(a.headingToSteer, a.headingToSteerRef);
    w.letter(a.mode);
}

Xte readXte(const FieldReader& r) {
    r.expectCount(5, 6, "XTE");
    Xte x;
    x.status1 = r.letter(0);
    x.status2 = r.letter(1);
    x.crossTrack = r.number(2);
    x.steer = r.letter(3);
    x.unit = r.letter(4);
    x.mode = r.letter(5);
    return x;
}

void writeXte(FieldWriter& w, const Xte& x) {
    w.letter(x.status1);
    w.letter(x.status2);
    w.number(x.crossTrack);
    w.letter(x.steer);
    w.letter(x.unit);
    w.letter(x.mode);
}

Bwc readBwc(const FieldReader& r) {
    r.expectCount(12, 13, "BWC");
    Bwc b;
    b.time = r.time(0);
    b.latitude = r.coordinate(1, 2, true);
    b.longitude = r.coordinate(3, 4, false);
    b.bearingTrue = r.withUnit(5, 'T');
    b.bearingMagnetic = r.withUnit(7, 'M');
    b.distanceNm = r.withUnit(9, 'N');
    b.waypointId = r.text(11);
    b.mode = r.letter(12);
    return b;
}

void writeBwc(FieldWriter& w, const Bwc& b) {
    checkTextField(b.waypointId);
    w.time(b.time);
    w.coordinate(b.latitude, true);
    w.coordinate(b.longitude, false);
    w.bearingWithRef(b.bearingTrue, b.bearingTrue ? OptChar('T') : std::nullopt);
    w.bearingWithRef(b.bearingMagnetic, b.bearingMagnetic ? OptChar('M') : std::nullopt);
    w.withUnit(b.distanceNm, 'N');
    w.text(b.waypointId);
    w.letter(b.mode);
}

Wpl readWpl(const FieldReader& r) {
    r.expectCount(5, 5, "WPL");
    Wpl p;
    p.latitude = r.coordinate(0, 1, true);
    p.longitude = r.coordinate(2, 3, false);
    p.waypointId = r.text(4);
    return p;
}

void writeWpl(FieldWriter& w, const Wpl& p) {
    checkTextField(p.waypointId);
    w.coordinate(p.latitude, true);
    w.coordinate(p.longitude, false);
    w.text(p.waypointId);
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

Sentence parse(std::string_view text, ChecksumCheck check) {
    if (text.empty() || (text[0] != '$' && text[0] != '!'))
        throw std::runtime_error("sentence does not start with '$' or '!'");
    std::string_view body = text.substr(1);
    auto star = body.rfind('*');
    if (star != std::string_view::npos) {
        std::string_view cs = body.substr(star + 1);
        body = body.substr(0, star);
        if (check == ChecksumCheck::Required) {
            if (cs.size() != 2 || hexValue(cs[0]) < 0 || hexValue(cs[1]) < 0)
                throw checksum_error("malformed checksum: " + quoted(cs));
            uint8_t expected = uint8_t(hexValue(cs[0]) * 16 + hexValue(cs[1]));
            uint8_t actual = checksumOf(body);
            if (expected != actual) {
                std::string msg = "checksum mismatch: expected ";
                msg += kHex[actual >> 4];
                msg += kHex[actual & 0xF];
                msg += ", got " + std::string(cs);
                throw checksum_error(msg);
            }
        }
    } else if (check == ChecksumCheck::Required) {
        throw checksum_error("checksum missing");
    }

    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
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
    fields.erase(fields.begin());
    FieldReader r(std::move(fields));

    Sentence s;
    s.talker = std::string(address.substr(0, 2));
    if (text[0] == '!') throw unknown_sentence(tag);
    if (tag == "GGA") s.body = readGga(r);
    else if (tag == "RMC") s.body = readRmc(r);
    else if (tag == "GLL") s.body = readGll(r);
    else if (tag == "MWD") s.body = readMwd(r);
    else if (tag == "MWV") s.body = readMwv(r);
    else if (tag == "DBT") s.body = readDbt(r);
    else if (tag == "DPT") s.body = readDpt(r);
    else if (tag == "MTW") s.body = readMtw(r);
    else if (tag == "RMB") s.body = readRmb(r);
    else if (tag == "APB") s.body = readApb(r);
    else if (tag == "XTE") s.body = readXte(r);
    else if (tag == "BWC") s.body = readBwc(r);
    else if (tag == "WPL") s.body = readWpl(r);
    else throw unknown_sentence(tag);
    return s;
}

const char* tagOf(const SentenceBody& body) {
    static const char* const tags[] = {"GGA", "RMC", "GLL", "MWD", "MWV", "DBT", "DPT",
                                       "MTW", "RMB", "APB", "XTE", "BWC", "WPL"};
    static_assert(std::variant_size_v<SentenceBody> == sizeof(tags) / sizeof(tags[0]));
    return tags[body.index()];
}

std::string format(const SentenceBody& body, std::string_view talker) {
    checkTalker(talker);
    FieldWriter w;
    std::visit(Overloaded{
                   [&](const Gga& v) { writeGga(w, v); },
                   [&](const Rmc& v) { writeRmc(w, v); },
                   [&](const Gll& v) { writeGll(w, v); },
                   [&](const Mwd& v) { writeMwd(w, v); },
                   [&](const Mwv& v) { writeMwv(w, v); },
                   [&](const Dbt& v) { writeDbt(w, v); },
                   [&](const Dpt& v) { writeDpt(w, v); },
                   [&](const Mtw& v) { writeMtw(w, v); },
                   [&](const Rmb& v) { writeRmb(w, v); },
                   [&](const Apb& v) { writeApb(w, v); },
                   [&](const Xte& v) { writeXte(w, v); },
                   [&](const Bwc& v) { writeBwc(w, v); },
                   [&](const Wpl& v) { writeWpl(w, v); },
               },
               body);
    return w.finish(talker, tagOf(body));
}

} // namespace nmea0183
