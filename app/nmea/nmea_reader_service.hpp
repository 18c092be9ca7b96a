#pragma once

// Base of every NMEA 0183 connection object (serial, TCP and UDP readers and
// the UDP sender). A subclass runs `doWork` on a thread of its own, reads raw
// bytes and hands each chunk to `handleReceivedBytes`; this class cuts them
// into lines, decodes each line once and emits one signal per position fix,
// instrument reading and completed AIS message. It also keeps the queue of
// sentences the connection writes.
//
// One bad line costs that line only: every line is decoded inside its own
// error handler, and its diagnostic goes to the diagnostic sink (standard
// output by default), each kind once with a count per minute after it
// (DiagnosticLimiter), its bytes escaped. A sentence refused (a checksum
// missing or wrong, a line that is no sentence) is also told through
// inputRefused ("sentences refused: checksum missing", "sentences refused:
// GGA: wrong number of fields (13)"), at once for a new reason and again
// every 5 s, so that the window can say why no fix or no data comes.
//
// NMEA 0183 4.x tag blocks before a sentence are checked (their own
// checksum) and passed over. A UDP datagram is a whole message: its last
// sentence ends with it (handleReceivedDatagram), unless the sender cut the
// sentence short, whose rest comes in its next datagram. The parts of a
// multi-part AIS message join only with parts from the same place: the
// same sender and, within it, the same source and sentence group its tag
// blocks name (ais::SourceAssemblers). Two receivers sending to one UDP
// port, or merged onto one stream by a multiplexer, number their messages
// each on its own, and often with the same sequential ids.
//
// A connection made to a feed that is already sending begins anywhere in
// it: its first line may be the end of a sentence or of a tag block, and
// its first AIS sentences the later parts of a message begun before it.
// Those are passed over without a refusal (said once as a diagnostic, as
// other input passed over is); the subclass says where a connection begins
// (connectionStarted), and what the last connection left unfinished (a
// line, the parts of an AIS message) is dropped there. A fix dated before
// the last one taken from the connection is not emitted (GpsFixTracker).

#include "app/nmea/ais.hpp"
#include "app/nmea/ais_sources.hpp"
#include "app/nmea/decode_errors.hpp"
#include "app/nmea/gps_fix_tracker.hpp"
#include "app/nmea/instruments.hpp"
#include "app/nmea/line_assembler.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using AisMsgSharedPtr = ais::AisMsgPtr;
using InstrumentsDataSharedPtr = nmea::InstrumentsDataSharedPtr;

Q_DECLARE_METATYPE(AisMsgSharedPtr)
Q_DECLARE_METATYPE(InstrumentsDataSharedPtr)

namespace nmea {

// Argument of readerIsAlive.
enum NmeaConnectionStatus { ConnectedToNmeaPeer = 0, DisconnectedFromNmeaPeer = 1, UnknownConnectionStatus = 2 };

// First argument of connectionError.
enum NmeaConnectionErrorType {
    ConnectionOpenError = 0,
    ConnectionReadError = 1,
    UdpSilenceError = 2,
    UdpReceiveError = 3,
    LoopExceptionError = 4,
};

// Whether fixes carry the speed read from the sentence rather than the one
// computed from successive fixes: the settings' switch, read by reader
// threads from the settings snapshot; the setter changes the setting.
QOV_EXPORT void setUseRawSpeedFromSensor(bool on);
QOV_EXPORT bool useRawSpeedFromSensor();

class QOV_EXPORT NmeaReaderService : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kMaxQueuedSentences = 2048;
    static constexpr size_t kQueueDropCount = 512;

    explicit NmeaReaderService(bool emitData, QObject* parent = nullptr);
    ~NmeaReaderService() override;

    virtual bool isConnected() = 0;

    // Called by the subclass on its thread with every chunk it read.
    void handleReceivedBytes(const QByteArray& chunk);
    // The same for a whole message (a UDP datagram) from `sender`: its last
    // sentence ends with it, line end or not, once it ends with its
    // checksum. A tail that does not (a sender that cuts its stream into
    // datagrams anywhere) is joined with the same sender's next datagram,
    // unless that one starts a sentence of its own. An IEC 61162-450 header
    // is passed over.
    void handleReceivedDatagram(const QByteArray& datagram, const QString& sender = QString());

    // Outgoing sentences (no line end); callable from any thread. When the
    // queue holds kMaxQueuedSentences or more, the oldest kQueueDropCount go.
    void queueSentence(std::string sentence);
    void queueSentences(std::vector<std::string> sentences);
    // For the writers: takes every queued sentence out, oldest first.
    std::vector<std::string> takeQueuedSentences();
    size_t queuedSentenceCount() const;

