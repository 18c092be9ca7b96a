/*
 * Runs a synchronisation as a chain of signals instead of a loop. SyncAllDataWorker fetches the
 * object list, parses it in setUrlText and starts one SyncOneUrl; its result comes back to
 * syncOneUrlFinished, which counts it and starts the next. SyncOneUrl skips an object already
 * held, or downloads it, checks the file and hands it to the GPX parser, and reports one status
 * for each outcome. The worker ends with `finished`, preceded by `syncFinished` unless the run was
 * cancelled.
 */
#include "app/trackmanager/account_sync.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/net/http_getter.hpp"
#include "app/core/file_utils.hpp"
#include "app/tracks/gpx_parser.hpp"

#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>

namespace qov {

namespace {

void registerTriplet() {
    // The type has to be registered to travel through queued connections. The static makes this
    // happen once, although both constructors call it.
    static const int id = qRegisterMetaType<SyncUrlTriplet>("SyncUrlTriplet");
    (void)id;
}

int kindOf(const QString& text) {
    if (text == QLatin1String("track")) return 1;
    if (text == QLatin1String("route")) return 0;
    if (text == QLatin1String("waypoints")) return 2;
    // An unknown word does not drop the record: SyncOneUrl::doWork looks for a -1 object under all
    // three kinds.
    return -1;
}

} // namespace

// Streams through the file without keeping it in memory. A document cut off before its root
// element closes ends the loop with a reader error and is refused. Only well-formedness is tested;
// whether the content is usable GPX is left to the parser.
bool isWholeXmlDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader reader(&file);
    bool sawRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) sawRoot = true;
    }
    return sawRoot && !reader.hasError();
}

std::vector<SyncUrlTriplet> parseSyncObjectList(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line feed ends the last line; it starts no new one.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    }
    std::vector<SyncUrlTriplet> out;
    if (lines.size() < 2) return out;
    // Splitting an empty header still gives one part, so n is at least 1 and the loop below moves
    // on. With three columns and nine lines, records start at lines[2] and lines[5]; lines[8] is
    // left over, since 8 + 3 exceeds 9, and is dropped. Columns after the third are stepped over,
    // and missing ones become empty strings.
    const int n = lines[1].split(QLatin1Char(','), Qt::KeepEmptyParts).size();
    for (int at = 2; at + n <= lines.size(); at += n) {
        const QString kind = lines[at];
        const QString key = n > 1 ? lines[at + 1] : QString();
        const QString url = n > 2 ? lines[at + 2] : QString();
        out.emplace_back(kindOf(kind), key.toUtf8(), url.toUtf8());
    }
    return out;
}

SyncOneUrl::SyncOneUrl(bool forced, SyncUrlTriplet object, FileTrackStore* s)
    : force(forced), triplet(std::move(object)), store(s) {
    registerTriplet();
}

SyncOneUrl::~SyncOneUrl() { traceText("SyncOneUrl::~SyncOneUrl()"); }

// The result goes out before `finished`, because `finished` is what schedules this object for
// deletion in fetchNextObject.
void SyncOneUrl::reportResult(int status, const QString& text) {
    emit syncOneUrlFinished(status, triplet, text);
    emit finished();
}

void SyncOneUrl::doWork() {
    try {
        const int kind = std::get<0>(triplet);
        const QString key = QString::fromUtf8(std::get<1>(triplet));
        if (!force) {
            const std::vector<int> kinds = kind == -1 ? std::vector<int>{2, 0, 1} : std::vector<int>{kind};
            for (int k : kinds) {
                QString folder;
                // An entry counts as present only if its file exists too, so an object whose file
                // has gone is downloaded again.
                if (store->entryExistsForKey(key, k, &folder) && fileExists(folder)) {
                    reportResult(2, QString());
                    return;
                }
            }
        }
        downloadPath = store->importPath(QStringLiteral("blah"));
        // This inner try keeps a failed removal from ending the object: it is logged and the
        // download still starts, where the outer handler would have reported status 1.
        try {
            if (fileExists(downloadPath)) deleteIOneFile(downloadPath);
        } catch (...) {
            warningLine() << "The last synchronisation's download " << downloadPath.toStdString()
                          << " could not be removed: " << currentExceptionText();
        }
        auto* downloader = new FileDownloader(QString::fromUtf8(std::get<2>(triplet)), downloadPath, ParamPairs{});
        // Connected before doWork so that a result given during that call is not missed.
        connect(downloader, &FileDownloader::downloadFinished, this, &SyncOneUrl::downloadFinished);
        connect(downloader, &FileDownloader::finished, downloader, &QObject::deleteLater);
        downloader->doWork();
    } catch (...) {
        reportResult(1, QStringLiteral("Error starting the download."));
    }
}

