#include "app/nmea/gps_fix_tracker.hpp"

#include "app/core/geodesy.hpp"
#include "app/nmea/nav_support.hpp"
#include "engine/base/civil_date.hpp"

#include <cmath>

namespace nmea {

namespace {
constexpr int64_t kMinIntervalMs = 3000;
constexpr int64_t kDayMs = 86400000;

// What moves a receiver's date over its week-number rollovers: a multiple
// of 1024 weeks when the date lies that far (within a day) before the
// computer's clock, else nothing.
int64_t weekRolloverMs(int64_t fixMs, int64_t receivedMs) {
    constexpr int64_t kRolloverMs = navgl::kGpsWeekRolloverDays * kDayMs;
    for (int64_t k = 1; k <= 3; ++k) {
        const int64_t off = receivedMs - fixMs - k * kRolloverMs;
        if (off >= -kDayMs && off <= kDayMs) return k * kRolloverMs;
    }
    return 0;
}

int64_t floorMod(int64_t value, int64_t divisor) { return ((value % divisor) + divisor) % divisor; }
} // namespace

int64_t utcMilliseconds(const nmea0183::Date& date, const nmea0183::Time& time) {
    const int64_t days = navgl::daysFromCivil(date.year, unsigned(date.month), unsigned(date.day));
    const int64_t wholeSeconds = int64_t(time.hour) * 3600 + int64_t(time.minute) * 60;
    return days * kDayMs + wholeSeconds * 1000 + int64_t(std::llround(time.second * 1000.0));
}

int64_t GpsFixTracker::fixTimeMs(const GpsFixFields& f, int64_t receivedMs) {
    judged_ = bool(f.time);
    receiverDated_ = f.time && (f.date || hasRmcTime_);
    if (!f.time) return receivedMs;
    if (f.date) {
        int64_t t = utcMilliseconds(*f.date, *f.time);
        t += weekRolloverMs(t, receivedMs);
        // A receiver that moves its date on a little after its time of day
        // passes midnight gives the first RMC of the new day the old date:
        // a time of day just after the last RMC's, a whole day back. That
        // date stays the day before's for as long as the receiver keeps it.
        if (hasRmcTime_ && *f.date == lastRmcDate_ && t < lastRmcMs_) {
            const int64_t nextDay = t + kDayMs;
            if (nextDay >= lastRmcMs_ && nextDay - lastRmcMs_ <= kGapMs) t = nextDay;
        }
        lastRmcDate_ = *f.date;
        lastRmcMs_ = t;
        hasRmcTime_ = true;
        noteTimed(t, receivedMs);
        return t;
    }
    // The time of day on the date that puts it nearest the receiver's time
    // now: that of the last fix it timed, moved on by as long as the
    // computer's clock has run since that fix came (before any fix, the
    // computer's clock itself). A run of GGA without RMC thus keeps its days
    // however long it lasts, a day on where midnight lies between two fixes,
    // and a feed silent overnight starts again on the right day; a first
    // fix is dated right while the computer's clock is less than half a day
    // off (exactly half a day: the computer's date).
    const int64_t sinceMidnight = utcMilliseconds(nmea0183::Date{1, 1, 1970}, *f.time);
    const int64_t reference = hasTimed_ ? lastTimedMs_ + (receivedMs - lastTimedReceivedMs_) : receivedMs;
    int64_t t = (reference - floorMod(reference, kDayMs)) + sinceMidnight;
    if (t < reference - kDayMs / 2) t += kDayMs;
    else if (t > reference + kDayMs / 2) t -= kDayMs;
    noteTimed(t, receivedMs);
    return t;
}

void GpsFixTracker::noteTimed(int64_t fixMs, int64_t receivedMs) {
    hasTimed_ = true;
    lastTimedMs_ = fixMs;
    lastTimedReceivedMs_ = receivedMs;
}

bool GpsFixTracker::datedBeforeLastTaken(int64_t arrivedMs) const {
    return judged_ && hasTaken_ && lastTimedMs_ < lastTakenMs_ && lastTakenMs_ - lastTimedMs_ < kOldFixWindowMs &&
           arrivedMs - lastTakenAtMs_ < kEarlierDatesTakenAfterMs;
}

void GpsFixTracker::noteTaken(int64_t arrivedMs) {
    if (!judged_) return;
    hasTaken_ = true;
    lastTakenMs_ = lastTimedMs_;
    lastTakenAtMs_ = arrivedMs;
}

void GpsFixTracker::restartSpeed() {
    first_ = Sample{};
    second_ = Sample{};
    computedSpeed_ = kNaN;
}

bool GpsFixTracker::breaksOff(double lastLatitude, double lastLongitude, int64_t lastMs, double latitude,
                              double longitude, int64_t t) {
    if (t < lastMs || t - lastMs > kGapMs) return true;
    // Two fixes timed alike (the sentences of one fix, fixes of one second
    // from a receiver whose times hold whole seconds, or from two receivers
    // on one feed) tell nothing of the time between them: they are given the
    // reach of the longest step that still follows on, so that a jump
    // between them is one.
    const int64_t step = t == lastMs ? kGapMs : t - lastMs;
    return qov::geodesy::isReceiverJump(qov::geodesy::distanceMetres(lastLatitude, lastLongitude, latitude, longitude),
                                        step);
}

void GpsFixTracker::addFix(double latitude, double longitude, int64_t t) {
    if (hasLast_ && breaksOff(lastLatitude_, lastLongitude_, lastMs_, latitude, longitude, t)) restartSpeed();
    hasLast_ = true;
    lastMs_ = t;
    lastLatitude_ = latitude;
    lastLongitude_ = longitude;
    Sample fix{true, t, latitude, longitude};
    if (!first_.present) {
        first_ = fix;
        return;
    }
    if (!second_.present) {
        second_ = fix;
        return;
    }
    if (samePosition(latitude, longitude, second_.latitude, second_.longitude)) {
        // Standing still: decay the speed once per interval. The second
        // sample keeps its time, so each later fix here decays it again.
        if (t - second_.timeMs < kMinIntervalMs) return;
        computedSpeed_ = std::isnan(computedSpeed_) ? 0.0 : 0.25 * computedSpeed_;
        first_ = second_;
        return;
    }
    second_ = fix;
    if (t - first_.timeMs < kMinIntervalMs) return;
    double d = qov::geodesy::distanceMetres(first_.latitude, first_.longitude, latitude, longitude);
    double v = d / (double(t - first_.timeMs) / 1000.0);
    computedSpeed_ = std::isnan(computedSpeed_) ? v : 0.75 * v + 0.25 * computedSpeed_;
    first_ = second_;
}

void GpsFixTracker::setAltitude(double metres, double latitude, double longitude) {
    altitude_ = metres;
    altitudeLatitude_ = latitude;
    altitudeLongitude_ = longitude;
}

double GpsFixTracker::altitudeAt(double latitude, double longitude) const {
    if (std::isnan(altitude_)) return kNaN;
    return samePosition(altitudeLatitude_, altitudeLongitude_, latitude, longitude) ? altitude_ : kNaN;
}

} // namespace nmea
