/*
 * Turns whatever keeps a tone from playing into a panel sentence and a log line, and remembers
 * what was already told. alarmSoundTrouble runs its checks in a fixed order and has the matching
 * builder describe the first failure. AlarmSoundProblem::report then filters twice: the log by
 * kind of failure, the panel by changed text. FailedSoundFile works apart from that, comparing a
 * stamp taken at the failure with the file on disk at each question.
 */
#include "app/nmea/alarm_sound_problem.hpp"

#include "app/core/app_log.hpp"
#include "app/core/monotonic_clock.hpp"

#include <QDateTime>
#include <QFileInfo>

#include <tuple>
#include <utility>

namespace qov {

QString alarmSoundProblemLine(const QString& reason) {
    // Folding white space keeps a reason with line breaks on one line. "Could not\nopen.." ends as
    // "Could not open.", and a reason of nothing but dots becomes "unknown error".
    QString plain = reason.simplified();
    while (plain.endsWith(QLatin1Char('.'))) plain.chop(1);
    if (plain.isEmpty()) plain = QStringLiteral("unknown error");
    return QStringLiteral("The alarm sound cannot play: ") + plain + QLatin1Char('.');
}

AlarmSoundTrouble moduleMissingTrouble(const QString& moduleProblem) {
    return {AlarmSoundFailure::ModuleMissing, QStringLiteral("the sound module could not be loaded"),
            moduleProblem.toStdString()};
}

AlarmSoundTrouble fileMissingTrouble(const QString& file) {
    // The panel gets the bare file name, the log the whole path; an empty path has no name to
    // show.
    const QString name = QFileInfo(file).fileName();
    return {AlarmSoundFailure::FileMissing,
            name.isEmpty() ? QStringLiteral("the tone file is missing")
                           : QStringLiteral("the tone file ") + name + QStringLiteral(" is missing"),
            "Alarm sound file missing: " + file.toStdString()};
}

AlarmSoundTrouble playerErrorTrouble(const QString& file, const QString& errorText) {
    const QString text = errorText.simplified();
    return {AlarmSoundFailure::PlayerError, text, "Alarm sound " + file.toStdString() + ": " + text.toStdString()};
}

std::optional<AlarmSoundTrouble> alarmSoundTrouble(const MediaSound& sound, const QString& moduleProblem) {
    if (!moduleProblem.isEmpty()) return moduleMissingTrouble(moduleProblem);
    const QString file = sound.file();
    // isFile is also false for a directory, so that counts as missing too.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return fileMissingTrouble(file);
    const QString error = sound.errorText();
    if (!error.isEmpty()) return playerErrorTrouble(file, error);
    return std::nullopt;
}

AlarmSoundProblem::AlarmSoundProblem(Sink sink) : sink_(std::move(sink)) {}

bool AlarmSoundProblem::report(const AlarmSoundTrouble& trouble) {
    // FileMissing has the value 1, so its bit is 2.
    const unsigned bit = 1u << static_cast<unsigned>(trouble.failure);
    if (!(logged_ & bit)) {
        logged_ |= bit;
        if (sink_) sink_(trouble.logLine);
        else warningText(trouble.logLine);
    }
    // Compared apart from the log bits: a second player error with another text changes the panel
    // but is not logged again.
    const QString line = alarmSoundProblemLine(trouble.reason);
    if (line == line_) return false;
    line_ = line;
    return true;
}

bool AlarmSoundProblem::clear() {
    logged_ = 0;
    if (line_.isEmpty()) return false;
    line_.clear();
    return true;
}

namespace {
// The file's size and modification time, or -1 and 0 when it is not there.
std::pair<qint64, qint64> fileStamp(const QString& file) {
    const QFileInfo info(file);
    // No real file has size -1, so a file that appears after the failure counts as changed.
    if (!info.isFile()) return {-1, 0};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}
} // namespace

FailedSoundFile::FailedSoundFile(std::function<int64_t()> nowMs)
    : nowMs_(nowMs ? std::move(nowMs) : std::function<int64_t()>(monotonicNowMs)) {}

void FailedSoundFile::failed(const QString& file) {
    file_ = file;
    std::tie(size_, modifiedMs_) = fileStamp(file);
    failedAtMs_ = nowMs_();
}

bool FailedSoundFile::unchanged(const QString& file) const {
    // any() is needed because an empty name would otherwise match the cleared state, whose stamp
    // is also -1 and 0.
    return any() && file == file_ && fileStamp(file) == std::make_pair(size_, modifiedMs_);
}

bool FailedSoundFile::stillFailing(const QString& file) const {
    // At 59999 ms the file is still held back, at 60000 ms it may be tried.
    return unchanged(file) && nowMs_() - failedAtMs_ < kRetryMs;
}

void FailedSoundFile::clear() {
    file_.clear();
    size_ = -1;
    modifiedMs_ = 0;
    failedAtMs_ = 0;
}

} // namespace qov
