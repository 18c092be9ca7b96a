// libFuzzer target over the first start's reading of what stands in the
// storage root: the chart index, the vector chart store (with a journal
// beside it), the magnetic model's coefficient file and the tide database.
// Any of them may be missing, left by another version, cut short or
// damaged. The shipped demo chart and magnetic model are copies of the
// tree's.
//
// Input: byte 0 says what stands in the root:
//   bits 0-1  the chart store: 0 none, 1 a store with tiles, 2 a store with
//             an empty tile table, 3 the bytes of section 1
//   bit 2     a journal beside the store (the bytes of section 3)
//   bit 3     a chart index (the bytes of section 0)
//   bit 4     a coefficient file (the bytes of section 2)
//   bit 5     a tide database
//   bit 6     the journal of an install cut short (the bytes of section 4,
//             "{top}" standing for the top folder for files): a chart's,
//   bit 7     or, when set too, a tide database download's
// then the sections, parted by lines "@@".
//
// Besides the sanitizers it checks that nothing is lost and the answers
// hold: a store with tiles is never replaced; a chart index that lists a
// chart is never replaced, and one the demo chart replaced either lists no
// chart or is kept aside whole; an installed demo chart is whole and listed;
// a coefficient file that reads as a model of the shipped epoch or later is
// kept as it is, and after the install the file reads as a model; a tide
// database that is there is never planned over; a journal, whatever it
// names, moves or removes nothing outside its install's files (a chart's:
// the charts' folder; a tide database download's: its "qovweather" folder)
// and a chart's is gone once the start has read it.

#include "app/core/app_options.hpp"
#include "app/magnetic/wmm_coefficients.hpp"
#include "app/mainwin/first_start.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/download_unzip_worker.hpp"
#include "app/net/map_index.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

#ifndef QOV_FUZZ_ASSETS
#error "QOV_FUZZ_ASSETS names the tree's assets folder"
#endif

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shipped files the first start reads, copied once from the tree into
// an assets folder of the scratch folder; the tide archive is only looked
// for, never unpacked here, and stands as an empty file.
QString assetsFolder() {
    static const QString folder = [] {
        const QString to = scratch().filePath(QStringLiteral("assets"));
        for (const char* name : {"charts/dodiradod.db", "charts/mymaps.txt", "geomag/WMM.COF"}) {
            const QString from = QStringLiteral(QOV_FUZZ_ASSETS "/") + QLatin1String(name);
            if (!QFileInfo(from).isFile()) fault("a shipped file is missing:", from.toStdString());
            writeFile(to + QLatin1Char('/') + QLatin1String(name), readFile(from));
        }
        writeFile(to + QStringLiteral("/tides/qovweather3.zip"), QByteArray());
        return to;
    }();
    return folder;
}

// A store with the chart table and no tiles, made once.
const QByteArray& emptyStore() {
    static const QByteArray bytes = [] {
        const QString path = scratch().filePath(QStringLiteral("empty.db"));
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "CREATE TABLE dodiradod (z integer, x integer, y integer, tiledata blob)", nullptr,
                         nullptr, nullptr) != SQLITE_OK) {
            fault("cannot make the empty store");
        }
        sqlite3_close(db);
        return readFile(path);
    }();
    return bytes;
}

double epochOf(const QString& path) {
    try {
        return qov::weather::readWmmCoefficientsFile(QFile::encodeName(path).toStdString()).epoch;
    } catch (const std::exception&) {
        return -1;
    }
}

QByteArray keptAside(const QString& path) {
    const QFileInfo info(path);
    for (const QFileInfo& aside : info.dir().entryInfoList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files)) {
        return readFile(aside.filePath());
    }
    return QByteArray();
}

