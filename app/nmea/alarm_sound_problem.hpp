#pragma once

// Why an alarm's tone cannot play. An alarm is raised, shown and
// acknowledged whether or not it sounds; when its tone cannot play (the
// sound module missing, the tone file missing, the media player's error, a
// file that is no sound) the alarm's own panel says so in one line under the
// alarm's text, "The alarm sound cannot play: <reason>.", so that the skipper
// knows to watch the screen. The log hears each kind of failure once per
// alarm, however often the tone is tried again. GUI thread only.

#include "app/nmea/media_sound.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace qov {

enum class AlarmSoundFailure { ModuleMissing, FileMissing, PlayerError };

// One failure: its kind, the plain reason the panel gives and the line the
// log gets (with the file's path or the module's places).
struct AlarmSoundTrouble {
    AlarmSoundFailure failure = AlarmSoundFailure::PlayerError;
    QString reason;
    std::string logLine;
};

// "The alarm sound cannot play: <reason>.", one full stop at the end.
QOV_EXPORT QString alarmSoundProblemLine(const QString& reason);

// The failures by kind: the module that could not be loaded (its problem
// text), a tone file that is not there, and the media player's error text.
QOV_EXPORT AlarmSoundTrouble moduleMissingTrouble(const QString& moduleProblem);
QOV_EXPORT AlarmSoundTrouble fileMissingTrouble(const QString& file);
QOV_EXPORT AlarmSoundTrouble playerErrorTrouble(const QString& file, const QString& errorText);

// What stops `sound` from playing its file now, if anything is known to:
// `moduleProblem` (mediaSoundModuleProblem(); empty when the module is
// loaded), then the file, then the player's own error.
QOV_EXPORT std::optional<AlarmSoundTrouble> alarmSoundTrouble(const MediaSound& sound, const QString& moduleProblem);

// The failures of one alarm's tone: the panel's line and the log.
class QOV_EXPORT AlarmSoundProblem {
public:
    using Sink = std::function<void(const std::string&)>;
    // `sink` takes the log lines (the warning stream when empty).
    explicit AlarmSoundProblem(Sink sink = {});

    // Records why the tone cannot play and logs it when no failure of its
    // kind was logged before; true when the panel's line changed.
    bool report(const AlarmSoundTrouble& trouble);
    // The panel's line for the last failure, empty while none is known.
    QString line() const { return line_; }
    void setSink(Sink sink) { sink_ = std::move(sink); }

private:
    Sink sink_;
    QString line_;
    unsigned logged_ = 0; // a bit per AlarmSoundFailure
};

} // namespace qov
