#pragma once

// An alarm's tone: the media sound of one tone file, as the instrument
// alarms and the anchor watch both sound it. Without the sound module or the
// file the player is not asked to play at all (it would only complain at
// every alarm), nor is a file whose player failed while the file stays as it
// was (FailedSoundFile): a minute later, or at once when the file changed,
// a new player tries it. The player's error and its end reach the owner's
// AlarmToneListener from the player's signals; nothing the listener throws
// leaves them. GUI thread only.

#include "app/nmea/alarm_sound_problem.hpp"
#include "app/nmea/media_sound.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qov {

class QOV_EXPORT AlarmToneListener {
public:
    virtual ~AlarmToneListener();
    // The player reported `text`; the file is already noted as failed.
    virtual void onToneError(const QString& text) = 0;
    // The tone played to its end (before a tone that repeats starts again).
    virtual void onToneEnded() {}
};

// Whether the tone, once asked to play, goes on from the start each time it
// ends until stop (an alarm that sounds until someone sees it), or plays
// through once.
enum class AlarmToneRepeat { Once, UntilStop };

// What play did.
enum class AlarmToneStart {
    Held,             // a trouble is known: the player was not asked
    Asked,            // the player was asked to play
    AskedChangedFile, // a new player was asked: the file changed since the last one failed
};

// Where the players come from: the sound module, by default (for an empty
// field too); tests give their own players, module problem and clock.
struct AlarmToneSource {
    std::function<std::unique_ptr<MediaSound>(const QString& file)> make; // never null
    std::function<QString()> moduleProblem;
    std::function<int64_t()> nowMs; // the minute between tries of a failed file
};
QOV_EXPORT AlarmToneSource mediaAlarmToneSource();

class QOV_EXPORT AlarmTone {
public:
    // `listener` outlives the tone; `name` begins the log's warning when the
    // listener's call throws ("Alarm sound", "Anchor alarm sound").
    AlarmTone(QString file, AlarmToneRepeat repeat, AlarmToneListener* listener, QString name,
              AlarmToneSource source = mediaAlarmToneSource());
    ~AlarmTone();
    AlarmTone(const AlarmTone&) = delete;
    AlarmTone& operator=(const AlarmTone&) = delete;

    // A tone still playing goes on; one that has ended starts again.
    AlarmToneStart play();
    void stop();
    // What stops the tone from playing now, if anything is known to (the
    // module, the file, the player's error).
    std::optional<AlarmSoundTrouble> trouble() const;
    const MediaSound& sound() const { return *sound_; }
    const QString& file() const { return file_; }

private:
    void makeSound();
    void unhook();

    QString file_;
    AlarmToneRepeat repeat_;
    AlarmToneListener* listener_;
    QString name_;
    AlarmToneSource source_;
    std::unique_ptr<MediaSound> sound_;
    FailedSoundFile failed_;
    bool wanted_ = false;
};

} // namespace qov
