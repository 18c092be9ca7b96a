#pragma once

// The tide database fixture the tide tests build their databases from:
// stations of every kind, with the tables of the UK stations and a few
// precomputed events (tests/data/tides/stations.json, the input of the
// database builder). The tide database fuzzer starts from it too.

#include <QByteArray>
#include <QFile>

namespace tidetest {

inline QByteArray fixtureStationsJson() {
    QFile file(QStringLiteral(QOV_TEST_DATA_DIR "/tides/stations.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tidetest
