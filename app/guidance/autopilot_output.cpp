#include "app/guidance/autopilot_output.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/unit_conversions.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>

namespace qov {

namespace {

namespace n = nmea0183;

std::optional<double> number(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Identifiers go into one text field of printable ASCII: each character that
// frames a sentence (',' '*' '$' '!' '\\' and the reserved '^' '~'), a
// control character or one beyond ASCII becomes one '_'.
std::string fieldText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char32_t c : QString::fromStdString(s).toUcs4()) {
        const bool reserved = c == ',' || c == '*' || c == '$' || c == '!' || c == '\\' || c == '^' || c == '~';
        out += c >= 0x20 && c < 0x7f && !reserved ? char(c) : '_';
    }
    return out;
}

struct SteeringSolution {
    char steer = 'R';
    double rangeNm = 0;
    double bearingToDestination = 0;
    double bearingOriginToDestination = 0;
    // BWC's bearing: the initial bearing of the great circle (BWR is the
    // rhumb-line sentence).
    double geodesicBearingToDestination = 0;
};

SteeringSolution solve(const AutopilotSteering& s) {
    SteeringSolution r;
    r.steer = steerSide(s);
    // The range is the geodesic one; the bearings of RMB and APB are
    // rhumb-line bearings (constant, as on the Mercator chart), the short
    // way round; BWC's is the geodesic's.
    r.rangeNm = metresToNauticalMilesTruncated(
        geodesy::distanceMetres(s.fixLatitude, s.fixLongitude, s.destinationLatitude, s.destinationLongitude), 3);
    r.bearingToDestination =
        geodesy::rhumbInverse(s.fixLatitude, s.fixLongitude, s.destinationLatitude, s.destinationLongitude)
            .bearingDegrees;
    r.bearingOriginToDestination =
        geodesy::rhumbInverse(s.originLatitude, s.originLongitude, s.destinationLatitude, s.destinationLongitude)
            .bearingDegrees;
    r.geodesicBearingToDestination =
        geodesy::bearingDegrees(s.fixLatitude, s.fixLongitude, s.destinationLatitude, s.destinationLongitude);
    return r;
}

n::SentenceBody steeringBody(int index, const AutopilotSteering& s, const SteeringSolution& sol, const UtcParts& now) {
    const char arrival = s.arrived ? 'A' : 'V';
    const std::string destination = fieldText(s.destinationIdentifier);
    switch (index) {
    case 0: {
        n::Rmb m;
        m.status = 'A';
        m.crossTrackNm = s.crossTrackNauticalMiles;
        m.steer = sol.steer;
        m.originId = fieldText(s.originIdentifier);
        m.destinationId = destination;
        m.destinationLatitude = s.destinationLatitude;
        m.destinationLongitude = s.destinationLongitude;
        m.rangeNm = sol.rangeNm;
        m.bearingTrue = sol.bearingToDestination;
        m.closingVelocityKnots =
            number(s.speedOverGroundKnots * std::cos((double(s.heading) - sol.bearingToDestination) * M_PI / 180.0));
        m.arrival = arrival;
        return m;
    }
    case 1: {
        n::Rmc m;
        m.time = n::Time{now.hour, now.minute, double(now.second)};
        m.status = 'A';
        m.latitude = s.fixLatitude;
        m.longitude = s.fixLongitude;
        m.speedKnots = number(s.speedOverGroundKnots);
        m.trackTrue = number(double(s.heading));
        m.date = n::Date{now.day, now.month, now.year};
        return m;
    }
    case 2: {
        n::Apb m;
        m.status1 = 'A';
        m.status2 = 'A';
        m.crossTrack = s.crossTrackNauticalMiles;
        m.steer = sol.steer;
        m.crossTrackUnit = 'N';
        m.arrivalCircle = arrival;
        m.perpendicular = 'V';
        m.bearingOriginToDestination = sol.bearingOriginToDestination;
        m.bearingOriginToDestinationRef = 'T';
        m.destinationId = destination;
        m.bearingToDestination = sol.bearingToDestination;
        m.bearingToDestinationRef = 'T';
        m.headingToSteer = sol.bearingToDestination;
        m.headingToSteerRef = 'T';
        return m;
    }
    case 3: {
        n::Xte m;
        m.status1 = 'A';
        m.status2 = 'A';
        m.crossTrack = s.crossTrackNauticalMiles;
        m.steer = sol.steer;
        m.unit = 'N';
        return m;
    }
    default: {
        n::Bwc m;
        m.time = n::Time{now.hour, now.minute, double(now.second)};
        m.latitude = s.destinationLatitude;
        m.longitude = s.destinationLongitude;
        m.bearingTrue = sol.geodesicBearingToDestination;
        m.distanceNm = sol.rangeNm;
        m.waypointId = destination;
        return m;
    }
    }
}

const char* const kSentenceNames[5] = {"RMB", "RMC", "APB", "XTE", "BWC"};

} // namespace

UtcParts utcNowParts() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string checkedTalkerId(const QString& talker) {
    const std::string t = talker.toStdString();
    bool ok = t.size() == 2;
    for (const char c : t) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    return ok ? t : std::string("EC");
}

AutopilotOutputOptions autopilotOutputOptionsFromSettings() {
    const AppOptions& o = AppOptions::instance();
    AutopilotOutputOptions r;
    r.talker = checkedTalkerId(o.nmeaTalkerId());
    r.sentenceFlags = o.autoPilotSentenceFlags();
    return r;
}

