#include "app/nmea/nmea_connection_readers.hpp"

#include "tests/app/nmea/nmea_io_test_support.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

#include <pty.h>
#include <unistd.h>

using namespace nmea;
using namespace nmeatest;

namespace {

// The recorded stream: 3 fixes, 5 AIS messages, 3 instrument readings.
QByteArray recordedStream() {
    QFile f(QStringLiteral(QOV_TEST_DATA_DIR "/nmea/mixed.nmea"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
constexpr int kStreamFixes = 3, kStreamAis = 5, kStreamInstruments = 3;

const QByteArray kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
// A fix after the recorded stream's last one (its GLL at 22:54:44): a fix
// dated before that one would be passed over as old.
const QByteArray kLaterGga = "$GPGGA,225445,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4A\r\n";
// One AIS message in one line: sent after other datagrams, its arrival
// tells that the reader has taken those before it.
const QByteArray kAisMarker = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r\n";

// Accepts one connection within `ms`; null when none came.
std::unique_ptr<QTcpSocket> accept(QTcpServer& server, int ms = 5000) {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(ms)) return nullptr;
    std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
    if (s) s->setParent(nullptr);
    return s;
}

void send(QTcpSocket& s, const QByteArray& bytes) {
    s.write(bytes);
    ASSERT_TRUE(s.waitForBytesWritten(2000));
}

quint16 freeUdpPort() {
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    return probe.localPort();
}

// Sends the GGA from `sender` to `port` again and again until the reader has
// a fix more than before: until it has bound, datagrams may be lost.
bool resendUntilAFix(QUdpSocket& sender, quint16 port, const Recorder& recorder) {
    const int before = recorder.fixes;
    return waitUntil([&] {
        sender.writeDatagram(kGga, QHostAddress::LocalHost, port);
        return recorder.fixes > before;
    });
}

} // namespace

TEST(TcpReader, ReadsAStreamAndReconnectsWhenThePeerCloses) {
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The pause after a failed connection outlasts every wait here, and no
    // connection is dropped for being quiet: a second connection can only be
    // the one made at once after the hang-up.
    ReaderTimings timings = fastTimings();
    timings.failedOpenPauseMs = 3600 * 1000;
    timings.tcpIdlePassesBeforeReconnect = std::numeric_limits<int>::max();
    Running<NmeaTcpReader> r(QStringLiteral("127.0.0.1"), int(server.serverPort()), timings);
    r.start();

    auto first = accept(server);
    ASSERT_TRUE(first);
    send(*first, recordedStream());
    ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages == kStreamAis; }));
    EXPECT_EQ(r.recorder.fixes, kStreamFixes);
    EXPECT_EQ(r.recorder.instruments, kStreamInstruments);
    EXPECT_EQ(r.recorder.successes, 1); // once for the connection, not per chunk

    // The peer hangs up: the reader connects again at once, without an error.
    first->disconnectFromHost();
    first.reset();
    auto second = accept(server, 20000);
    ASSERT_TRUE(second);
    send(*second, kLaterGga);
    ASSERT_TRUE(waitUntil([&] { return r.recorder.fixes == kStreamFixes + 1; }));
    EXPECT_EQ(r.recorder.successes, 2);
    EXPECT_EQ(r.recorder.errorCount(), 0u) << r.recorder.errorList().front();
    auto statuses = r.recorder.statusList();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), DisconnectedFromNmeaPeer);
    EXPECT_EQ(statuses.back(), ConnectedToNmeaPeer);
}

