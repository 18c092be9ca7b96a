#pragma once

// Instrument alarms: the depth and the wind speed of each incoming
// instrument record compared with a minimum and a maximum threshold each
// (the thresholds included), and the sounds played for a reading at or
// beyond an enabled threshold.
//
//   kind 0 "Depth"       depth (m)        bits 1 (min), 2 (max)
//   kind 1 "Wind Speed"  wind speed (m/s) bits 4 (min), 8 (max)
//
// Sounds go through AlarmPlayer, a small interface in front of the media
// player, so that tests use a fake and the logic does not depend on a sound
// device. A sound file that is missing is written once on standard error;
// the alarm is still raised (the read-outs colour the value through
// isValueInAlarm, and alarmRaised reports it). A tone that cannot play (its
// file missing, the sound module or the player failing) is also kept for
// the read-outs' alarm line (soundProblemLine), and each kind of failure is
// logged once. A sound file whose player failed (a file that is no sound)
// is not tried again until the file changes or another file takes its place.

#include "app/nmea/alarm_sound_problem.hpp"
#include "app/nmea/instruments.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nmea {

class NmeaInstrumentsSerivce;

QOV_EXPORT std::string nmeaAlarmKindName(int kind);
// Both bits of a kind; 0 for an unknown kind.
QOV_EXPORT int nmeaAlarmKindBits(int kind);

// The alarm rule without sound: whether `value` of `sensor` (bit 1 depth,
// bit 2 wind speed) is at or beyond an enabled threshold.
QOV_EXPORT bool isValueInAlarm(int enabledBits, int sensor, double value);
// The bit whose alarm a record raises (at most one), 0 for none.
QOV_EXPORT int alarmBitFor(int enabledBits, const InstrumentsData& record);

class QOV_EXPORT AlarmPlayer {
public:
    virtual ~AlarmPlayer();
    // Starts the sound from its beginning unless it is playing.
    virtual void play() = 0;
    // What stops the sound from playing, once known; none by default.
    virtual std::optional<qov::AlarmSoundTrouble> trouble() const { return std::nullopt; }
    // Called when the player fails after play (an error the media back end
    // reports later); trouble() then says what it is.
    virtual void setOnTrouble(std::function<void()> changed) { (void)changed; }
};

// Makes the player of one local sound file.
using AlarmPlayerFactory = std::function<std::unique_ptr<AlarmPlayer>(const QString& file)>;

// Players on Qt Multimedia.
QOV_EXPORT AlarmPlayerFactory mediaAlarmPlayerFactory();

class QOV_EXPORT NmeaAlarmWatcher : public QObject {
    Q_OBJECT
public:
    explicit NmeaAlarmWatcher(AlarmPlayerFactory factory = mediaAlarmPlayerFactory());
    ~NmeaAlarmWatcher() override;

    // Checks one instrument record (not the merged values) and sounds the
    // alarm it raises.
    void onInstrumentsData(NmeaInstrumentsSerivce* service, int enabledBits, const InstrumentsDataSharedPtr& record);

    // An armed alarm whose instrument sends nothing: the alarm tone (there
    // is no message sound for it).
    void soundNoDataAlarm();

    // Called with the bit of every alarm raised, sound or not.
    std::function<void(int bit)> alarmRaised;
    // "The alarm sound cannot play: <reason>." once the tone failed, empty
    // while it has not; soundProblemChanged is called with each new line.
    QString soundProblemLine() const { return toneProblem_.line(); }
    std::function<void(const QString& line)> soundProblemChanged;
    // Where the missing-file and tone failure lines go (standard error by
    // default).
    void setDiagnosticSink(std::function<void(const std::string&)> sink) {
        sink_ = std::move(sink);
        toneProblem_.setSink(sink_ ? sink_ : [](const std::string&) {});
    }

private:
    void soundAlarm(int bit);
    AlarmPlayer* playerFor(std::unique_ptr<AlarmPlayer>& slot, QString& slotFile, const QString& file);
    // The tone's player (null without its file), and what stops it playing.
    AlarmPlayer* tone();
    void playTone(AlarmPlayer* tone);
    void reportTone(const qov::AlarmSoundTrouble& trouble);

    AlarmPlayerFactory factory_;
    std::unique_ptr<AlarmPlayer> tone_;
    QString toneFile_;
    std::unique_ptr<AlarmPlayer> players_[4]; // bits 1, 2, 4, 8
    QString playerFiles_[4];
    QSet<QString> missingLogged_;
    std::function<void(const std::string&)> sink_;
    qov::AlarmSoundProblem toneProblem_;
};

} // namespace nmea
