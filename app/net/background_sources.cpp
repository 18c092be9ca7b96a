/*
 * Keeps the list of background map choices in memory, rebuilt from the list file below the storage
 * root and framed by two built-in entries. Two workers bring in network data: one fetches the list
 * and hands it to the shared instance, which checks, writes and reloads it; the other saves one
 * source's TileJSON under its key. Both start a text GET in doWork and go on in setUrlText when
 * the answer arrives. List access goes through one mutex, while the path helpers and the TileJSON
 * file need no lock.
 */
#include "app/net/background_sources.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"

#include <QDateTime>
#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace qov {

namespace {

const QString kOfflineKey = QStringLiteral("basemap");

// The braces fill the struct in its order url, name, key, so the empty string is the url.
BackgroundMapSource offlineEntry() {
    return {QString(), QStringLiteral("Offline (Default)"), kOfflineKey};
}

BackgroundMapSource refreshEntry() {
    return {QString(), QStringLiteral("Refresh Available Sources"), QStringLiteral("refresh_avail_sources")};
}

QString withSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()) ? path : path + QLatin1Char('/');
}

// Lines ending at a line feed (a carriage return before it dropped); the
// text after the last line feed is a line when it is not empty.
std::vector<QString> linesOf(const QString& text) {
    std::vector<QString> lines;
    // Cutting at the line feed byte is sound in UTF-8, where that byte never occurs inside a
    // longer character.
    const QByteArray bytes = text.toUtf8();
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        const bool last = end < 0;
        if (last) {
            end = bytes.size();
        }
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // Blank lines are kept, since parse finds fields by counting lines: "a\r\n\nb" gives "a",
        // "" and "b". Dropping the empty one would shift the fields of later records.
        lines.push_back(QString::fromUtf8(line));
        start = end + 1;
    }
    return lines;
}

} // namespace

BackgroundMapSources& BackgroundMapSources::instance() {
    // Made on first use and never deleted, so code running late in the program's exit can still
    // reach it.
    static BackgroundMapSources* sources = new BackgroundMapSources();
    return *sources;
}

BackgroundMapSources::BackgroundMapSources() {
    reload();
}

void BackgroundMapSources::reload() {
    std::lock_guard<std::mutex> lock(mutex);
    reloadLocked();
}

// The caller holds the mutex, which is not recursive: calling reload() from updateFromText instead
// would lock it twice. Afterwards the list has at least the offline and the refresh entry, even
// when the file is missing or has no full record.
void BackgroundMapSources::reloadLocked() {
    list.clear();
    bool ok = false;
    const QString text = readTextFile(listFilePath(), &ok);
    const auto parsed = ok ? parse(text) : std::vector<BackgroundMapSource>();
    // Only the first record is looked at: a list that opens with the offline key brings its own
    // offline entry, and one that doesn't gets the built-in one put before it.
    if (parsed.empty() || parsed.front().key != kOfflineKey) {
        list.push_back(offlineEntry());
    }
    list.insert(list.end(), parsed.begin(), parsed.end());
    list.push_back(refreshEntry());
}

std::vector<BackgroundMapSource> BackgroundMapSources::parse(const QString& text) {
    std::vector<BackgroundMapSource> result;
    const auto lines = linesOf(text);
    if (lines.empty()) {
        return result;
    }
    const std::size_t n = static_cast<std::size_t>(lines.front().split(QLatin1Char(','), Qt::KeepEmptyParts).size());
    for (std::size_t at = 1; at + n <= lines.size(); at += n) {
        BackgroundMapSource s;
        s.key = lines[at];
        if (n > 1) s.name = lines[at + 1];
        if (n > 2) s.url = lines[at + 2];
        result.push_back(s);
    }
    return result;
}

void BackgroundMapSources::updateFromText(const QString& text, bool& error, QString& message) {
    error = false;
    message.clear();
    // Parsed before anything is written, so text without a full record leaves both the stored list
    // and the one in memory as they were.
    if (parse(text).empty()) {
        error = true;
        message = QStringLiteral("Unable to parse list of available background map sources.");
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(mutex);
        makeFolder();
        writeTextToFile(listFilePath(), text);
        // The list is read back from the file just written, under the same lock, so readers see
        // either the old list or the new one. A write that throws skips this and leaves the list
        // in memory unchanged.
        reloadLocked();
    } catch (const QovException& e) {
        error = true;
        message = QStringLiteral("Unable to update available sources db.") + e.message();
    } catch (...) {
        error = true;
        message = QStringLiteral("Unable to update available sources db.");
    }
}

QString BackgroundMapSources::folderPath() {
    return QDir::toNativeSeparators(withSlash(storageRoot()) + QStringLiteral("bgsources"));
}

QString BackgroundMapSources::listFilePath() {
    return QDir::toNativeSeparators(withSlash(folderPath()) + QStringLiteral("bgsources.db"));
}

