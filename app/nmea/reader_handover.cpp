#include "app/nmea/reader_handover.hpp"

#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace nmea {

HandoverReceiver::~HandoverReceiver() = default;

struct ReaderHandover::State {
    std::mutex mutex;
    QObject* context = nullptr; // null once detached: nothing more is posted or delivered
    HandoverReceiver* receiver = nullptr;

    bool hasFix = false;
    HandedFix fix;
    // The time of the fix last taken: a repeat of it replaced by a newer
    // fix loses nothing.
    bool tookFix = false;
    qint64 takenFixTimeMs = 0;
    // The newest reading of each kind (a record holds one sentence's
    // kinds; a wind reading is apparent or true), in order of arrival.
    std::vector<InstrumentsDataSharedPtr> instruments;
    // The newest message of each key, in the order of their newest arrival.
    std::list<std::pair<uint64_t, AisMsgSharedPtr>> ais;
    std::unordered_map<uint64_t, std::list<std::pair<uint64_t, AisMsgSharedPtr>>::iterator> aisByKey;
    uint64_t uniqueKeys = 0;

    bool posted = false; // a delivery is on its way
    QElapsedTimer sinceDelivery;
    Counts counts;

    // The flood report: what was told already, what the last quiet check saw.
    bool reportArmed = false;
    uint64_t toldReplaced = 0, toldDropped = 0, seenReplaced = 0, seenDropped = 0;
};

namespace {

using StatePtr = std::shared_ptr<ReaderHandover::State>;

// Messages that carry a target's state replace the earlier one of the same
// target and kind; any other message (safety texts, binary messages, what
// failed to decode) is kept for itself.
uint64_t aisKey(ReaderHandover::State& s, const ais::AisMsg& m) {
    int part = 0;
    switch (m.messageType) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 11: case 18: case 19: case 21: case 27:
        break;
    case 24:
        if (const auto* d = m.as<ais::StaticDataReport>()) part = d->partNumber & 1;
        break;
    default:
        return (uint64_t(1) << 63) | ++s.uniqueKeys;
    }
    if (!m.ok()) return (uint64_t(1) << 63) | ++s.uniqueKeys;
    return (uint64_t(uint32_t(m.mmsi)) << 16) | (uint64_t(m.messageType & 0xff) << 1) | uint64_t(part);
}

void tellFlood(ReaderHandover::State& s) {
    const uint64_t replaced = s.counts.fixesReplaced - s.toldReplaced;
    const uint64_t dropped = s.counts.aisDropped - s.toldDropped;
    if (replaced == 0 && dropped == 0) return;
    qov::warningFormatted("NMEA feed faster than the window takes it: %llu fixes replaced by newer ones and %llu AIS "
                          "messages dropped before they were shown",
                          static_cast<unsigned long long>(replaced), static_cast<unsigned long long>(dropped));
    s.toldReplaced = s.counts.fixesReplaced;
    s.toldDropped = s.counts.aisDropped;
}

void checkFloodOver(const StatePtr& s) {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->context) return;
    if (s->counts.fixesReplaced == s->seenReplaced && s->counts.aisDropped == s->seenDropped) {
        tellFlood(*s);
        s->reportArmed = false;
        return;
    }
    s->seenReplaced = s->counts.fixesReplaced;
    s->seenDropped = s->counts.aisDropped;
    QTimer::singleShot(ReaderHandover::kFloodReportQuietMs, s->context, [s] { checkFloodOver(s); });
}

void deliver(const StatePtr& s) {
    HandedFix fix;
    bool hasFix = false;
    std::vector<InstrumentsDataSharedPtr> instruments;
    std::vector<AisMsgSharedPtr> messages;
    HandoverReceiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->context) return;
        if (s->sinceDelivery.isValid()) {
            const qint64 since = s->sinceDelivery.elapsed();
            if (since < ReaderHandover::kMinDeliverySpacingMs) {
                QTimer::singleShot(int(ReaderHandover::kMinDeliverySpacingMs - since), s->context,
                                   [s] { deliver(s); });
                return;
            }
        }
        hasFix = std::exchange(s->hasFix, false);
        fix = s->fix;
        instruments.swap(s->instruments);
        messages.reserve(s->ais.size());
        for (auto& entry : s->ais) messages.push_back(std::move(entry.second));
        s->ais.clear();
        s->aisByKey.clear();
        s->posted = false;
        s->sinceDelivery.start();
        ++s->counts.deliveries;
        if (hasFix) {
            ++s->counts.fixesDelivered;
            s->tookFix = true;
            s->takenFixTimeMs = fix.fixTimeMs;
        }
        s->counts.aisDelivered += messages.size();
        receiver = s->receiver;
        const bool lost = s->counts.fixesReplaced != s->toldReplaced || s->counts.aisDropped != s->toldDropped;
        if (lost && !s->reportArmed) {
            s->reportArmed = true;
            s->seenReplaced = s->counts.fixesReplaced;
            s->seenDropped = s->counts.aisDropped;
            QTimer::singleShot(ReaderHandover::kFloodReportQuietMs, s->context, [s] { checkFloodOver(s); });
        }
    }
    if (!receiver) return;
    if (!messages.empty())
        qov::callGuarded("ReaderHandover: AIS messages", [&] { receiver->takeAisMessages(messages); });
    for (const InstrumentsDataSharedPtr& reading : instruments)
        qov::callGuarded("ReaderHandover: instruments", [&] { receiver->takeInstruments(reading); });
    if (hasFix) qov::callGuarded("ReaderHandover: fix", [&] { receiver->takeFix(fix); });
}