// A server that accepts and stays silent is dropped after the idle passes;
// the new connection starts with a clean idle count, so it is not dropped on
// its first quiet pass.
TEST(TcpReader, IdleConnectionIsReplacedAndTheIdleCountStartsAfresh) {
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const ReaderTimings timings = fastTimings();
    Running<NmeaTcpReader> r(QStringLiteral("localhost"), int(server.serverPort()), timings);
    r.start();

    auto first = accept(server);
    ASSERT_TRUE(first);
    QElapsedTimer t;
    t.start();
    auto second = accept(server);
    ASSERT_TRUE(second);
    const int64_t pass = timings.receiveTimeoutMs + timings.tcpIdlePauseMs;
    EXPECT_GE(t.elapsed(), (timings.tcpIdlePassesBeforeReconnect - 1) * pass);
    t.restart();
    auto third = accept(server);
    ASSERT_TRUE(third);
    EXPECT_GE(t.elapsed(), (timings.tcpIdlePassesBeforeReconnect - 1) * pass);
    EXPECT_EQ(r.recorder.errorCount(), 0u);
}

TEST(TcpReader, FailuresAreReportedAndRetriedWithoutSpinning) {
    app();
    quint16 closedPort;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    struct Case {
        QString host;
        std::string error;
        size_t logLines; // what the log hears of all the attempts
    };
    const Case cases[] = {
        {"no-such-host.invalid", "0 ERROR, no such host as no-such-host.invalid", 1},
        {"127.0.0.1", "0 ERROR connecting to 127.0.0.1:" + std::to_string(closedPort), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        // (before the reader: its thread's end still writes the counts)
        std::mutex logMutex;
        std::vector<std::string> log;
        Running<NmeaTcpReader> r(c.host, int(closedPort), fastTimings());
        r.reader->setConnectionDiagnosticSink([&](const std::string& l) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(l);
        });
        r.start();
        ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() >= 3; }));
        qovtest::runFor(1000); // the attempts of one second
        const auto errors = r.recorder.errorList();
        for (const auto& e : errors) EXPECT_EQ(e, c.error);
        // 200 ms pause between attempts: a handful per second, not thousands.
        EXPECT_LE(errors.size(), 12u);
        for (int s : r.recorder.statusList()) EXPECT_EQ(s, DisconnectedFromNmeaPeer);
        // Every attempt is reported to the users, but the log hears each
        // kind once (its count comes a minute later).
        std::lock_guard<std::mutex> lock(logMutex);
        EXPECT_EQ(log.size(), c.logLines) << (log.empty() ? std::string() : log.back());
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(c.error.substr(2)), std::string::npos) << log.back();
    }
}

TEST(TcpReader, WritesQueuedSentencesWithLineEnds) {
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Running<NmeaTcpReader> r(QStringLiteral("127.0.0.1"), int(server.serverPort()), fastTimings());
    r.start();
    auto peer = accept(server);
    ASSERT_TRUE(peer);
    r.reader->queueSentence("$GPAPB,A");
    r.reader->queueSentence("$GPXTE,A");
    QByteArray got;
    // Bytes that reached the socket during an earlier wait are already
    // buffered; waitForReadyRead only reports new ones.
    ASSERT_TRUE(waitUntil([&] {
        if (peer->bytesAvailable() > 0 || peer->waitForReadyRead(50)) got += peer->readAll();
        return got.size() >= 20;
    }));
    EXPECT_EQ(got, QByteArray("$GPAPB,A\r\n$GPXTE,A\r\n"));
}

// A datagram is a whole message: its last sentence ends with it, line end
// or not. A sender that cut a sentence short sends its rest in its next
// datagram; another sender's datagram never completes it.
TEST(UdpReader, DatagramsAreDecodedAndEachEndsItsLastSentence) {
    app();
    const quint16 port = freeUdpPort();
    // Another program holds the port with address sharing: it still binds.
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress));
    Running<NmeaUdpReader> r(int(port), UdpInputFilter{}, fastTimings());
    r.start();
    QUdpSocket sender;
    ASSERT_TRUE(resendUntilAFix(sender, port, r.recorder));
    // The resent datagrams still in flight land before the marker after them.
    sender.writeDatagram(kAisMarker, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages == 1; }));
    const int before = r.recorder.fixes;
    // Two halves of a sentence in two datagrams of one sender are a fix.
    sender.writeDatagram(kGga.left(30), QHostAddress::LocalHost, port);
    sender.writeDatagram(kGga.mid(30), QHostAddress::LocalHost, port);
    // The halves from two senders are two broken lines.
    QUdpSocket second;
    second.writeDatagram(kGga.left(30), QHostAddress::LocalHost, port);
    sender.writeDatagram(kAisMarker, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages == 2; }));
    sender.writeDatagram(kGga.mid(30), QHostAddress::LocalHost, port);
    // A sentence without a line end is a fix.
    sender.writeDatagram(kGga.left(kGga.size() - 2), QHostAddress::LocalHost, port);
    sender.writeDatagram(kAisMarker, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages == 3; }));
    EXPECT_EQ(r.recorder.fixes, before + 2);
    EXPECT_GT(r.recorder.successes, 0);
    EXPECT_EQ(r.recorder.statusList().front(), UnknownConnectionStatus);
    EXPECT_EQ(r.recorder.statusList().back(), ConnectedToNmeaPeer);
}

