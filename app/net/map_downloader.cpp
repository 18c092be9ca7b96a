/*
 * Drives a chart download as a chain of Qt signals: the part-list reply arrives in setUrlText,
 * which queues the files on a MultipleFileDownloader, thisDownloadFinished checks a file as it
 * arrives, and allDownloadsFinished joins archives or hands databases to the shared installer. The
 * steps share urls, tmpFolder and the ended flag: success ends in recordChart, failure in fail, a
 * cancel in finishCancelled, and the first to set ended decides the outcome. MultiMapDownloader
 * runs one such worker at a time and starts the next from the event loop. A store installer has to
 * be set before a database chart reaches installation.
 */
#include "app/net/map_downloader.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/worker_thread.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/chart_files.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/map_index.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "engine/storage/tile_store.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace qov {

namespace {

// Guards currentInstaller, which may be set on one thread and read on a download worker's thread.
std::mutex installerMutex;
std::shared_ptr<ChartStoreInstaller> currentInstaller;

// Returns the name unchanged so that it can wrap an attribute read. Names are later appended to
// tmpFolder as they stand, so one holding a path separator would lead to a different folder.
QString requirePlainName(const QString& name) {
    if (!isPlainFileName(name)) {
        throw QovException(QStringLiteral("the part list names a file outside the download folder: ") + name);
    }
    return name;
}

// Table and column names cannot be bound as SQL parameters the way values can, so their form is
// checked here, before they are passed on to the tile copy.
QString requireIdentifier(const QString& name) {
    if (!navgl::isPlainSqlIdentifier(name.toStdString())) {
        throw QovException(QStringLiteral("the part list names a table or column that is not a plain identifier: ") +
                           name);
    }
    return name;
}

// Builds the entry that checkPart later looks up, so fileName must equal the file's path with
// tmpFolder cut off. The hash is lowered because checkPart compares it with the lower-case text of
// toHex().
PartCheck checkOf(const QDomElement& part, const QString& fileName) {
    const QString size = xmlAttributeValue(part, QStringLiteral("size"));
    if (!size.isEmpty()) {
        // Called for its exception alone: a size that is not a number rejects the whole part list
        // now. The text is kept, and checkPart converts it once the file is there.
        stringToLongLong(size);
    }
    return PartCheck{fileName, size, xmlAttributeValue(part, QStringLiteral("sha256")).toLower()};
}

// Elements of the given name below `parent`, in document order.
std::vector<QDomElement> below(const QDomElement& parent, const QString& tag) {
    std::vector<QDomElement> out;
    // elementsByTagName searches every depth, not just direct children, so elements nested inside
    // other tags are found too.
    const QDomNodeList list = parent.elementsByTagName(tag);
    for (int i = 0; i < list.count(); ++i) {
        out.push_back(list.at(i).toElement());
    }
    return out;
}

const QString kNotInstalled = QStringLiteral("The chart was not installed: ");

// The part's file name as the part list gives it.
QString partName(const QovSqlitePart& part) { return part.fileName.section(QStringLiteral("___"), 0, 0); }

const QString kMissingTokens = QStringLiteral("the part list lacks a download address for some parts");

} // namespace

ChartStoreInstaller::~ChartStoreInstaller() = default;

void setChartStoreInstaller(std::shared_ptr<ChartStoreInstaller> installer) {
    std::lock_guard<std::mutex> lock(installerMutex);
    currentInstaller = std::move(installer);
}

// Returns a shared_ptr copy, so an installer stays alive for a caller that is using it even if
// another one is set meanwhile. Null when none has been set.
std::shared_ptr<ChartStoreInstaller> chartStoreInstaller() {
    std::lock_guard<std::mutex> lock(installerMutex);
    return currentInstaller;
}

// ----- Part list

