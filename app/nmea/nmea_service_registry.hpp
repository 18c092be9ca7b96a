#pragma once

// The process-wide list of running NMEA connections: one reader object on
// one thread per connection, however many parts of the application use it.
// The GPS, AIS and autopilot roles that name the same connection share its
// reader and its signals.
//
// Keys are "type|address|number" with the address normalised: trimmed, host
// names in lower case, and always empty for UDP input (which listens on a
// local port only), so that COM1 at 14800 and COM11 at 4800 stay apart and a
// UDP input is found again however its address was written.
//
// Connections with a port outside 1-65535 (network types) or a baud rate
// below 1 or an empty port name (serial) are refused: no reader is made and
// the reason is returned and written on standard error.
//
// Readers are stopped through stop() (the settings call it when a connection
// changes or goes) and all at once by shutdown(), which also waits for every
// reader thread; it runs by itself when the application object is destroyed.

#include "app/nmea/nmea_connection_readers.hpp"
#include "app/nmea/nmea_reader_service.hpp"
#include "engine/base/export.hpp"

#include <mutex>
#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThread;

namespace nmea {

QOV_EXPORT QString nmeaServiceKey(int type, const QString& address, int portOrBaud);

class QOV_EXPORT NmeaServiceRegistry {
public:
    static NmeaServiceRegistry& instance();

    NmeaServiceRegistry();
    ~NmeaServiceRegistry();
    NmeaServiceRegistry(const NmeaServiceRegistry&) = delete;
    NmeaServiceRegistry& operator=(const NmeaServiceRegistry&) = delete;

    // The running reader of the connection, or a new one started on its own
    // thread. Null for an unknown type or a refused connection (`error`, when
    // given, then holds the reason). The open mode of a running reader stays.
    std::shared_ptr<NmeaReaderService> start(int type, const QString& address, int portOrBaud, int openMode,
                                             QString* error = nullptr);
    // Removes the connection and tells its reader to stop; true when one was
    // registered. Does not wait for the reader.
    bool stop(int type, const QString& address, int portOrBaud);
    // Queues one sentence (no line end) on the autopilot connection of the
    // settings, starting it when needed; dropped when none is set up.
    void sendAutoPilotSentence(std::string sentence);
    // Stops every reader and waits for all reader threads, including those
    // stopped before and still finishing.
    void shutdown();

    size_t size() const;
    // Waits used by readers created from now on (tests shorten them).
    void setTimings(const ReaderTimings& timings);
    // The wall clock (ms since the epoch) of readers created from now on
    // (NmeaReaderService::setClock; tests set the computer's clock off);
    // empty for the system's. Called on the readers' threads.
    void setClock(std::function<int64_t()> nowMs);

private:
    struct Entry {
        QString key;
        std::shared_ptr<NmeaReaderService> reader;
        QThread* thread = nullptr;
        QString serialPort; // the port a serial reader opens, else empty
    };
    void reapFinishedLocked();
    void awaitRetiredPortLocked(const QString& serialPort);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<Entry> retired_;
    ReaderTimings timings_;
    std::function<int64_t()> clock_;
    QPointer<QCoreApplication> hookedApp_;
};

// The registry's operations under their usual names.
QOV_EXPORT std::shared_ptr<NmeaReaderService> startNmeaService(int type, const QString& address, int portOrBaud,
                                                               int openMode, QString* error = nullptr);
QOV_EXPORT bool stopNmeaService(int type, const QString& address, int portOrBaud);
QOV_EXPORT void sendAutoPilotSentence(std::string sentence);
QOV_EXPORT void shutdownNmeaServices();

} // namespace nmea
