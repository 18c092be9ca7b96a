/*
 * Watches the distance between incoming position fixes and an anchor position, and keeps one alarm
 * with two possible causes: radius breached, or no fix. Locations, receiver status, errors and a
 * periodic age check all end in raiseAlarm or silence, which alone switch the alarm and start or
 * stop the sound. A lost fix stays lost until a valid location arrives, whatever the status
 * reports say. The listener hears of changes, and one set late is told the current state.
 */
#include "app/guidance/anchor_watch.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/monotonic_clock.hpp"
#include "app/nmea/alarm_sound_problem.hpp"
#include "app/nmea/alarm_tone.hpp"

#include <cmath>
#include <cstdio>
#include <optional>

namespace qov {

const char* const kAnchorBreachedText = "Anchor radius breached";
const char* const kAnchorNoFixText = "Anchor watch has no position fix";

LocationFollowerDelegate::~LocationFollowerDelegate() = default;
LocationFollowerRegistry::~LocationFollowerRegistry() = default;
AnchorWatcherListener::~AnchorWatcherListener() = default;
AnchorAlarmSound::~AnchorAlarmSound() = default;

namespace {

// The tone goes on from the start each time it ends until stop. Its panel
// line goes with a changed file at once, otherwise when the tone has played
// through; each kind of failure is logged once.
class MediaPlayerSound final : public AnchorAlarmSound, private AlarmToneListener {
public:
    explicit MediaPlayerSound(const QString& path)
        : tone_(path, AlarmToneRepeat::UntilStop, this, QStringLiteral("Anchor alarm sound")) {}
    void play() override {
        if (tone_.play() == AlarmToneStart::AskedChangedFile && problem_.clear() && problemChanged_) problemChanged_();
        // Trouble the tone already knows of after the start is reported here, without waiting for
        // onToneError.
        if (const std::optional<AlarmSoundTrouble> trouble = tone_.trouble()) report(*trouble);
    }
    void stop() override { tone_.stop(); }
    bool playing() const override { return tone_.sound().playing(); }
    qint64 positionMs() const override { return tone_.sound().positionMs(); }
    QString errorText() const override { return tone_.sound().errorText(); }
    QString problemLine() const override { return problem_.line(); }
    void setOnProblemChanged(std::function<void()> changed) override { problemChanged_ = std::move(changed); }

private:
    // It played: a failure before it is over.
    void onToneEnded() override {
        if (problem_.clear() && problemChanged_) problemChanged_();
    }
    // The player's error about a file that is not there is the file missing.
    void onToneError(const QString& text) override {
        report(tone_.trouble().value_or(playerErrorTrouble(tone_.file(), text)));
    }
    void report(const AlarmSoundTrouble& trouble) {
        if (problem_.report(trouble) && problemChanged_) problemChanged_();
    }