namespace {
// Where the order of a UDP reader's signals (Recorder::order) breaks the
// rule that connectionSuccessful comes before the first fix and before the
// first fix after each loss (a silence, code 2, or a receive failure, code
// 3), and at no other time; empty when it holds.
std::string successOrderFault(const std::string& order) {
    bool live = false;
    for (size_t i = 0; i < order.size(); ++i) {
        const char c = order[i];
        if (c == 'S') {
            if (live) return "a second success without a loss in between at " + std::to_string(i);
            live = true;
        } else if (c == '2' || c == '3') {
            live = false;
        } else if (c == 'F' && !live) {
            return "a fix with no success told before it at " + std::to_string(i);
        }
    }
    return {};
}
} // namespace

// A flood of datagrams tells connectionSuccessful once; a silence loses the
// input, and the next datagram tells it once more.
TEST(UdpReader, ConnectionSuccessIsToldOncePerStartOfInput) {
    app();
    const quint16 port = freeUdpPort();
    Running<NmeaUdpReader> r(int(port), UdpInputFilter{}, fastTimings());
    r.start();
    QUdpSocket sender;
    ASSERT_TRUE(resendUntilAFix(sender, port, r.recorder));
    // Rounds small enough for the socket's buffer, each ended by a marker
    // that is waited for.
    constexpr int kRounds = 10, kPerRound = 20;
    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kPerRound; ++i) sender.writeDatagram(kGga, QHostAddress::LocalHost, port);
        sender.writeDatagram(kAisMarker, QHostAddress::LocalHost, port);
        ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages == round; })) << "round " << round;
    }
    EXPECT_GT(r.recorder.fixes, kRounds * kPerRound);
    EXPECT_EQ(successOrderFault(r.recorder.signalOrder()), "") << r.recorder.signalOrder();

    // Silence, then data again.
    const size_t errors = r.recorder.errorCount();
    ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() > errors; }));
    ASSERT_TRUE(resendUntilAFix(sender, port, r.recorder));
    const std::string order = r.recorder.signalOrder();
    EXPECT_EQ(successOrderFault(order), "") << order;
    EXPECT_GE(r.recorder.successes, 2) << order;
}

// A silence is told once however long it lasts (every user of the error
// signal hears each one), and once more after data came back and stopped.
TEST(UdpReader, SilenceIsReportedOncePerSilence) {
    app();
    const quint16 port = freeUdpPort();
    Running<NmeaUdpReader> r(int(port), UdpInputFilter{}, fastTimings());
    r.start();
    const std::string silence = "2 UDP Message has not been received for more than 3 minutes.";
    // Passes of the loop after the error has been told: each says it is alive.
    const auto passesAfter = [&](size_t statusesBefore, size_t passes) {
        return waitUntil([&] { return r.recorder.statusList().size() >= statusesBefore + passes; });
    };
    ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() >= 1; }));
    ASSERT_TRUE(passesAfter(r.recorder.statusList().size(), 8));
    EXPECT_EQ(r.recorder.errorList(), std::vector<std::string>{silence});
    EXPECT_EQ(r.recorder.statusList().back(), DisconnectedFromNmeaPeer);

    QUdpSocket sender;
    ASSERT_TRUE(resendUntilAFix(sender, port, r.recorder));
    EXPECT_EQ(r.recorder.errorCount(), 1u); // data came: no silence is reported
    // It stops again: a new silence, told once.
    ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() >= 2; }));
    ASSERT_TRUE(passesAfter(r.recorder.statusList().size(), 8));
    EXPECT_EQ(r.recorder.errorList(), (std::vector<std::string>{silence, silence}));
    EXPECT_EQ(r.recorder.statusList().back(), DisconnectedFromNmeaPeer);
}

