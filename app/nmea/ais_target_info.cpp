/*
 * Turns decoded AIS messages into what the chart shows about a target: accumulated static data,
 * icon names, flag lookups and an ordered list of label and value rows. Static data gathers in an
 * info object that createStaticInfo makes from a first message and updateFromMessage extends with
 * later ones. Position, speed, heading and rate of turn are not stored there; small extractor
 * functions read them from the current message and report by a flag whether the value is present.
 * buildTargetDetails joins both sources, with formatting, own position and clock supplied by a
 * DetailsEnvironment. The installed environment is the one piece of replaceable global state, and
 * it is exchanged atomically.
 */
#include "app/nmea/ais_target_info.hpp"

#include "app/nmea/ais_countries.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/monotonic_clock.hpp"
#include "app/nmea/nav_support.hpp"
#include "engine/base/number_format.hpp"

#include <atomic>
#include <cmath>

namespace aisutils {

using navgl::util::formatFixed;
using navgl::util::formatInteger;

AisTargetStaticInfo::~AisTargetStaticInfo() = default;

namespace {

// The types of ship and cargo: code, identifier and the name a person reads.
struct ShipTypeRow {
    int code;
    const char* identifier;
    const char* name;
};

// The code ranges have gaps (25 to 29, for example), so a row is found by comparing codes and not
// by using the code as an index.
constexpr ShipTypeRow kShipTypes[] = {
    {0, "not_available", "Not available"},
    {20, "wing_in_ground", "Wing in ground"},
    {21, "wing_in_ground_hazardous_cat_a", "Wing in ground, hazardous category A"},
    {22, "wing_in_ground_hazardous_cat_b", "Wing in ground, hazardous category B"},
    {23, "wing_in_ground_hazardous_cat_c", "Wing in ground, hazardous category C"},
    {24, "wing_in_ground_hazardous_cat_d", "Wing in ground, hazardous category D"},
    {30, "fishing", "Fishing"},
    {31, "towing", "Towing"},
    {32, "towing_large", "Towing, length over 200 m or breadth over 25 m"},
    {33, "dredging_or_underwater_ops", "Dredging or underwater operations"},
    {34, "diving_ops", "Diving operations"},
    {35, "military_ops", "Military operations"},
    {36, "sailing", "Sailing"},
    {37, "pleasure_craft", "Pleasure craft"},
    {40, "high_speed_craft", "High-speed craft"},
    {41, "high_speed_craft_hazardous_cat_a", "High-speed craft, hazardous category A"},
    {42, "high_speed_craft_hazardous_cat_b", "High-speed craft, hazardous category B"},
    {43, "high_speed_craft_hazardous_cat_c", "High-speed craft, hazardous category C"},
    {44, "high_speed_craft_hazardous_cat_d", "High-speed craft, hazardous category D"},
    {49, "high_speed_craft_no_info", "High-speed craft, no additional information"},
    {50, "pilot_vessel", "Pilot vessel"},
    {51, "search_and_rescue_vessel", "Search and rescue vessel"},
    {52, "tug", "Tug"},
    {53, "port_tender", "Port tender"},
    {54, "anti_pollution_equipment", "Anti-pollution equipment"},
    {58, "medical_transport", "Medical transport"},
    {59, "noncombatant", "Noncombatant ship"},
    {60, "passenger", "Passenger"},
    {61, "passenger_hazardous_cat_a", "Passenger, hazardous category A"},
    {62, "passenger_hazardous_cat_b", "Passenger, hazardous category B"},
    {63, "passenger_hazardous_cat_c", "Passenger, hazardous category C"},
    {64, "passenger_hazardous_cat_d", "Passenger, hazardous category D"},
    {69, "passenger_no_info", "Passenger, no additional information"},
    {70, "cargo", "Cargo"},
    {71, "cargo_hazardous_cat_a", "Cargo, hazardous category A"},
    {72, "cargo_hazardous_cat_b", "Cargo, hazardous category B"},
    {73, "cargo_hazardous_cat_c", "Cargo, hazardous category C"},
    {74, "cargo_hazardous_cat_d", "Cargo, hazardous category D"},
    {79, "cargo_no_info", "Cargo, no additional information"},
    {80, "tanker", "Tanker"},
    {81, "tanker_hazardous_cat_a", "Tanker, hazardous category A"},
    {82, "tanker_hazardous_cat_b", "Tanker, hazardous category B"},
    {83, "tanker_hazardous_cat_c", "Tanker, hazardous category C"},
    {84, "tanker_hazardous_cat_d", "Tanker, hazardous category D"},
    {89, "tanker_no_info", "Tanker, no additional information"},
    {90, "other", "Other type"},
    {91, "other_hazardous_cat_a", "Other type, hazardous category A"},
    {92, "other_hazardous_cat_b", "Other type, hazardous category B"},
    {93, "other_hazardous_cat_c", "Other type, hazardous category C"},
    {94, "other_hazardous_cat_d", "Other type, hazardous category D"},
    {99, "other_no_info", "Other type, no additional information"},
};

// Linear search through the table, giving null for an unlisted code, which both name functions
// below turn into empty text. The pointer refers to static storage and stays valid for the whole
// run.
const ShipTypeRow* shipTypeRow(int shipType) {
    // Only the low eight bits count: 326 is looked up as 70 (cargo), and -1 becomes 255, which has
    // no row.
    const int code = shipType & 0xFF;
    for (const ShipTypeRow& row : kShipTypes)
        if (row.code == code) return &row;
    return nullptr;
}

} // namespace

std::string shipTypeName(int shipType) {
    const ShipTypeRow* row = shipTypeRow(shipType);
    return row ? row->identifier : std::string();
}

std::string shipTypeDisplayName(int shipType) {
    const ShipTypeRow* row = shipTypeRow(shipType);
    return row ? row->name : std::string();
}

// Cuts at the first "@", then trims blanks from the end and from the start. " TUG  @@@" becomes
// "TUG", and blanks between words stay. Text that is only padding or blanks comes back empty,
// which applyText relies on to recognise a missing value.
std::string cleanAisText(const std::string& text) {
    // Six-bit text ends at the first "@"; what follows is padding, and so
    // are the blanks before it.
    std::string out = text.substr(0, text.find('@'));
    // The cut comes first because blanks in front of the "@" become trailing blanks only once the
    // padding is gone. When nothing but blanks is left the search gives npos, and the erase then
    // starts at 0 and empties the string.
    const auto last = out.find_last_not_of(' ');
    out.erase(last == std::string::npos ? 0 : last + 1);
    const auto first = out.find_first_not_of(' ');
    out.erase(0, first == std::string::npos ? out.size() : first);
    return out;
}

namespace {

// Static data of one target, merged from several messages. A flag beside each value tells whether
// it has been received; an update can set a flag but no code here clears one, so a later message
// that lacks a value leaves the earlier one in place. The class does no locking of its own.
class AisTargetStaticInfoImpl : public AisTargetStaticInfo {
public:
    bool hasName() const override { return hasName_; }
    std::string getName() const override { return name_; }
    bool hasDimBow() const override { return hasDimBow_; }
    int getDimBow() const override { return dimBow_; }
    bool hasDimStern() const override { return hasDimStern_; }
    int getDimStern() const override { return dimStern_; }
    bool hasDimPort() const override { return hasDimPort_; }
    int getDimPort() const override { return dimPort_; }
    bool hasDimStarboard() const override { return hasDimStarboard_; }
    int getDimStarboard() const override { return dimStarboard_; }
    bool hasShipType() const override { return hasShipType_; }
    bool hasDestination() const override { return hasDestination_; }
    std::string getDestination() const override { return destination_; }
    bool hasEta() const override { return hasEta_; }
    std::string getEta() const override { return eta_; }
    bool hasImoNumber() const override { return hasImoNumber_; }
    int getImoNumber() const override { return imoNumber_; }
    bool hasCallsign() const override { return hasCallsign_; }
    std::string getCallsign() const override { return callsign_; }
    bool hasDte() const override { return hasDte_; }
    bool isDteNotAvailable() const override { return dteNotAvailable_; }
    std::string getShipTypeName() const override { return hasShipType_ ? shipTypeName(shipType_) : std::string(); }
    std::string getShipTypeDisplayName() const override {
        return hasShipType_ ? shipTypeDisplayName(shipType_) : std::string();
    }