std::shared_ptr<MapDownloadUrls> parseMapPartList(const QString& text) {
    auto urls = std::make_shared<MapDownloadUrls>();
    QDomDocument doc;
    if (!doc.setContent(text)) {
        throw QovException(QStringLiteral("Map Parts XML could not be parsed"));
    }
    const QDomElement root = doc.documentElement();
    // The error may be the root itself or sit anywhere below it; in the second case the first one
    // found counts. With no such element item(0) gives a null node, and error.isNull() lets
    // parsing go on.
    QDomElement error = root.tagName() == QLatin1String("error") ? root
                                                                   : root.elementsByTagName(QStringLiteral("error")).item(0).toElement();
    if (!error.isNull()) {
        // nodeValue is the text when the first child is a text node. For an element child, as in
        // <error><a/></error>, it is empty, and the reply is then read on as a normal part list.
        urls->errorMessage = error.hasChildNodes() ? error.firstChild().nodeValue() : QStringLiteral("Empty Error Tag.");
        if (!urls->errorMessage.isEmpty()) {
            return urls;
        }
    }
    // Any non-empty value counts, even "0". The caller must test partNotExists before using the
    // lists, which are still empty here.
    if (!xmlAttributeValue(root, QStringLiteral("partnotexists")).isEmpty()) {
        urls->partNotExists = true;
        return urls;
    }
    urls->useToken = xmlAttributeValue(root, QStringLiteral("usetoken")) == QLatin1String("1");
    const QString size = xmlAttributeValue(root, QStringLiteral("size"));
    if (!size.isEmpty()) {
        stringToLongLong(size);
    }
    const QString type = xmlAttributeValue(root, QStringLiteral("type"));
    // A missing or unknown type falls through to JoinedZip.
    urls->type = type == QLatin1String("multipartzip") ? MapArchiveKind::MultipartZip
                 : type == QLatin1String("qovsqlite")  ? MapArchiveKind::QovSqlite
                                                       : MapArchiveKind::JoinedZip;

    if (urls->type == MapArchiveKind::JoinedZip) {
        for (const QDomElement& part : below(root, QStringLiteral("part"))) {
            const QString name = requirePlainName(xmlAttributeValue(part, QStringLiteral("val")));
            urls->parts << name;
            urls->checks.push_back(checkOf(part, name));
            const QString token = xmlAttributeValue(part, QStringLiteral("tokenurl"));
            if (!token.isEmpty()) {
                urls->tokenUrls << token;
            }
        }
        // Empty token addresses were skipped above, so equal counts mean that every part has one.
        // setUrlText relies on this when it reads tokenUrls[i] beside parts[i]: three parts with
        // two addresses would pair wrongly and run past the end.
        if (urls->useToken && urls->tokenUrls.size() != urls->parts.size()) {
            throw QovException(kMissingTokens);
        }
    } else if (urls->type == MapArchiveKind::MultipartZip) {
        for (const QDomElement& archive : below(root, QStringLiteral("multipart"))) {
            auto mp = std::make_shared<MultiPart>();
            mp->name = requirePlainName(xmlAttributeValue(archive, QStringLiteral("val")));
            for (const QDomElement& piece : below(archive, QStringLiteral("part"))) {
                const QString name = requirePlainName(xmlAttributeValue(piece, QStringLiteral("val")));
                mp->subParts << name;
                // The check is filed under archive name plus piece name, as setUrlText builds the
                // path: archive "a" with piece "1" is stored and looked up as "a1".
                urls->checks.push_back(checkOf(piece, mp->name + name));
                const QString token = xmlAttributeValue(piece, QStringLiteral("tokenurl"));
                if (!token.isEmpty()) {
                    mp->tokenUrls << token;
                }
            }
            if (urls->useToken && mp->tokenUrls.size() != mp->subParts.size()) {
                throw QovException(kMissingTokens);
            }
            urls->multiparts.push_back(mp);
        }
    } else {
        const AppOptions& options = AppOptions::instance();
        for (const QDomElement& db : below(root, QStringLiteral("db"))) {
            const QDomElement part = db.elementsByTagName(QStringLiteral("part")).item(0).toElement();
            // A database without a part has nothing to download. It is passed over before the
            // numbering below, so it uses up no number.
            if (part.isNull()) {
                continue;
            }
            auto p = std::make_shared<QovSqlitePart>();
            p->tableName = requireIdentifier(xmlAttributeValue(db, QStringLiteral("tablename")));
            p->zColumn = requireIdentifier(xmlAttributeValue(db, QStringLiteral("zcol")));
            p->xColumn = requireIdentifier(xmlAttributeValue(db, QStringLiteral("xcol")));
            p->yColumn = requireIdentifier(xmlAttributeValue(db, QStringLiteral("ycol")));
            p->dataColumn = requireIdentifier(xmlAttributeValue(db, QStringLiteral("datacol")));
            const QString kind = xmlAttributeValue(db, QStringLiteral("type"));
            // Any other kind leaves targetStore and targetTable empty; installSqliteParts then
            // creates no folder for it.
            if (kind == QLatin1String("vector")) {
                p->targetStore = options.vectorChartStorePath();
                p->targetTable = AppOptions::vectorChartStoreName();
            } else if (kind == QLatin1String("raster")) {
                p->targetStore = options.rasterChartStorePath();
                p->targetTable = AppOptions::rasterChartStoreName();
            }
            // The position in sqliteParts is appended to keep files apart when the list repeats a
            // name: "x.db" given twice becomes "x.db___0" and "x.db___1". The size must therefore
            // be read before the push_back below.
            p->fileName = requirePlainName(xmlAttributeValue(part, QStringLiteral("val"))) + QStringLiteral("___") +
                          QString::number(urls->sqliteParts.size());
            p->tokenUrl = xmlAttributeValue(part, QStringLiteral("tokenurl"));
            // Databases are fetched from their own address only, so it is required here whether or
            // not usetoken is set.
            if (p->tokenUrl.isEmpty()) {
                throw QovException(kMissingTokens);
            }
            urls->checks.push_back(checkOf(part, p->fileName));
            urls->sqliteParts.push_back(p);
        }
    }
    return urls;
}