namespace {

// The widest text a number of this size can take: its whole degrees or
// miles and all three decimals ("1.7" can become "1.738").
double widestOfItsSize(double v) { return std::isfinite(v) ? std::floor(std::fabs(v)) + 0.999 : v; }

// The steering of this leg with every number that moves from fix to fix at
// its widest: bearings of three digits, a closing velocity that is negative,
// known and of two digits.
SteeringSolution widestSolution(const SteeringSolution& sol) {
    SteeringSolution w = sol;
    w.rangeNm = widestOfItsSize(sol.rangeNm);
    w.bearingToDestination = w.bearingOriginToDestination = w.geodesicBearingToDestination = 359.999;
    return w;
}

// The identifiers that every sentence of one group carries. A sentence too
// long for its 82 characters cuts its names, and how much depends on the
// widths of its numbers, which change from fix to fix ("1.7" and "1.738").
// An autopilot takes a destination named otherwise for a new one, so the
// names are cut once for the leg: as short as the widest form of every
// switched-on sentence needs, and the same in all of them.
void cutIdentifiersForTheLeg(AutopilotSteering& s, const SteeringSolution& sol,
                             const AutopilotOutputOptions& options, const UtcParts& now) {
    AutopilotSteering widest = s;
    widest.crossTrackNauticalMiles = widestOfItsSize(s.crossTrackNauticalMiles);
    widest.speedOverGroundKnots = 99.999;
    widest.heading = 180.0f; // with the bearing of 359.999: a closing velocity of -99.999
    const SteeringSolution wideSol = widestSolution(sol);
    for (int i = 0; i <= 4; ++i) {
        if (!options.enabled(i)) continue;
        try {
            const n::SentenceBody body = n::parse(n::formatToSend(steeringBody(i, widest, wideSol, now), options.talker),
                                                  n::ChecksumCheck::Required, now.year)
                                             .body;
            const auto shorten = [](std::string& id, const std::string& cut) {
                if (cut.size() < id.size()) id = cut;
            };
            if (const auto* rmb = std::get_if<n::Rmb>(&body)) {
                shorten(s.originIdentifier, rmb->originId);
                shorten(s.destinationIdentifier, rmb->destinationId);
            } else if (const auto* apb = std::get_if<n::Apb>(&body)) {
                shorten(s.destinationIdentifier, apb->destinationId);
            } else if (const auto* bwc = std::get_if<n::Bwc>(&body)) {
                shorten(s.destinationIdentifier, bwc->waypointId);
            }
        } catch (const std::exception&) {
            // That sentence cannot be built at all; steeringSentences says why.
        }
    }
}

} // namespace

std::vector<std::string> steeringSentences(const AutopilotSteering& given, const AutopilotOutputOptions& options,
                                           const UtcParts& now, std::vector<std::string>* errors) {
    std::vector<std::string> out;
    const SteeringSolution sol = solve(given);
    AutopilotSteering steering = given;
    steering.originIdentifier = fieldText(given.originIdentifier);
    steering.destinationIdentifier = fieldText(given.destinationIdentifier);
    cutIdentifiersForTheLeg(steering, sol, options, now);
    for (int i = 0; i <= 4; ++i) {
        if (!options.enabled(i)) continue;
        try {
            out.push_back(n::formatToSend(steeringBody(i, steering, sol, now), options.talker));
        } catch (const std::exception& e) {
            if (errors) errors->push_back(std::string(kSentenceNames[i]) + ": " + e.what());
        }
    }
    return out;
}

std::string waypointSentence(double longitude, double latitude, const QString& identifier, const std::string& talker,
                             std::string* error) {
    try {
        n::Wpl w;
        w.latitude = latitude;
        w.longitude = longitude;
        w.waypointId = fieldText(identifier.toStdString());
        return n::formatToSend(w, talker);
    } catch (const std::exception& e) {
        if (error) *error = std::string("WPL: ") + e.what();
        return {};
    }
}

std::shared_ptr<SendToAutoPilot> SendToAutoPilotImpl::instance() {
    static std::once_flag once;
    static std::shared_ptr<SendToAutoPilot> object;
    std::call_once(once, [] {
        object = std::make_shared<SendToAutoPilotImpl>(autopilotOutputOptionsFromSettings,
                                                       [](std::string s) { nmea::sendAutoPilotSentence(std::move(s)); });
    });
    return object;
}

SendToAutoPilotImpl::SendToAutoPilotImpl(OptionsSource options, Sink sink, Clock clock)
    : options_(std::move(options)), sink_(std::move(sink)), clock_(std::move(clock)) {}

void SendToAutoPilotImpl::sendSteering(const AutopilotSteering& steering) {
    const AutopilotOutputOptions options = options_();
    if ((options.sentenceFlags & 31u) == 0) return;
    std::vector<std::string> errors;
    for (std::string& s : steeringSentences(steering, options, clock_(), &errors)) sink_(std::move(s));
    for (const std::string& e : errors) warningLine() << "Autopilot sentence dropped: " << e;
}

void SendToAutoPilotImpl::sendWaypoint(double longitude, double latitude, const QString& identifier) {
    std::string error;
    std::string s = waypointSentence(longitude, latitude, identifier, options_().talker, &error);
    if (s.empty()) {
        warningLine() << "Autopilot sentence dropped: " << error;
        return;
    }
    sink_(std::move(s));
}

char steerSide(const AutopilotSteering& s) {
    // Right of the leg (taken the short way round): steer left.
    const geodesy::LegFoot foot = geodesy::footOnLeg(s.originLatitude, s.originLongitude, s.destinationLatitude,
                                                     s.destinationLongitude, s.fixLatitude, s.fixLongitude);
    return foot.crossTrackMetres > 0 ? 'L' : 'R';
}

} // namespace qov
