#pragma once

// Helpers of the network tests: the waits of tests/support/wait.hpp,
// fake-server settings, small files.

#include "app/net/server_settings.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/wait.hpp"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace qovtest {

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
