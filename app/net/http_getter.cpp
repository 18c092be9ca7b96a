/*
 * Runs HTTP requests on Qt's network classes and turns each outcome into a result signal.
 * HttpRequestBase owns the reply, its timer and its limits; HttpUrlGetter collects the body in
 * memory and FileDownloader writes it to a file. Both follow the same path: doWork sends and
 * watches, readyRead takes bytes and notes them, and finished takes the rest, judges, releases and
 * ends. A broken limit sets a flag and aborts the reply; the abort brings the finished signal, and
 * judge turns the flag into the message. MultipleFileDownloader chains FileDownloaders through
 * their result signal.
 */
#include "app/net/http_getter.hpp"

#include "app/core/app_log.hpp"
#include "app/net/server_settings.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include "app/core/file_utils.hpp"

#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qov {

namespace {

// Keeps the order of the pairs and repeated names, and percent-encodes as UTF-8: (a, 1) and (b, ä)
// give "a=1&b=%C3%A4".
QByteArray formBody(const ParamPairs& params) {
    QUrlQuery query;
    for (const auto& p : params) {
        query.addQueryItem(p.first, p.second);
    }
    return query.toString(QUrl::FullyEncoded).toUtf8();
}

QString unableToSave(const QString& path, const QString& reason) {
    return QCoreApplication::translate("FileDownloader", "Error") +
           QCoreApplication::translate("FileDownloader", "Unable to save the file %1: %2.")
               .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

// ----- HttpRequestBase

HttpRequestBase::HttpRequestBase() : timeoutMs(serverSettings()->requestTimeoutMs) {}

HttpRequestBase::~HttpRequestBase() {
    if (reply) {
        // Disconnect comes first: abort emits finished at once, and by now the derived part with
        // its httpFinished is already destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (manager) {
        manager->deleteLater();
    }
}

// Takes the ordinary failure path: abort emits finished, httpFinished runs and judge reports the
// reply's error. After release the reply is null, so a late call does nothing.
void HttpRequestBase::cancel() {
    if (reply) {
        reply->abort();
    }
}

// Made on first use, so that the manager belongs to the thread that runs doWork and not to the one
// that built the worker. It has no parent; release or the destructor frees it.
QNetworkAccessManager* HttpRequestBase::networkManager() {
    if (!manager) {
        manager = new QNetworkAccessManager();
    }
    return manager;
}

QNetworkReply* HttpRequestBase::send(const QString& url, bool post, const ParamPairs& params) {
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        return networkManager()->post(request, formBody(params));
    }
    return networkManager()->get(request);
}

// Arms the limits for a reply just sent. The timer measures silence and is restarted on traffic;
// the pace measures the body total against the time since this call, so it also catches a transfer
// that keeps the timer alive with tiny pieces.
void HttpRequestBase::watch(QNetworkReply* r) {
    reply = r;
    timedOut = false;
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &HttpRequestBase::timeOut);
    }
    timer->start(timeoutMs);
    // A negative setting is raised to 0 before the cast, which would otherwise turn it into a huge
    // minimum rate.
    pace = navgl::TransferPace(timeoutMs, std::uint64_t(std::max<qint64>(serverSettings()->minBytesPerSecond, 0)));
    tooSlow.clear();
    sinceStart.start();
    // Small steps, so that a body is never held much beyond its limit.
    r->setReadBufferSize(256 * 1024);
    // While a large body is being sent nothing arrives, so upload progress has to restart the
    // timer too. It does not count towards the pace.
    connect(r, &QNetworkReply::uploadProgress, this, [this](qint64, qint64) {
        if (timer) {
            timer->start(timeoutMs);
        }
    });
}

void HttpRequestBase::noteBytes(qint64 total) {
    if (timer) {
        timer->start(timeoutMs);
    }
    // The first verdict stays: once tooSlow is set, the test is skipped, so the message is not
    // overwritten and no second abort is queued.
    if (tooSlow.isEmpty() && pace.tooSlow(sinceStart.elapsed(), std::uint64_t(std::max<qint64>(total, 0)))) {
        tooSlow = QString::fromStdString(pace.message());
        abortLater();
    }
    qint64 announced = -1;
    if (reply) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            announced = length.toLongLong();
        }
    }
    emit bytesReceived(total, announced);
}

