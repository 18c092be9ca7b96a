/*
 * Turns AIS sentences (VDM and VDO) into decoded messages. VdmAssembler::addLine checks a line,
 * gathers the parts of a longer message in a slot chosen by sentence kind, radio channel and
 * sequence id, and queues the finished message for popMessage. The joined payload goes to
 * decodePayload, which packs it into Bits, reads the common header and lets FieldDecoder walk the
 * matching layout. Sentence faults show in the AddResult and lastError_, decoding faults in the
 * message's status, so a queued message can still lack a body.
 */
#include "app/nmea/ais.hpp"

#include "app/nmea/ais_layout.hpp"
#include "app/nmea/nmea0183.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ais {

namespace {

// The payload's bits packed most significant first, eight to a byte, with
// eight zero bytes after them so that a field is read with one 64-bit load.
// Reading past the end gives zero bits (the fill bits are cleared); each
// message type checks its minimum length first.
class Bits {
public:
    Bits() = default;
    Bits(const Bits&) = delete; // the bytes may be its own
    Bits& operator=(const Bits&) = delete;

    // Returns false with a size of zero at the first character that has no six-bit value. Negative
    // fillBits count as none, and more fill bits than payload bits leave an empty payload.
    bool load(std::string_view payload, int fillBits) {
        const size_t total = payload.size() * 6;
        const size_t need = (total + 7) / 8 + kPad;
        if (need <= kInline) {
            std::fill(inline_, inline_ + need, uint8_t(0));
            bytes_ = inline_;
        } else {
            heap_.assign(need, 0);
            bytes_ = heap_.data();
        }
        end_ = need;
        size_t at = 0;
        for (char c : payload) {
            const int v = sixBitValue(c);
            if (v < 0) {
                size_ = 0;
                return false;
            }
            // Six bits at bit offset `at`: they span at most two bytes.
            const size_t byte = at >> 3;
            // The second character starts at bit 6: shift is 6, its top two bits go into byte 0
            // and its other four into the top of byte 1. The padding lets byte + 1 be written for
            // the last character too.
            const unsigned shift = unsigned(at & 7);
            const unsigned word = unsigned(v) << (10 - shift); // the six bits at the top of 16
            bytes_[byte] = uint8_t(bytes_[byte] | (word >> 8));
            bytes_[byte + 1] = uint8_t(bytes_[byte + 1] | (word & 0xff));
            at += 6;
        }
        const size_t drop = size_t(fillBits < 0 ? 0 : fillBits);
        size_ = total > drop ? total - drop : 0;
        // Clear the dropped bits, so that reads past the end see zeros.
        const size_t firstByte = size_ >> 3;
        // With 10 bits left, size_ & 7 is 2 and the mask keeps the top two bits of byte 1; the
        // loop then clears from byte 2 on.
        if (size_ & 7) bytes_[firstByte] = uint8_t(bytes_[firstByte] & (0xff00u >> (size_ & 7)));
        for (size_t i = (size_ + 7) >> 3; i < end_; ++i) bytes_[i] = 0;
        return true;
    }

    size_t size() const { return size_; }

    uint32_t u(size_t start, size_t len) const {
        // A length of zero would shift by 64 below, which is undefined, and a start inside the
        // payload keeps the eight-byte load within the padding. A field that begins inside and
        // runs over the end gets zeros for its missing low bits.
        if (len == 0 || start >= size_) return 0;
        if (len > 32) {
            // Wider than the result: only its last 32 bits stay.
            uint32_t v = 0;
            for (size_t i = start; i < start + len; ++i) v = (v << 1) | u(i, 1);
            return v;
        }
        const size_t byte = start >> 3;
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | bytes_[byte + size_t(i)];
        // At most 7 + 32 bits are needed of the 64 loaded. For start 38 and len 2, the load begins
        // at byte 4, the left shift is 6 and the right shift 62.
        return uint32_t((w << (start & 7)) >> (64 - len));
    }

    int32_t s(size_t start, size_t len) const {
        uint32_t v = u(start, len);
        // Two's complement at the field's own width: the eight bits 0x80 read as 128, their top
        // bit is set, and 128 - 256 gives -128.
        if (len > 0 && len < 32 && (v >> (len - 1)) & 1) return int32_t(int64_t(v) - (int64_t(1) << len));
        return int32_t(v);
    }

