#include "app/nmea/ais.hpp"

#include "app/nmea/nmea0183.hpp"

#include <cmath>
#include <limits>

namespace ais {

namespace {

// The payload as one bit per element. Reading past the end gives zero bits;
// each message type checks its minimum length first.
class Bits {
public:
    bool load(std::string_view payload, int fillBits) {
        bits_.clear();
        bits_.reserve(payload.size() * 6);
        for (char c : payload) {
            int v = sixBitValue(c);
            if (v < 0) return false;
            for (int b = 5; b >= 0; --b) bits_.push_back(uint8_t((v >> b) & 1));
        }
        size_t drop = size_t(fillBits < 0 ? 0 : fillBits);
        bits_.resize(bits_.size() > drop ? bits_.size() - drop : 0);
        return true;
    }

    size_t size() const { return bits_.size(); }

    uint32_t u(size_t start, size_t len) const {
        uint32_t v = 0;
        for (size_t i = start; i < start + len; ++i) v = (v << 1) | (i < bits_.size() ? bits_[i] : 0);
        return v;
    }

    int32_t s(size_t start, size_t len) const {
        uint32_t v = u(start, len);
        if (len > 0 && len < 32 && (v >> (len - 1)) & 1) return int32_t(int64_t(v) - (int64_t(1) << len));
        return int32_t(v);
    }

    bool b(size_t start) const { return u(start, 1) != 0; }

    std::string text(size_t start, size_t chars) const {
        std::string out;
        out.reserve(chars);
        for (size_t i = 0; i < chars; ++i) {
            uint32_t v = u(start + i * 6, 6);
            out += char(v < 32 ? v + 64 : v);
        }
        return out;
    }

private:
    std::vector<uint8_t> bits_;
};

Position position(const Bits& bits, size_t lonStart, size_t lonLen, size_t latStart, size_t latLen,
                  double perDegree) {
    Position p;
    p.longitudeRaw = bits.s(lonStart, lonLen);
    p.latitudeRaw = bits.s(latStart, latLen);
    p.longitude = p.longitudeRaw / perDegree;
    p.latitude = p.latitudeRaw / perDegree;
    return p;
}

constexpr double kTenThousandthMinute = 600000.0;
constexpr double kTenthMinute = 600.0;

// The fields that the class B position reports (types 18 and 19) share, up to
// the time stamp.
template <class Report>
void readClassBHead(const Bits& bits, Report& r) {
    r.reserved = int(bits.u(38, 8));
    r.sogRaw = int(bits.u(46, 10));
    r.sog = r.sogRaw / 10.0;
    r.positionAccuracy = bits.b(56);
    r.position = position(bits, 57, 28, 85, 27, kTenThousandthMinute);
    r.cogRaw = int(bits.u(112, 12));
    r.cog = r.cogRaw / 10.0;
    r.trueHeading = int(bits.u(124, 9));
    r.timestamp = int(bits.u(133, 6));
}

double rateOfTurnFromRaw(int raw) {
    if (raw == -128) return std::numeric_limits<double>::quiet_NaN();
    double v = raw / 4.733;
    return raw < 0 ? -(v * v) : v * v;
}

size_t minimumBits(int type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 9: case 11: case 18: return 168;
    case 5: return 420;
    case 17: return 80;
    case 19: return 312;
    case 21: return 272;
    case 24: return 160;
    case 27: return 96;
    default: return 38;
    }
}

} // namespace