// ----- MapDownloader

MapDownloader::MapDownloader(const QString& key, const QString& name) : chartKey(key), dsn(name) {}

MapDownloader::~MapDownloader() {
    traceText("MapDownloader::~MapDownloader()");
}

void MapDownloader::doWork() {
    try {
        const auto& builder = ServerRequestBuilder::instance();
        // The getter has no parent; the finished connection below is what frees it. Signals are
        // connected before doWork so that a reply or failure raised inside that call is not
        // missed.
        auto* getter = new HttpUrlGetter(false);
        getter->post = true;
        getter->setUrlAndParams(builder.mapFileUrl(), *builder.mapFileParams(chartKey, QString(), true));
        connect(getter, &HttpUrlGetter::setUrlText, this, &MapDownloader::setUrlText);
        connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
        getter->doWork();
    } catch (...) {
        fail(QStringLiteral("Error ocurred during maps part list download "));
    }
}

// May be called from any thread. The atomic flag is set first and is seen by every later step.
// partsDownloader is a plain pointer belonging to this object's thread, so from elsewhere the
// access is posted there. The posted call waits for the event loop, which is why downloadStarting
// and thisDownloadFinished also pass the flag on.
void MapDownloader::cancel() {
    cancelled = true;
    if (QThread::currentThread() == thread()) {
        if (partsDownloader) {
            partsDownloader->cancelled = true;
        }
    } else {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (partsDownloader) {
                    partsDownloader->cancelled = true;
                }
            },
            Qt::QueuedConnection);
    }
}

