#pragma once

// Helpers of the network tests: waiting on the event loop, fake-server
// settings, small files.

#include "app/net/server_settings.hpp"
#include "tests/support/http_test_server.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace qovtest {

// Runs the event loop until `done` holds or `ms` have passed.
inline bool runUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets queued work (deleteLater, late signals) run for a moment.
inline void settle(int ms = 100) {
    runUntil([] { return false; }, ms);
}

// Every host at the loopback server, plain HTTP.
inline void useFakeServer(const HttpTestServer& server, int timeoutMs = 10000) {
    auto s = std::make_shared<qov::ServerSettings>();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    s->serverHost = {host, false};
    s->tileHost = {host, false};
    s->routingHost = {host, false};
    s->testHost = {host, false};
    s->requestTimeoutMs = timeoutMs;
    qov::setServerSettings(s);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

} // namespace qovtest