// Takes one byte more than allowed so that a body of exactly the limit can be told from a longer
// one. With a limit of 100 and soFar 90, room is 11: if 10 bytes are waiting, the total is 100 and
// passes; if 15 are waiting, 11 are taken, the total is 101 and the transfer is cut. After a cut
// it returns nothing more.
QByteArray HttpRequestBase::takeArrived(qint64 soFar) {
    if (!reply || !reply->isOpen() || tooLarge) {
        return {};
    }
    QByteArray bytes;
    if (maxBodyBytes > 0) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced length over the limit ends the transfer without reading any of the body.
        // With a content encoding the header counts encoded bytes, so it says nothing about the
        // size compared here.
        const bool announcedOver =
            length.isValid() && !reply->hasRawHeader("Content-Encoding") && length.toLongLong() > maxBodyBytes;
        if (!announcedOver) {
            // What has arrived, up to one byte past the limit, in pieces a
            // byte array can hold (a read of more than 2 GiB at once is
            // refused and would take nothing).
            qint64 room = std::max<qint64>(maxBodyBytes - soFar + 1, 0);
            while (room > 0 && reply->bytesAvailable() > 0) {
                const QByteArray piece = reply->read(std::min<qint64>(room, qint64(16) << 20));
                // A read that yields nothing leaves room unchanged; without this exit the loop
                // could spin for ever.
                if (piece.isEmpty()) break;
                bytes += piece;
                room -= piece.size();
            }
        }
        if (announcedOver || soFar + bytes.size() > maxBodyBytes) {
            tooLarge = true;
            abortLater();
        }
    } else {
        bytes = reply->readAll();
    }
    return bytes;
}

void HttpRequestBase::abortLater() {
    // Not from inside the reply's own signal: it may end at once.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the request may have ended and been released before the event loop
        // got here. Having this object as context drops the call if the object is destroyed first.
        if (reply) {
            reply->abort();
        }
    });
}

void HttpRequestBase::timeOut() {
    if (reply) {
        // Set before the abort, which emits finished at once: judge reads the flag inside that
        // call.
        timedOut = true;
        reply->abort();
    }
}

// Tests the worker's own cuts before the reply's error. Each of them ends in an abort, so the
// reply itself would just say that the operation was cancelled and hide the reason. Needs the
// reply still in place, so it must run before release.
bool HttpRequestBase::judge(qint64 bodyBytes, QString* errMsg) const {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A request that never reached a server (host not found, connection
    // refused) has no HTTP status: nothing is appended then.
    const QString statusText = status != 0 ? QLatin1Char(' ') + QString::number(status) : QString();
    if (tooLarge) {
        *errMsg = QStringLiteral("Reply larger than the limit of %1 bytes").arg(maxBodyBytes) + statusText;
        return false;
    }
    if (timedOut) {
        *errMsg = QStringLiteral("Request timed out after %1 ms").arg(timeoutMs) + statusText;
        return false;
    }
    if (!tooSlow.isEmpty()) {
        *errMsg = QStringLiteral("Request too slow: ") + tooSlow + statusText;
        return false;
    }
    // Any status but 200 fails, including other successes such as 204 or 206.
    if (status != 200 || reply->error() != QNetworkReply::NoError) {
        *errMsg = reply->errorString() + statusText;
        return false;
    }
    // A body cut short must not pass for a whole one. (With a content
    // encoding the announced length is that of the encoded body.)
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With 1000 bytes announced and 600 taken, the message is "Incomplete reply: 600 of 1000 bytes
    // received 200", the last number being the status. Without an announced length this check is
    // passed over.
    if (length.isValid() && !reply->hasRawHeader("Content-Encoding") && length.toLongLong() != bodyBytes) {
        *errMsg = QStringLiteral("Incomplete reply: %1 of %2 bytes received").arg(bodyBytes).arg(length.toLongLong()) +
                  statusText;
        return false;
    }
    return true;
}

// Runs inside the reply's own finished signal, hence deleteLater and not delete. Disconnecting and
// clearing the pointers turns later signals, cancel calls and queued aborts into no-ops; calling
// it twice is harmless.
void HttpRequestBase::release() {
    if (timer) {
        timer->stop();
    }
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
        reply = nullptr;
    }
    if (manager) {
        manager->deleteLater();
        manager = nullptr;
    }
}

// ----- HttpUrlGetter

HttpUrlGetter::HttpUrlGetter(bool raw) : rawData(raw) { maxBodyBytes = serverSettings()->maxReplyBytes; }

HttpUrlGetter::~HttpUrlGetter() {
    traceText("HttpUrlGetter::~HttpUrlGetter()");
}