    bool updateFromMessage(const AisMsgSharedPtr& message) override;

private:
    // Type 0 means "not available" and is ignored, so it cannot wipe out a type learned earlier.
    // The mask matches the one in shipTypeRow, so the stored value is already the table's code.
    void applyShipType(int type) {
        type &= 0xFF;
        if (type != 0) {
            shipType_ = type;
            hasShipType_ = true;
        }
    }
    // Texts are kept without their "@" padding; one that is all padding
    // (the "not available" pattern) or blank is not present.
    static void applyText(const std::string& raw, std::string& field, bool& has) {
        // Cleaned into a local first, so that an empty result leaves both the field and its flag
        // untouched.
        std::string text = cleanAisText(raw);
        if (text.empty()) return;
        field = std::move(text);
        has = true;
    }
    void applyCallsign(const std::string& cs) { applyText(cs, callsign_, hasCallsign_); }
    void applyName(const std::string& n) { applyText(n, name_, hasName_); }
    // A dimension of 0 means "not available": it leaves the field as it was.
    static void applyDimension(int v, int& field, bool& has) {
        if (v > 0) {
            field = v;
            has = true;
        }
    }
    // The four values are taken in message order A, B, C, D as bow, stern, port and starboard,
    // each on its own. After 100, 20, 10, 12, a report of 0, 0, 8, 14 leaves bow 100 and stern 20
    // but changes port to 8 and starboard to 14.
    void applyDimensions(int a, int b, int c, int d) {
        applyDimension(a, dimBow_, hasDimBow_);
        applyDimension(b, dimStern_, hasDimStern_);
        applyDimension(c, dimPort_, hasDimPort_);
        applyDimension(d, dimStarboard_, hasDimStarboard_);
    }