void demoChart(uint8_t flags, const QList<QByteArray>& sections) {
    const QString assets = assetsFolder();
    const qov::AppOptions& options = qov::AppOptions::instance();
    const QString store = options.vectorChartStorePath();
    const QString index = qov::MapIndex::indexFilePath();
    const int storeKind = flags & 3;
    if (storeKind == 1) writeFile(store, readFile(assets + QStringLiteral("/charts/dodiradod.db")));
    if (storeKind == 2) writeFile(store, emptyStore());
    if (storeKind == 3) writeFile(store, sections.value(1));
    if (storeKind != 0 && (flags & 4) != 0) writeFile(store + QStringLiteral("-journal"), sections.value(3));
    const bool hadIndex = (flags & 8) != 0;
    const QByteArray indexBefore = sections.value(0);
    if (hadIndex) writeFile(index, indexBefore);
    const QByteArray storeBefore = readFile(store);

    const qov::FirstStartResult result = qov::installDemoChartOnFirstStart(assets);
    (void)qov::MapIndex::instance()->takeLoadProblem();
    if (result.copied && !result.error.isEmpty()) fault("a demo chart installed with an error");
    if (storeKind == 1 && readFile(store) != storeBefore) fault("a store with tiles was replaced");
    if (result.copied) {
        if (readFile(store) != readFile(assets + QStringLiteral("/charts/dodiradod.db"))) fault("the demo store is not whole");
        if (qov::MapIndex::instance()->count() == 0) fault("the demo chart is not listed");
        if (!qov::chartStoreDamage(store, qov::AppOptions::vectorChartStoreName()).isEmpty()) {
            fault("the installed demo store is damaged");
        }
        if (hadIndex && keptAside(index) != indexBefore) {
            // Replaced, not kept aside: it must have listed nothing.
            writeFile(index, indexBefore);
            qov::MapIndex::instance()->reload();
            const bool listed = qov::MapIndex::instance()->count() != 0;
            const bool damaged = !qov::MapIndex::instance()->takeLoadProblem().isEmpty();
            if (listed || damaged) fault("a chart index was replaced and lost:", indexBefore.toStdString());
        }
    } else if (hadIndex && result.error.isEmpty() && QFileInfo::exists(index) && readFile(index) != indexBefore) {
        fault("a chart index was changed without the demo chart");
    }
    // The start's check of the installed stores reads whatever stands there.
    for (const qov::ChartStoreCheck& check : qov::installedChartStores()) {
        const QString damage = qov::chartStoreDamage(check.path, check.table);
        if ((storeKind == 1 || storeKind == 2) && (flags & 4) == 0 && !damage.isEmpty() && !result.copied) {
            fault("a sound store was found damaged:", damage.toStdString());
        }
    }
}

void magneticModel(uint8_t flags, const QList<QByteArray>& sections) {
    const QString assets = assetsFolder();
    const QString target = qov::AppOptions::instance().wmmCoefficientsPath();
    if ((flags & 16) != 0) writeFile(target, sections.value(2));
    const QByteArray before = readFile(target);
    const double shipped = epochOf(assets + QStringLiteral("/geomag/WMM.COF"));
    const double present = (flags & 16) != 0 ? epochOf(target) : -1;
    const qov::FirstStartResult result = qov::installShippedMagneticModel(assets);
    if (!result.error.isEmpty()) fault("the shipped magnetic model was not installed:", result.error.toStdString());
    if (present >= shipped && (result.copied || readFile(target) != before)) fault("a newer magnetic model was replaced");
    if (epochOf(target) < shipped) fault("after the install no model of the shipped epoch reads");
}

void tideDatabase(uint8_t flags) {
    const QString target = qov::AppOptions::instance().tideDbPath();
    if ((flags & 32) != 0) writeFile(target, QByteArray("SQLite format 3\0", 16));
    qov::ShippedTideDatabase plan;
    QString error;
    const bool planned = qov::planShippedTideDatabase(assetsFolder(), plan, error);
    if (planned == ((flags & 32) != 0)) fault("a tide database install was planned wrongly");
    if (!error.isEmpty()) fault("the tide install plan failed:", error.toStdString());
}

void interruptedMove(uint8_t flags, const QList<QByteArray>& sections) {
    if ((flags & 64) == 0) return;
    const bool download = (flags & 128) != 0;
    const QString top = qov::MapIndex::topDir();
    const QString journal = download ? qov::DownloadAndUnzipWorker::installJournalPath(top)
                                     : qov::MapIndex::installJournalPath();
    if (journal.isEmpty() || top.isEmpty()) fault("no place for the install journal");
    QByteArray text = sections.value(4);
    text.replace("{top}", QDir::cleanPath(top).toUtf8());
    writeFile(journal, text);
    // A chart store's name beside the charts' folder, which no journal of an
    // install there may name, and a chart in it, which no tide database
    // download's journal may name.
    const QString beside = qovfuzz::storageRootInScratch() + QStringLiteral("/beside.db");
    writeFile(beside, QByteArray("not a chart of the folder"));
    if (download) {
        const QString chart = QDir(top).filePath(QStringLiteral("harbour.db"));
        writeFile(chart, QByteArray("a chart, no tide file"));
        qov::finishInterruptedDownloadInstalls();
        if (readFile(chart) != QByteArray("a chart, no tide file")) fault("a tide journal reached a chart");
        QFile::remove(chart);
    } else {
        const bool ended = qov::finishInterruptedMove(journal, top);
        if (ended && QFileInfo::exists(journal)) fault("a journal acted on stays");
    }
    if (readFile(beside) != QByteArray("not a chart of the folder")) fault("a journal reached outside the charts' folder");
    QFile::remove(beside);
    QFile::remove(journal);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    (void)qovfuzz::emptiedStorageRoot();
    // Damaged files are told on standard error.
    const qovfuzz::QuietStderr quiet;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    QList<QByteArray> sections;
    for (int from = 0;;) {
        const int end = body.indexOf("\n@@\n", from);
        sections << body.mid(from, end < 0 ? -1 : end - from);
        if (end < 0) break;
        from = end + 4;
    }
    demoChart(data[0], sections);
    magneticModel(data[0], sections);
    tideDatabase(data[0]);
    interruptedMove(data[0], sections);
    return 0;
}