// Replaces the URL but appends the parameters, so a second call adds to those of the first.
void HttpUrlGetter::setUrlAndParams(const QString& u, const ParamPairs& pairs) {
    url = u;
    params.insert(params.end(), pairs.begin(), pairs.end());
}

void HttpUrlGetter::addUploadFile(const QString& filePath, const QString& fileName, const QString& contentType,
                                  const QString& fieldName) {
    uploads.push_back(UploadFile{fieldName, contentType, fileName, filePath});
}

void HttpUrlGetter::doWork() {
    try {
        QNetworkReply* r = nullptr;
        // A single upload file makes the request a multipart POST, whatever post says; the
        // parameters then travel as parts of their own.
        if (!uploads.empty()) {
            auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            for (const auto& p : params) {
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QStringLiteral("form-data; name=\"%1\"").arg(p.first));
                part.setBody(p.second.toUtf8());
                multi->append(part);
            }
            for (const auto& u : uploads) {
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(u.fieldName, u.fileName));
                part.setHeader(QNetworkRequest::ContentTypeHeader, u.contentType);
                // The part does not own its device, and the file is read while the request is
                // being sent. As a child of the multipart, which becomes a child of the reply
                // below, it lives until the reply is deleted.
                auto* file = new QFile(u.filePath, multi);
                if (!file->open(QIODevice::ReadOnly)) {
                    traceText("Error opening file to upload.");
                }
                part.setBodyDevice(file);
                multi->append(part);
            }
            r = networkManager()->post(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), multi);
            multi->setParent(r);
        } else {
            r = send(url, post, params);
        }
        watch(r);
        connect(r, &QNetworkReply::finished, this, &HttpUrlGetter::httpFinished);
        connect(r, &QNetworkReply::readyRead, this, &HttpUrlGetter::httpReadyRead);
    } catch (...) {
        release();
        end(true, QStringLiteral("Request could not be sent"));
    }
}

void HttpUrlGetter::httpReadyRead() {
    if (reply && reply->isOpen()) {
        // The size of received doubles as the count of body bytes taken, which takeArrived needs
        // for the limit and judge for the announced length.
        received += takeArrived(received.size());
        noteBytes(received.size());
    }
}

void HttpUrlGetter::httpFinished() {
    if (!reply || ended) {
        return;
    }
    // Bytes may still be waiting when finished comes, so the rest is taken before judging. After
    // an abort the reply is closed and this adds nothing.
    received += takeArrived(received.size());
    QString errMsg;
    const bool ok = judge(received.size(), &errMsg);
    if (cutAtLimit()) {
        received.clear(); // a cut body is no answer
    }
    // The network objects are let go before the result goes out, so a receiver finds no request in
    // flight any more.
    release();
    end(!ok, ok ? QString() : errMsg);
}

void HttpUrlGetter::end(bool errFlag, const QString& errMsg) {
    if (ended) {
        return;
    }
    // Set before the signals, so that a receiver calling back into this object cannot cause a
    // second result. On failure the text form is empty, while the raw form still carries the bytes
    // received, except for a body cut at the limit.
    ended = true;
    if (rawData) {
        emit setUrlData(url, received, errFlag, errMsg);
    } else {
        emit setUrlText(url, errFlag ? QString() : QString::fromUtf8(received), errFlag, errMsg);
    }
    emit finished();
}

// ----- FileDownloader

FileDownloader::FileDownloader(const QString& u, const QString& path, const ParamPairs& p)
    : url(u), filePath(path), params(p) {
    maxBodyBytes = serverSettings()->maxDownloadBytes;
}

FileDownloader::~FileDownloader() {
    traceText("FileDownloader::~FileDownloader()");
}

void FileDownloader::doWork() {
    file = std::make_unique<AtomicFile>(filePath);
    // The file is opened before anything is sent, so a target that cannot be written fails without
    // a request. The error text is read before the file object is dropped.
    if (!file->open(QIODevice::WriteOnly)) {
        const QString message = unableToSave(filePath, file->errorString());
        file.reset();
        end(true, message);
        return;
    }
    try {
        QNetworkReply* r = send(url, post, params);
        watch(r);
        connect(r, &QNetworkReply::finished, this, &FileDownloader::httpFinished);
        connect(r, &QNetworkReply::readyRead, this, &FileDownloader::httpReadyRead);
    } catch (...) {
        release();
        file->cancelWriting();
        file.reset();
        end(true, QStringLiteral("Request could not be sent"));
    }
}