AisMsg decodePayload(std::string_view payload, int fillBits) {
    AisMsg m;
    Bits bits;
    if (!bits.load(payload, fillBits)) {
        m.status = DecodeStatus::BadPayload;
        return m;
    }
    if (bits.size() < 6) {
        m.status = DecodeStatus::TooShort;
        return m;
    }
    m.messageType = int(bits.u(0, 6));
    if (bits.size() < 38) {
        m.status = DecodeStatus::TooShort;
        return m;
    }
    m.repeatIndicator = int(bits.u(6, 2));
    m.mmsi = int32_t(bits.u(8, 30));
    if (bits.size() < minimumBits(m.messageType)) {
        m.status = DecodeStatus::TooShort;
        return m;
    }

    switch (m.messageType) {
    case 1: case 2: case 3: {
        PositionReport r;
        r.navStatus = int(bits.u(38, 4));
        r.rateOfTurnRaw = bits.s(42, 8);
        r.rateOfTurn = rateOfTurnFromRaw(r.rateOfTurnRaw);
        r.sogRaw = int(bits.u(50, 10));
        r.sog = r.sogRaw / 10.0;
        r.positionAccuracy = bits.b(60);
        r.position = position(bits, 61, 28, 89, 27, kTenThousandthMinute);
        r.cogRaw = int(bits.u(116, 12));
        r.cog = r.cogRaw / 10.0;
        r.trueHeading = int(bits.u(128, 9));
        r.timestamp = int(bits.u(137, 6));
        r.specialManoeuvre = int(bits.u(143, 2));
        r.raim = bits.b(148);
        r.radio = int(bits.u(149, 19));
        m.body = r;
        break;
    }
    case 4: case 11: {
        BaseStationReport r;
        r.year = int(bits.u(38, 14));
        r.month = int(bits.u(52, 4));
        r.day = int(bits.u(56, 5));
        r.hour = int(bits.u(61, 5));
        r.minute = int(bits.u(66, 6));
        r.second = int(bits.u(72, 6));
        r.positionAccuracy = bits.b(78);
        r.position = position(bits, 79, 28, 107, 27, kTenThousandthMinute);
        r.fixType = int(bits.u(134, 4));
        r.raim = bits.b(148);
        r.radio = int(bits.u(149, 19));
        m.body = r;
        break;
    }
    case 5: {
        StaticVoyageData r;
        r.aisVersion = int(bits.u(38, 2));
        r.imoNumber = int(bits.u(40, 30));
        r.callsign = bits.text(70, 7);
        r.name = bits.text(112, 20);
        r.shipType = int(bits.u(232, 8));
        r.dimA = int(bits.u(240, 9));
        r.dimB = int(bits.u(249, 9));
        r.dimC = int(bits.u(258, 6));
        r.dimD = int(bits.u(264, 6));
        r.fixType = int(bits.u(270, 4));
        r.etaMonth = int(bits.u(274, 4));
        r.etaDay = int(bits.u(278, 5));
        r.etaHour = int(bits.u(283, 5));
        r.etaMinute = int(bits.u(288, 6));
        r.draughtRaw = int(bits.u(294, 8));
        r.draught = r.draughtRaw / 10.0;
        r.destination = bits.text(302, 20);
        r.dte = bits.size() > 422 ? int(bits.u(422, 1)) : 1;
        m.body = r;
        break;
    }
    case 9: {
        SarAircraftReport r;
        r.altitude = int(bits.u(38, 12));
        r.sog = int(bits.u(50, 10));
        r.positionAccuracy = bits.b(60);
        r.position = position(bits, 61, 28, 89, 27, kTenThousandthMinute);
        r.cogRaw = int(bits.u(116, 12));
        r.cog = r.cogRaw / 10.0;
        r.timestamp = int(bits.u(128, 6));
        r.regional = int(bits.u(134, 8));
        r.dte = int(bits.u(142, 1));
        r.assigned = bits.b(146);
        r.raim = bits.b(147);
        r.radio = int(bits.u(148, 20));
        m.body = r;
        break;
    }
    case 17: {
        DgnssBroadcast r;
        r.position = position(bits, 40, 18, 58, 17, kTenthMinute);
        r.dataBits = int(bits.size() - 80);
        for (size_t i = 80; i < bits.size(); i += 8) {
            size_t n = std::min<size_t>(8, bits.size() - i);
            r.data.push_back(uint8_t(bits.u(i, n) << (8 - n)));
        }
        m.body = std::move(r);
        break;
    }
    case 18: {
        ClassBPositionReport r;
        readClassBHead(bits, r);
        r.regional = int(bits.u(139, 2));
        r.csUnit = bits.b(141);
        r.display = bits.b(142);
        r.dsc = bits.b(143);
        r.band = bits.b(144);
        r.msg22 = bits.b(145);
        r.assigned = bits.b(146);
        r.raim = bits.b(147);
        r.radio = int(bits.u(148, 20));
        m.body = r;
        break;
    }
    case 19: {
        ClassBExtendedReport r;
        readClassBHead(bits, r);
        r.regional = int(bits.u(139, 4));
        r.name = bits.text(143, 20);
        r.shipType = int(bits.u(263, 8));
        r.dimA = int(bits.u(271, 9));
        r.dimB = int(bits.u(280, 9));
        r.dimC = int(bits.u(289, 6));
        r.dimD = int(bits.u(295, 6));
        r.fixType = int(bits.u(301, 4));
        r.raim = bits.b(305);
        r.dte = int(bits.u(306, 1));
        r.assigned = bits.b(307);
        m.body = std::move(r);
        break;
    }
    case 21: {
        AidToNavigationReport r;
        r.aidType = int(bits.u(38, 5));
        r.name = bits.text(43, 20);
        r.positionAccuracy = bits.b(163);
        r.position = position(bits, 164, 28, 192, 27, kTenThousandthMinute);
        r.dimA = int(bits.u(219, 9));
        r.dimB = int(bits.u(228, 9));
        r.dimC = int(bits.u(237, 6));
        r.dimD = int(bits.u(243, 6));
        r.fixType = int(bits.u(249, 4));
        r.timestamp = int(bits.u(253, 6));
        r.offPosition = bits.b(259);
        r.regional = int(bits.u(260, 8));
        r.raim = bits.b(268);
        r.virtualAid = bits.b(269);
        r.assigned = bits.b(270);
        size_t extChars = (bits.size() - 272) / 6;
        if (extChars > 14) extChars = 14;
        r.nameExtension = bits.text(272, extChars);
        m.body = std::move(r);
        break;
    }
    case 24: {
        StaticDataReport r;
        r.partNumber = int(bits.u(38, 2));
        if (r.partNumber == 0) {
            r.name = bits.text(40, 20);
        } else if (r.partNumber == 1) {
            if (bits.size() < 168) {
                m.status = DecodeStatus::TooShort;
                return m;
            }
            r.shipType = int(bits.u(40, 8));
            r.vendorId = bits.text(48, 3);
            r.model = int(bits.u(66, 4));
            r.serial = int(bits.u(70, 20));
            r.callsign = bits.text(90, 7);
            if (m.mmsi / 10000000 == 98) {
                r.mothershipMmsi = int32_t(bits.u(132, 30));
            } else {
                r.dimA = int(bits.u(132, 9));
                r.dimB = int(bits.u(141, 9));
                r.dimC = int(bits.u(150, 6));
                r.dimD = int(bits.u(156, 6));
            }
            r.fixType = int(bits.u(162, 4));
        }
        m.body = std::move(r);
        break;
    }
    case 27: {
        LongRangeReport r;
        r.positionAccuracy = bits.b(38);
        r.raim = bits.b(39);
        r.navStatus = int(bits.u(40, 4));
        r.position = position(bits, 44, 18, 62, 17, kTenthMinute);
        r.sog = int(bits.u(79, 6));
        r.cog = int(bits.u(85, 9));
        r.gnssLatency = bits.b(94);
        m.body = r;
        break;
    }
    default:
        m.body = OtherMessage{};
        break;
    }
    return m;
}

