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

#include <cstdint>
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
    // Forgets the failures (another tone file, or the file changed and now
    // plays): a later failure is logged again. True when the line changed.
    bool clear();
    void setSink(Sink sink) { sink_ = std::move(sink); }

private:
    Sink sink_;
    QString line_;
    unsigned logged_ = 0; // a bit per AlarmSoundFailure
};

// A sound file whose player failed (a file that is no sound, or an audio
// device that would not open) is not tried again at every alarm while it
// stays as it was: each try would only bring the media back end's own error
// line to the log once more. It is tried again once a minute, so a sound
// device that comes back sounds the alarm again, and at once when another
// file takes its place or the file changes (its size or modification time).
class QOV_EXPORT FailedSoundFile {
public:
    static constexpr int64_t kRetryMs = 60000;
    // `nowMs`: the clock of the minute between tries (the duration clock by
    // default).
    explicit FailedSoundFile(std::function<int64_t()> nowMs = {});
    // Notes that `file`, as it stands now, failed.
    void failed(const QString& file);
    // True when `file` failed, has not changed since and its last failure is
    // less than a minute old.
    bool stillFailing(const QString& file) const;
    // True when `file` failed and has not changed since, however long ago.
    bool unchanged(const QString& file) const;
    // True when a failure is noted (of this file or another).
    bool any() const { return !file_.isEmpty(); }
    void clear();

private:
    std::function<int64_t()> nowMs_;
    QString file_;
    qint64 size_ = -1;
    qint64 modifiedMs_ = 0;
    int64_t failedAtMs_ = 0;
};

} // namespace qov