void FileDownloader::httpReadyRead() {
    if (!reply || !file || !reply->isOpen()) {
        return;
    }
    const QByteArray bytes = takeArrived(written);
    // A failed write does not stop the transfer; the first error text is kept and httpFinished
    // fails the download with it.
    if (file->write(bytes) != bytes.size() && writeError.isEmpty()) {
        writeError = file->errorString();
    }
    // Counts bytes taken from the network, even when writing them failed, so that the comparison
    // with the announced length is about the transfer alone.
    written += bytes.size();
    noteBytes(written);
}

void FileDownloader::httpFinished() {
    if (!reply || ended) {
        return;
    }
    // Takes the rest of the body before judging. This call may restart the time-out, which release
    // then stops.
    httpReadyRead();
    QString errMsg;
    bool ok = judge(written, &errMsg);
    release();
    // A network failure takes precedence: a write error is reported if the transfer itself was
    // good.
    if (ok && !writeError.isEmpty()) {
        ok = false;
        errMsg = unableToSave(filePath, writeError);
    }
    // Reached with a whole body and no write error, this is the step that puts the file in place.
    // A download that failed earlier goes to the branch below, which discards what was written and
    // leaves the target alone.
    if (ok && !commitWhole(*file)) {
        ok = false;
        errMsg = unableToSave(filePath, file->errorString());
    } else if (!ok) {
        file->cancelWriting();
    }
    // The file object is gone before the result goes out, so receivers can open or replace the
    // target at once.
    file.reset();
    end(!ok, ok ? QString() : errMsg);
}

void FileDownloader::end(bool errFlag, const QString& errMsg) {
    if (ended) {
        return;
    }
    ended = true;
    emit downloadFinished(filePath, errFlag, errMsg);
    emit finished();
}

// ----- MultipleFileDownloader

MultipleFileDownloader::MultipleFileDownloader() = default;

MultipleFileDownloader::~MultipleFileDownloader() {
    traceText("MultipleFileDownloader::~MultipleFileDownloader()");
}

void MultipleFileDownloader::addFile(const QString& url, const QString& filePath, const ParamPairs& pairs) {
    entries.push_back(DownloadEntry{pairs, filePath, url});
}

// Leaves out allDownloadsFinished, so a cancelled list is recognised by finished coming alone.
bool MultipleFileDownloader::endIfCancelled() {
    if (!cancelled.load()) {
        return false;
    }
    ended = true;
    emit finished();
    return true;
}

void MultipleFileDownloader::doWork() {
    current = 0;
    startNext();
}

void MultipleFileDownloader::startNext() {
    if (ended) {
        return;
    }
    if (endIfCancelled()) {
        return;
    }
    // Also the way out for an empty list, which counts as a success at once.
    if (current >= entries.size()) {
        ended = true;
        emit allDownloadsFinished(false);
        emit finished();
        return;
    }
    const DownloadEntry& entry = entries[current];
    auto* downloader = new FileDownloader(entry.url, entry.filePath, entry.params);
    downloader->post = !entry.params.empty();
    connect(downloader, &FileDownloader::downloadFinished, this, &MultipleFileDownloader::downloadFinished);
    connect(downloader, &FileDownloader::finished, downloader, &QObject::deleteLater);
    // The path is copied for the lambda, which outlives this call and the local reference to the
    // entry.
    const QString path = entry.filePath;
    connect(downloader, &HttpRequestBase::bytesReceived, this,
            [this, path](qint64 received, qint64 total) { emit bytesReceived(path, received, total); });
    emit downloadStarting(entry.filePath);
    // Must come before doWork: a target that cannot be opened ends the downloader inside that
    // call, and downloadFinished already relies on the new value. From here on current counts the
    // entries started.
    ++current;
    downloader->doWork();
}

void MultipleFileDownloader::downloadFinished(QString fileUrl, bool errFlag, QString errMsg) {
    if (ended) {
        return;
    }
    // When cancelled, the result of the entry that just ended is not passed on, even if its file
    // was saved.
    if (endIfCancelled()) {
        return;
    }
    emit thisDownloadFinished(fileUrl, errFlag, errMsg);
    // The first failure ends the list: later entries are not tried, and files already saved stay.
    if (errFlag) {
        ended = true;
        emit allDownloadsFinished(true);
        emit finished();
        return;
    }
    // As current was raised at the start of this entry, it now equals the entries done: after the
    // first of three, the signal carries 1 and 3.
    emit partsProgress(static_cast<int>(current), static_cast<int>(entries.size()));
    // Start the next entry from the event loop, so that the finished
    // downloader is not re-entered by its successor.
    QTimer::singleShot(0, this, [this] { startNext(); });
}

} // namespace qov