// Each way through, exceptions included, is meant to end in one reportResult, since the worker
// moves on only when it hears of a result.
void SyncOneUrl::downloadFinished(QString, bool errFlag, QString errMsg) {
    try {
        if (errFlag) {
            reportResult(1, QStringLiteral("Download error:") + (errMsg.isNull() ? QString() : errMsg));
            return;
        }
        // A forced sync replaces what is held: only with a copy that is whole.
        if (!isWholeXmlDocument(downloadPath)) {
            reportResult(1, QStringLiteral("Download error:incomplete document"));
            return;
        }
        GpxParser parser(downloadPath, store);
        // The parser gets the kind and identifier from the object list, not from the file, and
        // needs them before parse starts.
        parser.setSyncContext(std::get<0>(triplet), QString::fromUtf8(std::get<1>(triplet)));
        parser.parse();
        if (parser.hasError()) {
            reportResult(1, parser.errorMessage());
        } else {
            reportResult(0, QString());
        }
    } catch (...) {
        reportResult(1, QStringLiteral("Import error."));
    }
}

SyncAllDataWorker::SyncAllDataWorker(bool forced, QString url, FileTrackStore* s)
    : force(forced), listUrl(std::move(url)), store(s ? s : &FileTrackStore::instance()) {
    registerTriplet();
}

SyncAllDataWorker::~SyncAllDataWorker() { traceText("SyncAllDataWorker::~SyncAllDataWorker()"); }

void SyncAllDataWorker::doWork() {
    emit syncStatusUpdate(QStringLiteral("Fetching Objects To Sync..."));
    auto* getter = new HttpUrlGetter(false);
    getter->setUrlAndParams(listUrl, ParamPairs{});
    connect(getter, &HttpUrlGetter::setUrlText, this, &SyncAllDataWorker::setUrlText);
    connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
    getter->doWork();
}

void SyncAllDataWorker::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    try {
        // Cancelling is noticed here and before each further object. A download already running is
        // not interrupted; it is still imported, and the run stops afterwards with `finished`
        // alone.
        if (cancelled.load()) {
            emit finished();
            return;
        }
        if (errFlag) {
            emit syncFinished(true, errMsg.isNull() ? QStringLiteral("") : errMsg);
            emit finished();
            return;
        }
        objects = std::make_shared<std::vector<SyncUrlTriplet>>(parseSyncObjectList(text));
        // Reset before the first fetch, so a list that arrives later on the same worker starts
        // counting from zero.
        successCount = failedCount = presentCount = 0;
        next = 0;
        emit syncStatusUpdate(QStringLiteral("Syncing Routes, Tracks, WayPoints..."));
        fetchNextObject();
    } catch (...) {
        emit syncFinished(true, QStringLiteral("An error occured during sync."));
        emit finished();
    }
}

void SyncAllDataWorker::fetchNextObject() {
    if (objects && next < objects->size()) {
        // `next` is advanced here already, so the number shown below counts from 1.
        const SyncUrlTriplet object = (*objects)[next++];
        if (cancelled.load()) {
            emit finished();
            return;
        }
        emit syncStatusUpdate(QStringLiteral("Fetching object ") + QString::number(next));
        auto* one = new SyncOneUrl(force, object, store);
        connect(one, &SyncOneUrl::syncOneUrlFinished, this, &SyncAllDataWorker::syncOneUrlFinished);
        connect(one, &SyncOneUrl::finished, one, &QObject::deleteLater);
        one->doWork();
        return;
    }
    // Reached when no object is left, also at once for an empty list. Failed objects do not make
    // the run an error: of five objects with three imported, one present and one failed, the text
    // is "3 Success, 1 Ignored (Already Present), 1 Failed" and err stays false.
    emit syncFinished(false, QString::number(successCount) + QStringLiteral(" Success, ") +
                                 QString::number(presentCount) + QStringLiteral(" Ignored (Already Present), ") +
                                 QString::number(failedCount) + QStringLiteral(" Failed"));
    emit finished();
}

// A failed object is counted and the run goes on with the next one.
void SyncAllDataWorker::syncOneUrlFinished(int status, qov::SyncUrlTriplet, QString) {
    try {
        if (status == 0) ++successCount;
        else if (status == 1) ++failedCount;
        else if (status == 2) ++presentCount;
        fetchNextObject();
    } catch (...) {
        emit syncFinished(true, QStringLiteral("An error occured during sync."));
        emit finished();
    }
}

} // namespace qov