// ------------------------------------------------------------------ assembly

namespace {

// A whole number field of one or more digits, or -1.
int smallNumber(std::string_view s) {
    if (s.empty() || s.size() > 3) return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

AddResult VdmAssembler::refuse(std::string why) {
    lastError_ = std::move(why);
    return AddResult::Refused;
}

AddResult VdmAssembler::addLine(std::string_view line) {
    lastError_.clear();
    if (line.size() < 7 || line[0] != '!') return AddResult::NotAis;
    std::string_view tag = line.substr(3, 3);
    if (tag != "VDM" && tag != "VDO") return AddResult::NotAis;
    if (line[6] != ',') return AddResult::NotAis;

    // Checksum: a sentence with a missing or wrong checksum is not taken.
    auto star = line.rfind('*');
    if (star == std::string_view::npos || star + 3 != line.size()) return AddResult::NotAis;
    {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = hex(line[star + 1]), lo = hex(line[star + 2]);
        if (hi < 0 || lo < 0) return AddResult::NotAis;
        if (nmea0183::checksumOf(line.substr(1, star - 1)) != uint8_t(hi * 16 + lo)) return AddResult::NotAis;
    }

    std::string_view fieldsText = line.substr(7, star - 7);
    std::string_view f[6];
    size_t n = 0, start = 0;
    while (true) {
        size_t comma = fieldsText.find(',', start);
        std::string_view piece =
            fieldsText.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (n == 6) return refuse("AIS sentence with more than 7 fields");
        f[n++] = piece;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (n != 6) return refuse("AIS sentence with fewer than 7 fields");

    int count = smallNumber(f[0]);
    int number = smallNumber(f[1]);
    if (count < 1 || count > kMaxFragments) return refuse("AIS fragment count out of range: " + std::string(f[0]));
    if (number < 1 || number > count) return refuse("AIS fragment number out of range: " + std::string(f[1]));
    int channel = -1;
    if (count > 1) {
        channel = smallNumber(f[2]);
        if (channel < 0 || channel >= kChannels)
            return refuse("AIS sequence channel out of range: '" + std::string(f[2]) + "'");
    }
    if (f[3].size() > 1) return refuse("AIS radio channel invalid: " + std::string(f[3]));
    char radio = f[3].empty() ? 0 : f[3][0];
    std::string_view payload = f[4];
    for (char c : payload)
        if (sixBitValue(c) < 0) return refuse(std::string("AIS payload character invalid: '") + c + "'");
    int fill = smallNumber(f[5]);
    if (fill < 0 || fill > 5) return refuse("AIS fill bits out of range: " + std::string(f[5]));
    bool own = tag == "VDO";

    auto finish = [&](std::string_view fullPayload) {
        auto msg = std::make_shared<AisMsg>(decodePayload(fullPayload, fill));
        msg->radioChannel = radio;
        msg->own = own;
        complete_.push_back(std::move(msg));
    };

    const auto tooLong = [](size_t chars) {
        return "AIS payload longer than five slots: " + std::to_string(chars) + " characters";
    };
    if (count == 1) {
        if (payload.size() > kMaxPayloadChars) return refuse(tooLong(payload.size()));
        finish(payload);
        return AddResult::Accepted;
    }

    Partial& p = channels_[channel];
    if ((number == 1 ? 0 : p.payload.size()) + payload.size() > kMaxPayloadChars) {
        const size_t chars = (number == 1 ? 0 : p.payload.size()) + payload.size();
        p = Partial{};
        return refuse(tooLong(chars));
    }
    if (number == 1) {
        p = Partial{};
        p.count = count;
        p.next = 2;
        p.payload.assign(payload);
        p.radioChannel = radio;
        p.own = own;
        return AddResult::Accepted;
    }
    if (p.count != count || p.next != number) {
        p = Partial{};
        return refuse("AIS fragment out of sequence on channel " + std::string(f[2]));
    }
    p.payload.append(payload);
    if (number < count) {
        ++p.next;
        return AddResult::Accepted;
    }
    std::string full = std::move(p.payload);
    p = Partial{};
    finish(full);
    return AddResult::Accepted;
}

AisMsgPtr VdmAssembler::popMessage() {
    if (complete_.empty()) return nullptr;
    AisMsgPtr m = std::move(complete_.front());
    complete_.pop_front();
    return m;
}

} // namespace ais
