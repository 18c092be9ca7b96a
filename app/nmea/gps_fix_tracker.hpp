#pragma once

// Speed over ground estimated from successive position fixes, and the
// altitude of the last fix that carried one.

#include "app/nmea/instruments.hpp"
#include "engine/base/export.hpp"

#include <cstdint>

namespace nmea {

class QOV_EXPORT GpsFixTracker {
public:
    struct Sample {
        bool present = false;
        int64_t timeMs = 0;
        double latitude = kNaN;
        double longitude = kNaN;
    };

    // Feeds one fix taken at timeMs (ms since the epoch).
    void addFix(double latitude, double longitude, int64_t timeMs);

    double computedSpeed() const { return computedSpeed_; }

    double sensorSpeed() const { return sensorSpeed_; }
    void setSensorSpeed(double mps) { sensorSpeed_ = mps; }

    void setAltitude(double metres, double latitude, double longitude);
    // The stored altitude when it came with a fix at this position (within
    // 1e-5 degrees), else NaN.
    double altitudeAt(double latitude, double longitude) const;

    const Sample& first() const { return first_; }
    const Sample& second() const { return second_; }

private:
    Sample first_;
    Sample second_;
    double altitude_ = kNaN;
    double altitudeLatitude_ = kNaN;
    double altitudeLongitude_ = kNaN;
    double computedSpeed_ = kNaN;
    double sensorSpeed_ = kNaN;
};

} // namespace nmea
