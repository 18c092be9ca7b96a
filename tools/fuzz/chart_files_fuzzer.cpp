// libFuzzer target over the two files the chart downloads keep in the
// storage root, which a damaged disk, another version or a user's hand may
// have changed: the downloaded-chart index ("mymaps.txt") and the record of
// the files each chart installed ("maps/chartfiles.json"). The first byte
// picks the file (even: the index, odd: the record), the rest is its bytes.
//
// Besides the sanitizers it checks what the readers promise:
// - the index lists charts or reports a damaged file (and then lists none);
//   a chart added to what it read is saved, and the saved file reads back
//   as the same entries with the new one (less the characters XML cannot
//   hold, which the writer leaves out);
// - the record of a chart, with files added, reads back with everything it
//   held before and the new files, and the records of the other charts
//   unchanged; every file recorded names its chart; files that were never
//   unpacked are refused with a message, whatever the record says.

#include "app/core/json_text.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/net/chart_files.hpp"
#include "app/net/map_index.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

QString rootPath() { return qovfuzz::storageRootInScratch(); }

using Entries = std::vector<std::tuple<QString, QString, QString>>;

Entries entriesOf(const qov::MapIndex& index) {
    Entries out;
    for (const auto& e : index.entries()) out.emplace_back(e.key, e.name, e.value);
    return out;
}

void chartIndex(const QByteArray& bytes) {
    writeFile(QDir(rootPath()).filePath(QStringLiteral("mymaps.txt")), bytes);
    qov::MapIndex* index = qov::MapIndex::instance();
    index->reload();
    const QString problem = index->takeLoadProblem();
    if (!index->takeLoadProblem().isEmpty()) fault("a damaged index was told twice");
    Entries before = entriesOf(*index);
    if (!problem.isEmpty() && !before.empty()) fault("a damaged index lists charts");
    // A chart named as the servers may name one: any text.
    const QString key = QStringLiteral("US_7_24_49");
    const QString name = QString::fromUtf8(bytes.left(24));
    const bool had = index->contains(key);
    try {
        index->addMap(key, name);
    } catch (const qov::QovException& e) {
        fault("the index could not be saved:", e.message().toStdString());
    }
    if (!had) before.emplace_back(key, name, QString());
    std::sort(before.begin(), before.end());
    // Written in key order; a later entry replaces an earlier one of the
    // same key as the reader reads them.
    std::map<QString, std::pair<QString, QString>> expected;
    for (const auto& [k, n, v] : before) expected[qov::xmlAllowedText(k)] = {qov::xmlAllowedText(n), qov::xmlAllowedText(v)};
    Entries want;
    for (const auto& [k, nv] : expected) want.emplace_back(k, nv.first, nv.second);
    index->reload();
    if (!index->takeLoadProblem().isEmpty()) fault("a saved index does not read:", bytes.toStdString());
    if (entriesOf(*index) != want) fault("a saved index reads differently:", bytes.toStdString());
}

QStringList cleaned(const QStringList& files) {
    QStringList out;
    for (const QString& f : files) out << QDir::cleanPath(f);
    return out;
}

void chartRecord(const QByteArray& bytes) {
    const QString maps = qov::MapIndex::mapsFolderPath();
    if (maps.isEmpty()) fault("no maps folder");
    writeFile(maps + QStringLiteral("chartfiles.json"), bytes);
    // The charts to look at: those the record names (as far as it is JSON),
    // and one it never names.
    QStringList charts;
    const QJsonDocument doc = qov::readOutsideJson(bytes);
    if (doc.isObject()) charts = doc.object().keys().mid(0, 6);
    charts << QStringLiteral("CHART_NOT_NAMED");
    std::map<QString, QStringList> before;
    for (const QString& chart : charts) {
        before[chart] = qov::recordedChartFiles(chart);
        for (const QString& file : before[chart]) {
            // (A record under the empty name names the empty name.)
            if (!file.isEmpty() && !chart.isEmpty() && qov::chartOfFile(file).isEmpty()) {
                fault("a recorded file names no chart:", file.toStdString());
            }
            (void)qov::programFileRole(file);
        }
        // Nothing is unpacked: every file must be refused.
        const QStringList files = before[chart].mid(0, 4);
        if (!files.isEmpty()) {
            const QString refused = qov::chartFilesProblem(chart, scratch().filePath(QStringLiteral("staging")), files,
                                                           qov::MapIndex::topDir(), true);
            if (refused.isEmpty()) fault("files never unpacked were accepted:", files.join(',').toStdString());
        }
    }
    const QString chart = charts.first();
    const QStringList added = {QStringLiteral("charts/fuzz.db"), QStringLiteral("./charts//fuzz2.mbtiles")};
    try {
        qov::recordChartFiles(chart, added);
    } catch (const qov::QovException& e) {
        fault("the record could not be written:", e.message().toStdString());
    }
    const QStringList now = qov::recordedChartFiles(chart);
    for (const QString& f : before[chart] + cleaned(added)) {
        // A value that is no text reads as an empty name and is written back as one.
        if (!now.contains(f)) fault("a recorded file was lost:", f.toStdString());
    }
    for (const QString& other : charts) {
        if (other != chart && qov::recordedChartFiles(other) != before[other]) {
            fault("another chart's record changed:", other.toStdString());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    (void)qovfuzz::emptiedStorageRoot();
    // A damaged index is told on standard error.
    const qovfuzz::QuietStderr quiet;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (data[0] % 2 == 0) {
        chartIndex(body);
    } else {
        chartRecord(body);
    }
    return 0;
}
