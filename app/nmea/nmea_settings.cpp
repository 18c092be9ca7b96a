#include "app/nmea/nmea_settings.hpp"

#include <QDir>

#include <atomic>
#include <cmath>

namespace nmea {

NmeaSettings::~NmeaSettings() = default;

bool UdpInputFilter::accepts(const QHostAddress& sender) const {
    if (!enabled || allowedSenders.isEmpty()) return true;
    for (const QHostAddress& a : allowedSenders)
        if (a.isEqual(sender, QHostAddress::TolerantConversion)) return true;
    return false;
}

std::optional<double> checkedLostMinutes(double minutes) {
    if (!std::isfinite(minutes) || minutes <= 0) return std::nullopt;
    return minutes;
}

bool isValidPort(int port) { return port >= 1 && port <= 65535; }

NmeaSettingsValues::NmeaSettingsValues() = default;

double NmeaSettingsValues::aisTargetLostMinutes() const {
    return checkedLostMinutes(lostMinutes).value_or(kDefaultAisTargetLostMinutes);
}

namespace {
int thresholdIndex(int bit) {
    switch (bit) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

QString assetPath(const QString& folder, const char* relative) {
    QString path = folder;
    if (!path.endsWith('/')) path += '/';
    return QDir::toNativeSeparators(path + QLatin1String(relative));
}
} // namespace

double NmeaSettingsValues::nmeaAlarmThreshold(int bit) const {
    int i = thresholdIndex(bit);
    return i < 0 ? 0.0 : thresholds[i];
}

void NmeaSettingsValues::setNmeaAlarmThreshold(int bit, double value) {
    int i = thresholdIndex(bit);
    if (i >= 0) thresholds[i] = value;
}

QString NmeaSettingsValues::nmeaAlarmSoundPath(int bit) const {
    static const char* const kSounds[8] = {
        "styles/minimum_depth_breached.mp3", "styles/maximum_depth_breached.mp3", nullptr,
        "styles/minimum_wind_speed_breached.mp3", nullptr, nullptr, nullptr,
        "styles/maximum_wind_speed_breached.mp3"};
    if (bit < 1 || bit > 8 || !kSounds[bit - 1]) return QString();
    return assetPath(assetsFolder, kSounds[bit - 1]);
}

QString NmeaSettingsValues::alarmToneSoundPath() const { return assetPath(assetsFolder, "styles/tingsound.mp3"); }

namespace {
NmeaSettingsPtr defaultSettings() {
    static const NmeaSettingsPtr d = std::make_shared<NmeaSettingsValues>();
    return d;
}
NmeaSettingsPtr& current() {
    static NmeaSettingsPtr s = defaultSettings();
    return s;
}
} // namespace

NmeaSettingsPtr nmeaSettings() { return std::atomic_load(&current()); }

void setNmeaSettings(NmeaSettingsPtr settings) {
    std::atomic_store(&current(), settings ? std::move(settings) : defaultSettings());
}

} // namespace nmea