bool BackgroundMapSources::makeFolder() {
    return makePath(folderPath());
}

QString BackgroundMapSources::tileJsonPath(const QString& key) {
    // The key becomes part of a path and may come from the server's list: "a/b" gives an empty
    // path instead of a file in another folder.
    if (!isPlainFileName(key)) {
        return QString();
    }
    return QDir::toNativeSeparators(withSlash(folderPath()) + key + QStringLiteral(".json"));
}

std::string BackgroundMapSources::tileJsonFileUrl(const std::string& key) const {
    const QString path = tileJsonPath(QString::fromStdString(key));
    return path.isEmpty() ? std::string() : "file://" + path.toStdString();
}

std::string BackgroundMapSources::networkUrl(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& s : list) {
        if (s.key.toStdString() == key) {
            QUrl url(s.url, QUrl::TolerantMode);
            QUrlQuery query(url);
            // The time in milliseconds makes the address differ from one request to the next, so a
            // cache keyed by address has no old answer for it. Query items already in the url
            // stay: "?v=2" becomes "?v=2&rand=" and the time.
            query.addQueryItem(QStringLiteral("rand"), QString::number(QDateTime::currentMSecsSinceEpoch()));
            url.setQuery(query);
            return url.toString(QUrl::FullyEncoded).toStdString();
        }
    }
    return std::string();
}

void BackgroundMapSources::saveTileJson(const QString& text, const QString& key) const {
    const QString path = tileJsonPath(key);
    if (path.isEmpty()) {
        throw QovException(QStringLiteral("The source key is not a plain file name: ") + key);
    }
    writeTextToFile(path, text);
}

// A caller that walks the list should take this one copy: between separate calls of count and at,
// a reload may change the list.
std::vector<BackgroundMapSource> BackgroundMapSources::entries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
}

int BackgroundMapSources::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(list.size());
}

BackgroundMapSource BackgroundMapSources::at(int index) const {
    std::lock_guard<std::mutex> lock(mutex);
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)]
                                                                : BackgroundMapSource();
}

// ----- Workers

namespace {

// A text GET whose answer goes to the receiver's setUrlText.
template <class Receiver>
void startTextGet(Receiver* receiver, const QString& url) {
    // The getter has no parent and deletes itself after its finished signal. Both connections are
    // made before doWork, so an answer given during that call is not missed. Qt drops the
    // connection to a receiver that is destroyed first.
    auto* getter = new HttpUrlGetter(false);
    getter->url = url;
    QObject::connect(getter, &HttpUrlGetter::setUrlText, receiver, &Receiver::setUrlText);
    QObject::connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
    getter->doWork();
}

} // namespace

BaseMapSourcesFromNetwork::BaseMapSourcesFromNetwork() = default;

BaseMapSourcesFromNetwork::~BaseMapSourcesFromNetwork() {
    traceText("BaseMapSourcesFromNetwork::~BaseMapSourcesFromNetwork");
}

void BaseMapSourcesFromNetwork::doWork() {
    startTextGet(this, ServerRequestBuilder::instance().backgroundSourcesListUrl());
}

void BaseMapSourcesFromNetwork::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    // Cancelling does not stop the request; the flag is read once, when the answer arrives, and
    // then nothing is stored and no result is sent. On each path finished is the last signal, so
    // an owner can wait for it alone.
    if (cancelled) {
        emit finished();
        return;
    }
    if (errFlag) {
        emit baseSourcesFromNetwork(true, errMsg);
        emit finished();
        return;
    }
    bool error = false;
    QString message;
    BackgroundMapSources::instance().updateFromText(text, error, message);
    emit baseSourcesFromNetwork(error, message);
    emit finished();
}

GetTileJsonOverNetwork::GetTileJsonOverNetwork(const QString& u, const QString& k) : url(u), key(k) {}

GetTileJsonOverNetwork::~GetTileJsonOverNetwork() {
    traceText("GetTileJsonOverNetwork::~GetTileJsonOverNetwork");
}

void GetTileJsonOverNetwork::doWork() {
    startTextGet(this, url);
}

void GetTileJsonOverNetwork::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    if (cancelled) {
        emit finished();
        return;
    }
    if (errFlag) {
        emit savedTileJsonFromNetwork(true, errMsg);
        emit finished();
        return;
    }
    // The text is stored as received, without being parsed here. The catches cover a key that is
    // no plain file name and a failed write, and turn them into the error signal, so that finished
    // still follows.
    try {
        BackgroundMapSources::instance().saveTileJson(text, key);
        emit savedTileJsonFromNetwork(false, QString());
    } catch (const QovException& e) {
        emit savedTileJsonFromNetwork(true, QStringLiteral("An error occurred verifying Network Map JSON.") + e.message());
    } catch (...) {
        emit savedTileJsonFromNetwork(true, QStringLiteral("An error occurred verifying Network Map JSON."));
    }
    emit finished();
}

} // namespace qov
