#pragma once

// Points the request builder's hosts at the loopback server and serves one
// static file by its name, as the server's static-file request asks for it
// ("/stores/get_static_file/" with the file in the query item "f").

#include "tests/app/net/net_test_util.hpp"
#include "tests/support/http_test_server.hpp"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <string>

namespace qovtest {

inline void serveStaticFile(HttpTestServer& server, const std::string& fileName, HttpTestServer::Reply reply) {
    server.setHandler([fileName, reply](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        const QUrlQuery query(QUrl(QString::fromStdString(request.target)).query());
        if (query.queryItemValue(QStringLiteral("f")).toStdString() != fileName) return std::nullopt;
        return reply;
    });
}

// Every host at the server, with `suffix` (such as "/nothing") put before
// every request path.
inline void useStationServer(const HttpTestServer& server, const QString& suffix = QString()) {
    useFakeServer(server);
    auto s = std::make_shared<qov::ServerSettings>(*qov::serverSettings());
    s->serverHost.name += suffix;
    qov::setServerSettings(s);
}

// Back to the default hosts.
inline void resetStationServer() { qov::setServerSettings(std::make_shared<qov::ServerSettings>()); }

} // namespace qovtest
