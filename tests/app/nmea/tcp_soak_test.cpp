// A million AIS lines through the TCP reader: none may be lost, and the
// process must not grow while they pass.

#include "app/nmea/nmea_connection_readers.hpp"

#include "tests/app/nmea/ais_test_encoder.hpp"
#include "tests/app/nmea/nmea_io_test_support.hpp"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace nmea;
using namespace nmeatest;

namespace {

constexpr int kLines = 1'000'000;

// Resident set size in KiB.
long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm counts resident pages, so with 4096-byte pages each one adds 4
    // KiB.
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// One position report line for `mmsi`.
std::string positionLine(uint32_t mmsi) {
    // The field widths add up to 168 bits, which is 28 six-bit characters, so the report fits one
    // sentence and front() is the whole message.
    aistest::BitWriter w;
    w.u(1, 6);
    w.u(0, 2);
    w.u(mmsi, 30);
    w.u(0, 4);
    w.s(0, 8);
    w.u(mmsi % 1000, 10);
    w.u(0, 1);
    // Position is in 1/10000 minute, 600000 to a degree: MMSI 200000999 gives 9990, about 0.017
    // degrees east, and the latitude below is 50 degrees north.
    w.s(int64_t(mmsi % 100000) * 10, 28);
    w.s(30000000, 27);
    w.u(900, 12);
    w.u(511, 9);
    w.u(30, 6);
    w.u(0, 2);
    w.u(0, 3);
    w.u(0, 1);
    w.u(0, 19);
    return aistest::vdmSentences(w, 0).front();
}

} // namespace

TEST(TcpSoak, AMillionAisLinesNoneLostMemoryFlat) {
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Running<NmeaTcpReader> r(QStringLiteral("127.0.0.1"), int(server.serverPort()), fastTimings());
    r.start();
    ASSERT_TRUE(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The server is the socket's parent; detaching it leaves the unique_ptr as sole owner.
    peer->setParent(nullptr);

    // 1,000 different lines, sent round and round in blocks.
    std::vector<QByteArray> lines;
    for (uint32_t i = 0; i < 1000; ++i) lines.push_back(QByteArray::fromStdString(positionLine(200000000 + i)) + "\r\n");
    long rssAfterWarmUp = 0;
    int sent = 0;
    while (sent < kLines) {
        QByteArray block;
        for (int k = 0; k < 1000 && sent < kLines; ++k, ++sent) block += lines[size_t(sent) % lines.size()];
        // Drained before the next block: the peer shares this process, so unsent bytes would count
        // as growth.
        peer->write(block);
        while (peer->bytesToWrite() > 0) ASSERT_TRUE(peer->waitForBytesWritten(10000));
        // Blocks of 1000 make sent land exactly on 200000; waiting for the reader to catch up
        // keeps unread lines out of the baseline.
        if (sent == kLines / 5) {
            ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages >= sent; }, 60000));
            rssAfterWarmUp = residentKiB();
        }
    }
    ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages >= kLines; }, 120000))
        << r.recorder.aisMessages << " of " << kLines;
    // The wait above ends at the count or beyond it, so a duplicate arriving late needs this time
    // to show.
    qovtest::runFor(300); // and not one more
    EXPECT_EQ(r.recorder.aisMessages, kLines);
    EXPECT_EQ(r.recorder.errorCount(), 0u);
    EXPECT_TRUE(r.recorder.diagnostics.empty()) << r.recorder.diagnostics.front();
    const long rssAtEnd = residentKiB();
    std::printf("resident after %d lines: %ld KiB, after %d: %ld KiB\n", kLines / 5, rssAfterWarmUp, kLines,
                rssAtEnd);
    // The limit of 1 MiB over the remaining 800000 lines is about 1.3 bytes a line, so even a tiny
    // leak per line fails.
    EXPECT_LT(rssAtEnd - rssAfterWarmUp, 1024) << "grew by " << rssAtEnd - rssAfterWarmUp << " KiB";
}
