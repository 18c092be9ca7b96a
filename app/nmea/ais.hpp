#pragma once

// AIS message decoding: the VDM/VDO sentence assembler and the decoder of
// the six-bit payload.
//
// Numbers are kept as the message carries them (raw units) next to their
// scaled value where the scale is fixed, so that "not available" codes stay
// visible: longitude 181 / latitude 91, speed 1023 (102.3 knots), course
// 3600, heading 511, rate of turn -128. Whether such a value counts is decided
// by the users of the message (see ais_target_info.hpp).
//
// Rate of turn (types 1-3). The raw field R is a signed 8-bit number:
//   R = -128      not available: `rateOfTurn` is NaN;
//   R = 0         not turning: 0;
//   |R| <= 126    sign(R) * (R / 4.733)^2 degrees per minute;
//   R = +127/-127 turning right/left faster than 5 degrees in 30 s with no turn
//                 indicator: +/-(127 / 4.733)^2, about 720 degrees per minute,
//                 the end of the scale.
// The raw value is kept in `rateOfTurnRaw`.
//
// Texts keep the six-bit decoding as it is: '@' fill characters and trailing
// spaces stay. MMSIs are signed 32-bit (30 bits on air).

#include "engine/base/export.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ais {

enum class DecodeStatus {
    Ok,
    TooShort,       // fewer bits than the message type needs
    BadPayload,     // a character outside the six-bit alphabet
};

// Position of a report, in degrees, and the raw 1/10000 (or 1/10) minute
// numbers it came from.
struct Position {
    double longitude = 181;
    double latitude = 91;
    int32_t longitudeRaw = 108600000; // as sent: 1/10000 minute (1/10 minute for types 17, 27)
    int32_t latitudeRaw = 54600000;
};

struct PositionReport {          // types 1, 2, 3
    int navStatus = 15;
    int rateOfTurnRaw = -128;
    double rateOfTurn = 0;       // degrees per minute, NaN when not available
    int sogRaw = 1023;           // 1/10 knot
    double sog = 102.3;          // knots
    bool positionAccuracy = false;
    Position position;
    int cogRaw = 3600;           // 1/10 degree
    double cog = 360;            // degrees
    int trueHeading = 511;
    int timestamp = 60;
    int specialManoeuvre = 0;
    bool raim = false;
    int radio = 0;
};

struct BaseStationReport {       // types 4, 11
    int year = 0, month = 0, day = 0, hour = 24, minute = 60, second = 60;
    bool positionAccuracy = false;
    Position position;
    int fixType = 0;
    bool raim = false;
    int radio = 0;
};

struct StaticVoyageData {        // type 5
    int aisVersion = 0;
    int imoNumber = 0;
    std::string callsign;        // 7 characters
    std::string name;            // 20 characters
    int shipType = 0;
    int dimA = 0, dimB = 0, dimC = 0, dimD = 0;
    int fixType = 0;
    int etaMonth = 0, etaDay = 0, etaHour = 24, etaMinute = 60;
    int draughtRaw = 0;          // 1/10 metre
    double draught = 0;          // metres
    std::string destination;     // 20 characters
    int dte = 1;                 // 0 available, 1 not available
};

struct SarAircraftReport {       // type 9
    int altitude = 4095;         // metres
    int sog = 1023;              // knots (whole)
    bool positionAccuracy = false;
    Position position;
    int cogRaw = 3600;
    double cog = 360;
    int timestamp = 60;
    int regional = 0;
    int dte = 1;
    bool assigned = false;
    bool raim = false;
    int radio = 0;
};

struct DgnssBroadcast {          // type 17
    Position position;           // from 1/10 minute fields
    std::vector<uint8_t> data;   // the correction data bits, packed MSB first
    int dataBits = 0;
};

struct ClassBPositionReport {    // type 18
    int reserved = 0;            // regional bits before the speed
    int sogRaw = 1023;
    double sog = 102.3;
    bool positionAccuracy = false;
    Position position;
    int cogRaw = 3600;
    double cog = 360;
    int trueHeading = 511;
    int timestamp = 60;
    int regional = 0;
    bool csUnit = false;
    bool display = false;
    bool dsc = false;
    bool band = false;
    bool msg22 = false;
    bool assigned = false;
    bool raim = false;
    int radio = 0;
};

struct ClassBExtendedReport {    // type 19
    int reserved = 0;
    int sogRaw = 1023;
    double sog = 102.3;
    bool positionAccuracy = false;
    Position position;
    int cogRaw = 3600;
    double cog = 360;
    int trueHeading = 511;
    int timestamp = 60;
    int regional = 0;
    std::string name;
    int shipType = 0;
    int dimA = 0, dimB = 0, dimC = 0, dimD = 0;
    int fixType = 0;
    bool raim = false;
    int dte = 1;
    bool assigned = false;
};

struct AidToNavigationReport {   // type 21
    int aidType = 0;
    std::string name;
    bool positionAccuracy = false;
    Position position;
    int dimA = 0, dimB = 0, dimC = 0, dimD = 0;
    int fixType = 0;
    int timestamp = 60;
    bool offPosition = false;
    int regional = 0;
    bool raim = false;
    bool virtualAid = false;
    bool assigned = false;
    std::string nameExtension;
};

struct StaticDataReport {        // type 24
    int partNumber = 0;          // 0 part A, 1 part B
    // part A
    std::string name;
    // part B
    int shipType = 0;
    std::string vendorId;        // 3 characters
    int model = 0;
    int serial = 0;
    std::string callsign;
    int dimA = 0, dimB = 0, dimC = 0, dimD = 0;
    int32_t mothershipMmsi = 0;  // auxiliary craft (MMSI 98xxxxxxx) only; then dimensions are 0
    int fixType = 0;
};