    bool b(size_t start) const { return u(start, 1) != 0; }

    std::string text(size_t start, size_t chars) const {
        std::string out(chars, '\0');
        for (size_t i = 0; i < chars; ++i) {
            uint32_t v = u(start + i * 6, 6);
            // A value of 1 gives 'A' and 48 gives '0'. Padding, such as '@' from 0, stays in the
            // text.
            out[i] = char(v < 32 ? v + 64 : v);
        }
        return out;
    }

private:
    static constexpr size_t kPad = 8;
    // Payloads of up to 160 characters (every single-sentence message and
    // most two-part ones) stay on the stack.
    static constexpr size_t kInline = 120 + kPad;
    uint8_t inline_[kInline] = {};
    std::vector<uint8_t> heap_;
    uint8_t* bytes_ = inline_;
    size_t end_ = 0;
    size_t size_ = 0;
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

// Undoes the square-root scaling of the raw value and puts the sign back: -47 gives about -98.6.
// The raw -128 means no information and becomes NaN, which has to be tested with isnan, not with
// ==.
double rateOfTurnFromRaw(int raw) {
    if (raw == -128) return std::numeric_limits<double>::quiet_NaN();
    double v = raw / 4.733;
    return raw < 0 ? -(v * v) : v * v;
}

// Reads the fields of one layout in payload order.
class FieldDecoder {
public:
    explicit FieldDecoder(const Bits& bits) : bits_(bits) {}

    template <class T>
    void operator()(field::UInt k, T& v) {
        v = T(bits_.u(take(k.bits), k.bits));
    }
    void operator()(field::Flag k, bool& v) { v = bits_.b(take(k.bits)); }
    void operator()(field::Text k, std::string& v) { v = bits_.text(take(k.bits), k.bits / 6); }
    void operator()(field::OptionalUInt k, int& v) {
        size_t at = take(k.bits);
        // A value that is missing or cut short leaves v as it was, yet the read position has still
        // moved on.
        if (bits_.size() >= at + k.bits) v = int(bits_.u(at, k.bits));
    }
    void operator()(field::TrailingText k, std::string& v) {
        // The comparison guards the unsigned subtraction. With 40 bits left, up to six whole
        // characters are read and the last four bits are ignored.
        size_t chars = bits_.size() > next_ ? (bits_.size() - next_) / 6 : 0;
        if (chars > k.bits / 6) chars = k.bits / 6;
        v = bits_.text(take(chars * 6), chars);
    }
    void operator()(field::Tenths k, int& raw, double& value) {
        raw = int(bits_.u(take(k.bits), k.bits));
        value = raw / 10.0;
    }
    void operator()(field::RateOfTurn k, int& raw, double& value) {
        raw = bits_.s(take(k.bits), k.bits);
        value = rateOfTurnFromRaw(raw);
    }
    void operator()(field::Position k, Position& p) { p = readPosition(k.bits, kTenThousandthMinute); }
    void operator()(field::CoarsePosition k, Position& p) { p = readPosition(k.bits, kTenthMinute); }
    void operator()(field::Data, std::vector<uint8_t>& data, int& dataBits) {
        size_t at = next_;
        // Needs next_ to lie within the payload, which the layout's minimum length has to ensure.
        // Twenty remaining bits give three bytes, the last with its four bits at the top, and
        // dataBits is 20.
        dataBits = int(bits_.size() - at);
        for (size_t i = at; i < bits_.size(); i += 8) {
            size_t n = std::min<size_t>(8, bits_.size() - i);
            data.push_back(uint8_t(bits_.u(i, n) << (8 - n)));
        }
        next_ = bits_.size();
    }
    void operator()(field::Spare k) { take(k.bits); }

private:
    size_t take(size_t bits) {
        size_t at = next_;
        next_ += bits;
        return at;
    }
    // Longitude in the first half (the longer one), latitude in the second.
    Position readPosition(size_t bits, double perDegree) {
        size_t lonBits = (bits + 1) / 2, latBits = bits / 2;
        size_t at = take(bits);
        return position(bits_, at, lonBits, at + lonBits, latBits, perDegree);
    }