// Receives the part-list reply and turns it into a queue of downloads. The paths built here must
// match the names in urls->checks and the ones allDownloadsFinished builds again, so the three
// places have to change together.
void MapDownloader::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    if (ended) {
        return;
    }
    if (errFlag) {
        fail(QStringLiteral("Error ocurred during maps part list download ") + errMsg);
        return;
    }
    // File names are appended to this without a separator, and checkPart cuts it off by length, so
    // the path has to end in one and must not change during the run.
    tmpFolder = MapIndex::tmpFolderPath(true);
    if (tmpFolder.isEmpty()) {
        fail(QStringLiteral("Error ocurred during map dir creation"));
        return;
    }
    try {
        urls = parseMapPartList(text);
        if (!urls->errorMessage.isEmpty()) {
            fail(urls->errorMessage);
            return;
        }
        if (urls->partNotExists) {
            fail(QStringLiteral("The chart is not available for download."));
            return;
        }
        const auto& builder = ServerRequestBuilder::instance();
        auto* parts = new MultipleFileDownloader();
        if (urls->type == MapArchiveKind::JoinedZip) {
            for (int i = 0; i < urls->parts.size(); ++i) {
                const QString path = tmpFolder + urls->parts[i];
                // With tokens each file has its own address and needs no parameters. Without them
                // the same server address is used for every file, and the parameters select the
                // part.
                if (urls->useToken) {
                    parts->addFile(urls->tokenUrls[i], path, {});
                } else {
                    parts->addFile(builder.mapFileUrl(), path,
                                   *builder.commonParams(chartKey, urls->parts[i], QString(), QString(), false));
                }
            }
        } else if (urls->type == MapArchiveKind::MultipartZip) {
            for (const auto& mp : urls->multiparts) {
                for (int j = 0; j < mp->subParts.size(); ++j) {
                    const QString path = tmpFolder + mp->name + mp->subParts[j];
                    if (urls->useToken) {
                        parts->addFile(mp->tokenUrls[j], path, {});
                    } else {
                        parts->addFile(builder.mapFileUrl(), path,
                                       *builder.commonParams(chartKey, mp->subParts[j], mp->name, QString(), false));
                    }
                }
            }
        } else {
            for (const auto& p : urls->sqliteParts) {
                p->path = tmpFolder + p->fileName;
                parts->addFile(p->tokenUrl, p->path, {});
            }
        }
        partsDownloader = parts;
        // Catches a cancel that came before partsDownloader was set and so found nothing to stop.
        // The deleteLater connection does not exist yet, hence the direct delete.
        if (cancelled) {
            partsDownloader = nullptr;
            delete parts;
            finishCancelled();
            return;
        }
        connect(parts, &MultipleFileDownloader::downloadStarting, this, &MapDownloader::downloadStarting);
        connect(parts, &MultipleFileDownloader::thisDownloadFinished, this, &MapDownloader::thisDownloadFinished);
        connect(parts, &MultipleFileDownloader::allDownloadsFinished, this, &MapDownloader::allDownloadsFinished);
        connect(parts, &MultipleFileDownloader::bytesReceived, this,
                [this](QString, qint64 received, qint64 total) { emit bytesProgress(received, total); });
        connect(parts, &MultipleFileDownloader::partsProgress, this, &MapDownloader::partsProgress);
        connect(parts, &MultipleFileDownloader::finished, parts, &QObject::deleteLater);
        // Clears the pointer before the deferred delete takes effect, so later cancels do not
        // touch a dead object. A cancelled download is closed here unless a database copy is
        // running, in which case the copy's callback ends the run. After a normal end
        // finishCancelled does nothing, because ended is set.
        connect(parts, &MultipleFileDownloader::finished, this, [this] {
            partsDownloader = nullptr;
            if (cancelled && !installing) {
                finishCancelled();
            }
        });
        emit partsProgress(0, parts->fileCount());
        parts->doWork();
    } catch (const QovException& e) {
        fail(QStringLiteral("Part list got corrupted during download ") + e.message());
    } catch (...) {
        fail(QStringLiteral("Part list got corrupted during download."));
    }
}

void MapDownloader::downloadStarting(QString fileUrl) {
    if (cancelled && partsDownloader) {
        partsDownloader->cancelled = true;
    }
    emit statusUpdate(QStringLiteral("Downloading: ") + lastPathComponentOrSelf(fileUrl));
}

// Compares a downloaded file with the part list. Every entry of the same name must hold, so a name
// listed twice with different sizes fails. An absent size or hash is skipped, but the file must
// still open. Without a matching entry the result is true. message is written only on failure.
bool MapDownloader::checkPart(const QString& path, QString* message) const {
    const QString name = path.mid(tmpFolder.size());
    for (const auto& check : urls->checks) {
        if (check.fileName != name) {
            continue;
        }
        QFile file(path);
        bool ok = file.open(QIODevice::ReadOnly);
        if (ok && !check.size.isEmpty()) {
            ok = file.size() == check.size.toLongLong();
        }
        if (ok && !check.sha256.isEmpty()) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // addData reads the open file to its end and returns false on a read error, which
            // counts as a mismatch.
            ok = hash.addData(&file) && QString::fromLatin1(hash.result().toHex()) == check.sha256;
        }
        if (!ok) {
            *message = QStringLiteral("The downloaded part does not match the part list: ") + name;
            return false;
        }
    }
    return true;
}

void MapDownloader::thisDownloadFinished(QString fileUrl, bool errFlag, QString errMsg) {
    if (ended) {
        return;
    }
    if (cancelled && partsDownloader) {
        partsDownloader->cancelled = true;
    }
    if (errFlag) {
        fail(errMsg);
        return;
    }
    QString message;
    // checkPart takes fileUrl as the local path below tmpFolder, despite the parameter's name. A
    // mismatch fails the whole chart, and fail also tells the downloader to stop.
    if (urls && !checkPart(fileUrl, &message)) {
        fail(message);
        return;
    }
    emit statusUpdate(QStringLiteral("Successfully downloaded ") + lastPathComponentOrSelf(fileUrl));
}

