/*
 * Plays one tone file through a replaceable player and decides at each play whether asking it
 * makes sense. The player's own callbacks feed back into this: an error stamps the file in
 * failed_, and an end may start the tone again. wanted_ carries the owner's last wish between
 * play, stop and the end callback.
 */
#include "app/nmea/alarm_tone.hpp"

#include "app/core/app_log.hpp"

#include <utility>

namespace qov {

AlarmToneListener::~AlarmToneListener() = default;

AlarmToneSource mediaAlarmToneSource() {
    AlarmToneSource source;
    source.make = makeMediaSound;
    source.moduleProblem = mediaSoundModuleProblem;
    return source;
}

// failed_ copies its clock from source_, so source_ must stay declared before it. makeSound comes
// last because it needs the filled-in make.
AlarmTone::AlarmTone(QString file, AlarmToneRepeat repeat, AlarmToneListener* listener, QString name,
                     AlarmToneSource source)
    : file_(std::move(file)), repeat_(repeat), listener_(listener), name_(std::move(name)),
      source_(std::move(source)), failed_(source_.nowMs) {
    const AlarmToneSource media = mediaAlarmToneSource();
    if (!source_.make) source_.make = media.make;
    if (!source_.moduleProblem) source_.moduleProblem = media.moduleProblem;
    makeSound();
}

AlarmTone::~AlarmTone() {
    wanted_ = false;
    unhook();
}

std::optional<AlarmSoundTrouble> AlarmTone::trouble() const {
    return alarmSoundTrouble(*sound_, source_.moduleProblem());
}

AlarmToneStart AlarmTone::play() {
    wanted_ = true;
    const std::optional<AlarmSoundTrouble> now = trouble();
    // Only a player error can be cured by a new player; a missing module or file is looked up
    // afresh at the next play.
    if (now && now->failure != AlarmSoundFailure::PlayerError) return AlarmToneStart::Held;
    AlarmToneStart start = AlarmToneStart::Asked;
    if (now) {
        // The minute starts here, so this first play is held.
        if (!failed_.any()) failed_.failed(file_); // known before any play failed
        if (failed_.stillFailing(file_)) return AlarmToneStart::Held;
        // Must be asked before clear, which drops the stamp it compares with.
        if (!failed_.unchanged(file_)) start = AlarmToneStart::AskedChangedFile;
        failed_.clear();
        // Replaces the player whose error trouble() has just read.
        makeSound();
    }
    sound_->play();
    return start;
}

void AlarmTone::stop() {
    wanted_ = false;
    sound_->stop();
}

void AlarmTone::unhook() {
    if (!sound_) return;
    // Callbacks go first, so that nothing stop() sets off can reach the listener.
    sound_->setOnEnded({});
    sound_->setOnError({});
    sound_->stop();
}

void AlarmTone::makeSound() {
    unhook();
    sound_ = source_.make(file_);
    // Both are called from the player's signals: nothing may leave them.
    sound_->setOnEnded([this] {
        try {
            listener_->onToneEnded();
        } catch (...) {
            warningText(name_.toStdString() + ": its end could not be reported");
        }
        try {
            // Tested after the listener ran, so a listener that calls stop() ends the repetition.
            // The separate try keeps a throwing listener from silencing a repeating tone.
            if (repeat_ == AlarmToneRepeat::UntilStop && wanted_) sound_->play();
        } catch (...) {
            warningText(name_.toStdString() + ": it could not start again");
        }
    });
    sound_->setOnError([this](const QString& text) {
        try {
            failed_.failed(file_);
            listener_->onToneError(text);
        } catch (...) {
            warningText(name_.toStdString() + ": its error could not be reported");
        }
    });
}

} // namespace qov