// With the state's lock held.
void postDelivery(const StatePtr& s) {
    if (s->posted || !s->context) return;
    s->posted = true;
    QMetaObject::invokeMethod(s->context, [s] { deliver(s); }, Qt::QueuedConnection);
}

void offerFixTo(const StatePtr& s, const HandedFix& fix) {
    std::lock_guard<std::mutex> lock(s->mutex);
    ++s->counts.fixesOffered;
    const bool repeat = s->tookFix && s->fix.fixTimeMs == s->takenFixTimeMs;
    if (s->hasFix && s->fix.fixTimeMs != fix.fixTimeMs && !repeat) ++s->counts.fixesReplaced;
    s->fix = fix;
    s->hasFix = true;
    postDelivery(s);
}

void offerAisTo(const StatePtr& state, AisMsgSharedPtr message) {
    if (!message) return;
    ReaderHandover::State& s = *state;
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counts.aisOffered;
    const uint64_t key = aisKey(s, *message);
    if (auto it = s.aisByKey.find(key); it != s.aisByKey.end()) s.ais.erase(it->second);
    s.ais.emplace_back(key, std::move(message));
    s.aisByKey[key] = std::prev(s.ais.end());
    if (s.ais.size() > ReaderHandover::kMaxPendingAisMessages) {
        s.aisByKey.erase(s.ais.front().first);
        s.ais.pop_front();
        ++s.counts.aisDropped;
    }
    postDelivery(state);
}

void offerInstrumentsTo(const StatePtr& s, InstrumentsDataSharedPtr data) {
    if (!data) return;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto& pending = s->instruments;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if ((*it)->sentenceKinds == data->sentenceKinds && (*it)->windReference == data->windReference) {
            pending.erase(it);
            break;
        }
    }
    pending.push_back(std::move(data));
    postDelivery(s);
}

StatePtr makeState(QObject* context, HandoverReceiver* receiver) {
    auto s = std::make_shared<ReaderHandover::State>();
    s->context = context;
    s->receiver = receiver;
    return s;
}

} // namespace

ReaderHandover::ReaderHandover(QObject* context, HandoverReceiver* receiver)
    : state_(makeState(context, receiver)), context_(context), receiver_(receiver) {}

ReaderHandover::~ReaderHandover() { detach(); }

void ReaderHandover::attach(NmeaReaderService* reader, int kinds) {
    detach();
    state_ = makeState(context_, receiver_);
    if (!reader) return;
    // Direct: the offers run on the reader's thread, before anything is
    // queued to the receiving one. The lambdas hold the state, not this.
    const StatePtr s = state_;
    if (kinds & Fixes)
        connections_.push_back(QObject::connect(
                reader, &NmeaReaderService::gpsLocationReceived, reader,
                [s](double longitude, double latitude, double altitude, double speed, qint64 fixTimeMs) {
                    offerFixTo(s, HandedFix{longitude, latitude, altitude, speed, fixTimeMs});
                },
                Qt::DirectConnection));
    if (kinds & AisMessages)
        connections_.push_back(QObject::connect(
                reader, &NmeaReaderService::aisMessageReceived, reader,
                [s](AisMsgSharedPtr message) { offerAisTo(s, std::move(message)); }, Qt::DirectConnection));
    if (kinds & Instruments)
        connections_.push_back(QObject::connect(
                reader, &NmeaReaderService::rawInstrumentsDataReceived, reader,
                [s](InstrumentsDataSharedPtr data) { offerInstrumentsTo(s, std::move(data)); }, Qt::DirectConnection));
}

void ReaderHandover::detach() {
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    std::lock_guard<std::mutex> lock(state_->mutex);
    tellFlood(*state_);
    state_->context = nullptr;
    state_->receiver = nullptr;
    state_->hasFix = false;
    state_->ais.clear();
    state_->aisByKey.clear();
    state_->instruments.clear();
}

void ReaderHandover::offerFix(const HandedFix& fix) { offerFixTo(state_, fix); }
void ReaderHandover::offerAisMessage(AisMsgSharedPtr message) { offerAisTo(state_, std::move(message)); }
void ReaderHandover::offerInstruments(InstrumentsDataSharedPtr data) { offerInstrumentsTo(state_, std::move(data)); }

ReaderHandover::Counts ReaderHandover::counts() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->counts;
}

} // namespace nmea
