#pragma once

// The hand-over of what a reader thread decodes to an object on the GUI
// thread, without a queue that grows with the feed.
//
// A reader emits one signal per fix and per AIS message on its own thread.
// Queued straight to the GUI thread, a feed faster than the GUI (a looped
// multiplexer, any device on the network sending to the UDP port) piles up
// events without bound: the window stops answering and memory grows. The
// hand-over is attached to the reader's signals directly (it runs on the
// reader thread) and keeps only what the GUI needs:
//   - the fixes not yet taken, oldest first, at most kMaxPendingFixes of
//     them (past that the oldest go, counted); the sentences of one fix
//     (RMC, GGA and GLL of one time and place) make one entry, the newest
//     of them;
//   - the newest instrument reading of each kind (depth, wind apparent or
//     true, water temperature: a reading holds what one sentence told),
//   - the newest AIS message of each target and kind (MMSI, message type
//     and, for type 24, its part), in the order of their newest arrival, so
//     that no target's last state is lost; at most kMaxPendingAisMessages of
//     them (past that the oldest go, counted);
// and hands them over together, one delivery at a time: a new one is posted
// only once the receiver has taken the previous one, and no sooner than
// kMinDeliverySpacingMs after it. The receiver takes the fixes of a
// delivery one by one, in the order they came, within an allowance of one
// fix per kMinDeliverySpacingMs saved up to kMaxPendingFixes: a receiver of
// up to 50 fixes a second gets every fix, also after the GUI was busy for a
// while (up to kMaxPendingFixes of them at once); a faster feed gets the
// newest fixes the allowance covers, under a flood the newest one at most
// 50 times a second. Fixes dropped (a repeat of the fix last taken, the next
// sentence of a fix already taken, loses nothing and does not count) and
// AIS messages dropped are told once per flood, with their counts, when the
// flood is over.
//
// The receiving side (construction, detach, destruction and the receiver's
// calls) is the thread of `context`; the offers come from any thread.

#include "app/nmea/nmea_reader_service.hpp"
#include "engine/base/export.hpp"

#include <QMetaObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QObject;

namespace nmea {

struct HandedFix {
    double longitude = 0;
    double latitude = 0;
    double altitude = 0;
    double speed = 0;
    qint64 fixTimeMs = 0;
};

// What the receiving object takes, on its own thread.
class QOV_EXPORT HandoverReceiver {
public:
    virtual ~HandoverReceiver();
    // One fix; the fixes of one delivery oldest first, each once.
    virtual void takeFix(const HandedFix& fix) = 0;
    // Oldest first; each message the newest of its target and kind.
    virtual void takeAisMessages(const std::vector<AisMsgSharedPtr>& messages) = 0;
    // One reading; the readings of one delivery oldest first.
    virtual void takeInstruments(InstrumentsDataSharedPtr data) = 0;
};

class QOV_EXPORT ReaderHandover {
public:
    static constexpr int kMinDeliverySpacingMs = 20;
    // Some three seconds of a receiver of 20 fixes a second.
    static constexpr std::size_t kMaxPendingFixes = 64;
    static constexpr std::size_t kMaxPendingAisMessages = 10000;
    // How long a flood must be over before its counts are told.
    static constexpr int kFloodReportQuietMs = 1000;

    enum Kind { Fixes = 1, AisMessages = 2, Instruments = 4 };

    struct Counts {
        uint64_t fixesOffered = 0;
        uint64_t fixesDelivered = 0;
        uint64_t fixesReplaced = 0; // dropped for newer fixes before they were taken, repeats aside
        uint64_t aisOffered = 0;
        uint64_t aisDelivered = 0;
        uint64_t aisDropped = 0; // past kMaxPendingAisMessages
        uint64_t deliveries = 0;
    };

    // `context` lives on the receiving thread and outlives this object;
    // deliveries run there, and only while it exists.
    ReaderHandover(QObject* context, HandoverReceiver* receiver);
    ~ReaderHandover();
    ReaderHandover(const ReaderHandover&) = delete;
    ReaderHandover& operator=(const ReaderHandover&) = delete;

    // Connects to the reader's signals of the given kinds (a sum of Kind),
    // detaching from any earlier reader first.
    void attach(NmeaReaderService* reader, int kinds);
    // After this nothing more is delivered, also of what was offered before.
    void detach();

    // The offers the attached signals make; for a caller that feeds the
    // hand-over itself, on any thread while no attach or detach runs.
    void offerFix(const HandedFix& fix);
    void offerAisMessage(AisMsgSharedPtr message);
    void offerInstruments(InstrumentsDataSharedPtr data);

    Counts counts() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::vector<QMetaObject::Connection> connections_;
    QObject* context_;
    HandoverReceiver* receiver_;
};

} // namespace nmea
