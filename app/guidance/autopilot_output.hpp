#pragma once

// Steering and waypoint sentences for an autopilot: RMB, RMC, APB, XTE and
// BWC from route guidance (each only when switched on in the settings, in
// that order) and WPL for single waypoints, written to the autopilot
// connection of the NMEA service registry.
//
// The talker id is checked when the options are read: two characters from
// A-Z and 0-9, anything else gives "EC". Identifiers go out as printable
// ASCII ('_' for each character a field cannot hold), cut where the sentence
// would pass 82 characters with its line end once its numbers take their
// widest form, so that a name stays the same from fix to fix and in every
// sentence of one group. A sentence that cannot be
// built is dropped with one line on standard error; the others still go out.

#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qov {

struct AutopilotSteering {
    std::string originIdentifier;
    std::string destinationIdentifier;
    double destinationLongitude = 0;
    double destinationLatitude = 0;
    double fixLongitude = 0;
    double fixLatitude = 0;
    double speedOverGroundKnots = std::numeric_limits<double>::quiet_NaN();
    float heading = std::numeric_limits<float>::quiet_NaN();
    double originLongitude = 0;
    double originLatitude = 0;
    double crossTrackNauticalMiles = 0;
    bool arrived = false;
};

struct UtcParts {
    int day = 1, month = 1, year = 2000, hour = 0, minute = 0, second = 0;
};
QOV_EXPORT UtcParts utcNowParts();

// The side to steer back onto the leg from origin to destination: 'L' when
// the fix is right of it, else 'R'.
QOV_EXPORT char steerSide(const AutopilotSteering& steering);

// Sentence indexes of the switches: 0 RMB, 1 RMC, 2 APB, 3 XTE, 4 BWC.
struct AutopilotOutputOptions {
    std::string talker = "EC";
    uint32_t sentenceFlags = 15u;
    bool enabled(int index) const { return index >= 0 && index <= 4 && (sentenceFlags >> index) & 1u; }
};

// The settings' talker id when it is two characters from A-Z and 0-9, else "EC".
QOV_EXPORT std::string checkedTalkerId(const QString& talker);
// Talker and switches from the application settings.
QOV_EXPORT AutopilotOutputOptions autopilotOutputOptionsFromSettings();

// The switched-on steering sentences in order, each with '$', talker and
// checksum, no line end. A sentence that cannot be built is left out and its
// reason appended to `errors` when given.
QOV_EXPORT std::vector<std::string> steeringSentences(const AutopilotSteering& steering,
                                                      const AutopilotOutputOptions& options, const UtcParts& now,
                                                      std::vector<std::string>* errors = nullptr);
// One WPL sentence; empty (reason in `error`) when it cannot be built.
QOV_EXPORT std::string waypointSentence(double longitude, double latitude, const QString& identifier,
                                        const std::string& talker, std::string* error = nullptr);

class QOV_EXPORT SendToAutoPilot : public QObject {
    Q_OBJECT
public:
    virtual void sendSteering(const AutopilotSteering& steering) = 0;
    virtual void sendWaypoint(double longitude, double latitude, const QString& identifier) = 0;
};

class QOV_EXPORT SendToAutoPilotImpl final : public SendToAutoPilot {
    Q_OBJECT
public:
    using Sink = std::function<void(std::string)>;
    using OptionsSource = std::function<AutopilotOutputOptions()>;
    using Clock = std::function<UtcParts()>;

    // The process-wide object: settings from AppOptions, sentences to the
    // registry's autopilot connection.
    static std::shared_ptr<SendToAutoPilot> instance();

    SendToAutoPilotImpl(OptionsSource options, Sink sink, Clock clock = utcNowParts);
    void sendSteering(const AutopilotSteering& steering) override;
    void sendWaypoint(double longitude, double latitude, const QString& identifier) override;

private:
    OptionsSource options_;
    Sink sink_;
    Clock clock_;
};

} // namespace qov
