#include "app/nmea/nmea_connection_readers.hpp"

#include "app/core/app_log.hpp"
#include "app/core/monotonic_clock.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace nmea {

void writeDiagnosticToStderr(const std::string& line) { qov::warningText(line); }

namespace {

// Sleeps `ms`, waking early when the reader is told to stop, so that a stop
// never waits out a long pause.
void pause(const NmeaReaderService& reader, int ms) {
    QDeadlineTimer deadline(ms);
    while (!reader.isStopRequested()) {
        qint64 left = deadline.remainingTime();
        if (left <= 0) return;
        QThread::msleep(unsigned(std::min<qint64>(left, 20)));
    }
}

// Writes every queued sentence with "\r\n" through `write` (the count written
// or -1) and clears the queue; a short write is printed and its sentence is
// lost. True when at least one sentence went out.
bool writeQueue(NmeaReaderService& reader, const std::function<qint64(const QByteArray&)>& write,
                const DiagnosticSink& sink) {
    bool any = false;
    for (const std::string& s : reader.takeQueuedSentences()) {
        QByteArray line = QByteArray::fromStdString(s) + "\r\n";
        qint64 n = write(line);
        if (n != line.size()) {
            if (sink) sink("error writing to socket." + std::to_string(n) + ":" + std::to_string(errno));
        } else {
            any = true;
        }
    }
    return any;
}

// The first IPv4 address of `host` (a literal address or a name); null when
// it does not resolve.
QHostAddress resolveIpv4(const QString& host) {
    QHostAddress literal;
    if (literal.setAddress(host)) return literal;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
    return QHostAddress();
}

// Runs one pass of a loop; an escaping exception is reported with `code` 4
// and the pass's pause follows, so a failing pass cannot spin.
template <class Pass, class Report>
void guardedPass(const NmeaReaderService& reader, const ReaderTimings& t, Pass pass, Report report,
                 const char* text) {
    try {
        pass();
    } catch (...) {
        try {
            report(LoopExceptionError, QString::fromLatin1(text));
        } catch (...) {
        }
        pause(reader, t.failedOpenPauseMs);
    }
}

// What stands at a port's path, a link followed. The system's texts for a
// path that is no device ("Inappropriate ioctl for device") and for a device
// that hung up (a stale error) tell a user nothing; this tells them apart.
enum class AtPath { Nothing, Device, NoDevice, Unknown };
const QString kDeviceGoneText = QStringLiteral("the device is gone (unplugged or closed)");

AtPath whatIsAt(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? AtPath::Nothing : AtPath::Unknown;
    return S_ISCHR(st.st_mode) ? AtPath::Device : AtPath::NoDevice;
}

// Waits up to `ms` for data on `port` in short slices, so that a stop is
// seen at once however long a quiet device stays quiet (a stopped reader
// must let go of its port: another reader, or the next start, opens it).
// The port's error afterwards is as after one wait of `ms`: a time-out
// when nothing came.
bool waitForData(QSerialPort& port, const NmeaReaderService& reader, int ms) {
    constexpr qint64 kSliceMs = 100;
    QDeadlineTimer deadline(ms);
    while (!reader.isStopRequested()) {
        const qint64 left = deadline.remainingTime(); // -1: no end
        if (port.waitForReadyRead(int(left < 0 ? kSliceMs : std::min(left, kSliceMs)))) return true;
        if (port.error() != QSerialPort::TimeoutError || deadline.hasExpired()) return false;
        port.clearError();
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- serial

SerialPortReader::SerialPortReader(QString portName, int baudRate, int openMode, bool emitData,
                                   ReaderTimings timings)
    : NmeaReaderService(emitData),
      portName_(std::move(portName)),
      baudRate_(baudRate),
      openMode_(openMode),
      timings_(timings),
      errSink_(writeDiagnosticToStderr) {}

SerialPortReader::~SerialPortReader() {
    qov::traceText("SerialPortReader::~SerialPortReader()");
    closePort();
}

bool SerialPortReader::isConnected() { return port_ != nullptr; }

void SerialPortReader::closePort() {
    if (!port_) return;
    try {
        port_->close();
    } catch (...) {
    }
    port_.reset();
}

void SerialPortReader::reportError(int code, const QString& text) {
    connectionDiagnostic(errSink_, text);
    closePort();
    emit connectionError(code, text);
}

void SerialPortReader::openPort() {
    port_ = std::make_shared<QSerialPort>(portName_);
    port_->setBaudRate(baudRate_);
    QIODevice::OpenMode mode = openMode_ == NmeaReadWriteMode ? QIODevice::ReadWrite
                               : openMode_ == NmeaWriteOnlyMode ? QIODevice::WriteOnly
                                                                : QIODevice::ReadOnly;
    if (port_->open(mode)) {
        wasOpen_ = true;
        connectionStarted();
        emit connectionSuccessful();
        return;
    }
    const AtPath at = whatIsAt(portName_);
    const QString why = at == AtPath::NoDevice              ? QStringLiteral("it is not a serial device")
                        : at == AtPath::Nothing && wasOpen_ ? kDeviceGoneText
                                                            : port_->errorString();
    reportError(ConnectionOpenError, "Failed to open port " + portName_ + ", error: " + why);
}

void SerialPortReader::readPort() {
    QByteArray data;
    for (int round = 0; round < 2 && port_; ++round) {
        data += port_->readAll();
        QSerialPort::SerialPortError e = port_->error();
        // A wait that ended without data is no failure of the port.
        if (e == QSerialPort::TimeoutError) {
            port_->clearError();
            e = QSerialPort::NoError;
        }
        if (e != QSerialPort::NoError) {
            // Once the port is closed, a device that went away has left
            // its path.
            QString why = port_->errorString();
            closePort();
            if (whatIsAt(portName_) == AtPath::Nothing) why = kDeviceGoneText;
            reportError(ConnectionReadError,
                        "An I/O error occurred while reading the data from port " + portName_ + ", error: " + why);
            break;
        }
        if (!data.isEmpty()) break;
        // A failed wait with an error is reported by the next round; one
        // that returns at once without any (nothing to wait on) pauses, so
        // the loop cannot spin.
        if (!waitForData(*port_, *this, timings_.serialWaitMs) && port_->error() == QSerialPort::NoError)
            pause(*this, timings_.receiveTimeoutMs);
    }
    handleReceivedBytes(data);
}

bool SerialPortReader::writePending() {
    if (!port_) return false;
    QSerialPort* p = port_.get();
    return writeQueue(
        *this,
        [p, this](const QByteArray& line) {
            qint64 n = p->write(line);
            if (n > 0) p->waitForBytesWritten(timings_.writeTimeoutMs);
            return n;
        },
        errSink_);
}

void SerialPortReader::doWork() {
    while (!isStopRequested()) {
        guardedPass(
            *this, timings_,
            [this] {
                emit readerIsAlive(isConnected() ? ConnectedToNmeaPeer : DisconnectedFromNmeaPeer);
                if (!port_) openPort();
                if (port_) {
                    readPort();
                    writePending();
                } else {
                    pause(*this, timings_.failedOpenPauseMs);
                }
            },
            [this](int c, const QString& t) { reportError(c, t); }, "SerialPortReader::doWork exception");
    }
    closePort();
    flushDiagnostics(errSink_);
    emit finished();
}

// ---------------------------------------------------------------- TCP

NmeaTcpReader::NmeaTcpReader(QString host, int port, ReaderTimings timings)
    : NmeaReaderService(true), host_(std::move(host)), port_(port), timings_(timings),
      errSink_(writeDiagnosticToStderr) {}

NmeaTcpReader::~NmeaTcpReader() {
    qov::traceText("NmeaTcpReader::~NmeaTcpReader()");
    closeSocket();
}

bool NmeaTcpReader::isConnected() { return socket_ != nullptr; }

void NmeaTcpReader::closeSocket() {
    if (!socket_) return;
    socket_->abort();
    socket_.reset();
}

void NmeaTcpReader::reportError(int code, const QString& text) {
    connectionDiagnostic(errSink_, text);
    closeSocket();
    emit connectionError(code, text);
}

void NmeaTcpReader::connectToHost() {
    const QHostAddress address = resolveIpv4(host_);
    if (address.isNull()) {
        reportError(ConnectionOpenError, "ERROR, no such host as " + host_);
        return;
    }
    socket_ = std::make_unique<QTcpSocket>();
    // A bounded read buffer leaves what the decoder has not caught up with
    // in the kernel, so a fast sender is slowed down instead of filling
    // memory.
    socket_->setReadBufferSize(2 * kReceiveBufferBytes);
    socket_->connectToHost(address, quint16(port_));
    if (!socket_->waitForConnected(timings_.tcpConnectTimeoutMs)) {
        connectionDiagnostic(errSink_, "::connect failed with " + QString::number(int(socket_->error())) + " (" +
                               socket_->errorString() + ")");
        reportError(ConnectionOpenError, "ERROR connecting to " + host_ + ":" + QString::number(port_));
        return;
    }
    // A new connection starts with a clean idle count, so one idle reconnect
    // does not make every later quiet pass reconnect again.
    idlePasses_ = 0;
    bytesThisConnection_ = 0;
    connectionStarted();
    emit connectionSuccessful();
}

bool NmeaTcpReader::writePending() {
    QTcpSocket* s = socket_.get();
    return writeQueue(
        *this,
        [s, this](const QByteArray& line) {
            qint64 n = s->write(line);
            if (n > 0) s->waitForBytesWritten(timings_.writeTimeoutMs);
            return n;
        },
        errSink_);
}

void NmeaTcpReader::readSocket() {
    if (writePending()) idlePasses_ = 0;
    QByteArray got;
    bool closed = false;
    while (socket_ && got.size() < kTcpPassBytes) {
        if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(timings_.receiveTimeoutMs)) {
            const QAbstractSocket::SocketError e = socket_->error();
            if (e == QAbstractSocket::SocketTimeoutError && socket_->state() == QAbstractSocket::ConnectedState)
                break; // no data yet
            if (e == QAbstractSocket::RemoteHostClosedError || socket_->state() != QAbstractSocket::ConnectedState) {
                closed = true; // a receive of 0 bytes: the peer closed
                break;
            }
            connectionDiagnostic(errSink_, "recv failed with " + QString::number(int(e)) + " (" + socket_->errorString() + ")");
            reportError(ConnectionReadError, "ERROR reading from socket" + QString::number(-1));
            break;
        }
        QByteArray part = socket_->read(kReceiveBufferBytes);
        if (part.isEmpty()) continue;
        got += part;
    }
    bytesThisConnection_ += got.size();
    if (!got.isEmpty())
        idlePasses_ = 0;
    else if (!closed && socket_) {
        ++idlePasses_;
        pause(*this, timings_.tcpIdlePauseMs);
    }
    handleReceivedBytes(got);
    if (closed) {
        // Reconnect on the next pass; a peer that closed without sending
        // anything gets the failed-connect pause first, so that a server
        // that accepts and hangs up at once is not hammered.
        const bool gaveData = bytesThisConnection_ > 0;
        closeSocket();
        if (!gaveData) pause(*this, timings_.failedOpenPauseMs);
    }
}

void NmeaTcpReader::doWork() {
    while (!isStopRequested()) {
        guardedPass(
            *this, timings_,
            [this] {
                if (idlePasses_ >= timings_.tcpIdlePassesBeforeReconnect && socket_) closeSocket();
                emit readerIsAlive(isConnected() ? ConnectedToNmeaPeer : DisconnectedFromNmeaPeer);
                if (!socket_) connectToHost();
                if (socket_)
                    readSocket();
                else
                    pause(*this, timings_.failedOpenPauseMs);
            },
            [this](int c, const QString& t) { reportError(c, t); }, "NmeaTcpReader::doWork exception");
    }
    closeSocket();
    flushDiagnostics(errSink_);
    emit finished();
}

// ---------------------------------------------------------------- UDP in

NmeaUdpReader::NmeaUdpReader(int port, UdpInputFilter filter, ReaderTimings timings)
    : NmeaReaderService(true), port_(port), filter_(std::move(filter)), timings_(timings),
      errSink_(writeDiagnosticToStderr) {}

NmeaUdpReader::~NmeaUdpReader() {
    qov::traceText("NmeaUdpReader::~NmeaUdpReader()");
    closeSocket();
}

void NmeaUdpReader::closeSocket() {
    if (!socket_) return;
    socket_->abort();
    socket_.reset();
}

void NmeaUdpReader::reportError(int code, const QString& text) {
    connectionDiagnostic(errSink_, text);
    if (code == ConnectionOpenError || code == ConnectionReadError || code == LoopExceptionError) closeSocket();
    emit connectionError(code, text);
}

bool NmeaUdpReader::openSocket() {
    socket_ = std::make_unique<QUdpSocket>();
    QHostAddress local = QHostAddress(QHostAddress::AnyIPv4);
    if (filter_.enabled && !filter_.interfaceAddress.isNull()) local = filter_.interfaceAddress;
    if (!socket_->bind(local, quint16(port_), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        connectionDiagnostic(errSink_, "bind failed with " + QString::number(int(socket_->error())) + " (" +
                               socket_->errorString() + ")");
        reportError(ConnectionOpenError, "ERROR on binding");
        return false;
    }
    return true;
}

void NmeaUdpReader::receiveLoop() {
    int status = UnknownConnectionStatus;
    // On the monotonic clock, which counts a stall and a sleep too.
    int64_t lastDataMs = qov::monotonicNowMs();
    // The silence is told once; data that comes back and stops again makes
    // a new silence, told again.
    bool silenceTold = false;
    do {
        guardedPass(
            *this, timings_,
            [&] {
                emit readerIsAlive(status);
                bool received = false;
                if (socket_->hasPendingDatagrams() || socket_->waitForReadyRead(timings_.receiveTimeoutMs)) {
                    while (socket_->hasPendingDatagrams()) {
                        const QNetworkDatagram d = socket_->receiveDatagram(kReceiveBufferBytes);
                        if (!d.isValid() || d.data().isEmpty()) continue;
                        if (!filter_.accepts(d.senderAddress())) {
                            const QString who = d.senderAddress().toString();
                            if (refusedSendersLogged_.size() < 64 && !refusedSendersLogged_.contains(who)) {
                                refusedSendersLogged_.insert(who);
                                connectionDiagnostic(errSink_, "UDP datagram from " + who + " refused by the input filter");
                            }
                            continue;
                        }
                        lastDataMs = qov::monotonicNowMs();
                        if (silenceTold) clearStandingError();
                        silenceTold = false;
                        // Told once when the input starts, and again only
                        // after a silence or a receive failure lost it.
                        if (status != ConnectedToNmeaPeer) {
                            status = ConnectedToNmeaPeer;
                            connectionStarted();
                            emit connectionSuccessful();
                        }
                        handleReceivedDatagram(d.data(), d.senderAddress().toString() + QLatin1Char(':') +
                                                             QString::number(d.senderPort()));
                        received = true;
                    }
                } else if (socket_->error() != QAbstractSocket::SocketTimeoutError) {
                    connectionDiagnostic(errSink_, "recvfrom failed with " + QString::number(int(socket_->error())));
                    emit connectionError(UdpReceiveError, QStringLiteral("ERROR in recvfrom."));
                    status = DisconnectedFromNmeaPeer;
                    // A socket that fails at once must not make this loop spin.
                    pause(*this, timings_.receiveTimeoutMs);
                }
                if (received) return;
                if (!silenceTold && qov::monotonicNowMs() - lastDataMs >= timings_.udpSilenceMs) {
                    silenceTold = true;
                    const QString text = QStringLiteral("UDP Message has not been received for more than 3 minutes.");
                    setStandingError(UdpSilenceError, text);
                    emit connectionError(UdpSilenceError, text);
                    status = DisconnectedFromNmeaPeer;
                }
            },
            [this](int c, const QString& t) {
                connectionDiagnostic(errSink_, t);
                emit connectionError(c, t);
            },
            "NmeaUdpReader::doWork exception");
    } while (!isStopRequested());
}

void NmeaUdpReader::doWork() {
    while (!isStopRequested()) {
        if (openSocket()) break;
        pause(*this, timings_.failedOpenPauseMs);
    }
    if (socket_) receiveLoop();
    closeSocket();
    flushDiagnostics(errSink_);
    emit finished();
}

// ---------------------------------------------------------------- UDP out

NmeaUdpSenderImpl::NmeaUdpSenderImpl(QString host, int port, ReaderTimings timings)
    : NmeaUdpSender(true), host_(std::move(host)), port_(port), timings_(timings),
      errSink_(writeDiagnosticToStderr) {}

NmeaUdpSenderImpl::~NmeaUdpSenderImpl() {
    qov::traceText("NmeaUdpSenderImpl::~NmeaUdpSenderImpl()");
    closeSocket();
}

void NmeaUdpSenderImpl::closeSocket() {
    if (!socket_) return;
    socket_->abort();
    socket_.reset();
}

void NmeaUdpSenderImpl::reportError(int code, const QString& text) {
    connectionDiagnostic(errSink_, text);
    closeSocket();
    emit connectionError(code, text);
}

bool NmeaUdpSenderImpl::openSocket() {
    destination_ = resolveIpv4(host_);
    if (destination_.isNull()) {
        reportError(ConnectionOpenError, "ERROR, no such host as " + host_);
        return false;
    }
    socket_ = std::make_unique<QUdpSocket>();
    if (!socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        reportError(ConnectionOpenError, QStringLiteral("ERROR creating SOCK_DGRAM socket"));
        return false;
    }
    return true;
}

bool NmeaUdpSenderImpl::sendPending() {
    if (!socket_) return false;
    QUdpSocket* s = socket_.get();
    return writeQueue(
        *this, [s, this](const QByteArray& line) { return s->writeDatagram(line, destination_, quint16(port_)); },
        errSink_);
}

void NmeaUdpSenderImpl::doWork() {
    while (!isStopRequested()) {
        if (openSocket()) break;
        pause(*this, timings_.failedOpenPauseMs);
    }
    while (socket_ && !isStopRequested()) {
        bool sent = false;
        try {
            sent = sendPending();
        } catch (...) {
            connectionDiagnostic(errSink_, "NmeaUdpSenderImpl::doWork exception");
        }
        if (!sent) pause(*this, timings_.udpSenderIdlePauseMs);
    }
    closeSocket();
    flushDiagnostics(errSink_);
    emit finished();
}

} // namespace nmea