void MapDownloader::allDownloadsFinished(bool errFlag) {
    traceLine() << "allDownloadsFinished:" << (errFlag ? '1' : '0');
    // A part that failed its check has already ended the run, yet this signal may still follow;
    // without the test the remaining files would be installed.
    if (ended) {
        return;
    }
    if (errFlag) {
        fail(QStringLiteral("Error occured during download."));
        return;
    }
    if (MapIndex::tmpFolderPath(false).isEmpty()) {
        fail(QStringLiteral("Error: Map directory should exist when all parts have been downloaded."));
        return;
    }
    if (!urls) {
        fail(QStringLiteral("Error: Map part list should have been created by now."));
        return;
    }
    if (urls->type == MapArchiveKind::QovSqlite) {
        installSqliteParts();
        return;
    }
    std::vector<std::pair<QString, bool>> archives;
    try {
        if (urls->type == MapArchiveKind::JoinedZip) {
            if (cancelled) {
                finishCancelled();
                return;
            }
            const QString zip = MapIndex::mapZipPath();
            makePath(MapIndex::topDir());
            std::vector<QString> inputs;
            // The archive is the parts joined byte after byte, so list order matters. The inputs
            // are deleted only after concatenateFiles has returned without an exception.
            for (const auto& name : urls->parts) {
                inputs.push_back(tmpFolder + name);
            }
            concatenateFiles(zip, inputs);
            for (const auto& input : inputs) {
                deleteIOneFile(input);
            }
            archives.emplace_back(zip, false);
        } else {
            for (const auto& mp : urls->multiparts) {
                if (cancelled) {
                    finishCancelled();
                    return;
                }
                std::vector<QString> inputs;
                for (const auto& piece : mp->subParts) {
                    inputs.push_back(tmpFolder + mp->name + piece);
                }
                // A lone piece is already a complete archive and is unpacked under its own name.
                // With two pieces "1" and "2" of archive "a", the files "a1" and "a2" become
                // "a.zip".
                if (inputs.size() == 1) {
                    traceText("navgl:Found only one sub part, no need to concatenate");
                    archives.emplace_back(inputs.front(), true);
                } else {
                    const QString zip = tmpFolder + mp->name + QStringLiteral(".zip");
                    concatenateFiles(zip, inputs);
                    for (const auto& input : inputs) {
                        deleteIOneFile(input);
                    }
                    archives.emplace_back(zip, true);
                }
            }
        }
    } catch (const QovException& e) {
        fail(QStringLiteral("Error combining the map parts!! ") + e.message());
        return;
    }
    installArchives(archives);
}

void MapDownloader::installArchives(const std::vector<std::pair<QString, bool>>& archives) {
    if (cancelled) {
        finishCancelled();
        return;
    }
    const QString staging = tmpFolder + QStringLiteral("unpacked") + QDir::separator();
    QStringList files;
    try {
        if (!makePath(staging)) {
            throw QovException(QStringLiteral("no room to unpack"));
        }
        for (const auto& archive : archives) {
            emit statusUpdate(QStringLiteral("Unzipping file:") +
                              (urls->type == MapArchiveKind::JoinedZip ? archive.first : lastPathComponentOrSelf(archive.first)));
            for (const QString& f : unpackArchive(archive.first, staging)) {
                // A file found in two archives is listed once, so it is recorded and moved once.
                if (!files.contains(f)) {
                    files << f;
                }
            }
        }
    } catch (const QovException& e) {
        fail(QStringLiteral("Error unzipping the map. ") + e.message());
        return;
    }
    // Last point at which a cancel stops an archive installation. After it the files are moved and
    // the chart is recorded even if cancelled becomes true, so no half-installed chart is left by
    // a cancel.
    if (cancelled) {
        finishCancelled();
        return;
    }
    // Nothing is moved unless every file may go in; the record of what the
    // chart installed is written first, so a file moved is always listed.
    QString refused;
    try {
        refused = chartFilesProblem(chartKey, staging, files, MapIndex::topDir(),
                                    MapIndex::instance()->contains(chartKey));
    } catch (...) {
        // A check that cannot be completed counts as a refusal, so nothing is moved on an unknown
        // result.
        refused = QStringLiteral("its files could not be checked");
    }
    if (!refused.isEmpty()) {
        fail(kNotInstalled + refused);
        return;
    }
    try {
        recordChartFiles(chartKey, files);
        moveFiles(staging, files, MapIndex::topDir(), MapIndex::installJournalPath());
    } catch (const QovException& e) {
        fail(QStringLiteral("Error installing the chart ") + e.message());
        return;
    }
    recordChart();
}

