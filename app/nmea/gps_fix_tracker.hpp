#pragma once

// Speed over ground estimated from successive position fixes, the altitude
// of the last fix that carried one, and the time of each fix.
//
// Fix times come from the receiver, whose UTC is the truth on board (the
// computer's clock often is not): an RMC gives its time and date, a GGA or
// GLL its time with the date of the fix before it (a time just after
// midnight takes the next day; after a silence, the day the computer's
// clock has run on to since that fix). A GGA or GLL before any fix (a
// receiver that sends no RMC, or the first sentence of a connection) takes
// the date that puts its time of day nearest the computer's clock, right
// while that clock is less than half a day off; its date is then the
// program's, not the receiver's (receiverDated). A receiver that gives the
// first RMC after midnight the old date (some move the date on a second or
// two late) has that RMC read on the new day, as its time of day follows on
// from the last RMC's by no more than a gap. Only a sentence without a time
// is timed by its receive time. A receiver whose GPS week number
// rolled over (older firmware counts 1024 weeks, some 19.6 years)
// gives its dates that many weeks back with the right time of day: an RMC
// date within a day of 1, 2 or 3 times 1024 weeks before the computer's
// clock is moved forward by them, and the GGA and GLL that take its date
// with it; a clock that is wrong by more than a day leaves every date as
// the receiver gives it.
//
// Speed is never derived across a gap: a fix more than kGapMs after the
// last one (the fix was lost, or the feed stopped and started again) or
// timed before it (a feed started again with other times) starts the
// estimate afresh from that fix, and so does a fix further from the last
// one than the boat can go in the time between (a jump of the receiver,
// `geodesy::isReceiverJump`).
//
// A fix the receiver dates before the last fix taken from it, by less than
// kOldFixWindowMs, is not taken: a receiver that connects again, or a
// multiplexer that replays its buffer, sends a burst of old fixes, and they
// would move the boat back along its past. A GGA or GLL of a receiver that
// has sent no RMC is judged by its time of day, the difference taken across
// midnight (23:59:59 then 00:00:01 is 2 s on); a fix without a time is not
// judged. A fix dated further back is a receiver whose clock stepped back
// (reset to another date) and is taken at once; one whose clock was put
// back by less sends nothing but old fixes: once nothing newer has come for
// kEarlierDatesTakenAfterMs after the last fix taken, its fixes are taken
// again, from the first one after that on.

#include "app/nmea/instruments.hpp"
#include "engine/base/export.hpp"

#include <cstdint>

namespace nmea {

// Milliseconds since the epoch of a UTC date and time (fractions of the
// second kept).
QOV_EXPORT int64_t utcMilliseconds(const nmea0183::Date& date, const nmea0183::Time& time);

class QOV_EXPORT GpsFixTracker {
public:
    // As long as the track manager waits before it calls a fix lost.
    static constexpr int64_t kGapMs = 5000;

    // true when a fix at (latitude, longitude) taken at timeMs does not
    // follow on from the last one, at (lastLatitude, lastLongitude) and
    // lastMs: it comes more than kGapMs after it, is timed before it, or
    // lies further from it than the boat can go (see above; a fix timed as
    // the last one may lie as far from it as kGapMs allows). Nothing is
    // derived from two fixes across such a break.
    static bool breaksOff(double lastLatitude, double lastLongitude, int64_t lastMs, double latitude,
                          double longitude, int64_t timeMs);

    struct Sample {
        bool present = false;
        int64_t timeMs = 0;
        double latitude = kNaN;
        double longitude = kNaN;
    };

    // How far before the last fix taken a fix counts as an old one, and how
    // long old fixes are passed over when nothing newer comes.
    static constexpr int64_t kOldFixWindowMs = 3600000;
    static constexpr int64_t kEarlierDatesTakenAfterMs = 60000;

    // The time of the fix in `fields` (see above), received at receivedMs;
    // an RMC's date is kept for the GGA and GLL that follow.
    int64_t fixTimeMs(const GpsFixFields& fields, int64_t receivedMs);

    // Whether the fix just timed by fixTimeMs is dated before the last fix
    // taken and is therefore not taken (see above); arrivedMs is when it
    // came, on the monotonic clock.
    bool datedBeforeLastTaken(int64_t arrivedMs) const;
    // Notes the fix just timed by fixTimeMs as taken.
    void noteTaken(int64_t arrivedMs);

    // The receiver's time of the fix just timed, by which it is judged, and
    // whether the receiver dated it; undated, only its time of day is the
    // receiver's.
    int64_t receiverTimeMs() const { return lastTimedMs_; }
    bool receiverDated() const { return receiverDated_; }

    // Feeds one fix taken at timeMs (ms since the epoch).
    void addFix(double latitude, double longitude, int64_t timeMs);
    // Forgets the fixes and the speed derived from them.
    void restartSpeed();

    double computedSpeed() const { return computedSpeed_; }

    // The speed over ground a sentence gave, with the time of the fix it
    // came with; it belongs to that fix only (a GGA of the same fix shares
    // its time), never to a later one.
    double sensorSpeed() const { return sensorSpeed_; }
    void setSensorSpeed(double mps, int64_t fixTimeMs) {
        sensorSpeed_ = mps;
        sensorSpeedFixMs_ = fixTimeMs;
    }
    void clearSensorSpeed() { sensorSpeed_ = kNaN; }
    // The sensor speed of the fix timed fixTimeMs; NaN when no sentence of
    // that fix gave one.
    double sensorSpeedOf(int64_t fixTimeMs) const {
        return fixTimeMs == sensorSpeedFixMs_ ? sensorSpeed_ : kNaN;
    }

    void setAltitude(double metres, double latitude, double longitude);
    // The stored altitude when it came with a fix at this position (within
    // 1e-5 degrees), else NaN.
    double altitudeAt(double latitude, double longitude) const;

    const Sample& first() const { return first_; }
    const Sample& second() const { return second_; }

private:
    void noteTimed(int64_t fixMs, int64_t receivedMs);

    Sample first_;
    Sample second_;
    bool hasLast_ = false;
    int64_t lastMs_ = 0;
    double lastLatitude_ = kNaN;
    double lastLongitude_ = kNaN;
    bool hasRmcTime_ = false;
    int64_t lastRmcMs_ = 0;      // the last RMC's time, as read (see above)
    bool hasTimed_ = false;
    int64_t lastTimedMs_ = 0;    // the last fix the receiver timed, RMC, GGA or GLL
    int64_t lastTimedReceivedMs_ = 0; // ... and when it came (computer's clock)
    bool judged_ = false;        // the last fix timed had the receiver's time
    bool receiverDated_ = false; // ... and its date (its own or an RMC's)
    bool hasTaken_ = false;
    int64_t lastTakenMs_ = 0;    // the receiver's time of the last fix taken
    int64_t lastTakenAtMs_ = 0;  // when it came (monotonic clock)
    nmea0183::Date lastRmcDate_; // the last RMC's date as the receiver gave it
    double altitude_ = kNaN;
    double altitudeLatitude_ = kNaN;
    double altitudeLongitude_ = kNaN;
    double computedSpeed_ = kNaN;
    double sensorSpeed_ = kNaN;
    int64_t sensorSpeedFixMs_ = 0;
};

} // namespace nmea
