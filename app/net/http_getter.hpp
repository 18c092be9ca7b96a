#pragma once

// The HTTP workers behind every exchange with the maker's servers and file
// hosts:
//
//   HttpUrlGetter          one GET, form POST or multipart upload; the whole
//                          reply comes back as text or bytes
//   FileDownloader         one GET or form POST written into a file
//   MultipleFileDownloader a list of files, one after the other, stopping at
//                          the first failure
//
// Each is a worker: nothing happens until doWork(), which must run on a
// thread with an event loop (the network objects are made there), and each
// ends with exactly one result signal followed by finished().
//
// A reply counts as a success only with HTTP status 200, no network error and
// (when the server announced one) exactly the announced number of body
// bytes. Every request has a time-out that restarts whenever bytes arrive,
// and a pace its body must keep once it has begun (the server settings'
// floor over each time-out period), so that a server that drips a byte now
// and then cannot hold a request open for ever.
// A downloaded file is written beside its target and renamed over it only on
// success, so a failed download leaves the previous file untouched.

#include "app/net/request_builder.hpp"
#include "engine/base/export.hpp"
#include "engine/storage/transfer_pace.hpp"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

namespace qov {

// Holds the network objects of one request: the manager, the reply in flight
// and its time-out; judges the reply when it ends.
class QOV_EXPORT HttpRequestBase : public QObject {
    Q_OBJECT
public:
    // When a reply is in flight, aborts it; the worker then reports the
    // failure through its usual signal. Does nothing before doWork().
    void cancel();
    // The time-out of this request (milliseconds without a byte); by
    // default the server settings' one. Set before doWork().
    void setTimeoutMs(int ms) { timeoutMs = ms > 0 ? ms : timeoutMs; }
    int requestTimeoutMs() const { return timeoutMs; }
    // The largest body this request takes (0: no limit); by default the
    // server settings' one for its kind. Set before doWork().
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes = bytes; }
    qint64 bodyLimit() const { return maxBodyBytes; }
    // Whether the body was cut at that limit (the request then failed).
    bool cutAtLimit() const { return tooLarge; }

protected:
    HttpRequestBase();
    ~HttpRequestBase() override;

    // Sends a form POST of `params` (post true) or a GET of `url`.
    QNetworkReply* send(const QString& url, bool post, const ParamPairs& params);
    QNetworkAccessManager* networkManager();
    // Connects the time-out and progress reporting to the reply.
    void watch(QNetworkReply* reply);
    // Call on every arrival of bytes with the body bytes so far; restarts
    // the time-out, and cuts a transfer that falls below the pace (judge()
    // then fails it).
    void noteBytes(qint64 total);
    // What has arrived of the body, `soFar` bytes taken before: at most one
    // byte past the limit. A body over the limit (or announced so) cuts the
    // transfer, and judge() then fails it.
    QByteArray takeArrived(qint64 soFar);
    // Judges the finished reply: false and the message on failure.
    bool judge(qint64 bodyBytes, QString* errMsg) const;
    // Releases reply and manager with deleteLater.
    void release();

    QNetworkAccessManager* manager = nullptr;
    QNetworkReply* reply = nullptr;

signals:
    // Bytes of the body received so far and the announced total (-1 when unknown).
    void bytesReceived(qint64 received, qint64 total);

private:
    void timeOut();

    // Aborts the reply from the event loop, not from inside its own signal.
    void abortLater();

    QTimer* timer = nullptr;
    bool timedOut = false;
    int timeoutMs = 60000;
    bool tooLarge = false;
    navgl::TransferPace pace{0, 0};
    QElapsedTimer sinceStart;
    QString tooSlow; // why the transfer was cut for its pace

protected:
    qint64 maxBodyBytes = 0;
};

struct UploadFile {
    QString fieldName;
    QString contentType;
    QString fileName;
    QString filePath;
};

class QOV_EXPORT HttpUrlGetter : public HttpRequestBase {
    Q_OBJECT
public:
    explicit HttpUrlGetter(bool rawData = false);
    ~HttpUrlGetter() override;

    void setUrlAndParams(const QString& url, const ParamPairs& pairs);
    void addUploadFile(const QString& filePath, const QString& fileName, const QString& contentType,
                       const QString& fieldName);

    QString url;
    bool post = false;

public slots:
    void doWork();
    void httpFinished();
    void httpReadyRead();

signals:
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
    void setUrlData(QString url, QByteArray byesRead, bool errFlag, QString errMsg);
    void finished();

private:
    void end(bool errFlag, const QString& errMsg);

    ParamPairs params;
    std::vector<UploadFile> uploads;
    QByteArray received;
    bool rawData;
    bool ended = false;
};

class QOV_EXPORT FileDownloader : public HttpRequestBase {
    Q_OBJECT
public:
    FileDownloader(const QString& url, const QString& filePath, const ParamPairs& params);
    ~FileDownloader() override;

    bool post = false;

public slots:
    void doWork();
    void httpFinished();
    void httpReadyRead();

signals:
    // fileUrl is the target file path, not the URL.
    void downloadFinished(QString fileUrl, bool errFlag, QString errMsg);
    void finished();

private:
    void end(bool errFlag, const QString& errMsg);

    QString url;
    QString filePath;
    ParamPairs params;
    std::unique_ptr<QSaveFile> file;
    qint64 written = 0;
    QString writeError;
    bool ended = false;
};

struct DownloadEntry {
    ParamPairs params;
    QString filePath;
    QString url;
};

class QOV_EXPORT MultipleFileDownloader : public QObject {
    Q_OBJECT
public:
    MultipleFileDownloader();
    ~MultipleFileDownloader() override;

    // An entry with parameters is fetched by form POST, one without by GET.
    void addFile(const QString& url, const QString& filePath, const ParamPairs& pairs);
    int fileCount() const { return static_cast<int>(entries.size()); }

    // Read when an entry ends and before the next starts; the download in
    // flight runs to its end.
    std::atomic<bool> cancelled{false};

public slots:
    void doWork();
    void downloadFinished(QString fileUrl, bool errFlag, QString errMsg);

signals:
    void downloadStarting(QString fileUrl);
    void thisDownloadFinished(QString fileUrl, bool errFlag, QString errMsg);
    void allDownloadsFinished(bool errFlag);
    void finished();
    // Progress: bytes of the entry in flight, and entries done of all.
    void bytesReceived(QString fileUrl, qint64 received, qint64 total);
    void partsProgress(int done, int total);

private:
    void startNext();
    // When cancelled: ends with finished() alone and returns true.
    bool endIfCancelled();

    std::vector<DownloadEntry> entries;
    std::size_t current = 0;
    bool ended = false;
};

} // namespace qov