void MapDownloader::installSqliteParts() {
    // The local shared_ptr keeps the installer alive through this method even if the global one is
    // replaced.
    auto installer = chartStoreInstaller();
    if (!installer) {
        fail(QStringLiteral("There is no chart store to install into. Error in copyQovSqliteParts"));
        return;
    }
    if (urls->sqliteParts.empty()) {
        fail(QStringLiteral("The part list holds no chart databases. Error in copyQovSqliteParts"));
        return;
    }
    auto list = std::make_shared<navglh::QovSqlitePartList>();
    for (const auto& p : urls->sqliteParts) {
        auto e = std::make_shared<navglh::QovSqlitePart>();
        e->fromDbPath = p->path.toStdString();
        e->fromTableName = p->tableName.toStdString();
        e->zColumn = p->zColumn.toStdString();
        e->xColumn = p->xColumn.toStdString();
        e->yColumn = p->yColumn.toStdString();
        e->dataColumn = p->dataColumn.toStdString();
        e->toDbPath = p->targetStore.toStdString();
        e->toTableName = p->targetTable.toStdString();
        // The store records the tiles as the chart's, and refuses to
        // replace another chart's.
        e->chart = chartKey.toStdString();
        // The numbering added by the parser is cut off again: "x.db___0" is passed on as "x.db".
        e->name = partName(*p).toStdString();
        // Every database is checked whole while it is copied; nothing is
        // kept unless all of them are sound.
        e->checkWhole = true;
        e->vectorTiles = p->targetTable != AppOptions::rasterChartStoreName();
        list->push_back(e);
    }
    for (const auto& p : urls->sqliteParts) {
        if (!p->targetStore.isEmpty()) {
            makePath(QFileInfo(p->targetStore).absolutePath());
        }
    }
    // While this is set, the parts downloader's finished handler leaves a cancelled run open.
    // Otherwise it would delete the work folder under the running copy and emit finished() early.
    // This object must stay alive until the callback has run, since the callback uses it.
    installing = true;
    emit statusUpdate(QStringLiteral("Updating map database..."));
    // The callback runs on the installer's thread; the rest of the work
    // comes back to this worker's thread.
    installer->copyQovSqliteParts(list, [this](bool ok, std::string error) {
        const QString text = QString::fromStdString(error);
        QMetaObject::invokeMethod(
            this,
            [this, ok, text] {
                installing = false;
                // The prefix marks a refusal as opposed to a technical error. It is cut off and
                // replaced by the same wording that refused archives get.
                const QString refused = QString::fromLatin1(navglh::kTileCopyRefused);
                if (ok) {
                    recordChart();
                } else if (text.startsWith(refused)) {
                    fail(kNotInstalled + text.mid(refused.size()));
                } else {
                    fail(text + QStringLiteral("Error in copyQovSqliteParts"));
                }
            },
            Qt::QueuedConnection);
    });
}

// Common end of both installation paths. The chart enters the index only after its files or tiles
// are in place, and a failure to save the index is reported as a failed download.
void MapDownloader::recordChart() {
    if (ended) {
        return;
    }
    try {
        MapIndex::instance()->addMap(chartKey, dsn);
    } catch (const QovException& e) {
        fail(e.message() + QStringLiteral(":"));
        return;
    } catch (...) {
        fail(QStringLiteral("Error saving map index:"));
        return;
    }
    // Set before any signal goes out, so that whatever the receivers trigger cannot end the run a
    // second time.
    ended = true;
    removeWorkFiles();
    emit allFilesDownloaded(QString());
    emit finished();
}