// With the filter on, only the listed senders are heard.
TEST(UdpReader, InputFilterDropsOtherSenders) {
    app();
    const quint16 port = freeUdpPort();
    UdpInputFilter filter;
    filter.enabled = true;
    filter.allowedSenders = {QHostAddress(QStringLiteral("127.0.0.2"))};
    Running<NmeaUdpReader> r(int(port), filter, fastTimings());
    r.start();
    QUdpSocket stranger, friendly;
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ASSERT_TRUE(friendly.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    for (int i = 0; i < 5; ++i) {
        stranger.writeDatagram(kGga, QHostAddress::LocalHost, port);
        qovtest::runFor(50); // spread over a quarter of a second
    }
    EXPECT_EQ(r.recorder.fixes, 0);
    ASSERT_TRUE(resendUntilAFix(friendly, port, r.recorder));
}

// The filter as the settings give it: off by default, and a mistyped sender
// shuts the input rather than opening it to everybody.
TEST(UdpReader, InputFilterFromTheSettings) {
    nmeatest::NmeaOptionsScope scope;
    const QHostAddress a(QStringLiteral("192.168.1.20")), b(QStringLiteral("10.0.0.7"));
    EXPECT_FALSE(udpInputFilter().enabled);
    EXPECT_TRUE(udpInputFilter().accepts(a));
    struct Case {
        const char* name;
        bool enabled;
        const char* interfaceText;
        const char* senders;
        bool acceptsA, acceptsB;
        const char* boundTo; // "" for every interface
    } cases[] = {
        {"off ignores the lists", false, "127.0.0.1", "10.0.0.7", true, true, ""},
        {"on without senders", true, "", "", true, true, ""},
        {"one sender", true, "", "10.0.0.7", false, true, ""},
        {"two senders and blanks", true, " 127.0.0.1 ", " 192.168.1.20 , ,10.0.0.7", true, true, "127.0.0.1"},
        {"a mistyped sender", true, "", "10.0.0.x", false, false, ""},
    };
    qov::AppOptions& options = nmeatest::NmeaOptionsScope::options();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.setUdpFilterEnabled(c.enabled);
        options.setUdpFilterInterface(QString::fromLatin1(c.interfaceText));
        options.setUdpFilterSenders(QString::fromLatin1(c.senders));
        const UdpInputFilter f = udpInputFilter();
        EXPECT_EQ(c.acceptsA, f.accepts(a));
        EXPECT_EQ(c.acceptsB, f.accepts(b));
        EXPECT_EQ(QString::fromLatin1(c.boundTo), f.interfaceAddress.isNull() ? QString() : f.interfaceAddress.toString());
    }
    // The options survive the options file.
    const QString text = options.optionsText();
    nmeatest::NmeaOptionsScope::reset();
    options.applyOptionsText(text);
    EXPECT_TRUE(options.udpFilterEnabled());
    EXPECT_EQ("10.0.0.x", options.udpFilterSenders());
}