    const Bits& bits_;
    // The first 38 bits (type 6, repeat indicator 2, MMSI 30) are read by decodePayload.
    size_t next_ = 38;
};

template <Layout L>
void decodeBody(const Bits& bits, AisMsg& m) {
    using Message = LayoutOf<L>;
    if (bits.size() < Message::minimumBits) {
        m.status = DecodeStatus::TooShort;
        return;
    }
    typename Message::Body body;
    Message::forEachField(body, FieldDecoder(bits));
    m.body = std::move(body);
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
    // The type alone does not always settle the layout, so the two bits after the header and the
    // MMSI are passed too. In a payload of exactly 38 bits those two bits read as zero.
    std::optional<Layout> layout = layoutOf(m.messageType, int(bits.u(38, 2)), m.mmsi);
    if (!layout) {
        m.body = OtherMessage{};
        return m;
    }
    switch (*layout) {
#define AIS_MESSAGE(Name, Body, MinimumBits, Fields) \
    case Layout::Name:                                \
        decodeBody<Layout::Name>(bits, m);            \
        break;
#include "app/nmea/ais_messages.def"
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

int VdmAssembler::radioSet(char radio) {
    switch (radio) {
    case 0: return 0;
    case 'A': return 1;
    case 'B': return 2;
    default: return 3;
    }
}

AddResult VdmAssembler::refuse(std::string why) {
    lastError_ = std::move(why);
    return AddResult::Refused;
}

bool isVdmSentence(std::string_view line) {
    if (line.size() < 7 || line[0] != '!' || line[6] != ',') return false;
    const std::string_view tag = line.substr(3, 3);
    return tag == "VDM" || tag == "VDO";
}

AddResult VdmAssembler::addLine(std::string_view line) {
    lastError_.clear();
    if (!isVdmSentence(line)) return AddResult::NotAis;
    std::string_view tag = line.substr(3, 3);

    // Checksum: a sentence with a missing or wrong checksum is not taken.
    auto star = line.rfind('*');
    // Exactly two characters must follow the star, so a line that still carries its line ending is
    // turned away as NotAis.
    if (star == std::string_view::npos || star + 3 != line.size()) return AddResult::NotAis;
    const std::optional<uint8_t> given = nmea0183::checksumValue(line.substr(star + 1));
    if (!given || nmea0183::checksumOf(line.substr(1, star - 1)) != *given) return AddResult::NotAis;

    std::string_view fieldsText = line.substr(7, star - 7);
    std::string_view f[6];
    size_t n = 0, start = 0;
    while (true) {
        size_t comma = fieldsText.find(',', start);
        std::string_view piece =
            fieldsText.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Empty fields count: 1,1,,A,payload,0 makes six pieces with f[2] empty. The error texts
        // say 7 because they count the tag as well.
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
        // Some receivers leave the id of a multi-part message empty: its
        // parts join on a channel of their own.
        channel = smallNumber(f[2]);
        if (!f[2].empty() && (channel < 0 || channel >= kChannels))
            return refuse("AIS sequence channel out of range: '" + std::string(f[2]) + "'");
        // This is one past the last numbered channel, so channels_ and begun_ need kChannels + 1
        // entries.
        if (f[2].empty()) channel = kChannels;
    }
    if (f[3].size() > 1) return refuse("AIS radio channel invalid: " + std::string(f[3]));
    char radio = f[3].empty() ? 0 : f[3][0];
    // Channels 1 and 2 are the older names of A and B.
    if (radio == '1') radio = 'A';
    else if (radio == '2') radio = 'B';
    std::string_view payload = f[4];
    // Checked before a slot is touched: a bad character refuses this line but leaves the parts
    // already gathered.
    for (char c : payload)
        if (sixBitValue(c) < 0) return refuse(std::string("AIS payload character invalid: '") + c + "'");
    int fill = smallNumber(f[5]);
    if (fill < 0 || fill > 5) return refuse("AIS fill bits out of range: " + std::string(f[5]));
    bool own = tag == "VDO";

    // Uses the fill bits of the sentence being added, which for a joined message is the last part.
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

    Partial& p = channels_[own ? 1 : 0][radioSet(radio)][channel];
    bool& begun = begun_[own ? 1 : 0][radioSet(radio)][channel];
    // After restart() the stream may be entered mid-message. A part 2 of 3 in a slot that has seen
    // no first part is then passed over, not refused; once a part 1 has come, later strays there
    // count as faults.
    if (joining_ && number > 1 && p.count == 0 && !begun) {
        lastError_ = "AIS part " + std::to_string(number) + " of " + std::to_string(count) +
                     " of a message begun before the stream";
        return AddResult::PassedOver;
    }
    if ((number == 1 ? 0 : p.payload.size()) + payload.size() > kMaxPayloadChars) {
        const size_t chars = (number == 1 ? 0 : p.payload.size()) + payload.size();
        p = Partial{};
        return refuse(tooLong(chars));
    }
    if (number == 1) {
        begun = true;
        // A first part replaces whatever unfinished message the slot held.
        p = Partial{};
        p.count = count;
        p.next = 2;
        p.payload.assign(payload);
        p.radioChannel = radio;
        p.own = own;
        return AddResult::Accepted;
    }
    // A repeated or skipped part drops the whole message: after part 1 of 3, part 3 does not match
    // next 2, the slot is emptied, and later parts are refused until a new part 1.
    if (p.count != count || p.next != number) {
        p = Partial{};
        return refuse("AIS fragment out of sequence " +
                      (f[2].empty() ? std::string("without a sequence id") : "on channel " + std::string(f[2])));
    }
    p.payload.append(payload);
    if (number < count) {
        ++p.next;
        return AddResult::Accepted;
    }
    // The payload is moved out and the slot emptied first, so the slot is free even if decoding
    // throws.
    std::string full = std::move(p.payload);
    p = Partial{};
    finish(full);
    return AddResult::Accepted;
}

// Tells, without changing anything, whether the line is the part its slot waits for. Checksum,
// payload and fill bits are not looked at, so addLine may still turn the line away.
bool VdmAssembler::continues(std::string_view line) const {
    if (!isVdmSentence(line)) return false;
    const std::string_view tag = line.substr(3, 3);
    // Fragment count, fragment number, sequential id and radio channel.
    std::string_view f[4];
    size_t start = 7;
    for (std::string_view& field : f) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) return false;
        field = line.substr(start, comma - start);
        start = comma + 1;
    }
    const int count = smallNumber(f[0]), number = smallNumber(f[1]);
    if (count < 2 || count > kMaxFragments || number < 2 || number > count || f[3].size() > 1) return false;
    int channel = kChannels;
    if (!f[2].empty()) {
        channel = smallNumber(f[2]);
        if (channel < 0 || channel >= kChannels) return false;
    }
    char radio = f[3].empty() ? 0 : f[3][0];
    if (radio == '1') radio = 'A';
    else if (radio == '2') radio = 'B';
    // The slot has to be picked just as in addLine. An empty slot has count 0 and cannot match.
    const Partial& p = channels_[tag == "VDO" ? 1 : 0][radioSet(radio)][channel];
    return p.count == count && p.next == number;
}

bool VdmAssembler::holdsPart() const {
    for (const auto& sentenceSet : channels_)
        for (const auto& radioSet : sentenceSet)
            for (const Partial& p : radioSet)
                if (p.count != 0) return true;
    return false;
}

// Drops unfinished messages only; those already complete stay queued for popMessage.
void VdmAssembler::restart() {
    for (auto& sentenceSet : channels_)
        for (auto& radioSet : sentenceSet)
            for (Partial& p : radioSet) p = Partial{};
    for (auto& sentenceSet : begun_)
        for (auto& radioSet : sentenceSet)
            for (bool& begun : radioSet) begun = false;
    joining_ = true;
    lastError_.clear();
}

AisMsgPtr VdmAssembler::popMessage() {
    if (complete_.empty()) return nullptr;
    AisMsgPtr m = std::move(complete_.front());
    complete_.pop_front();
    return m;
}

} // namespace ais
