#pragma once

// Server settings for a window test: every host (charts, tiles, routing,
// self-test) at one loopback test server, plain HTTP.

#include "app/net/server_settings.hpp"
#include "tests/support/http_test_server.hpp"

#include <QString>

#include <memory>

namespace qovtest {

inline std::shared_ptr<qov::ServerSettings> loopbackServerSettings(const HttpTestServer& server) {
    auto s = std::make_shared<qov::ServerSettings>();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    s->serverHost = {host, false};
    s->tileHost = {host, false};
    s->routingHost = {host, false};
    s->testHost = {host, false};
    return s;
}

} // namespace qovtest