TEST(UdpSender, SendsEachQueuedSentenceAsOneDatagram) {
    app();
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    Running<NmeaUdpSenderImpl> r(QStringLiteral("127.0.0.1"), int(receiver.localPort()), fastTimings());
    r.start();
    r.reader->queueSentence("$GPRMB,A");
    r.reader->queueSentence("$GPBWC,B");
    std::vector<QByteArray> got;
    ASSERT_TRUE(waitUntil([&] {
        while (receiver.hasPendingDatagrams()) {
            QByteArray d(int(receiver.pendingDatagramSize()), 0);
            receiver.readDatagram(d.data(), d.size());
            got.push_back(d);
        }
        receiver.waitForReadyRead(20);
        return got.size() >= 2;
    }));
    EXPECT_EQ(got[0], QByteArray("$GPRMB,A\r\n"));
    EXPECT_EQ(got[1], QByteArray("$GPBWC,B\r\n"));
    EXPECT_TRUE(r.recorder.statusList().empty());

    Running<NmeaUdpSenderImpl> bad(QStringLiteral("no-such-host.invalid"), 10110, fastTimings());
    bad.start();
    ASSERT_TRUE(waitUntil([&] { return bad.recorder.errorCount() >= 1; }));
    EXPECT_EQ(bad.recorder.errorList().front(), "0 ERROR, no such host as no-such-host.invalid");
}

namespace {
// One end of a pseudo-terminal pair, published under a fixed path (a
// symbolic link) that survives replacing the pair.
struct Pty {
    int master = -1;
    QString slaveName;
    bool open() {
        int slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        ::close(slave);
        slaveName = QString::fromLocal8Bit(name);
        return true;
    }
    void close() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    ~Pty() { close(); }
};

void link(const QString& target, const QString& linkPath) {
    const QString tmp = linkPath + ".new";
    QFile::remove(tmp);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tmp).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(linkPath).constData()), 0);
}

// A pair published as `name` in a folder of its own.
struct PublishedPty {
    QTemporaryDir dir;
    Pty pty;
    QString port;
    void open(const char* name) {
        ASSERT_TRUE(dir.isValid());
        port = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(pty.open());
        link(pty.slaveName, port);
    }
    // The device goes and leaves its name behind, a link to nothing. The
    // link is turned away before the pair closes: the number of a closed
    // pair goes to the next pseudo-terminal any program opens, and a reader
    // that opened it under this name would read another's.
    void unplug(Pty& pair) {
        ASSERT_NO_FATAL_FAILURE(link(port + QStringLiteral(".gone"), port));
        pair.close();
    }
};
} // namespace

TEST(SerialReader, ReadsAPseudoTerminalAndReopensAfterItGoes) {
    app();
    PublishedPty device;
    ASSERT_NO_FATAL_FAILURE(device.open("ttyNMEA"));
    const QString& port = device.port;
    Pty& pty = device.pty;
    Running<SerialPortReader> r(port, 4800, NmeaReadWriteMode, true, fastTimings());
    r.start();
    ASSERT_TRUE(waitUntil([&] { return r.recorder.successes == 1; }));
    const QByteArray stream = recordedStream();
    ASSERT_EQ(::write(pty.master, stream.constData(), size_t(stream.size())), stream.size());
    ASSERT_TRUE(waitUntil([&] { return r.recorder.aisMessages == kStreamAis; }));
    EXPECT_EQ(r.recorder.fixes, kStreamFixes);

    // Outgoing sentences reach the other end.
    r.reader->queueSentence("$GPAPB,X");
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        char buf[256];
        ssize_t n = ::read(pty.master, buf, sizeof buf);
        if (n > 0) out.append(buf, int(n));
        return out.contains("\r\n");
    }, 3000));
    EXPECT_EQ(out, QByteArray("$GPAPB,X\r\n"));

    // The device goes: a read error, then failed opens; it comes back under
    // the same name and is opened again.
    ASSERT_NO_FATAL_FAILURE(device.unplug(pty));
    ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() >= 2; }));
    const auto errors = r.recorder.errorList();
    // A hang-up leaves a stale system error behind; the text says the
    // device is gone.
    EXPECT_EQ(errors[0], "1 An I/O error occurred while reading the data from port " + port.toStdString() +
                             ", error: the device is gone (unplugged or closed)");
    // Its opens fail for the same reason, said the same way.
    EXPECT_EQ(errors[1], "0 Failed to open port " + port.toStdString() +
                             ", error: the device is gone (unplugged or closed)");

    Pty again;
    ASSERT_TRUE(again.open());
    link(again.slaveName, port);
    ASSERT_TRUE(waitUntil([&] { return r.recorder.successes == 2; }));
    ASSERT_EQ(::write(again.master, kLaterGga.constData(), size_t(kLaterGga.size())), kLaterGga.size());
    ASSERT_TRUE(waitUntil([&] { return r.recorder.fixes == kStreamFixes + 1; }));
    ASSERT_NO_FATAL_FAILURE(device.unplug(again)); // it goes before the reader stops
}

