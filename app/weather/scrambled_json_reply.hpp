#pragma once

// The common handling of a scrambled JSON description fetched from the tile
// host (the forecast tileset descriptions and the lake temperature
// descriptions): fall back to the local copy when the network fails, refuse
// a reply that does not parse, replace the local copy only with a reply that
// did, and tell whether the published update stamp changed. Runs on the
// fetching worker's thread; it touches nothing but the local copy.

#include "app/core/qov_exception.hpp"
#include "app/core/file_utils.hpp"
#include "app/net/http_getter.hpp"

#include <QByteArray>
#include <QString>

#include <exception>

namespace qov::weather {

template <typename Result>
struct ScrambledJsonOutcome {
    bool err = true;
    QString message;
    Result result;               // null on error
    bool stampChanged = false;   // the copy was replaced and its update stamp differs
};

// `parse`(unscrambled bytes) gives a shared pointer to a pair whose second
// member is the update stamp, or null when the text is not a valid
// description; it may throw. `invalidText` is the message of a reply that
// does not parse.
template <typename Result, typename Parse>
ScrambledJsonOutcome<Result> handleScrambledJsonReply(const QString& localCopy, QByteArray bytes, bool errFlag,
                                                      const QString& errMsg, const Parse& parse,
                                                      const QString& invalidText = QStringLiteral("Wind Grib Json is invalid.")) {
    ScrambledJsonOutcome<Result> out;
    const QString getterMessage = errMsg.isNull() ? QString("") : errMsg;
    if (errFlag) {
        try {
            bool ok = false;
            const QString text = readScrambledTextFile(localCopy, &ok);
            if (ok) out.result = parse(text.toUtf8());
        } catch (...) {
            out.result = nullptr;
        }
        out.err = !out.result;
        out.message = out.err ? getterMessage : QString("");
        return out;
    }
    try {
        scrambleBytes(bytes);
        out.result = parse(bytes);
    } catch (...) {
        out.result = nullptr;
    }
    if (!out.result) {
        out.message = invalidText;
        return out;
    }
    try {
        QString oldStamp;
        try {
            bool ok = false;
            const QString old = readScrambledTextFile(localCopy, &ok);
            if (ok) {
                const auto previous = parse(old.toUtf8());
                if (previous) oldStamp = previous->second;
            }
        } catch (...) {
            oldStamp.clear();
        }
        writeScrambledTextFile(localCopy, QString::fromUtf8(bytes));
        out.stampChanged = oldStamp != out.result->second;
    } catch (const QovException& e) {
        out.result = nullptr;
        out.message = e.message();
        return out;
    } catch (...) {
        out.result = nullptr;
        out.message = QStringLiteral("An error occurred saving grib json");
        return out;
    }
    out.err = false;
    out.message = QString("");
    return out;
}

// Sends the GET of `url` from `worker`'s thread, the reply's raw bytes to
// `worker`'s `onReply` (url, bytes, failed, message); the getter deletes
// itself once it has answered. May throw while the request is made.
template <class Worker>
void getScrambledJson(Worker* worker, const QString& url,
                      void (Worker::*onReply)(QString, QByteArray, bool, QString)) {
    auto* getter = new HttpUrlGetter(true);
    getter->setUrlAndParams(url, {});
    QObject::connect(getter, &HttpUrlGetter::setUrlData, worker, onReply);
    QObject::connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
    getter->doWork();
}

} // namespace qov::weather
