/*
 * Sounds an alarm when the vessel leaves a circle around its anchor or when position fixes stop
 * coming. Each valid fix enters through onLocation, which renews lastFixMs_ and then raises or
 * silences the alarm by distance; without an anchor position the first fix becomes it. A timer
 * runs checkFixAge alongside, and fixLost_ keeps that alarm going until the next valid fix clears
 * it.
 */
#include "app/nmea/anchor_watch.hpp"

#include "app/core/app_options.hpp"
#include "app/core/geo.hpp"

#include <QMediaPlayer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace qov {

LocationFollowerDelegate::~LocationFollowerDelegate() = default;
LocationFollowerRegistry::~LocationFollowerRegistry() = default;
AnchorWatcherListener::~AnchorWatcherListener() = default;
AnchorAlarmSound::~AnchorAlarmSound() = default;

namespace {

class MediaPlayerSound final : public AnchorAlarmSound {
public:
    explicit MediaPlayerSound(const QString& path) : player_(new QMediaPlayer) {
        player_->setMedia(QUrl::fromLocalFile(path));
    }
    // Deletion waits for the event loop, so the sound may be destroyed from within one of the
    // player's own signals.
    ~MediaPlayerSound() override { player_->deleteLater(); }
    void play() override {
        // raiseAlarm calls this again at every breach or timer tick: a running tone is left alone,
        // an ended one starts anew.
        if (player_->state() != QMediaPlayer::PlayingState) player_->play();
    }
    void stop() override { player_->stop(); }

private:
    QMediaPlayer* player_;
};

// Milliseconds since the Unix epoch; the watcher uses only differences between two readings.
int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::unique_ptr<AnchorAlarmSound> makeAnchorAlarmSound(const QString& soundFilePath) {
    return std::make_unique<MediaPlayerSound>(soundFilePath);
}

AnchorWatchEnvironment anchorWatchEnvironmentFromSettings() {
    AnchorWatchEnvironment env;
    // Read at each fix, so a changed setting takes effect with the next one.
    env.radiusMetres = [] { return AppOptions::instance().anchorAlarmRadius(); };
    env.nowMilliseconds = systemNowMs;
    env.sound = makeAnchorAlarmSound(assetPath(QStringLiteral("styles/anchoralarm.mp3")));
    return env;
}

AnchorWatcher::AnchorWatcher(double longitude, double latitude, AnchorWatchEnvironment environment)
    : anchorLongitude_(std::nan("")), anchorLatitude_(std::nan("")), env_(std::move(environment)) {
    if (!env_.nowMilliseconds) env_.nowMilliseconds = systemNowMs;
    // Both coordinates must be numbers; otherwise the anchor stays unset until the first fix.
    if (!std::isnan(longitude) && !std::isnan(latitude)) setAnchorPosition(longitude, latitude);
    // Counting starts now, so a watch that never receives a fix also times out.
    lastFixMs_ = env_.nowMilliseconds();
    // The age is looked at every five seconds, so the alarm can come up to about that much after
    // the time-out.
    fixAgeTimer_.setInterval(5000);
    connect(&fixAgeTimer_, &QTimer::timeout, this, [this] { checkFixAge(); });
    fixAgeTimer_.start();
}

AnchorWatcher::~AnchorWatcher() = default;

void AnchorWatcher::setAnchorPosition(double longitude, double latitude) {
    if (anchorSet_) std::fputs("navgl:setAnchorPosition should not be called if already set.\n", stderr);
    anchorSet_ = true;
    anchorLongitude_ = longitude;
    anchorLatitude_ = latitude;
    if (listener_) listener_->onAnchorPositionSet(longitude, latitude);
    silence();
}

bool AnchorWatcher::anchorPosition(double& longitude, double& latitude) const {
    // The caller's variables keep their values when there is no anchor.
    if (!anchorSet_) return false;
    longitude = anchorLongitude_;
    latitude = anchorLatitude_;
    return true;
}

void AnchorWatcher::setListener(AnchorWatcherListener* listener) {
    listener_ = listener;
    // Tells a listener that is set late about a position that is already known.
    if (listener_ && anchorSet_) listener_->onAnchorPositionSet(anchorLongitude_, anchorLatitude_);
}

void AnchorWatcher::onLocation(double longitude, double latitude, double, double) {
    if (std::isnan(longitude) || std::isnan(latitude)) return; // not a fix: the time-out watches
    lastFixMs_ = env_.nowMilliseconds();
    // Ends the lost-fix state before the distance is judged; the alarm itself stops only if the
    // vessel is inside the radius.
    fixLost_ = false;
    if (!anchorSet_) {
        setAnchorPosition(longitude, latitude);
        return;
    }
    const double d = geo::distanceMetres(latitude, longitude, anchorLatitude_, anchorLongitude_);
    const double radius = env_.radiusMetres ? env_.radiusMetres() : 50.0;
    // The edge counts as outside: with the fallback of 50 metres, 50.0 raises the alarm and 49.9
    // silences it.
    if (d >= radius) {
        std::fputs("navgl:Anchor radius breached", stderr);
        raiseAlarm();
    } else {
        silence();
    }
}

void AnchorWatcher::checkFixAge() {
    // A time-out of zero or less switches the age check off.
    if (fixLost_ || env_.fixTimeoutMilliseconds <= 0) {
        if (fixLost_) raiseAlarm(); // keeps sounding (restarts once ended) until a fix returns
        return;
    }
    if (env_.nowMilliseconds() - lastFixMs_ < env_.fixTimeoutMilliseconds) return;
    fixLost_ = true;
    std::fputs("navgl:Anchor watch has no position fix\n", stderr);
    raiseAlarm();
}

void AnchorWatcher::raiseAlarm() {
    // Set even without a sound, so the state does not depend on one being installed.
    alarmOn_ = true;
    if (env_.sound) env_.sound->play();
}

void AnchorWatcher::silence() {
    alarmOn_ = false;
    if (env_.sound) env_.sound->stop();
}

} // namespace qov
