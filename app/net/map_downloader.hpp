#pragma once

// Downloading and installing one chart, and a list of charts one after the
// other.
//
// MapDownloader asks the server for the chart's part list, downloads every
// part into the work folder, installs the parts (JoinedZip: parts joined into
// one zip archive; MultipartZip: several archives, each of one or more pieces;
// QovSqlite: SQLite tile databases copied into the local tile stores) and then
// records the chart in the downloaded-chart index. Archives are unpacked
// into the work folder first and moved into the top directory only when all
// of them unpacked, so a failed download installs nothing and keeps the
// previous chart. Names from the part list must be plain file names, and
// table and column names plain SQL identifiers; anything else is refused
// before a byte is fetched. Each run ends exactly once: allFilesDownloaded,
// errorUpdate or (after a cancel) nothing, then finished().
//
// Both are workers (see http_getter.hpp); the chart workers run nested on
// the thread of the multi-chart worker.

#include "engine/base/export.hpp"
#include "engine/base/qov_sqlite_part.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov {

class MultipleFileDownloader;
class HttpUrlGetter;

// Copies downloaded SQLite chart parts into the local tile stores. The main
// window installs its map's, whose file source runs the copy on its own
// thread and calls back once when it is done; without one a download of
// such a chart fails with a message.
class QOV_EXPORT ChartStoreInstaller {
public:
    using Callback = std::function<void(bool ok, std::string error)>;
    virtual ~ChartStoreInstaller();
    virtual void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, Callback callback) = 0;
};

QOV_EXPORT void setChartStoreInstaller(std::shared_ptr<ChartStoreInstaller> installer);
QOV_EXPORT std::shared_ptr<ChartStoreInstaller> chartStoreInstaller();

struct MultiPart {
    QString name;
    QStringList subParts;
    QStringList tokenUrls;
};

struct QovSqlitePart {
    QString path, tableName, zColumn, xColumn, yColumn, dataColumn, targetStore, targetTable, fileName, tokenUrl;
};

// What the part list promises about one file: its size and SHA-256 (hex),
// each empty when not given.
struct PartCheck {
    QString fileName;
    QString size;
    QString sha256;
};

// How a chart's parts install; the part list names it by its "type".
enum class MapArchiveKind { JoinedZip = 0, MultipartZip = 1, QovSqlite = 2 };

struct MapDownloadUrls {
    QStringList parts;
    std::vector<std::shared_ptr<MultiPart>> multiparts;
    QString errorMessage;
    bool useToken = false;
    QStringList tokenUrls;
    MapArchiveKind type = MapArchiveKind::JoinedZip;
    std::vector<std::shared_ptr<QovSqlitePart>> sqliteParts;
    std::vector<PartCheck> checks; // by the file's path below the work folder
    bool partNotExists = false;
};

// Reads a part-list reply. Throws QovException on text that is not XML,
// a "size" that is not a number, a name that is not a plain file name, a
// table or column name that is not a plain SQL identifier, or a token list
// that does not cover every file.
QOV_EXPORT std::shared_ptr<MapDownloadUrls> parseMapPartList(const QString& text);

class QOV_EXPORT MapDownloader : public QObject {
    Q_OBJECT
public:
    MapDownloader(const QString& chartKey, const QString& dsn);
    ~MapDownloader() override;

public slots:
    void doWork();
    // The download in flight runs to its end; then the worker ends with
    // finished() alone. An SQLite installation that has begun completes.
    void cancel();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
    void downloadStarting(QString fileUrl);
    void thisDownloadFinished(QString fileUrl, bool errFlag, QString errMsg);
    void allDownloadsFinished(bool errFlag);

signals:
    void statusUpdate(QString update);
    void errorUpdate(QString errMsg, int reason);
    void allFilesDownloaded(QString mesg);
    void finished();
    // Bytes of the part in flight, and parts done of all parts.
    void bytesProgress(qint64 received, qint64 total);
    void partsProgress(int done, int total);

private:
    void fail(const QString& message);
    void finishCancelled();
    // "map.zip" and the work folder; errors are ignored.
    void removeWorkFiles();
    void recordChart();
    void installArchives(const std::vector<std::pair<QString, bool>>& archives); // (path, delete after)
    void installSqliteParts();
    bool checkPart(const QString& path, QString* message) const;

    QString chartKey;
    QString dsn;
    std::atomic<bool> cancelled{false};
    std::shared_ptr<MapDownloadUrls> urls;
    MultipleFileDownloader* partsDownloader = nullptr;
    QString tmpFolder;
    bool ended = false;
    bool installing = false;
};

class QOV_EXPORT MultiMapDownloader : public QObject {
    Q_OBJECT
public:
    explicit MultiMapDownloader(const std::vector<std::pair<QString, QString>>& charts);
    ~MultiMapDownloader() override;

    // May be called from any thread; reaches the running chart worker on
    // this object's own thread.
    void cancel();

public slots:
    void doWork();
    void statusUpdate(QString update);
    void errorUpdate(QString errMsg, int reason);
    void allFilesDownloaded(QString mesg);

signals:
    void multiStatusUpdate(QString update);
    void multiErrorUpdate(QString errMsg, int reason);
    void multiAllMapsDownloaded(QString mesg);
    void finished();
    void multiBytesProgress(qint64 received, qint64 total);
    void multiPartsProgress(int done, int total);
    // Charts installed of all charts.
    void chartsProgress(int done, int total);

private:
    void startNext();
    void end();

    std::vector<std::pair<QString, QString>> charts;
    std::size_t current = 0;
    std::atomic<bool> cancelled{false};
    MapDownloader* currentDownloader = nullptr;
    bool ended = false;
};

} // namespace qov
