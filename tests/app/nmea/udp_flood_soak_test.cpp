// A GPS flood over UDP: a sender thread sends GGA sentences to the GPS
// connection as fast as loopback takes them for 10 s, while the location
// manager's delegate spends 100 us on each fix it gets (about what the window
// does with one). The GUI thread must keep answering (a 50 ms timer never
// more than a second late), take the newest fix at a bounded rate (one per
// 20 ms besides what it saved up before), and the process must not grow.
// Prints the figures.

#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "tests/app/nmea/nmea_io_test_support.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/support/loopback_port.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace nmea;
using namespace nmeatest;

namespace {

constexpr int kFloodMs = 10000;

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

QByteArray gga(int k) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d.%02d", (k / 360000) % 24, (k / 6000) % 60, (k / 100) % 60, k % 100);
    return QByteArray::fromStdString(
            nmea0183::withChecksum(std::string("$GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            "\r\n");
}

struct BusyDelegate : LocationManagerDelegate {
    int fixes = 0;
    int64_t lastTime = 0;
    void onLocation(double, double, double, double, int64_t t) override {
        ++fixes;
        lastTime = t;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    void onError(QString) override {}
};

} // namespace

TEST(UdpFloodSoak, TheGuiKeepsAnsweringAndTakesTheNewestFix) {
    app();
    NmeaServiceRegistry::instance().setTimings(fastTimings());
    NmeaOptionsScope settings;
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    NmeaConnectionSummary c;
    c.type = UdpInConnection;
    c.portOrBaud = port;
    settings.setGps(c);
    BusyDelegate delegate;
    LocationManagerImpl manager(&delegate);
    manager.start();
    QUdpSocket first;
    ASSERT_TRUE(waitUntil([&] {
        first.writeDatagram(gga(0), QHostAddress::LocalHost, port);
        return delegate.fixes > 0;
    }, 10000));
    QString error;
    const auto reader = startNmeaService(UdpInConnection, QString(), port, 0, &error);
    ASSERT_TRUE(reader);
    std::atomic<int64_t> decoded{0}, newestDecoded{0};
    QObject::connect(reader.get(), &NmeaReaderService::gpsLocationReceived, reader.get(),
                     [&](double, double, double, double, qint64 t) {
                         ++decoded;
                         newestDecoded = t;
                     },
                     Qt::DirectConnection);
    const long rssBefore = residentKiB();
    const int fixesBefore = delegate.fixes;

    std::atomic<bool> done{false};
    std::atomic<int64_t> sent{0};
    std::thread sender([&] {
        QUdpSocket s;
        QElapsedTimer clock;
        clock.start();
        int k = 1;
        while (clock.elapsed() < kFloodMs) {
            for (int j = 0; j < 100; ++j, ++k) s.writeDatagram(gga(k), QHostAddress::LocalHost, port);
            sent += 100;
        }
        done = true;
    });
    // The GUI thread runs its event loop; a 50 ms timer measures how late it
    // gets its turn.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 worstGapMs = 0;
    long rssPeak = rssBefore;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGapMs = std::max(worstGapMs, sinceTick.restart());
        rssPeak = std::max(rssPeak, residentKiB());
    });
    tick.start();
    waitUntil([&] { return done.load(); }, kFloodMs + 20000);
    sender.join();
    // The newest fix the reader decoded reaches the delegate.
    ASSERT_TRUE(waitUntil([&] { return delegate.fixes > fixesBefore && delegate.lastTime == newestDecoded; }, 10000));
    tick.stop();
    const long rssAfter = residentKiB();
    const int delivered = delegate.fixes - fixesBefore;
    std::printf("UDP flood of %d s: %lld sentences sent (%.0f/s), %lld decoded, %d handed to the GUI thread; "
                "worst GUI turn gap %lld ms; resident %ld KiB before, %ld at peak, %ld after\n",
                kFloodMs / 1000, static_cast<long long>(sent.load()), sent.load() * 1000.0 / kFloodMs,
                static_cast<long long>(decoded.load()), delivered, static_cast<long long>(worstGapMs), rssBefore,
                rssPeak, rssAfter);
    EXPECT_GT(decoded.load(), 20000) << "the flood did not reach the reader";
    // At most one fix per 20 ms besides the allowance saved up before the
    // flood, and a few for the drain.
    EXPECT_LE(delivered, int(ReaderHandover::kMaxPendingFixes) + (kFloodMs + 2000) / 20 + 10);
    EXPECT_LT(worstGapMs, 1000);
    EXPECT_LT(rssAfter - rssBefore, 20 * 1024);
    manager.stop();
    shutdownNmeaServices();
}
