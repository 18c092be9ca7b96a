/*
 * Keeps one reader and one thread per connection key, in two lists guarded by one mutex: entries_
 * for running readers, retired_ for those told to stop whose threads may still be winding down. A
 * start hands back the running reader of the key or makes a new one; a stop moves the entry to
 * retired_. Finished threads are joined and deleted during later starts and stops, while a
 * shutdown empties both lists and joins everything. Functions ending in Locked expect the caller
 * to hold mutex_, which cannot be locked twice by one thread.
 */
#include "app/nmea/nmea_service_registry.hpp"

#include "app/core/app_log.hpp"
#include "app/core/nmea_connection.hpp"
#include "app/nmea/nmea_settings.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace nmea {

// Type 1 with " Host " and 10110 gives "1|host|10110"; type 2 with any address and 10110 gives
// "2||10110". Serial names keep their case, so "COM3" and "com3" are two keys.
QString nmeaServiceKey(int type, const QString& address, int portOrBaud) {
    QString a = address.trimmed();
    if (type == UdpInConnection) a.clear();
    if (type == TcpConnection || type == UdpOutConnection) a = a.toLower();
    return QString::number(type) + '|' + a + '|' + QString::number(portOrBaud);
}

namespace {

// An empty result means the connection is acceptable. Network types have their port checked first,
// so TCP with port 0 and no host is refused for the port.
QString refusal(int type, const QString& address, int number) {
    switch (type) {
    case SerialConnection:
        if (address.trimmed().isEmpty()) return QStringLiteral("NMEA connection refused: no serial port name");
        if (number < 1) return "NMEA connection refused: baud rate " + QString::number(number) + " is not valid";
        return QString();
    case TcpConnection:
    case UdpInConnection:
    case UdpOutConnection:
        if (!isValidPort(number))
            return "NMEA connection refused: port " + QString::number(number) + " is outside 1-65535";
        if (type != UdpInConnection && address.trimmed().isEmpty())
            return QStringLiteral("NMEA connection refused: no host");
        return QString();
    default:
        return "NMEA connection refused: unknown connection type " + QString::number(type);
    }
}

void shutdownAtExit() { NmeaServiceRegistry::instance().shutdown(); }

} // namespace

NmeaServiceRegistry& NmeaServiceRegistry::instance() {
    // Never destroyed: reader threads may still be running while statics go.
    static NmeaServiceRegistry* r = new NmeaServiceRegistry;
    return *r;
}

NmeaServiceRegistry::NmeaServiceRegistry() {
    // The settings stop the reader of a connection they replace or drop.
    qov::setNmeaServiceStopFunction([this](int type, const QString& address, int portOrBaud) {
        return stop(type, address, portOrBaud);
    });
}

NmeaServiceRegistry::~NmeaServiceRegistry() { shutdown(); }

void NmeaServiceRegistry::setTimings(const ReaderTimings& timings) {
    std::lock_guard<std::mutex> lock(mutex_);
    timings_ = timings;
}

void NmeaServiceRegistry::setClock(std::function<int64_t()> nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(nowMs);
}

size_t NmeaServiceRegistry::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