    // Stop flag, tested by doWork once per pass.
    void requestStop() { stop_.store(true); }
    bool isStopRequested() const { return stop_.load(); }

    const GpsFixTracker& fixTracker() const { return *fixTracker_; }

    // The failure the connection is in now and has told once (a UDP
    // silence), for users that attach after it was told; code -1 while
    // there is none. Callable from any thread.
    struct StandingError {
        int code = -1;
        QString text;
    };
    StandingError standingError() const;

    // Test and tool hooks: where diagnostics go, the wall clock (ms since
    // the epoch) that times the fixes whose sentences carry no time, dates
    // the GGA and GLL that no RMC dated (GpsFixTracker) and places two-digit
    // years, and the monotonic clock (ms) that paces the
    // diagnostics and refusals, which a wall clock set back must not hold.
    void setDiagnosticSink(DiagnosticSink sink);
    void setClock(std::function<int64_t()> nowMs);
    void setIntervalClock(std::function<int64_t()> nowMs);

public slots:
    virtual void doWork() = 0;

signals:
    void readerIsAlive(int currentConnectionStatus);
    void connectionError(int errorType, QString message);
    void connectionSuccessful();
    void dataReceived(QString dataRead);
    void aisMessageReceived(AisMsgSharedPtr aisMessge);
    // fixTimeMs: the receiver's time of the fix, else its receive time (ms
    // since the epoch; see GpsFixTracker).
    void gpsLocationReceived(double longitude, double latitude, double altitude, double speed, qint64 fixTimeMs);
    void finished();
    void rawInstrumentsDataReceived(InstrumentsDataSharedPtr instrData);
    void inputRefused(QString why);

protected:
    // A new connection begins (a port opened, a socket connected, the first
    // datagram after a silence): see above. Call before its first bytes.
    void connectionStarted();
    // Set when a lasting failure is told, cleared when it is over.
    void setStandingError(int code, const QString& text);
    void clearStandingError();
    void diagnostic(const std::string& line);
    // The connection objects' own diagnostics, limited like the others.
    void connectionDiagnostic(const DiagnosticSink& sink, const QString& text);
    // Says the counts of diagnostics still held (at the end of a loop).
    void flushDiagnostics(const DiagnosticSink& connectionSink);

private:
    void handleChunk(const QByteArray& chunk, bool wholeMessage);
    void endHeldTail();
    void updateReferenceYear();
    void processLine(std::string_view line);
    // Logs a refused line and tells why (inputRefused) when the reason is
    // new or was last told kRefusalRepeatMs ago.
    void refuse(std::exception_ptr error, std::string_view line);
    void refuse(const std::string& diagnosticLine);
    // Says, once per kind, that input cut by the connection's start was
    // passed over.
    void passOver(const std::string& what, std::string_view line);
    bool handleGpsSentence(const nmea0183::Sentence& sentence);
    void handleInstrumentSentence(const nmea0183::Sentence& sentence);
    void emitCompletedAisMessages();
    void dropOldestIfFull();

    std::atomic<bool> stop_{false};
    // The AIS assemblers of the byte stream, of every UDP sender and of the
    // sources and groups their tag blocks name.
    ais::SourceAssemblers ais_;
    // The sender of the bytes being read (empty for the byte stream).
    std::string currentSender_;
    LineAssembler lines_;
    // A datagram's tail waits for its sender's next datagram.
    bool heldTail_ = false;
    QString heldTailSender_;
    // The next line is the first of a connection: it may begin anywhere.
    bool firstLine_ = false;
    bool emitData_;
    std::shared_ptr<GpsFixTracker> fixTracker_;
    std::unique_ptr<RawInstrumentsData> instruments_;
    std::vector<std::string> outgoing_;
    mutable QRecursiveMutex mutex_;
    mutable QMutex standingMutex_;
    StandingError standing_;
    DiagnosticSink sink_;
    std::function<int64_t()> nowMs_;
    std::function<int64_t()> intervalMs_;
    DiagnosticLimiter decodeLimiter_, connectionLimiter_;
    static constexpr int64_t kRefusalRepeatMs = 5000;
    std::string lastRefusal_;
    int64_t lastRefusalMs_ = 0;
    // Places the two-digit years of the chunk's dates: the clock's year
    // (nmea0183::referenceYearOfClock) on the UTC day referenceDay_ (days
    // since the epoch); 0 before the first.
    int referenceYear_ = 0;
    int64_t referenceDay_ = 0;
};

} // namespace nmea