    AlarmSoundProblem problem_;
    std::function<void()> problemChanged_;
    AlarmTone tone_; // after what its callbacks use: it goes first
};

} // namespace

std::unique_ptr<AnchorAlarmSound> makeAnchorAlarmSound(const QString& soundFilePath) {
    return std::make_unique<MediaPlayerSound>(soundFilePath);
}

AnchorWatchEnvironment anchorWatchEnvironmentFromSettings() {
    AnchorWatchEnvironment env;
    env.radiusMetres = [] { return AppOptions::instance().anchorAlarmRadius(); };
    env.nowMilliseconds = monotonicNowMs;
    env.sound = makeAnchorAlarmSound(assetPath(QStringLiteral("styles/anchoralarm.mp3")));
    return env;
}

AnchorWatcher::AnchorWatcher(double longitude, double latitude, AnchorWatchEnvironment environment)
    : anchorLongitude_(std::nan("")), anchorLatitude_(std::nan("")), env_(std::move(environment)) {
    // The clock must be filled in before the first reading below.
    if (!env_.nowMilliseconds) env_.nowMilliseconds = monotonicNowMs;
    // If either coordinate is NaN the anchor stays unset, and onLocation takes the first valid fix
    // as the anchor.
    if (!std::isnan(longitude) && !std::isnan(latitude)) setAnchorPosition(longitude, latitude);
    // Age counts from construction, so a receiver that never delivers a fix also runs into the
    // time-out.
    lastFixMs_ = env_.nowMilliseconds();
    // The alarm can come up to about one interval after the time-out: with 12000 ms and no fix
    // since the start, the checks near 5000 and 10000 pass and the one near 15000 raises it.
    fixAgeTimer_.setInterval(5000);
    connect(&fixAgeTimer_, &QTimer::timeout, this, [this] { checkFixAge(); });
    fixAgeTimer_.start();
    if (env_.sound)
        env_.sound->setOnProblemChanged([this] {
            if (listener_) listener_->onAnchorAlarmSoundProblem(soundProblemLine());
        });
}

AnchorWatcher::~AnchorWatcher() {
    // The callback captures this, so it is removed before the members it uses are destroyed.
    if (env_.sound) env_.sound->setOnProblemChanged({});
}

// A repeated call is logged but still replaces the position. The alarm is silenced because it was
// measured from the old anchor; if the fix is lost, the next age check raises it again.
void AnchorWatcher::setAnchorPosition(double longitude, double latitude) {
    if (anchorSet_) warningText("navgl:setAnchorPosition should not be called if already set.");
    anchorSet_ = true;
    anchorLongitude_ = longitude;
    anchorLatitude_ = latitude;
    if (listener_) listener_->onAnchorPositionSet(longitude, latitude);
    emit anchorPositionSet(longitude, latitude);
    silence();
}

void AnchorWatcher::end() {
    // From here raiseAlarm returns at once, so locations or errors that still arrive cannot sound
    // the alarm.
    ended_ = true;
    fixAgeTimer_.stop();
    silence();
}

bool AnchorWatcher::anchorPosition(double& longitude, double& latitude) const {
    // Both arguments are left untouched when there is no anchor.
    if (!anchorSet_) return false;
    longitude = anchorLongitude_;
    latitude = anchorLatitude_;
    return true;
}

void AnchorWatcher::setListener(AnchorWatcherListener* listener) {
    listener_ = listener;
    if (listener_ && anchorSet_) listener_->onAnchorPositionSet(anchorLongitude_, anchorLatitude_);
    if (listener_ && !soundProblemLine().isEmpty()) listener_->onAnchorAlarmSoundProblem(soundProblemLine());
    if (listener_ && alarmOn_) listener_->onAnchorAlarm(true, shownText());
}

// The reason is added only for display; alarmText_ stays bare, so a new reason does not count as a
// new alarm in raiseAlarm.
QString AnchorWatcher::shownText() const {
    if (alarmText_ == QLatin1String(kAnchorNoFixText) && !reason_.isEmpty())
        return alarmText_ + QLatin1Char('\n') + reason_;
    return alarmText_;
}

void AnchorWatcher::onLocation(double longitude, double latitude, double, double) {
    if (std::isnan(longitude) || std::isnan(latitude)) return; // not a fix: the time-out watches
    lastFixMs_ = env_.nowMilliseconds();
    fixLost_ = false;
    hadFix_ = true;
    reason_.clear();
    if (!anchorSet_) {
        setAnchorPosition(longitude, latitude);
        return;
    }
    // The distance function takes latitude first, unlike the methods here.
    const double d = geodesy::distanceMetres(latitude, longitude, anchorLatitude_, anchorLongitude_);
    // Read at each fix, so a changed setting applies from the next one; 50 m serves only when no
    // radius function is given.
    const double radius = env_.radiusMetres ? env_.radiusMetres() : 50.0;
    // The limit itself counts as breached: with a radius of 50, a distance of 50.0 alarms and 49.9
    // silences.
    if (d >= radius) {
        // Tested before raiseAlarm changes both values, so a lasting breach is logged once and not
        // at every fix.
        if (!alarmOn_ || alarmText_ != QLatin1String(kAnchorBreachedText)) warningText("navgl:Anchor radius breached");
        raiseAlarm(QString::fromLatin1(kAnchorBreachedText));
    } else {
        silence();
    }
}

void AnchorWatcher::checkFixAge() {
    // A time-out of zero or less turns off the age test only; a fix lost through status or error
    // still keeps its alarm.
    if (fixLost_ || env_.fixTimeoutMilliseconds <= 0) {
        if (fixLost_) raiseAlarm(QString::fromLatin1(kAnchorNoFixText)); // keeps it up until a fix returns
        return;
    }
    if (env_.nowMilliseconds() - lastFixMs_ < env_.fixTimeoutMilliseconds) return;
    loseFix();
}

void AnchorWatcher::onGpsStatus(bool hasFix) {
    // Before the first fix a negative status is ignored, leaving that case to the time-out or an
    // error.
    if (!hasFix && hadFix_ && !fixLost_) loseFix();
}

void AnchorWatcher::onError(bool, QString message) {
    if (message.isEmpty()) return;
    const bool changed = message != reason_;
    // With a good fix the message is only kept, to be shown if the fix is lost before the next
    // valid location clears it.
    reason_ = message;
    if (!hadFix_ || fixLost_) {
        // Blind from the start, or blind already: alarm now, with the reason.
        if (!fixLost_) {
            loseFix();
        } else if (changed && alarmOn_ && listener_) {
            // Told directly, since raiseAlarm would see the same bare text and stay quiet towards
            // the listener.
            listener_->onAnchorAlarm(true, shownText());
        }
    }
}

void AnchorWatcher::loseFix() {
    fixLost_ = true;
    warningText("navgl:Anchor watch has no position fix");
    if (!reason_.isEmpty()) warningFormatted("navgl:  %s", reason_.toLocal8Bit().constData());
    raiseAlarm(QString::fromLatin1(kAnchorNoFixText));
}

// Only the sound stops; the alarm stays on. Repeats of the same text remain quiet, while a change
// from breach to lost fix sounds again.
void AnchorWatcher::acknowledge() {
    if (!alarmOn_) return;
    acknowledged_ = true;
    if (env_.sound) env_.sound->stop();
}

void AnchorWatcher::raiseAlarm(const QString& text) {
    if (ended_) return;
    const bool changed = !alarmOn_ || text != alarmText_;
    if (changed) acknowledged_ = false; // a new alarm sounds again
    alarmOn_ = true;
    alarmText_ = text;
    // Called at every repeat, not just on a change, so the sound is asked for again until
    // acknowledged.
    if (!acknowledged_ && env_.sound) env_.sound->play();
    if (changed && listener_) listener_->onAnchorAlarm(true, shownText());
}

void AnchorWatcher::silence() {
    // Kept before the reset so the listener hears of an end only when an alarm was on, though
    // onLocation calls this at every fix inside the radius.
    const bool wasOn = alarmOn_;
    alarmOn_ = false;
    acknowledged_ = false;
    alarmText_.clear();
    if (env_.sound) env_.sound->stop();
    if (wasOn && listener_) listener_->onAnchorAlarm(false, QString());
}

} // namespace qov