// Joins only threads that already report finished, so the lock is not held for a running reader.
// Erasing the entry drops the registry's share of the reader, which lives on while a caller still
// holds one.
void NmeaServiceRegistry::reapFinishedLocked() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->thread->isFinished()) {
            it->thread->wait();
            delete it->thread;
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

// A reader told to stop lets go of its serial port within a moment; a new
// reader of the same port (another baud rate) that tried to open it before
// would fail on the port's lock and tell its users so. Waits for that
// moment, a bounded time.
void NmeaServiceRegistry::awaitRetiredPortLocked(const QString& serialPort) {
    constexpr int kPortHandOverMs = 3000;
    // Going from COM3 at 4800 to COM3 at 9600 changes the key, so only the port name links the two
    // readers. The limit applies to each matching entry, and mutex_ stays held meanwhile, so other
    // registry calls wait too.
    for (const Entry& e : retired_)
        if (e.serialPort == serialPort) e.thread->wait(QDeadlineTimer(kPortHandOverMs));
    reapFinishedLocked();
}

std::shared_ptr<NmeaReaderService> NmeaServiceRegistry::start(int type, const QString& address, int portOrBaud,
                                                              int openMode, QString* error) {
    const QString why = refusal(type, address, portOrBaud);
    if (!why.isEmpty()) {
        writeDiagnosticToStderr(why.toStdString());
        if (error) *error = why;
        return nullptr;
    }
    const QString key = nmeaServiceKey(type, address, portOrBaud);
    // Lookup and insertion share one hold of the lock, so two threads asking for the same
    // connection at once get one reader.
    std::lock_guard<std::mutex> lock(mutex_);
    reapFinishedLocked();
    for (const Entry& e : entries_)
        if (e.key == key) return e.reader;

    std::shared_ptr<NmeaReaderService> reader;
    const QString addr = address.trimmed();
    switch (type) {
    case SerialConnection:
        awaitRetiredPortLocked(addr);
        reader = std::make_shared<SerialPortReader>(addr, portOrBaud, openMode, true, timings_);
        break;
    case TcpConnection:
        reader = std::make_shared<NmeaTcpReader>(addr, portOrBaud, timings_);
        break;
    case UdpInConnection:
        reader = std::make_shared<NmeaUdpReader>(portOrBaud, udpInputFilter(), timings_);
        break;
    case UdpOutConnection:
        reader = std::make_shared<NmeaUdpSenderImpl>(addr, portOrBaud, timings_);
        break;
    default:
        return nullptr;
    }
    if (clock_) reader->setClock(clock_);
    // The thread gets a plain pointer; the entry's shared pointer keeps the reader alive until
    // that thread has been joined.
    NmeaReaderService* raw = reader.get();
    QThread* thread = QThread::create([raw] {
        raw->doWork();
        // The reader is deleted by the registry once this thread is over,
        // on whichever thread that happens.
        raw->moveToThread(nullptr);
    });
    // Comes before the thread starts and on the creating thread, since Qt lets an object be moved
    // only from the thread it belongs to.
    raw->moveToThread(thread);
    entries_.push_back(Entry{key, reader, thread, type == SerialConnection ? addr : QString()});
    thread->start(QThread::InheritPriority);

    // Readers stop and are joined while the application object still
    // exists: once per application object (a later one needs its own hook),
    // and once more at process exit for a program whose application object
    // is never destroyed.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(shutdownAtExit); });
    // hookedApp_ is a QPointer and turns null when its application object is destroyed, so a later
    // one is hooked even at the same address.
    if (QCoreApplication* app = QCoreApplication::instance(); app && hookedApp_ != app) {
        hookedApp_ = app;
        qAddPostRoutine(shutdownAtExit);
    }
    return reader;
}

bool NmeaServiceRegistry::stop(int type, const QString& address, int portOrBaud) {
    const QString key = nmeaServiceKey(type, address, portOrBaud);
    std::shared_ptr<NmeaReaderService> reader;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        qov::traceLine() << "BEFORE:" << entries_.size();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == key) {
                // Copied before the entry is moved away: this share keeps the reader alive for
                // requestStop(), which runs after the lock is released, when another call may
                // already have reaped the entry.
                reader = it->reader;
                retired_.push_back(std::move(*it));
                entries_.erase(it);
                break;
            }
        }
        qov::traceLine() << "AFTER:" << entries_.size();
        reapFinishedLocked();
    }
    if (!reader) return false;
    reader->requestStop();
    return true;
}

void NmeaServiceRegistry::sendAutoPilotSentence(std::string sentence) {
    const NmeaConnectionSummary c = autoPilotConnection();
    // Without this check start() would refuse type -1 and write a line on standard error for each
    // sentence.
    if (c.type == -1) return;
    if (auto reader = start(c.type, c.address, c.portOrBaud, c.openMode)) reader->queueSentence(std::move(sentence));
}

void NmeaServiceRegistry::shutdown() {
    std::vector<Entry> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& e : entries_) retired_.push_back(std::move(e));
        entries_.clear();
        all.swap(retired_);
    }
    // Every reader is told to stop before the first is waited for, so their endings overlap
    // instead of adding up. Both loops run without the lock; a repeated shutdown finds empty
    // lists.
    for (Entry& e : all) e.reader->requestStop();
    for (Entry& e : all) {
        e.thread->wait();
        delete e.thread;
        e.reader.reset();
    }
}

std::shared_ptr<NmeaReaderService> startNmeaService(int type, const QString& address, int portOrBaud, int openMode,
                                                    QString* error) {
    return NmeaServiceRegistry::instance().start(type, address, portOrBaud, openMode, error);
}

bool stopNmeaService(int type, const QString& address, int portOrBaud) {
    return NmeaServiceRegistry::instance().stop(type, address, portOrBaud);
}

void sendAutoPilotSentence(std::string sentence) {
    NmeaServiceRegistry::instance().sendAutoPilotSentence(std::move(sentence));
}

void shutdownNmeaServices() { NmeaServiceRegistry::instance().shutdown(); }

} // namespace nmea
