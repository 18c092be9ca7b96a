/*
 * Gives a test the process-wide options with no GPS, AIS or autopilot connection set, and clears
 * them again on destruction. The connection setters funnel through set(), which turns a summary
 * into service arguments, while the assets folder travels by environment variable and is put back
 * from a saved copy. The options are one shared instance, so two scopes alive together would reset
 * each other's values.
 */
#pragma once

// The NMEA options of the process-wide settings for one test: each setter
// writes the option at once (readers see it on their next look), and the
// defaults come back when the scope ends.

#include "app/core/app_options.hpp"
#include "app/nmea/nmea_settings.hpp"

#include <QByteArray>
#include <QString>

namespace nmeatest {

class NmeaOptionsScope {
public:
    // Whether the variable was set is kept apart from its value, because qgetenv() gives an empty
    // array both for an unset variable and for an empty one.
    NmeaOptionsScope() : oldAssets(qgetenv("QOV_APP_ASSETS_DIR")), hadAssets(qEnvironmentVariableIsSet("QOV_APP_ASSETS_DIR")) {
        reset();
    }
    ~NmeaOptionsScope() {
        reset();
        if (hadAssets) qputenv("QOV_APP_ASSETS_DIR", oldAssets);
        else qunsetenv("QOV_APP_ASSETS_DIR");
    }
    NmeaOptionsScope(const NmeaOptionsScope&) = delete;
    NmeaOptionsScope& operator=(const NmeaOptionsScope&) = delete;

    static qov::AppOptions& options() { return qov::AppOptions::instance(); }

    void setGps(const nmea::NmeaConnectionSummary& c) { set(qov::kGpsConnection, c); }
    // A GPS heard on a UDP port, read only.
    void setUdpGps(quint16 port) {
        nmea::NmeaConnectionSummary gps;
        gps.type = nmea::UdpInConnection;
        gps.portOrBaud = port;
        gps.openMode = nmea::NmeaReadOnlyMode;
        setGps(gps);
    }
    void setAis(const nmea::NmeaConnectionSummary& c) { set(qov::kAisConnection, c); }
    void setAutoPilot(const nmea::NmeaConnectionSummary& c) { set(qov::kAutoPilotConnection, c); }
    void setAssetsFolder(const QString& folder) { qputenv("QOV_APP_ASSETS_DIR", folder.toLocal8Bit()); }

    // A null argument clears the connection of that kind. Talker ID, autopilot sentences and units
    // are not touched here, so a test that depends on them sets them itself.
    static void reset() {
        qov::AppOptions& o = options();
        for (int kind : {qov::kGpsConnection, qov::kAisConnection, qov::kAutoPilotConnection})
            o.setConnectionArgs(kind, nullptr);
        o.resetAlarmThresholds();
        o.setAisTargetLostMinutes(nmea::kDefaultAisTargetLostMinutes);
        o.setUdpFilterEnabled(false);
        o.setUdpFilterInterface(QString());
        o.setUdpFilterSenders(QString());
        o.setUseRawSpeedFromSensor(false);
    }

private:
    static void set(int kind, const nmea::NmeaConnectionSummary& c) {
        auto args = std::const_pointer_cast<qov::NmeaServiceArgs>(
            qov::makeNmeaServiceArgs(c.type, c.address, c.portOrBaud, kind));
        if (args && args->serial) {
            // makeNmeaServiceArgs() takes no open mode, so it is set on a copy of the serial part,
            // which then replaces the original. Summaries without a serial part do not pass their
            // open mode on.
            auto serial = std::make_shared<qov::SerialPortConnectionInfo>(*args->serial);
            serial->openMode = c.openMode;
            args->serial = serial;
        }
        options().setConnectionArgs(kind, args);
    }

    QByteArray oldAssets;
    bool hadAssets;
};

} // namespace nmeatest
