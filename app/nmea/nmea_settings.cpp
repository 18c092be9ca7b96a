/*
 * Turns the application's option values into the forms the NMEA code works with, checking or
 * normalising some on the way. The getters read the options anew at each call and keep nothing
 * here, so a changed setting shows at the next call.
 */
#include "app/nmea/nmea_settings.hpp"

#include "app/core/app_options.hpp"

#include <cmath>

namespace nmea {

bool UdpInputFilter::accepts(const QHostAddress& sender) const {
    if (!enabled || allowedSenders.isEmpty()) return true;
    // Null entries are skipped but still make the list non-empty, so a list of nothing but
    // mistyped addresses accepts no sender. The tolerant comparison lets an IPv4 sender reported
    // in IPv6-mapped form match its plain IPv4 entry.
    for (const QHostAddress& a : allowedSenders)
        if (!a.isNull() && a.isEqual(sender, QHostAddress::TolerantConversion)) return true;
    return false;
}

std::optional<double> checkedLostMinutes(double minutes) {
    // NaN needs the finite test, because NaN <= 0 is false.
    if (!std::isfinite(minutes) || minutes <= 0) return std::nullopt;
    return minutes;
}

bool isValidPort(int port) { return port >= 1 && port <= 65535; }

namespace {

NmeaConnectionSummary fromOptions(const qov::NmeaConnectionSummary& c) {
    NmeaConnectionSummary out;
    out.type = c.type;
    out.address = c.type == UdpInConnection ? QString() : c.name;
    out.portOrBaud = c.number;
    out.openMode = c.openMode;
    return out;
}

} // namespace

NmeaConnectionSummary gpsConnection() { return fromOptions(qov::AppOptions::instance().gpsConnection()); }
NmeaConnectionSummary aisConnection() { return fromOptions(qov::AppOptions::instance().aisConnection()); }
NmeaConnectionSummary autoPilotConnection() {
    return fromOptions(qov::AppOptions::instance().autoPilotConnection());
}

double aisTargetLostMinutes() {
    return checkedLostMinutes(qov::AppOptions::instance().aisTargetLostMinutes()).value_or(kDefaultAisTargetLostMinutes);
}

double nmeaAlarmThreshold(int bit) { return qov::AppOptions::instance().nmeaAlarmThreshold(bit); }

QString nmeaAlarmSoundPath(int bit) {
    // Exactly one bit must be given: a combination such as 3 gets an empty path.
    if (bit != MinDepthAlarm && bit != MaxDepthAlarm && bit != MinWindSpeedAlarm && bit != MaxWindSpeedAlarm)
        return QString();
    return qov::alarmSoundPath(bit);
}

QString alarmToneSoundPath() { return qov::alertSoundPath(); }

UdpInputFilter makeUdpInputFilter(bool enabled, const QString& interfaceText, const QString& sendersText) {
    UdpInputFilter filter;
    filter.enabled = enabled;
    if (!enabled) return filter;
    const QString interfaceName = interfaceText.trimmed();
    if (!interfaceName.isEmpty()) filter.interfaceAddress = QHostAddress(interfaceName);
    // SkipEmptyParts drops only parts of no length; blank ones go after trimming. The text ",, ,x"
    // thus leaves one entry, the null address made from "x", and the filter then accepts nobody.
    for (const QString& part : sendersText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString text = part.trimmed();
        if (text.isEmpty()) continue;
        // A null entry never matches, so a mistyped address shuts the input
        // rather than opening it to everybody.
        filter.allowedSenders.append(QHostAddress(text));
    }
    return filter;
}

UdpInputFilter udpInputFilter() {
    const qov::AppOptions& options = qov::AppOptions::instance();
    return makeUdpInputFilter(options.udpFilterEnabled(), options.udpFilterInterface(), options.udpFilterSenders());
}

} // namespace nmea
