// libFuzzer target over the analysis files of a route or track entry in the
// storage root (distance, speed samples, duration, speeds and elevation
// range): the running one the recording keeps ("trk.run") and the complete
// one ("trk.comp"), as a damaged disk, another version or a user's hand may
// have left them. For each input a sound entry (one segment and its complete
// analysis, written by the store's writers) is copied and one file
// replaced; the entry is then analysed alone and beside a sound entry (in
// both orders, as the track list merges a selection), a recording appends a
// segment to it, and it is analysed again.
//
// Input: byte 0 picks the file (bit 0: the running one, which then stands
// alone; else the complete one), whether the rest is the file's bytes or
// the seven fields compressed here as the writer writes them (bit 1),
// whether the entry is being recorded (bit 2) and whether the appended
// segment completes the analysis (bit 3). The rest is the file.
//
// Besides the sanitizers it checks: an analysis either gives a record or
// says why not; a record gives a finite, non-negative distance, sample count
// and speeds; the sound entry counts whatever the other one holds.

#include "app/core/qov_exception.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/multi_track_entry_analysis.hpp"
#include "app/tracks/track.hpp"
#include "app/tracks/track_store.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

constexpr int kTrack = 1;

bool recording = false;

QString folderOf(const char* name) { return scratch().filePath(QString::fromLatin1(name)); }

qov::Track segment(int64_t start, double lon) {
    qov::Track track;
    track.startTime = start;
    for (int i = 0; i < 6; ++i) track.addPoint(lon + 0.001 * i, 47.6 + 0.0007 * i, 3.0 * i, 2.5, 1000LL * i);
    return track;
}

void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) fault("cannot make", to.toStdString());
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()))) fault("cannot copy", f.filePath().toStdString());
    }
}

// A track entry of one segment with its complete analysis, written once.
const QString& templateEntry() {
    static const QString folder = [] {
        const QString path = folderOf("template") + QStringLiteral("/1709640000000.tdir");
        QDir(path).removeRecursively();
        if (!QDir().mkpath(path)) fault("no template folder");
        qov::FileTrackEntry entry(path, QStringLiteral("Bay"), kTrack);
        entry.appendSegment(segment(1709640000000LL, -122.4), true);
        if (!entry.hasCompleteAnalysis()) fault("no complete analysis written");
        return path;
    }();
    return folder;
}

const qov::TrackEntrySharedPtr& soundEntry() {
    static const qov::TrackEntrySharedPtr entry = [] {
        const QString folder = folderOf("sound") + QStringLiteral("/1709640000000.tdir");
        copyFolder(templateEntry(), folder);
        return std::make_shared<qov::FileTrackEntry>(folder, QStringLiteral("Sound"), kTrack);
    }();
    return entry;
}

QByteArray fieldsOf(const QByteArray& rest) {
    QByteArray fields = rest.left(56);
    fields.append(QByteArray(56 - fields.size(), '\0'));
    return qovfuzz::gzipped(fields);
}

// Analyses the entries; a record, when there is one, must be one a track
// can have.
void analyse(const std::vector<qov::TrackEntrySharedPtr>& entries, bool soundCounts) {
    qov::MultiTrackEntryAnalysis analysis(entries, false);
    analysis.execute();
    if (analysis.hasError() && analysis.errorText().isEmpty()) fault("an analysis failed without a message");
    const qov::TrackAnalysisEntrySharedPtr record = analysis.result();
    if (!record) {
        if (soundCounts) fault("the sound entry did not count");
        if (!analysis.hasError()) fault("an analysis gave neither a record nor a message");
        return;
    }
    if (!std::isfinite(record->distance) || record->distance < 0 || record->speedSampleCount < 0 ||
        !std::isfinite(record->averageSpeed) || !std::isfinite(record->maxSpeed) || record->maxSpeed < 0) {
        fault("an analysis gave an impossible record:", record->toString().toStdString());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    qovfuzz::coreApplicationWithQuietOutput("track_analysis_fuzzer");
    static const bool checkInstalled = [] {
        qov::setRecordingCheck([](const QString&) { return recording; });
        return true;
    }();
    (void)checkInstalled;
    const qovfuzz::QuietStderr quiet;
    const uint8_t how = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const bool running = how & 1;
    recording = false;
    const qov::TrackEntrySharedPtr sound = soundEntry();

    const QString folder = folderOf("entry") + QStringLiteral("/1709640000000.tdir");
    copyFolder(templateEntry(), folder);
    const QString complete = QDir(folder).filePath(QStringLiteral("trk.comp"));
    if (running && !QFile::remove(complete)) fault("cannot remove the complete analysis");
    writeFile(QDir(folder).filePath(running ? QStringLiteral("trk.run") : QStringLiteral("trk.comp")),
              how & 2 ? fieldsOf(rest) : rest);
    const auto entry = std::make_shared<qov::FileTrackEntry>(folder, QStringLiteral("Fuzzed"), kTrack);

    recording = how & 4;
    analyse({entry}, false);
    analyse({entry, sound}, true);
    analyse({sound, entry}, true);

    try {
        entry->appendSegment(segment(1709640600000LL, -122.39), how & 8);
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault("a recorded segment refused without a message");
    } catch (const std::exception& e) {
        fault("a recorded segment threw an exception the store does not throw:", e.what());
    }
    analyse({entry, sound}, true);
    recording = false;
    return 0;
}
