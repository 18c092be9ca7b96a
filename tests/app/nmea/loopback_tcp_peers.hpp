#pragma once

// A TCP server on 127.0.0.1 that keeps every peer that connects, and the
// connection settings that point a reader at it.

#include "app/nmea/nmea_settings.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace nmeatest {

class LoopbackTcpPeers {
public:
    LoopbackTcpPeers() {
        listening = server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) peers.push_back(s);
        });
    }
    nmea::NmeaConnectionSummary connection() const {
        nmea::NmeaConnectionSummary c;
        c.type = nmea::TcpConnection;
        c.address = QStringLiteral("127.0.0.1");
        c.portOrBaud = server.serverPort();
        return c;
    }

    QTcpServer server;
    bool listening = false;
    std::vector<QTcpSocket*> peers;
};

} // namespace nmeatest
