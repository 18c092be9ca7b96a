#pragma once

// What follows the fixes the track manager passes on: route guidance and
// the anchor watch. Stands in for the track manager's follower interface
// until the track manager exists; it will derive its followers from this.

#include "engine/base/export.hpp"

#include <QString>

namespace qov {

class QOV_EXPORT LocationFollowerDelegate {
public:
    virtual ~LocationFollowerDelegate();
    // Degrees; heading in degrees and speed in m/s, NaN when unknown.
    virtual void onLocation(double longitude, double latitude, double heading, double speed) = 0;
    // Fix status of the GPS connection (the location manager's codes).
    virtual void onGpsStatus(int status) = 0;
    virtual void onRecordedTrackChanged() = 0;
    virtual void onError(const QString& message) = 0;
};

} // namespace qov