struct LongRangeReport {         // type 27
    bool positionAccuracy = false;
    bool raim = false;
    int navStatus = 15;
    Position position;           // from 1/10 minute fields
    int sog = 63;                // knots (whole)
    int cog = 511;               // degrees (whole)
    bool gnssLatency = false;
};

struct OtherMessage {};          // a type this decoder reads only type and MMSI of

using MessageBody = std::variant<OtherMessage, PositionReport, BaseStationReport, StaticVoyageData,
                                 SarAircraftReport, DgnssBroadcast, ClassBPositionReport,
                                 ClassBExtendedReport, AidToNavigationReport, StaticDataReport,
                                 LongRangeReport>;

struct AisMsg {
    int messageType = 0;
    int repeatIndicator = 0;
    int32_t mmsi = 0;
    DecodeStatus status = DecodeStatus::Ok;
    char radioChannel = 0;       // 'A' (sent also as '1'), 'B' (or '2'), another letter as sent, 0 when none
    bool own = false;            // from a VDO sentence
    MessageBody body;

    bool ok() const { return status == DecodeStatus::Ok; }
    template <class T> const T* as() const { return std::get_if<T>(&body); }
};

using AisMsgPtr = std::shared_ptr<const AisMsg>;

// Decodes an armoured payload with its fill-bit count.
QOV_EXPORT AisMsg decodePayload(std::string_view payload, int fillBits);

// Six-bit value of an armoured character, or -1 outside the alphabet.
inline int sixBitValue(char c) {
    int v = static_cast<unsigned char>(c) - 48;
    if (v < 0 || v > 71 || (v > 39 && v < 48)) return -1;
    return v > 40 ? v - 8 : v;
}

// Result of offering one line to the assembler.
enum class AddResult {
    Accepted,   // a valid VDM/VDO fragment: taken (the message may now be complete)
    NotAis,     // not a VDM/VDO sentence with a good checksum: left for other decoders
    Refused,    // a VDM/VDO sentence that cannot be assembled: dropped, see `lastError`
    PassedOver, // a later part of a message begun before the stream started (see `restart`):
                // dropped without complaint, `lastError` says which
};

// Whether `line` has the form of a VDM or VDO sentence ("!xxVDM," or
// "!xxVDO,"); its checksum and fields are not looked at.
QOV_EXPORT bool isVdmSentence(std::string_view line);

// Assembles single- and multi-sentence AIS messages over 10 sequential
// message channels (0-9) on each radio channel: fragments join only when
// their sentence (VDM or VDO), their sequential message id and their radio
// channel agree, so two messages with the same id interleaved on channels A
// and B stay apart ('1' counts as A and '2' as B; no channel, and any other
// letter, each have a set of their own), and so do a transponder's own VDO
// message and a VDM it receives meanwhile. A multi-part message sent
// without its sequential id (some receivers leave it empty) joins on an
// eleventh channel of its own. One assembler serves one connection, so
// fragments of two connections never meet. A message may have at most `kMaxFragments`
// fragments and `kMaxPayloadChars` payload characters: the longest message
// the radio carries fills five slots, 1008 bits, which is 168 characters.
// Completed messages wait in a queue until popped, oldest first.
//
// A stream joined while it runs (a connection made to a feed that is
// already sending) often begins with the later parts of a message whose
// first part went before it, and where a feed interleaves the parts of
// several messages they may come after other messages. After `restart`, a
// later part is passed over while its channel (sentence, radio channel and
// sequential id) has had no first part since; once it has, a part that does
// not continue its channel is refused.
class QOV_EXPORT VdmAssembler {
public:
    static constexpr int kChannels = 10;
    static constexpr int kMaxFragments = 9;
    static constexpr size_t kMaxPayloadChars = 168;

    AddResult addLine(std::string_view line);

    // The stream starts again (a new connection): the parts of the messages
    // begun before it are dropped, and later parts of messages begun before
    // it are passed over until their channel has a first part. Completed
    // messages stay.
    void restart();

    // Whether `line` (a sentence without tag blocks) is the part a message
    // held here waits for next: a later part with the same sentence,
    // sequential id, radio channel and fragment count as the message's
    // first, numbered as the next one. Its checksum is not looked at.
    bool continues(std::string_view line) const;
    // Whether a message here waits for a later part.
    bool holdsPart() const;

    // Why the last line was refused (empty otherwise).
    const std::string& lastError() const { return lastError_; }

    size_t messageCount() const { return complete_.size(); }
    // Oldest completed message, or null when there is none.
    AisMsgPtr popMessage();

private:
    struct Partial {
        int count = 0;
        int next = 0;            // number of the next expected fragment
        std::string payload;
        char radioChannel = 0;
        bool own = false;
    };
    AddResult refuse(std::string why);
    // Radio channel sets: none, A (or 1), B (or 2), any other.
    static constexpr int kRadioSets = 4;
    static int radioSet(char radio);

    // By sentence (VDM, VDO), radio channel set and sequential id; the last
    // id: parts without one.
    Partial channels_[2][kRadioSets][kChannels + 1];
    // Since restart, by channel as above: a first part has come.
    bool begun_[2][kRadioSets][kChannels + 1] = {};
    // A restart has been made: a channel without a first part since passes
    // later parts over.
    bool joining_ = false;
    std::deque<AisMsgPtr> complete_;
    std::string lastError_;
};

} // namespace ais
