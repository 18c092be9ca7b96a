#pragma once

// The connection objects: a serial port reader, a TCP client, a UDP receiver
// and a UDP sender. Each runs `doWork` on a thread of its own until its stop
// flag is set, hands every chunk it receives to the reader service base and
// reports its state through the base's signals.
//
// Sockets are Qt Network's, used blocking on the reader's own thread (no event
// loop): a wait that ends at the receive time-out means "no data yet", host
// names are resolved with the thread-safe blocking look-up, and UDP input
// binds with address sharing so that a port another program shares still
// binds.
//
// A serial wait or a socket receive that ends without data is no error. A TCP
// peer that closes is reconnected on the next pass; a TCP reader that stays
// quiet for the idle passes is reconnected, and each new connection starts
// with a clean idle count.
//
// connectionSuccessful is told once per connection, never per chunk: by the
// serial reader on each open, by the TCP reader on each connection, by the
// UDP reader at the first datagram it takes and again at the first after a
// silence or a receive failure; each of these begins a connection for the
// decoding too (NmeaReaderService::connectionStarted). A UDP silence is told
// once, when it has lasted udpSilenceMs, and again only after data came back
// and stopped again.
//
// No failure ends a loop or the process: every failure is reported with its
// code and text, the connection is closed where the code says so, and the loop
// pauses before it tries again, so a missing device or host never spins.
//
// Error texts (code: text):
//   serial 0 "Failed to open port <port>, error: <port error text>"
//          1 "An I/O error occurred while reading the data from port <port>, error: <text>"
//          4 "SerialPortReader::doWork exception"
//   TCP    0 "ERROR, no such host as <host>"; "ERROR connecting to <host>:<port>"
//          1 "ERROR reading from socket-1"
//          4 "NmeaTcpReader::doWork exception"
//   UDP in 0 "ERROR on binding"
//          2 "UDP Message has not been received for more than 3 minutes."
//          3 "ERROR in recvfrom."
//   UDP out 0 "ERROR, no such host as <host>"; "ERROR creating SOCK_DGRAM socket"

#include "app/nmea/nmea_reader_service.hpp"
#include "app/nmea/nmea_settings.hpp"

#include <QHostAddress>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

class QSerialPort;
class QTcpSocket;
class QUdpSocket;

namespace nmea {

// The waits of the loops. The defaults are the product's; tests shorten them.
struct ReaderTimings {
    int failedOpenPauseMs = 2000;        // after a failed open or connect pass
    int serialWaitMs = 5000;             // one wait for serial data (at most two per pass)
    int receiveTimeoutMs = 1000;         // one socket receive (TCP, UDP in)
    int tcpConnectTimeoutMs = 5000;      // one TCP connect attempt
    int tcpIdlePauseMs = 1000;           // after a TCP pass without data
    int tcpIdlePassesBeforeReconnect = 10;
    int64_t udpSilenceMs = 180000;       // UDP silence warning after this long
    int udpSenderIdlePauseMs = 1000;     // after a sender pass that sent nothing
    int writeTimeoutMs = 1000;           // waiting for one written sentence to leave
};

constexpr int kReceiveBufferBytes = 32768;
constexpr int kTcpPassBytes = 80;

// Where the connection diagnostics (socket failures, short writes) go:
// standard error unless a test sets another sink.
void writeDiagnosticToStderr(const std::string& line);

class QOV_EXPORT SerialPortReader : public NmeaReaderService {
    Q_OBJECT
public:
    SerialPortReader(QString portName, int baudRate, int openMode, bool emitData, ReaderTimings timings = {});
    ~SerialPortReader() override;
    bool isConnected() override;
    void setConnectionDiagnosticSink(DiagnosticSink sink) { errSink_ = std::move(sink); }

public slots:
    void doWork() override;

private:
    void openPort();
    void readPort();
    bool writePending();
    void reportError(int code, const QString& text);
    void closePort();

    QString portName_;
    int baudRate_;
    int openMode_;
    std::shared_ptr<QSerialPort> port_;
    // The port was open once: a path that has gone since is a device
    // unplugged, not a name mistyped.
    bool wasOpen_ = false;
    ReaderTimings timings_;
    DiagnosticSink errSink_;
};

class QOV_EXPORT NmeaTcpReader : public NmeaReaderService {
    Q_OBJECT
public:
    NmeaTcpReader(QString host, int port, ReaderTimings timings = {});
    ~NmeaTcpReader() override;
    bool isConnected() override;
    void setConnectionDiagnosticSink(DiagnosticSink sink) { errSink_ = std::move(sink); }
    // Passes without data since the last data, sentence sent or connect.
    int idlePasses() const { return idlePasses_; }

public slots:
    void doWork() override;

private:
    void connectToHost();
    void readSocket();
    bool writePending();
    void reportError(int code, const QString& text);
    void closeSocket();

    QString host_;
    int port_;
    std::unique_ptr<QTcpSocket> socket_;
    int idlePasses_ = 0;
    int64_t bytesThisConnection_ = 0;
    ReaderTimings timings_;
    DiagnosticSink errSink_;
};

class QOV_EXPORT NmeaUdpReader : public NmeaReaderService {
    Q_OBJECT
public:
    explicit NmeaUdpReader(int port, UdpInputFilter filter = {}, ReaderTimings timings = {});
    ~NmeaUdpReader() override;
    bool isConnected() override { return false; }
    void setConnectionDiagnosticSink(DiagnosticSink sink) { errSink_ = std::move(sink); }

public slots:
    void doWork() override;

private:
    bool openSocket();
    void receiveLoop();
    void reportError(int code, const QString& text);
    void closeSocket();

    int port_;
    UdpInputFilter filter_;
    std::unique_ptr<QUdpSocket> socket_;
    QSet<QString> refusedSendersLogged_;
    ReaderTimings timings_;
    DiagnosticSink errSink_;
};

// The interface type of the UDP sender.
class QOV_EXPORT NmeaUdpSender : public NmeaReaderService {
    Q_OBJECT
public:
    using NmeaReaderService::NmeaReaderService;
};

class QOV_EXPORT NmeaUdpSenderImpl : public NmeaUdpSender {
    Q_OBJECT
public:
    NmeaUdpSenderImpl(QString host, int port, ReaderTimings timings = {});
    ~NmeaUdpSenderImpl() override;
    bool isConnected() override { return false; }
    void setConnectionDiagnosticSink(DiagnosticSink sink) { errSink_ = std::move(sink); }

public slots:
    void doWork() override;

private:
    bool openSocket();
    bool sendPending();
    void reportError(int code, const QString& text);
    void closeSocket();

    QString host_;
    int port_;
    std::unique_ptr<QUdpSocket> socket_;
    QHostAddress destination_;
    ReaderTimings timings_;
    DiagnosticSink errSink_;
};

} // namespace nmea
