#pragma once

// What follows the fixes the track manager passes on: the real-time track
// overlay, route guidance and the anchor watch; and where followers
// register.

#include "engine/base/export.hpp"

#include <QString>

namespace qov {

class QOV_EXPORT LocationFollowerDelegate {
public:
    virtual ~LocationFollowerDelegate();
    // Degrees; heading in degrees and speed in m/s, NaN when unknown.
    virtual void onLocation(double longitude, double latitude, double heading, double speed) = 0;
    // Whether a fix arrived and no error came after it.
    virtual void onGpsStatus(bool hasFix) = 0;
    virtual void onRecordedTrackChanged() = 0;
    // locationReceived: at least one fix arrived since the position source
    // started.
    virtual void onError(bool locationReceived, QString message) = 0;
};

class QOV_EXPORT LocationFollowerRegistry {
public:
    virtual ~LocationFollowerRegistry();
    virtual void addFollower(LocationFollowerDelegate* follower) = 0;
    // False when it was not registered.
    virtual bool removeFollower(LocationFollowerDelegate* follower) = 0;
};

} // namespace qov
