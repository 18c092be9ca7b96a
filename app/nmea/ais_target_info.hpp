#pragma once

// What is known about one AIS target apart from its tracking: the static and
// voyage data of an MMSI, the navigation values of a message, the target's
// kind and marker image, the country of an MMSI and the details list.
//
// "Not available" codes are not values: a position with longitude above 180
// or latitude above 90 (181 / 91 is the not-available code) is no position,
// a speed of 102.3 knots (type 9: 1023, type 27: 63) is no speed, a heading
// outside 0-359 and a course outside [0, 360) are invalid, and a rate of turn
// of -128 (raw) is no rate of turn. A dimension of 0 is "not available" and
// never stored.

#include "app/nmea/ais.hpp"
#include "engine/base/export.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace aisutils {

using AisMsgSharedPtr = ais::AisMsgPtr;

class QOV_EXPORT AisTargetStaticInfo {
public:
    virtual ~AisTargetStaticInfo();
    virtual bool hasName() const = 0;
    virtual std::string getName() const = 0;
    virtual bool hasDimBow() const = 0;
    virtual int getDimBow() const = 0;
    virtual bool hasDimStern() const = 0;
    virtual int getDimStern() const = 0;
    virtual bool hasDimPort() const = 0;
    virtual int getDimPort() const = 0;
    virtual bool hasDimStarboard() const = 0;
    virtual int getDimStarboard() const = 0;
    virtual bool hasShipType() const = 0;
    virtual bool hasDestination() const = 0;
    virtual std::string getDestination() const = 0;
    virtual bool hasEta() const = 0;
    virtual std::string getEta() const = 0;
    virtual bool hasImoNumber() const = 0;
    virtual int getImoNumber() const = 0;
    virtual bool hasCallsign() const = 0;
    virtual std::string getCallsign() const = 0;
    virtual bool hasDte() const = 0;
    virtual bool isDteNotAvailable() const = 0;
    virtual std::string getShipTypeName() const = 0;
    // The type's name as a person reads it ("Pilot vessel"); empty as above.
    virtual std::string getShipTypeDisplayName() const = 0;
    // Applies a message 5, 21 or 24 and returns true; any other message
    // changes nothing and returns false.
    virtual bool updateFromMessage(const AisMsgSharedPtr& message) = 0;
};

using AisTargetStaticInfoPtr = std::shared_ptr<AisTargetStaticInfo>;

// A new record updated from `message`; null unless it is a message 5, 21 or 24.
QOV_EXPORT AisTargetStaticInfoPtr createStaticInfo(const AisMsgSharedPtr& message);

// Identifier of a type of ship and cargo (low 8 bits, "pilot_vessel"), and
// its name as shown to the user ("Pilot vessel"); empty for unlisted codes.
QOV_EXPORT std::string shipTypeName(int shipType);
QOV_EXPORT std::string shipTypeDisplayName(int shipType);

// A six-bit AIS text without its "@" padding and surrounding blanks.
QOV_EXPORT std::string cleanAisText(const std::string& text);

struct AisTargetOverlay {
    AisMsgSharedPtr message;  // last message of the MMSI that carried a position
    int64_t receivedMs = 0;   // when it was stored, ms on the monotonic clock
};

enum class AisTargetKind { SART = 0, BASE_STATION = 1, ATON = 2, CLASS_B = 3, CLASS_A = 4, UNKNOWN = 5 };

QOV_EXPORT bool positionOf(const AisMsgSharedPtr& message, double& longitude, double& latitude);
QOV_EXPORT bool rateOfTurnOf(const AisMsgSharedPtr& message, double& degreesPerMinute);
QOV_EXPORT bool speedOverGroundOf(const AisMsgSharedPtr& message, double& knots);
QOV_EXPORT void headingAndCourseOf(const AisMsgSharedPtr& message, bool& headingValid, int& heading,
                                   bool& courseValid, double& course);
QOV_EXPORT AisTargetKind targetKindOf(const AisMsgSharedPtr& message);
QOV_EXPORT std::string iconNameFor(const AisMsgSharedPtr& message, bool aged);
QOV_EXPORT float iconScaleFor(const AisMsgSharedPtr& message, bool aged);
QOV_EXPORT std::string countryForMmsi(int mmsi, bool wantName);

using AisTargetDetail = std::pair<std::string, std::string>;
using AisTargetDetails = std::shared_ptr<std::vector<AisTargetDetail>>;

// What the details list needs from the rest of the application: the user's
// position and distance formats, the own vessel's last fix and the clock.
// The application installs its own; the defaults format decimal degrees and
// metres / nautical miles and know no own fix.
struct DetailsEnvironment {
    std::function<std::string(double)> formatLatitude;
    std::function<std::string(double)> formatLongitude;
    std::function<std::string(double)> formatDistanceShort;
    // Fills latitude and longitude of the own vessel; false without a fix.
    std::function<bool(double& latitude, double& longitude)> ownFix;
    // ms on the clock that received times are taken on (see below).
    std::function<int64_t()> nowMs;
};

QOV_EXPORT std::shared_ptr<const DetailsEnvironment> defaultDetailsEnvironment();
// Process-wide, swapped atomically; null restores the defaults.
QOV_EXPORT void setDetailsEnvironment(std::shared_ptr<const DetailsEnvironment> environment);
QOV_EXPORT std::shared_ptr<const DetailsEnvironment> detailsEnvironment();

QOV_EXPORT AisTargetDetails buildTargetDetails(const AisTargetOverlay& target, const AisTargetStaticInfoPtr& info);
QOV_EXPORT AisTargetDetails buildTargetDetails(const AisTargetOverlay& target, const AisTargetStaticInfoPtr& info,
                                               const DetailsEnvironment& environment);

} // namespace aisutils
