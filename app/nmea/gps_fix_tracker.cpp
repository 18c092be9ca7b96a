#include "app/nmea/gps_fix_tracker.hpp"

#include "app/nmea/nav_support.hpp"

namespace nmea {

namespace {
constexpr int64_t kMinIntervalMs = 3000;
} // namespace

void GpsFixTracker::addFix(double latitude, double longitude, int64_t t) {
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
    double d = distanceMetres(first_.latitude, first_.longitude, latitude, longitude);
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
