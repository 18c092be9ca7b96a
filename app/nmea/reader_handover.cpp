#include "app/nmea/reader_handover.hpp"

#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <deque>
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

    // The fixes not yet taken, oldest first; the sentences of one fix
    // (they share its time and place) make one entry, the newest of them.
    std::deque<HandedFix> fixes;
    // The fix last taken: a repeat of it dropped for a newer fix loses
    // nothing.
    bool tookFix = false;
    HandedFix takenFix;
    // How many fixes the receiver may take in the next delivery: one more
    // every kMinDeliverySpacingMs, up to kMaxPendingFixes.
    std::size_t fixAllowance = ReaderHandover::kMaxPendingFixes;
    QElapsedTimer allowanceClock;
    qint64 allowanceAtMs = 0;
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

void postDelivery(const StatePtr& s);

// The sentences of one fix (RMC, GGA, GLL) tell its time and place alike.
// Fixes of one time at other places are fixes of their own: a receiver
// without a date in its sentences has its fixes timed when they arrive, and
// several can arrive within one millisecond.
bool sameFix(const HandedFix& a, const HandedFix& b) {
    return a.fixTimeMs == b.fixTimeMs && a.longitude == b.longitude && a.latitude == b.latitude;
}

// With the state's lock held.
bool isRepeatOfTaken(const ReaderHandover::State& s, const HandedFix& f) {
    return s.tookFix && sameFix(f, s.takenFix);
}

void dropOldestFix(ReaderHandover::State& s) {
    if (!isRepeatOfTaken(s, s.fixes.front())) ++s.counts.fixesReplaced;
    s.fixes.pop_front();
}

// The fixes waiting that count against the allowance: a repeat of the fix
// last taken (its next sentence, come after it was taken) is free.
std::size_t fixesCharged(const ReaderHandover::State& s) {
    const std::size_t n = s.fixes.size();
    return n > 0 && isRepeatOfTaken(s, s.fixes.front()) ? n - 1 : n;
}

// Moves the fixes the receiver takes now into `out`, oldest first: all that
// wait while the allowance covers them (a receiver that was busy catches up
// on every fix), else the newest the allowance covers and at least the
// newest one (a flood: the older ones are dropped and counted).
void takeFixes(ReaderHandover::State& s, std::vector<HandedFix>& out) {
    if (!s.allowanceClock.isValid()) s.allowanceClock.start();
    const qint64 now = s.allowanceClock.elapsed();
    const qint64 earned = (now - s.allowanceAtMs) / ReaderHandover::kMinDeliverySpacingMs;
    s.allowanceAtMs += earned * ReaderHandover::kMinDeliverySpacingMs;
    s.fixAllowance = std::size_t(
            std::min<qint64>(qint64(ReaderHandover::kMaxPendingFixes), qint64(s.fixAllowance) + earned));
    if (s.fixAllowance == ReaderHandover::kMaxPendingFixes) s.allowanceAtMs = now;
    const std::size_t allowed = std::max<std::size_t>(1, s.fixAllowance);
    while (fixesCharged(s) > allowed) dropOldestFix(s);
    s.fixAllowance -= std::min(s.fixAllowance, fixesCharged(s));
    out.assign(s.fixes.begin(), s.fixes.end());
    s.fixes.clear();
}

void deliver(const StatePtr& s) {
    std::vector<HandedFix> fixes;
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
        takeFixes(*s, fixes);
        instruments.swap(s->instruments);
        messages.reserve(s->ais.size());
        for (auto& entry : s->ais) messages.push_back(std::move(entry.second));
        s->ais.clear();
        s->aisByKey.clear();
        s->sinceDelivery.start();
        ++s->counts.deliveries;
        if (!fixes.empty()) {
            s->counts.fixesDelivered += fixes.size();
            s->tookFix = true;
            s->takenFix = fixes.back();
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
    // The next delivery is posted only once this one is over, so that a
    // receiver that turns the event loop while it takes a fix cannot get
    // newer fixes before the rest of these.
    struct Over {
        const StatePtr& s;
        ~Over() {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->posted = false;
            if (!s->fixes.empty() || !s->ais.empty() || !s->instruments.empty()) postDelivery(s);
        }
    } over{s};
    if (!receiver) return;
    if (!messages.empty())
        qov::callGuarded("ReaderHandover: AIS messages", [&] { receiver->takeAisMessages(messages); });
    for (const InstrumentsDataSharedPtr& reading : instruments)
        qov::callGuarded("ReaderHandover: instruments", [&] { receiver->takeInstruments(reading); });
    // Oldest first, each fix for itself; a receiver that detaches while it
    // takes one (the last mode switched off, a one-shot fix answered) gets
    // none of the rest.
    for (std::size_t k = 0; k < fixes.size(); ++k) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (!s->context) return;
        }
        qov::callGuarded("ReaderHandover: fix", [&] { receiver->takeFix(fixes[k]); });
    }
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
    auto& fixes = s->fixes;
    if (!fixes.empty() && sameFix(fixes.back(), fix)) {
        // Another sentence of the fix waiting: the reader gave it what the
        // earlier ones told, so it stands for them.
        fixes.back() = fix;
    } else {
        fixes.push_back(fix);
        if (fixes.size() > ReaderHandover::kMaxPendingFixes) dropOldestFix(*s);
    }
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
    state_->fixes.clear();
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
