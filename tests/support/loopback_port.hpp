#pragma once

// A UDP port on 127.0.0.1 that nothing listens on right now, for tests that
// point the program's readers at a feed they send themselves.

#include <QHostAddress>
#include <QUdpSocket>

namespace qovtest {

// 0 when no port could be had.
inline quint16 freeLoopbackUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) return 0;
    return probe.localPort();
}

} // namespace qovtest
