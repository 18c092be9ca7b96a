#include "app/stations/url_file_fetch.hpp"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace qov {

UrlFileFetcher::UrlFileFetcher(QObject* parent) : QObject(parent) {
    idleTimer = new QTimer(this);
    idleTimer->setSingleShot(true);
    connect(idleTimer, &QTimer::timeout, this, &UrlFileFetcher::onIdle);
}

UrlFileFetcher::~UrlFileFetcher() {
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UrlFileFetcher::start(const QString& url, const QString& targetPath, const FormParams& formParams,
                           int idleTimeoutMs) {
    done = false;
    writeError.clear();
    abortReason.clear();
    auto later = [this](const QString& message) {
        QMetaObject::invokeMethod(this, [this, message] { finish(true, message, 0); }, Qt::QueuedConnection);
    };
    const QUrl target(url);
    if (url.isEmpty() || !target.isValid() ||
        (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))) {
        later(QStringLiteral("Invalid address: ") + url);
        return;
    }
    file.setFileName(targetPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        later(QStringLiteral("Error") + QStringLiteral("Unable to save the file %1: %2.")
                                            .arg(QDir::toNativeSeparators(targetPath), file.errorString()));
        return;
    }
    if (!manager) manager = new QNetworkAccessManager(this);
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (formParams.isEmpty()) {
        reply = manager->get(request);
    } else {
        QUrlQuery form;
        for (const auto& pair : formParams) {
            form.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(pair.first)),
                              QString::fromLatin1(QUrl::toPercentEncoding(pair.second)));
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = manager->post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    }
    connect(reply, &QNetworkReply::readyRead, this, &UrlFileFetcher::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &UrlFileFetcher::onReplyFinished);
    connect(reply, &QNetworkReply::downloadProgress, idleTimer, [this] { idleTimer->start(); });
    idleTimer->setInterval(idleTimeoutMs);
    idleTimer->start();
}

void UrlFileFetcher::onReadyRead() {
    if (!reply) return;
    const QByteArray bytes = reply->readAll();
    idleTimer->start();
    if (!writeError.isEmpty()) return;
    if (file.write(bytes) != bytes.size()) {
        writeError = QStringLiteral("Error") + QStringLiteral("Unable to save the file %1: %2.")
                                                   .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        abortReason = writeError;
        reply->abort();
    }
}

void UrlFileFetcher::onReplyFinished() {
    if (!reply) return;
    QNetworkReply* r = reply;
    reply = nullptr;
    r->deleteLater();
    idleTimer->stop();
    if (abortReason.isEmpty() && writeError.isEmpty()) {
        const QByteArray rest = r->readAll();
        if (!rest.isEmpty() && file.write(rest) != rest.size()) {
            writeError = QStringLiteral("Error") + QStringLiteral("Unable to save the file %1: %2.")
                                                       .arg(QDir::toNativeSeparators(file.fileName()),
                                                            file.errorString());
        }
    }
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!file.flush() && writeError.isEmpty()) {
        writeError = QStringLiteral("Error") + QStringLiteral("Unable to save the file %1: %2.")
                                                   .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    }
    file.close();
    if (!abortReason.isEmpty()) {
        finish(true, abortReason, status);
    } else if (!writeError.isEmpty()) {
        finish(true, writeError, status);
    } else if (r->error() != QNetworkReply::NoError || status != 200) {
        // A body cut short by the peer ends in an error of its own even when
        // the status line said 200.
        finish(true, r->errorString() + QLatin1Char(' ') + QString::number(status), status);
    } else {
        finish(false, QString(), status);
    }
}

void UrlFileFetcher::onIdle() {
    if (!reply) return;
    abortReason = QStringLiteral("Timed out");
    reply->abort();
}

void UrlFileFetcher::abort() {
    if (done) return;
    if (reply) {
        abortReason = QStringLiteral("Cancelled");
        reply->abort();
    }
}

void UrlFileFetcher::finish(bool err, const QString& message, int status) {
    if (done) return;
    done = true;
    if (file.isOpen()) file.close();
    emit fetchFinished(err, message, status);
}

} // namespace qov
