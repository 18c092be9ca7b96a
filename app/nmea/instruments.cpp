/*
 * Turns a parsed sentence into an instrument record or into fix fields. On the instrument path
 * addSentence parses the text, addParsed fills the members from that one sentence, and
 * toInstrumentsData copies them into a new record that mergeFrom can fold into held values. Both
 * add calls clear the members first, so a record has to be fetched before the next sentence goes
 * in. Position fixes take a path of their own through gpsFixOf, which keeps no state. On both
 * paths NaN stands for a value that is not there.
 */
#include "app/nmea/instruments.hpp"

#include "app/nmea/nav_support.hpp"

namespace nmea {

// A wind direction counts only with its reference, as mergeFrom would not take it otherwise:
// direction 90 with WindTrue and no speed gives KindWind, with WindNone it gives nothing.
int InstrumentsData::presentKinds() const {
    int kinds = 0;
    if (isValidInstrumentValue(depth)) kinds |= KindDepth;
    if (isValidInstrumentValue(windSpeed) || (windReference != WindNone && isValidInstrumentValue(windDirection)))
        kinds |= KindWind;
    if (isValidInstrumentValue(waterTemperature)) kinds |= KindWaterTemperature;
    return kinds;
}

// Speed, direction and reference go together, so no reference is left behind without its angle. A
// kind is marked stale even if it held no value, and kinds already stale stay so.
void InstrumentsData::markStale(int kinds) {
    if (kinds & KindDepth) depth = kNaN;
    if (kinds & KindWind) {
        windSpeed = kNaN;
        windDirection = kNaN;
        windReference = WindNone;
    }
    if (kinds & KindWaterTemperature) waterTemperature = kNaN;
    staleKinds |= kinds;
}

void InstrumentsData::mergeFrom(const InstrumentsData& newer) {
    // Has to run before the markStale at the end, which may set bits again. With depth and water
    // temperature stale (5) and a newer depth (1), 5 & ~1 leaves 4.
    staleKinds &= ~newer.presentKinds();
    if (isValidInstrumentValue(newer.windSpeed)) windSpeed = newer.windSpeed;
    if (isValidInstrumentValue(newer.depth)) depth = newer.depth;
    if (isValidInstrumentValue(newer.waterTemperature)) waterTemperature = newer.waterTemperature;
    // A newer record with a speed but no direction leaves the held direction and its reference as
    // they were.
    if (newer.windReference != WindNone && isValidInstrumentValue(newer.windDirection)) {
        windReference = newer.windReference;
        windDirection = newer.windDirection;
    }
    sentenceKinds = newer.sentenceKinds;
    // A kind that is both absent and present in the newer record keeps its value. The absence ends
    // up in staleKinds here; absentKinds of this record is not touched.
    if (const int absent = newer.absentKinds & ~newer.presentKinds()) markStale(absent);
}

RawInstrumentsDataIntf::~RawInstrumentsDataIntf() = default;

RawInstrumentsData::RawInstrumentsData(DiagnosticSink sink) : sink_(std::move(sink)) {}

void RawInstrumentsData::reset() {
    windSpeed_ = windDirection_ = dbtDepth_ = dptDepth_ = dptOffset_ = waterTemperature_ = kNaN;
    windReference_ = WindNone;
    sentenceKinds_ = 0;
    absentKinds_ = 0;
}

// Clears before parsing, so a sentence that fails to parse leaves no values of the one before for
// toInstrumentsData to pick up.
bool RawInstrumentsData::addSentence(std::string sentence) {
    reset();
    try {
        return addParsed(nmea0183::parse(sentence));
    } catch (...) {
        // Nothing is reported when describeDecodeError gives no line or the sink is empty; the
        // result is false either way.
        if (auto line = describeDecodeError(std::current_exception(), sentence); line && sink_) sink_(*line);
        return false;
    }
}

namespace {
double orNaN(const std::optional<double>& v) { return v ? *v : kNaN; }
} // namespace

bool RawInstrumentsData::addParsed(const nmea0183::Sentence& s) {
    reset();
    using namespace nmea0183;
    if (auto* mwd = std::get_if<Mwd>(&s.body)) {
        if (mwd->directionTrue) {
            windDirection_ = *mwd->directionTrue;
            windReference_ = WindTrue;
        } else if (mwd->directionMagnetic) {
            windDirection_ = *mwd->directionMagnetic;
            windReference_ = WindMagnetic;
        }
        if (mwd->speedMps) windSpeed_ = *mwd->speedMps;
        else if (mwd->speedKnots) windSpeed_ = knotsToMetresPerSecond(*mwd->speedKnots);
    } else if (auto* mwv = std::get_if<Mwv>(&s.body)) {
        // An MWV without a status, or with one other than A, sets nothing and ends in the false at
        // the bottom.
        if (mwv->status && *mwv->status == 'A') {
            if (mwv->angle && mwv->reference) {
                if (*mwv->reference == 'R') {
                    windReference_ = WindRelative;
                    windDirection_ = *mwv->angle;
                } else if (*mwv->reference == 'T') {
                    // True wind angle off the bow: turning it into a
                    // direction needs the heading, which this record lacks.
                    windReference_ = WindTrueFromBow;
                    windDirection_ = *mwv->angle;
                }
            }
            // Speed and angle are taken independently of each other. An unknown unit leaves the
            // speed NaN instead of storing a number in the wrong unit.
            if (mwv->speed && mwv->speedUnit) {
                switch (*mwv->speedUnit) {
                case 'N': windSpeed_ = knotsToMetresPerSecond(*mwv->speed); break;
                case 'K': windSpeed_ = kmhToMetresPerSecond(*mwv->speed); break;
                case 'M': windSpeed_ = *mwv->speed; break;
                case 'S': windSpeed_ = qov::speedToMetresPerSecond(*mwv->speed, qov::kStatuteMiles); break;
                default: break;
                }
            }
        }
    }
    // Only a speed makes a wind sentence count: one with just a direction returns false and sets
    // no sentence kind, though the direction stays in the members.
    if (isValidInstrumentValue(windSpeed_)) {
        sentenceKinds_ |= KindWind;
        return true;
    }
    if (auto* dbt = std::get_if<Dbt>(&s.body)) {
        if (dbt->depthMetres) dbtDepth_ = *dbt->depthMetres;
        else if (dbt->depthFeet) dbtDepth_ = feetToMetres(*dbt->depthFeet);
        else if (dbt->depthFathoms) dbtDepth_ = fathomsToMetres(*dbt->depthFathoms);
        // A DBT with all three depths empty: the sounder has no bottom.
        sentenceKinds_ |= KindDepth;
        // Still returns true without a depth, so that the caller fetches the record and the
        // absence reaches mergeFrom, which then clears the held depth.
        if (!isValidInstrumentValue(dbtDepth_)) absentKinds_ |= KindDepth;
        return true;
    } else if (auto* dpt = std::get_if<Dpt>(&s.body)) {
        dptDepth_ = orNaN(dpt->depthMetres);
        dptOffset_ = orNaN(dpt->offsetMetres);
        sentenceKinds_ |= KindDepth;
        if (!isValidInstrumentValue(dptDepth_)) absentKinds_ |= KindDepth;
        return true;
    } else if (auto* mtw = std::get_if<Mtw>(&s.body)) {
        // Unlike an empty depth, an empty temperature is not noted as absent.
        if (mtw->temperatureCelsius) {
            waterTemperature_ = *mtw->temperatureCelsius;
            sentenceKinds_ |= KindWaterTemperature;
            return true;
        }
    }
    return false;
}

InstrumentsDataSharedPtr RawInstrumentsData::toInstrumentsData() {
    auto r = std::make_shared<InstrumentsData>();
    r->sentenceKinds = sentenceKinds_;
    bool any = false;
    if (isValidInstrumentValue(windSpeed_)) {
        r->windSpeed = windSpeed_;
        any = true;
    }
    if (windReference_ != WindNone && isValidInstrumentValue(windDirection_)) {
        r->windReference = windReference_;
        r->windDirection = windDirection_;
        any = true;
    }
    // One sentence fills at most one of the two depths, since addParsed resets both first.
    if (isValidInstrumentValue(dptDepth_)) {
        r->depth = dptDepth_;
        any = true;
    } else if (isValidInstrumentValue(dbtDepth_)) {
        r->depth = dbtDepth_;
        any = true;
    }
    if (isValidInstrumentValue(waterTemperature_)) {
        r->waterTemperature = waterTemperature_;
        any = true;
    }
    r->absentKinds = absentKinds_;
    // An absence alone is enough for a record, with its values all NaN.
    return any || absentKinds_ != 0 ? r : nullptr;
}

namespace {
// A missing field is neither V nor N, so a sentence that leaves out its status or mode is not
// voided for that.
bool isV(const nmea0183::OptChar& c) { return c && (*c == 'V' || *c == 'v'); }
bool isN(const nmea0183::OptChar& c) { return c && (*c == 'N' || *c == 'n'); }
} // namespace

GpsFixFields gpsFixOf(const nmea0183::Sentence& s) {
    using namespace nmea0183;
    GpsFixFields f;
    // Each coordinate is taken by itself; with one missing, hasPosition stays false.
    auto take = [&](const OptDouble& lat, const OptDouble& lon) {
        if (lat) f.latitude = *lat;
        if (lon) f.longitude = *lon;
    };
    // Starts from fresh fields, so a voided sentence carries no time or date either.
    auto voided = [&f] {
        f = GpsFixFields{};
        f.voidFix = true;
        return f;
    };
    if (auto* gga = std::get_if<Gga>(&s.body)) {
        if (gga->quality && *gga->quality == 0) return voided();
        take(gga->latitude, gga->longitude);
        if (gga->altitude) f.altitude = *gga->altitude;
        f.time = gga->time;
    } else if (auto* rmc = std::get_if<Rmc>(&s.body)) {
        if (isV(rmc->status) || isN(rmc->mode)) return voided();
        take(rmc->latitude, rmc->longitude);
        if (rmc->speedKnots) f.speed = knotsToMetresPerSecond(*rmc->speedKnots);
        f.time = rmc->time;
        // GpsFixTracker::fixTimeMs branches on the date, so an RMC with an empty one is timed like
        // a GGA or GLL.
        f.date = rmc->date;
    } else if (auto* gll = std::get_if<Gll>(&s.body)) {
        if (isV(gll->status) || isN(gll->mode)) return voided();
        take(gll->latitude, gll->longitude);
        f.time = gll->time;
    }
    return f;
}

// After a failed parse voidFix stays false, so the result looks like that of a sentence without
// fix fields.
GpsFixFields parseGpsFix(const std::string& text, const DiagnosticSink& sink) {
    try {
        return gpsFixOf(nmea0183::parse(text));
    } catch (...) {
        if (auto line = describeDecodeError(std::current_exception(), text); line && sink) sink(*line);
        return GpsFixFields{};
    }
}

} // namespace nmea
