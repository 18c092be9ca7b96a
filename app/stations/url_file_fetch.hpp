#pragma once

// One HTTP request whose reply body goes into a file as it arrives: a GET,
// or a form post ("application/x-www-form-urlencoded") when parameters are
// given. The transfer runs on the event loop of the thread the fetcher lives
// in; `fetchFinished` comes exactly once per `start`.
//
// Stand-in: the application's HTTP getter and file downloader replace this
// class; the station downloads need nothing more than it offers.

#include "app/stations/station_server.hpp"
#include "engine/base/export.hpp"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qov {

class QOV_EXPORT UrlFileFetcher : public QObject {
    Q_OBJECT
public:
    // The transfer fails when no byte arrives for this long.
    static constexpr int kDefaultIdleTimeoutMs = 60000;

    explicit UrlFileFetcher(QObject* parent = nullptr);
    ~UrlFileFetcher() override;

    // Truncates the target file and starts the request. Failures to open the
    // target or an empty URL are reported through `fetchFinished` as well
    // (queued, after `start` has returned).
    void start(const QString& url, const QString& targetPath, const FormParams& formParams = {},
               int idleTimeoutMs = kDefaultIdleTimeoutMs);

signals:
    // err false only for status 200 with the whole body written. errMsg: the
    // reply's error text, a blank and the status for other statuses; "Unable
    // to save the file <path>: <reason>." for write failures; "Timed out"
    // after the idle time-out; "Cancelled" after abort. status is 0 when no
    // HTTP status was received.
    void fetchFinished(bool err, QString errMsg, int status);

public slots:
    // Stops the transfer; reported as a failure "Cancelled".
    void abort();

private:
    void finish(bool err, const QString& message, int status);
    void onReadyRead();
    void onReplyFinished();
    void onIdle();

    QNetworkAccessManager* manager = nullptr;
    QPointer<QNetworkReply> reply;
    QTimer* idleTimer = nullptr;
    QFile file;
    QString writeError;
    QString abortReason;
    bool done = true;
};

} // namespace qov