TEST(SerialReader, MissingPortFailsEveryPassWithItsText) {
    app();
    Running<SerialPortReader> r(QStringLiteral("/dev/does-not-exist"), 9600, NmeaReadOnlyMode, true, fastTimings());
    r.start();
    ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() >= 2; }));
    EXPECT_EQ(r.recorder.errorList()[0].rfind("0 Failed to open port /dev/does-not-exist, error: ", 0), 0u)
        << r.recorder.errorList()[0];
    for (int s : r.recorder.statusList()) EXPECT_EQ(s, DisconnectedFromNmeaPeer);
}

// A reader told to stop while a quiet device sends nothing stops at once,
// not after its wait for data: it lets go of the port.
TEST(SerialReader, AStopIsSeenWhileAQuietDeviceSendsNothing) {
    app();
    PublishedPty device;
    ASSERT_NO_FATAL_FAILURE(device.open("ttyQUIET"));
    ReaderTimings timings = fastTimings();
    timings.serialWaitMs = 60 * 60 * 1000;
    Running<SerialPortReader> r(device.port, 4800, NmeaReadOnlyMode, true, timings);
    r.start();
    ASSERT_TRUE(waitUntil([&] { return r.recorder.successes == 1; }));
    r.reader->requestStop();
    ASSERT_TRUE(waitUntil([&] { return r.recorder.finished == 1; }));
    EXPECT_TRUE(r.recorder.errorList().empty());
}

// What a path that cannot be a serial port is said to be, on every pass.
TEST(SerialReader, APathThatIsNoDeviceIsSaidToBeNone) {
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("regular"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("$GPGGA\r\n");
    }
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString linkToFile = dir.filePath(QStringLiteral("ttyLINK"));
    link(file, linkToFile);
    const struct {
        QString path;
        std::string why;
    } cases[] = {
        {file, "it is not a serial device"},
        {folder, "it is not a serial device"},
        {linkToFile, "it is not a serial device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Running<SerialPortReader> r(c.path, 4800, NmeaReadOnlyMode, true, fastTimings());
        r.start();
        ASSERT_TRUE(waitUntil([&] { return r.recorder.errorCount() >= 2; }));
        const auto errors = r.recorder.errorList();
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(errors[i], "0 Failed to open port " + c.path.toStdString() + ", error: " + c.why);
        EXPECT_EQ(r.recorder.successes, 0);
    }
}

// A pass that throws is reported with code 4, and the loop goes on.
TEST(Readers, AnExceptionInAPassIsReportedAndTheLoopGoesOn) {
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Running<NmeaTcpReader> r(QStringLiteral("127.0.0.1"), int(server.serverPort()), fastTimings());
    std::atomic<bool> thrown{false};
    QObject::connect(r.reader, &NmeaReaderService::readerIsAlive, r.reader, [&](int) {
        if (!thrown.exchange(true)) throw std::runtime_error("listener failed");
    }, Qt::DirectConnection);
    r.start();
    auto peer = accept(server);
    ASSERT_TRUE(peer);
    send(*peer, kGga);
    ASSERT_TRUE(waitUntil([&] { return r.recorder.fixes == 1; }));
    ASSERT_GE(r.recorder.errorCount(), 1u);
    EXPECT_EQ(r.recorder.errorList()[0], "4 NmeaTcpReader::doWork exception");
}
