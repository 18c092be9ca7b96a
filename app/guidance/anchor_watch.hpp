#pragma once

// Anchor watch: sounds the alarm when the vessel leaves the circle around
// the anchor (radius from the settings, read for every fix), and when no
// fix has arrived for the watch's time-out, so that a watch whose position
// source went quiet never looks safe. It never ends by itself: a failing
// position source (a TCP peer that is down, UDP silence, a serial port that
// went away) keeps it alarming "Anchor watch has no position fix" with the
// connection's error text under it until a fix returns, the user
// acknowledges (the sound stops, the alarm stays on screen) or the watch is
// switched off. Runs on the GUI thread.

#include "app/guidance/location_follower.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace qov {

// What the alarm says on screen.
QOV_EXPORT extern const char* const kAnchorBreachedText;  // "Anchor radius breached"
QOV_EXPORT extern const char* const kAnchorNoFixText;     // "Anchor watch has no position fix"

class QOV_EXPORT AnchorWatcherListener {
public:
    virtual ~AnchorWatcherListener();
    virtual void onAnchorPositionSet(double longitude, double latitude) = 0;
    // The alarm went on (with what it is about) or off again.
    virtual void onAnchorAlarm(bool on, const QString& message) {
        (void)on;
        (void)message;
    }
    // The alarm's sound cannot play: "The alarm sound cannot play:
    // <reason>.", for the alarm's panel while it shows (empty: it can).
    virtual void onAnchorAlarmSoundProblem(const QString& line) { (void)line; }
};

// The alarm sound: play starts it when it is not playing and keeps it going
// (again from the start each time it ends) until stop.
class QOV_EXPORT AnchorAlarmSound {
public:
    virtual ~AnchorAlarmSound();
    virtual void play() = 0;
    virtual void stop() = 0;
    // Whether the sound runs and how far into the file it is (ms; -1 when
    // the sound cannot tell), and the media back end's error, if any.
    virtual bool playing() const { return false; }
    virtual qint64 positionMs() const { return -1; }
    virtual QString errorText() const { return QString(); }
    // "The alarm sound cannot play: <reason>." once play found that it
    // cannot (the module or the file missing, the player's error), empty
    // before; `changed` is called with every new line, also for an error the
    // player reports later.
    virtual QString problemLine() const { return QString(); }
    virtual void setOnProblemChanged(std::function<void()> changed) { (void)changed; }
};

// The assets' "styles/anchoralarm.mp3" through a media player; each kind of
// failure is logged once.
QOV_EXPORT std::unique_ptr<AnchorAlarmSound> makeAnchorAlarmSound(const QString& soundFilePath);

struct AnchorWatchEnvironment {
    std::function<double()> radiusMetres;        // the settings' anchor alarm radius
    std::function<int64_t()> nowMilliseconds;    // ms on a steady clock (fix ages)
    std::unique_ptr<AnchorAlarmSound> sound;
    int64_t fixTimeoutMilliseconds = 60000;      // no fix for this long: alarm
};

// Settings' radius, the monotonic clock and the assets' sound.
QOV_EXPORT AnchorWatchEnvironment anchorWatchEnvironmentFromSettings();

class QOV_EXPORT AnchorWatcher : public QObject, public LocationFollowerDelegate {
    Q_OBJECT
public:
    // NaN in either value: the first followed fix becomes the anchor.
    AnchorWatcher(double longitude, double latitude, AnchorWatchEnvironment environment);
    ~AnchorWatcher() override;

    void setAnchorPosition(double longitude, double latitude);
    bool anchorPosition(double& longitude, double& latitude) const;
    void setListener(AnchorWatcherListener* listener);
    AnchorWatcherListener* listener() const { return listener_; }
    // Switched off: silent from now on, whatever comes before it is deleted.
    void end();

    void onLocation(double longitude, double latitude, double heading, double speed) override;
    // A fix that goes missing after the watch had one alarms at once.
    void onGpsStatus(bool hasFix) override;
    void onRecordedTrackChanged() override {}
    // The position source's error text is the reason shown with "no position
    // fix". Before the watch's first fix it raises that alarm at once (the
    // watch is blind from the start); after one, the lost fix (the track
    // manager's status) or the time-out raise it.
    void onError(bool locationReceived, QString message) override;

    bool alarmOn() const { return alarmOn_; }
    bool fixLost() const { return fixLost_; }
    // The user saw the alarm: the sound stops while the alarm stays on
    // screen; it sounds again for the next alarm.
    void acknowledge();
    bool acknowledged() const { return acknowledged_; }
    // What the alarm is about ("Anchor radius breached", "Anchor watch has
    // no position fix"), and why there is no fix when the position source
    // said so (empty otherwise). The listener is told the two joined by a
    // line break.
    QString alarmText() const { return alarmText_; }
    QString alarmReason() const { return reason_; }
    const AnchorAlarmSound* sound() const { return env_.sound.get(); }
    // The sound's problem line (see AnchorAlarmSound::problemLine).
    QString soundProblemLine() const { return env_.sound ? env_.sound->problemLine() : QString(); }
    // Raises the alarm when no fix arrived for the time-out (a timer calls it
    // every few seconds; tests call it with their own clock).
    void checkFixAge();

signals:
    // The anchor is set (at the start, or at the first fix).
    void anchorPositionSet(double longitude, double latitude);

private:
    void raiseAlarm(const QString& text);
    void silence();
    void loseFix();
    QString shownText() const;

    bool anchorSet_ = false;
    double anchorLongitude_;
    double anchorLatitude_;
    bool alarmOn_ = false;
    bool fixLost_ = false;
    bool hadFix_ = false;
    bool acknowledged_ = false;
    bool ended_ = false;
    QString alarmText_;
    QString reason_;
    AnchorWatcherListener* listener_ = nullptr;
    AnchorWatchEnvironment env_;
    int64_t lastFixMs_ = 0;
    QTimer fixAgeTimer_;
};

} // namespace qov