    // Each value has meaning only while the flag after it is true. Until then the getters return
    // the initial values below, such as -1 for a dimension or 0 for the IMO number, so callers
    // must ask the has... method first.
    std::string name_;
    bool hasName_ = false;
    int shipType_ = -1;
    bool hasShipType_ = false;
    int dimBow_ = -1;
    bool hasDimBow_ = false;
    int dimStern_ = -1;
    bool hasDimStern_ = false;
    int dimPort_ = -1;
    bool hasDimPort_ = false;
    int dimStarboard_ = -1;
    bool hasDimStarboard_ = false;
    std::string destination_;
    bool hasDestination_ = false;
    std::string eta_;
    bool hasEta_ = false;
    int imoNumber_ = 0;
    bool hasImoNumber_ = false;
    std::string callsign_;
    bool hasCallsign_ = false;
    // Starts as "not available" and, unlike the other values, is overwritten by each type 5
    // message, since both settings of the bit are real information.
    bool dteNotAvailable_ = true;
    bool hasDte_ = false;
};

// A clock reading's hours or minutes: 14:03, not 14:3.
std::string twoDigits(int value) { return (value < 10 ? "0" : "") + formatInteger(value); }

// Merges one message into the record. The result tells whether the message type is one that
// carries static data (5, 21 or 24), not whether a field changed: a type 24 whose values are all
// "not available" still returns true. Null and other types return false and change nothing.
bool AisTargetStaticInfoImpl::updateFromMessage(const AisMsgSharedPtr& m) {
    if (!m) return false;
    switch (m->messageType) {
    case 5: {
        if (auto* r = m->as<ais::StaticVoyageData>()) {
            applyShipType(r->shipType);
            applyCallsign(r->callsign);
            applyName(r->name);
            applyDimensions(r->dimA, r->dimB, r->dimC, r->dimD);
            applyText(r->destination, destination_, hasDestination_);
            // An IMO number of 0 stands for "not available", so the one already known is kept.
            if (r->imoNumber != 0) {
                imoNumber_ = r->imoNumber;
                hasImoNumber_ = true;
            }
            // The bit is inverted in meaning: 0 says the terminal is available, 1 that it is not.
            dteNotAvailable_ = r->dte > 0;
            hasDte_ = true;
            // Month 0 and day 0 mean "not available", so a date outside the calendar ranges leaves
            // the earlier ETA as it was.
            if (r->etaMonth >= 1 && r->etaMonth <= 12 && r->etaDay >= 1 && r->etaDay <= 31) {
                std::string eta = formatInteger(r->etaDay) + "/" + formatInteger(r->etaMonth);
                // Hour 24 and minute 60 mean "not available"; the date is then kept without a
                // time. Day 7, month 3 at 14:03 gives "7/3 14:03", while hour 24 gives just "7/3".
                if (r->etaHour >= 0 && r->etaHour <= 23 && r->etaMinute >= 0 && r->etaMinute <= 59)
                    eta += " " + twoDigits(r->etaHour) + ":" + twoDigits(r->etaMinute);
                eta_ = eta;
                hasEta_ = true;
            }
        }
        return true;
    }
    case 24: {
        // Part A carries the name only, part B the type, call sign and
        // dimensions: each part changes only what it carries.
        if (auto* r = m->as<ais::StaticDataReport>()) {
            // The test on the part number matters because both parts share one body type. A part
            // number other than 0 or 1 changes nothing.
            if (r->partNumber == 0) {
                applyName(r->name);
            } else if (r->partNumber == 1) {
                applyShipType(r->shipType);
                applyCallsign(r->callsign);
                applyDimensions(r->dimA, r->dimB, r->dimC, r->dimD);
            }
        }
        return true;
    }
    case 21: {
        if (auto* r = m->as<ais::AidToNavigationReport>()) {
            applyName(r->name);
            applyDimensions(r->dimA, r->dimB, r->dimC, r->dimD);
        }
        return true;
    }
    default:
        return false;
    }
}

// The null test must come first, since ok() is called through the pointer. The extractors for
// position, speed, rate of turn and heading all start with this check.
bool usable(const AisMsgSharedPtr& m) { return m && m->ok(); }

// Accepts longitudes within 180 degrees and latitudes within 90, limits included, so the AIS "not
// available" values 181 and 91 fail. The outputs are written only on success.
bool validPosition(const ais::Position& p, double& lon, double& lat) {
    // Written as negated comparisons so that NaN is refused too: a comparison with NaN is false,
    // and the negation turns that into a rejection. Testing for "> 180.0" instead would let NaN
    // through.
    if (!(std::fabs(p.longitude) <= 180.0) || !(std::fabs(p.latitude) <= 90.0)) return false;
    lon = p.longitude;
    lat = p.latitude;
    return true;
}

} // namespace

// Gives null for a null message and for types without static data, so a position report alone
// creates no record. The same update that later merges messages also decides this, which keeps the
// list of accepted types in one place.
AisTargetStaticInfoPtr createStaticInfo(const AisMsgSharedPtr& message) {
    if (!message) return nullptr;
    auto info = std::make_shared<AisTargetStaticInfoImpl>();
    if (!info->updateFromMessage(message)) return nullptr;
    return info;
}

// Longitude comes before latitude in the outputs, the reverse of the order used by ownFix and the
// geodesy calls further down. On false both outputs keep what the caller had in them.
bool positionOf(const AisMsgSharedPtr& m, double& longitude, double& latitude) {
    if (!usable(m)) return false;
    return std::visit(
        [&](const auto& body) -> bool {
            using T = std::decay_t<decltype(body)>;
            // Body types without a position are listed here. Any other type in the variant must
            // have a `position` member, so adding one without it stops the build until it is
            // listed.
            if constexpr (std::is_same_v<T, ais::OtherMessage> || std::is_same_v<T, ais::StaticVoyageData> ||
                          std::is_same_v<T, ais::StaticDataReport>) {
                return false;
            } else {
                return validPosition(body.position, longitude, latitude);
            }
        },
        m->body);
}

bool rateOfTurnOf(const AisMsgSharedPtr& m, double& value) {
    if (!usable(m)) return false;
    auto* r = m->as<ais::PositionReport>();
    // NaN marks a rate of turn that was not reported; it is refused here so that it cannot reach
    // the formatted rows.
    if (!r || std::isnan(r->rateOfTurn)) return false;
    value = r->rateOfTurn;
    return true;
}

// Gives the speed in knots for the five body types that are tested, and false for others or when
// the speed is "not available". `knots` is written only on success.
bool speedOverGroundOf(const AisMsgSharedPtr& m, double& knots) {
    if (!usable(m)) return false;
    if (auto* r = m->as<ais::PositionReport>()) {
        // The "not available" mark is the raw field's top value, 1023, so the test uses sogRaw and
        // not the speed in knots. 1022 still counts as a speed.
        if (r->sogRaw >= 1023) return false;
        knots = r->sog;
        return true;
    }
    if (auto* r = m->as<ais::ClassBPositionReport>()) {
        if (r->sogRaw >= 1023) return false;
        knots = r->sog;
        return true;
    }
    if (auto* r = m->as<ais::ClassBExtendedReport>()) {
        if (r->sogRaw >= 1023) return false;
        knots = r->sog;
        return true;
    }
    if (auto* r = m->as<ais::SarAircraftReport>()) {
        // This report carries whole knots, so the same limit applies directly to `sog`.
        if (r->sog >= 1023) return false;
        knots = double(r->sog);
        return true;
    }
    if (auto* r = m->as<ais::LongRangeReport>()) {
        // The long-range report has a shorter speed field, whose "not available" value is 63.
        if (r->sog >= 63) return false;
        knots = double(r->sog);
        return true;
    }
    return false;
}

// Both flags are always set, but the values are assigned only for the three body types tested
// below. For those they are assigned even when invalid: a heading of 511 is stored with
// headingValid false, and likewise a course of 360. Callers must therefore look at the flags
// before using a value.
void headingAndCourseOf(const AisMsgSharedPtr& m, bool& headingValid, int& heading, bool& courseValid,
                        double& course) {
    headingValid = courseValid = false;
    if (!usable(m)) return;
    auto take = [&](int hdg, double cog) {
        heading = hdg;
        headingValid = hdg >= 0 && hdg <= 359;
        course = cog;
        courseValid = cog >= 0 && cog < 360;
    };
    if (auto* r = m->as<ais::PositionReport>()) take(r->trueHeading, r->cog);
    else if (auto* r = m->as<ais::ClassBPositionReport>()) take(r->trueHeading, r->cog);
    else if (auto* r = m->as<ais::ClassBExtendedReport>()) take(r->trueHeading, r->cog);
}

// Sorts a message by MMSI first and by message type second. Types not listed, such as 5 or 24,
// give UNKNOWN, so the answer describes the message at hand and not all that is known of the ship.
AisTargetKind targetKindOf(const AisMsgSharedPtr& m) {
    if (!m) return AisTargetKind::UNKNOWN;
    // SART devices use MMSIs beginning with 970 and send ordinary position reports. This test has
    // to precede the switch, or a type 1 message from 970123456 would count as CLASS_A.
    if ((m->mmsi / 1000000) % 1000 == 970) return AisTargetKind::SART;
    switch (m->messageType) {
    case 4: return AisTargetKind::BASE_STATION;
    case 21: return AisTargetKind::ATON;
    case 18: case 19: return AisTargetKind::CLASS_B;
    case 1: case 2: case 3: return AisTargetKind::CLASS_A;
    default: return AisTargetKind::UNKNOWN;
    }
}

// Builds the icon name from a prefix for age or kind and a suffix for whether a heading is known.
// A type 1 report with heading 90 gives "classa_ais_extended"; a base station report carries no
// heading and gives "bs_ais_circle".
std::string iconNameFor(const AisMsgSharedPtr& m, bool aged) {
    double lon, lat;
    // Without a position the kind is not looked at. `lon` and `lat` may still be unset here and
    // are not read afterwards; the call serves only as a test.
    if (!positionOf(m, lon, lat)) return aged ? "aged_ais_circle" : "rest_ais_circle";
    std::string prefix;
    // Age takes precedence over kind: all aged targets share one prefix.
    if (aged) {
        prefix = "aged_";
    } else {
        switch (targetKindOf(m)) {
        case AisTargetKind::SART: prefix = "sart_"; break;
        case AisTargetKind::BASE_STATION: prefix = "bs_"; break;
        case AisTargetKind::ATON: prefix = "aton_"; break;
        case AisTargetKind::CLASS_B: prefix = "classb_"; break;
        case AisTargetKind::CLASS_A: prefix = "classa_"; break;
        case AisTargetKind::UNKNOWN: prefix = "rest_"; break;
        }
    }
    bool hv, cv;
    int heading = 0;
    double course = 0;
    headingAndCourseOf(m, hv, heading, cv, course);
    // Only the heading decides the shape; a valid course without a heading still gives the circle.
    return prefix + (hv ? "ais_extended" : "ais_circle");
}

float iconScaleFor(const AisMsgSharedPtr&, bool) { return 3.0f; }

// Finds the three country digits (MID) in an MMSI and returns the country's name or its code,
// empty when the MID is not allocated.
std::string countryForMmsi(int mmsi, bool wantName) {
    int mid;
    // Search and rescue aircraft have the form 111MIDxxx: 111232001 leaves 232001, and dividing by
    // 1000 gives 232. An ordinary ship number such as 232001234 has the MID in front and gives 232
    // by the other branch. The subtraction is done in 64 bits so that a very low value cannot
    // overflow.
    int64_t sar = int64_t(mmsi) - 111000000;
    if (sar >= 0 && sar < 1000000) mid = int(sar / 1000);
    else mid = mmsi / 1000000;
    return wantName ? midCountryName(mid) : midCountryCode(mid);
}

// ------------------------------------------------------------------ details

namespace {

// The sign is shown by the letter, so the number itself is printed without one: -33.5 as a
// latitude gives 33.50000, the degree sign (written as its UTF-8 bytes) and S. Zero takes the
// positive letter.
std::string defaultCoordinate(double v, char positive, char negative) {
    return formatFixed(std::fabs(v), 5) + "\xC2\xB0 " + (v < 0 ? negative : positive);
}

// Null until an environment is installed. It may be read and replaced from different threads, so
// it must be touched only through the atomic load and store functions.
std::shared_ptr<const DetailsEnvironment> gEnvironment;

const char* kindLabel(AisTargetKind kind) {
    switch (kind) {
    case AisTargetKind::SART: return "SART(Search & Rescue Target)";
    case AisTargetKind::BASE_STATION: return "Basestation";
    case AisTargetKind::ATON: return "ATON (Aid To Navigation)";
    case AisTargetKind::CLASS_B: return "Class B";
    case AisTargetKind::CLASS_A: return "Class A";
    case AisTargetKind::UNKNOWN: return "Unknown";
    }
    // Reached only if the value is none of the enumerators; the switch has no default, so
    // compilers can warn when a new kind is left out.
    return "Unknown";
}

} // namespace

// Built on the first call and then shared by all callers; initialisation of a local static is
// thread-safe.
std::shared_ptr<const DetailsEnvironment> defaultDetailsEnvironment() {
    static const std::shared_ptr<const DetailsEnvironment> env = [] {
        auto e = std::make_shared<DetailsEnvironment>();
        e->formatLatitude = [](double v) { return defaultCoordinate(v, 'N', 'S'); };
        e->formatLongitude = [](double v) { return defaultCoordinate(v, 'E', 'W'); };
        e->formatDistanceShort = [](double metres) {
            // Below one nautical mile (1852 m) the distance is cut to whole metres: 1851.9 gives
            // "1851 m", while 1852 gives "1.00 nm".
            if (metres < 1852.0) return formatInteger(int64_t(metres)) + " m";
            return formatFixed(metres / 1852.0, 2) + " nm";
        };
        // Reports no own position, so with this environment the Range and Bearing rows are left
        // out.
        e->ownFix = [](double&, double&) { return false; };
        e->nowMs = qov::monotonicNowMs;
        return std::shared_ptr<const DetailsEnvironment>(e);
    }();
    return env;
}

// Passing null removes the installed environment and brings back the default one. Readers already
// holding the old one keep it alive until they let go.
void setDetailsEnvironment(std::shared_ptr<const DetailsEnvironment> environment) {
    std::atomic_store(&gEnvironment, std::move(environment));
}

std::shared_ptr<const DetailsEnvironment> detailsEnvironment() {
    // Loaded once into a local, so the null test and the returned pointer refer to the same
    // environment even if another thread replaces it in between.
    auto env = std::atomic_load(&gEnvironment);
    return env ? env : defaultDetailsEnvironment();
}

// The temporary shared pointer lives until the full call has returned, which keeps the environment
// alive while the rows are built, even if it is replaced meanwhile.
AisTargetDetails buildTargetDetails(const AisTargetOverlay& target, const AisTargetStaticInfoPtr& info) {
    return buildTargetDetails(target, info, *detailsEnvironment());
}

// Rows appear in the order of the add calls. Values that are not known have no row, but MMSI,
// target type, report age and message ID are always there. Both the message and `info` may be
// null: a null message shows MMSI 0, kind "Unknown" and message ID 0.
AisTargetDetails buildTargetDetails(const AisTargetOverlay& target, const AisTargetStaticInfoPtr& info,
                                    const DetailsEnvironment& env) {
    auto list = std::make_shared<std::vector<AisTargetDetail>>();
    const AisMsgSharedPtr& m = target.message;
    auto add = [&](const char* label, std::string value) { list->emplace_back(label, std::move(value)); };
    int32_t mmsi = m ? m->mmsi : 0;

    if (info && info->hasName()) add("Name", info->getName());
    add("User ID (MMSI)", formatInteger(int64_t(mmsi)));
    std::string code = countryForMmsi(mmsi, false);
    if (!code.empty()) add("Flag", countryForMmsi(mmsi, true) + "(" + code + ")");
    add("Ais Target Type", kindLabel(targetKindOf(m)));
    if (info && info->hasDestination()) add("Dest.", info->getDestination());
    if (info && info->hasEta()) add("ETA", info->getEta());
    if (info && info->hasCallsign() && !info->getCallsign().empty()) add("Callsign", info->getCallsign());
    if (info && info->hasImoNumber()) add("IMO Number", formatInteger(int64_t(info->getImoNumber())));
    // The clock must be the one that stamped receivedMs, or the difference means nothing. With no
    // clock given the age comes out as zero.
    int64_t now = env.nowMs ? env.nowMs() : target.receivedMs;
    add("Report Age", nmea::formatDurationHms(now - target.receivedMs));

    double lon = 0, lat = 0;
    bool hasPosition = positionOf(m, lon, lat);
    if (hasPosition) {
        add("Position", (env.formatLatitude ? env.formatLatitude(lat) : std::string()) + "," +
                            (env.formatLongitude ? env.formatLongitude(lon) : std::string()));
        // Latitude comes first for ownFix and the geodesy functions, unlike positionOf above;
        // swapping them would compile without complaint and give wrong ranges.
        double ownLat = 0, ownLon = 0;
        if (env.ownFix && env.ownFix(ownLat, ownLon)) {
            // The geodesic range; the bearing as read off the chart, of the
            // rhumb line (both the short way round).
            const double d = qov::geodesy::distanceMetres(ownLat, ownLon, lat, lon);
            add("Range", env.formatDistanceShort ? env.formatDistanceShort(d) : formatFixed(d, 0));
            add("Bearing", nmea::formatDegrees(qov::geodesy::rhumbInverse(ownLat, ownLon, lat, lon).bearingDegrees));
        }
    }
    if (info && info->hasDimBow()) add("Dim Bow", formatInteger(int64_t(info->getDimBow())));
    if (info && info->hasDimStern()) add("Dim Stern", formatInteger(int64_t(info->getDimStern())));
    if (info && info->hasDimPort()) add("Dim Port", formatInteger(int64_t(info->getDimPort())));
    if (info && info->hasDimStarboard()) add("Dim Starboard", formatInteger(int64_t(info->getDimStarboard())));
    if (info && info->hasShipType()) add("Type", info->getShipTypeDisplayName());

    bool hv = false, cv = false;
    int heading = 0;
    double course = 0;
    headingAndCourseOf(m, hv, heading, cv, course);
    if (hv) add("True heading", formatInteger(int64_t(heading)));
    if (cv) add("COG", nmea::formatDegrees(course));
    double sog = 0;
    if (speedOverGroundOf(m, sog)) add("SOG", formatFixed(sog, 2) + " knots");
    double rot = 0;
    if (rateOfTurnOf(m, rot)) add("ROT", formatFixed(rot, 2));
    if (info && info->hasDte()) add("Data Terminal Equipment", info->isDteNotAvailable() ? "Not Available" : "Available");
    add("Message ID", formatInteger(int64_t(m ? m->messageType : 0)));
    return list;
}

} // namespace aisutils