// Calls after the run has ended are ignored, so the first error is the one reported. errorUpdate
// must come before finished(): MultiMapDownloader closes its run on the error, and finished()
// schedules this worker's deletion.
void MapDownloader::fail(const QString& message) {
    if (ended) {
        return;
    }
    ended = true;
    if (partsDownloader) {
        partsDownloader->cancelled = true;
    }
    emit errorUpdate(message, 0);
    removeWorkFiles();
    emit finished();
}

void MapDownloader::removeWorkFiles() {
    try {
        if (QFileInfo::exists(MapIndex::mapZipPath())) {
            deleteIOneFile(MapIndex::mapZipPath());
        }
    } catch (...) {
        // A zip that cannot be removed costs just a warning. The outcome is already decided by
        // now, and an exception here would keep the caller from emitting finished().
        warningLine() << "The downloaded chart archive " << MapIndex::mapZipPath().toStdString()
                      << " could not be removed: " << currentExceptionText();
    }
    MapIndex::deleteTmpFolder();
}

void MapDownloader::finishCancelled() {
    if (ended) {
        return;
    }
    ended = true;
    removeWorkFiles();
    emit finished();
}

// ----- MultiMapDownloader

MultiMapDownloader::MultiMapDownloader(const std::vector<std::pair<QString, QString>>& list) : charts(list) {}

MultiMapDownloader::~MultiMapDownloader() {
    traceText("MultiMapDownloader::~MultiMapDownloader()");
}

void MultiMapDownloader::doWork() {
    current = 0;
    startNext();
}

void MultiMapDownloader::cancel() { cancelWorkerJob(this, cancelled, currentDownloader); }

void MultiMapDownloader::end() {
    if (!ended) {
        ended = true;
        emit finished();
    }
}

void MultiMapDownloader::startNext() {
    if (ended) {
        return;
    }
    // An empty list ends here at once with finished() alone, without multiAllMapsDownloaded.
    if (cancelled || current >= charts.size()) {
        end();
        return;
    }
    const auto& chart = charts[current];
    auto* worker = new MapDownloader(chart.first, chart.second);
    currentDownloader = worker;
    connect(worker, &MapDownloader::allFilesDownloaded, this, &MultiMapDownloader::allFilesDownloaded);
    connect(worker, &MapDownloader::statusUpdate, this, &MultiMapDownloader::statusUpdate);
    connect(worker, &MapDownloader::errorUpdate, this, &MultiMapDownloader::errorUpdate);
    connect(worker, &MapDownloader::bytesProgress, this, &MultiMapDownloader::multiBytesProgress);
    connect(worker, &MapDownloader::partsProgress, this, &MultiMapDownloader::multiPartsProgress);
    connect(worker, &MapDownloader::finished, worker, &QObject::deleteLater);
    connect(worker, &MapDownloader::finished, this, [this, worker] {
        // Cut the worker's progress off before it goes.
        worker->disconnect(this);
        if (currentDownloader == worker) {
            currentDownloader = nullptr;
        }
        // A cancelled chart worker emits neither allFilesDownloaded nor errorUpdate, so this is
        // where the whole run ends in that case. If the chart still completed, the startNext
        // already queued finds ended set and returns.
        if (cancelled) {
            end();
        }
    });
    emit multiStatusUpdate(QStringLiteral("Downloading  ") + chart.second);
    // Advanced before doWork, because the worker may finish inside that call. In
    // allFilesDownloaded current is then the number of charts done.
    ++current;
    worker->doWork();
}

void MultiMapDownloader::statusUpdate(QString update) {
    if (!ended) {
        emit multiStatusUpdate(update);
    }
}

// One failed chart ends the whole run: the remaining charts are not started, while those already
// installed stay.
void MultiMapDownloader::errorUpdate(QString errMsg, int reason) {
    if (ended) {
        return;
    }
    emit multiErrorUpdate(errMsg, reason);
    end();
}

void MultiMapDownloader::allFilesDownloaded(QString mesg) {
    if (ended) {
        return;
    }
    // With three charts this reports 1, 2 and 3 of 3; at 3 the comparison below holds and the run
    // ends.
    emit chartsProgress(static_cast<int>(current), static_cast<int>(charts.size()));
    if (current >= charts.size()) {
        emit multiAllMapsDownloaded(mesg);
        end();
        return;
    }
    // From the event loop, once the finished chart worker has unwound.
    QTimer::singleShot(0, this, [this] { startNext(); });
}

} // namespace qov
