#include "app/nmea/nmea_tracking.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/monotonic_clock.hpp"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

namespace nmea {

NmeaInstrumentsUIListener::~NmeaInstrumentsUIListener() = default;
NmeaInstrumentsSerivce::~NmeaInstrumentsSerivce() = default;

NmeaTrackingManager& NmeaTrackingManager::instance() {
    // Lives until the process ends.
    static NmeaTrackingManager* m = new NmeaTrackingManager;
    return *m;
}

namespace {

std::shared_ptr<const OwnFixSource> gOwnFix;

} // namespace

void setOwnFixSource(OwnFixSource source) {
    std::atomic_store(&gOwnFix, source ? std::make_shared<const OwnFixSource>(std::move(source))
                                       : std::shared_ptr<const OwnFixSource>());
}

std::shared_ptr<const aisutils::DetailsEnvironment> settingsDetailsEnvironment() {
    auto env = std::make_shared<aisutils::DetailsEnvironment>(*aisutils::defaultDetailsEnvironment());
    env->ownFix = [](double& latitude, double& longitude) {
        const std::shared_ptr<const OwnFixSource> source = std::atomic_load(&gOwnFix);
        return source && *source && (*source)(latitude, longitude);
    };
    env->formatLatitude = [](double v) { return qov::AppOptions::instance().formatLatitude(v).toStdString(); };
    env->formatLongitude = [](double v) { return qov::AppOptions::instance().formatLongitude(v).toStdString(); };
    env->formatDistanceShort = [](double metres) {
        return qov::AppOptions::instance().formatDistanceShort(metres).toStdString();
    };
    return env;
}

NmeaTrackingManager::NmeaTrackingManager(std::function<int64_t()> nowMs, AlarmPlayerFactory players)
    : nowMs_(std::move(nowMs)), players_(std::move(players)), sink_([](const std::string& l) { qov::warningText(l); }) {
    aisutils::setDetailsEnvironment(settingsDetailsEnvironment());
}

NmeaTrackingManager::~NmeaTrackingManager() {
    if (aisManager_) {
        aisManager_->stop();
        aisManager_->deleteLater();
    }
    if (alarmWatcher_) {
        alarmWatcher_->soundProblemChanged = nullptr; // it outlives this manager until deleted
        alarmWatcher_->deleteLater();
    }
}

int64_t NmeaTrackingManager::now() const {
    return nowMs_ ? nowMs_() : qov::monotonicNowMs();
}

uint64_t NmeaTrackingManager::lostPeriodMs() const {
    // The setting is checked at every use; a refused value (negative, zero,
    // NaN, infinite) counts as the default.
    const double minutes =
        aisTargetLostMinutes();
    const double ms = minutes * 60.0 * 1000.0;
    if (ms >= double(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
    return uint64_t(ms);
}

bool NmeaTrackingManager::isAged(int64_t receivedMs, int64_t nowMs) const {
    // A receive time ahead of the clock (the clock was set back) is age 0.
    const uint64_t age = nowMs > receivedMs ? uint64_t(nowMs - receivedMs) : 0;
    return age >= lostPeriodMs();
}

void NmeaTrackingManager::start() {
    if (running_) return;
    running_ = true;
    dataSeen_ = false;
    instrumentsData_.reset();
    if (!aisManager_) {
        aisManager_ = new AisManagerImpl(this);
        aisManager_->start();
    }
    targets_.clear();
    staticInfos_.clear();
    ownMmsis_.clear();
    lastToldSizes_ = {};
    sizeLine_.reset();
    const int64_t t = now();
    for (int64_t& since : watchedSinceMs_) since = t;
    noDataAlarms_ = 0;
    absentKinds_ = 0;
    // Lost targets and stale instruments are told also while nothing
    // arrives at all.
    if (!sweepTimer_) {
        sweepTimer_ = std::make_unique<QTimer>();
        sweepTimer_->setTimerType(Qt::PreciseTimer);
        sweepTimer_->setInterval(kSweepIntervalMs);
        QObject::connect(sweepTimer_.get(), &QTimer::timeout, [this] {
            try {
                sweep();
            } catch (...) {
                qov::warningText("Exception during the lost-target sweep");
            }
        });
    }
    sweepTimer_->start();
}

void NmeaTrackingManager::stop() {
    running_ = false;
    dataSeen_ = false;
    enabledAlarms_ = 0;
    if (alarmWatcher_) {
        alarmWatcher_->soundProblemChanged = nullptr; // a late player error is no news of this run
        alarmWatcher_->deleteLater();
        alarmWatcher_ = nullptr;
    }
    instrumentsData_.reset();
    for (int64_t& t : lastDataMs_) t = 0;
    noDataAlarms_ = 0;
    absentKinds_ = 0;
    if (sweepTimer_) sweepTimer_->stop();
    if (aisManager_) {
        aisManager_->stop();
        aisManager_->deleteLater();
        aisManager_ = nullptr;
    }
    targets_.clear();
    staticInfos_.clear();
    ownMmsis_.clear();
}

void NmeaTrackingManager::setInstrumentsListener(NmeaInstrumentsUIListener* listener) {
    listener_ = listener;
    if (listener) replayPending_ = true;
}

aisutils::AisTargetDetails NmeaTrackingManager::getStaticDataAboutMmsi(const std::string& mmsi) {
    try {
        const Target* target = targets_.find(mmsi);
        if (!target || !target->record.message) return nullptr;
        aisutils::AisTargetStaticInfoPtr info;
        if (auto* s = staticInfos_.find(mmsi)) info = *s;
        return aisutils::buildTargetDetails(target->record, info);
    } catch (...) {
        qov::warningText("Exception in getStaticDataAboutMmsi");
        return nullptr;
    }
}

double NmeaTrackingManager::getWindDirection() const {
    if (instrumentsData_ && instrumentsData_->windReference == WindTrue) return instrumentsData_->windDirection;
    return std::numeric_limits<double>::quiet_NaN();
}

namespace {
// Index of a kind in the per-kind times: depth, wind, water temperature.
constexpr int kKinds[3] = {KindDepth, KindWind, KindWaterTemperature};
// The alarm bits of the depth and the wind alarm.
constexpr int kAlarmBits[2] = {MinDepthAlarm | MaxDepthAlarm, MinWindSpeedAlarm | MaxWindSpeedAlarm};
} // namespace

void NmeaTrackingManager::enableAlarms(int bits) {
    // An alarm armed now waits the stale time for its data.
    for (int i = 0; i < 2; ++i)
        if ((bits & kAlarmBits[i]) && !(enabledAlarms_ & kAlarmBits[i])) watchedSinceMs_[i] = now();
    enabledAlarms_ |= bits;
}

void NmeaTrackingManager::disableAlarms(int bits) {
    enabledAlarms_ &= ~bits;
    for (int i = 0; i < 2; ++i)
        if (!(enabledAlarms_ & kAlarmBits[i])) noDataAlarms_ &= ~kKinds[i];
}

void NmeaTrackingManager::makeAlarmWatcher() {
    if (alarmWatcher_) return;
    alarmWatcher_ = new NmeaAlarmWatcher(players_);
    alarmWatcher_->soundProblemChanged = [this](const QString& line) {
        if (listener_) listener_->onAlarmSoundProblem(line);
    };
}

bool NmeaTrackingManager::isValueInAlarm(int sensor, double value) const {
    if (!alarmWatcher_) return false;
    return nmea::isValueInAlarm(enabledAlarms_, sensor, value);
}

void NmeaTrackingManager::onAisMessage(AisMsgSharedPtr message) {
    if (!message) return;
    dataSeen_ = true;
    processAisMessage(message);
}

std::string NmeaTrackingManager::targetLabel(const std::string& mmsi) const {
    if (const auto* info = staticInfos_.find(mmsi))
        if (*info && (*info)->hasName()) return (*info)->getName();
    return mmsi;
}

void NmeaTrackingManager::updateStaticInfo(const std::string& key, const AisMsgSharedPtr& message) {
    // Only static data (messages 5, 21, 24) can bring a name.
    const int type = message->messageType;
    const bool mayName = type == 5 || type == 21 || type == 24;
    const std::string labelBefore = mayName ? targetLabel(key) : std::string();
    if (auto* existing = staticInfos_.find(key)) {
        if (*existing && (*existing)->updateFromMessage(message)) staticInfos_.touch(key);
    } else if (auto info = aisutils::createStaticInfo(message)) {
        staticInfos_.put(key, info);
        if (staticInfos_.size() > kMaxStaticInfos) staticInfos_.dropStalest();
    }
    // A target on the map shows its name as soon as it is known.
    if (mayName && targetLabel(key) != labelBefore) reannounceTarget(key);
}

void NmeaTrackingManager::reannounceTarget(const std::string& key) {
    const Target* target = targets_.find(key);
    if (!target || !listener_) return;
    const Target copy = *target;
    listener_->onTargetUpdated(key, copy.record.message, copy.record.receivedMs, copy.aged);
}

void NmeaTrackingManager::storeTarget(const std::string& key, const AisMsgSharedPtr& message, int64_t receivedMs,
                                      bool aged) {
    // Re-storing a target as aged keeps its place in the recency order.
    targets_.put(key, Target{aisutils::AisTargetOverlay{message, receivedMs}, aged}, !aged);
    if (listener_) listener_->onTargetUpdated(key, message, receivedMs, aged);
}

void NmeaTrackingManager::processAisMessage(const AisMsgSharedPtr& message) {
    // What the vessel's own transponder says of it (VDO) is no target: the
    // own vessel is never drawn or listed as another ship, not even when
    // another receiver on the feed hears its transmissions (VDM).
    if (message->own) {
        noteOwnMmsi(message->mmsi);
        return;
    }
    if (std::find(ownMmsis_.begin(), ownMmsis_.end(), message->mmsi) != ownMmsis_.end()) return;
    const std::string key = std::to_string(message->mmsi);
    updateStaticInfo(key, message);
    // Only messages that decoded and carry a position field become targets;
    // the "not available" position is stored like any other.
    const int t = message->messageType;
    const bool positionType = t == 1 || t == 2 || t == 3 || t == 4 || t == 9 || t == 11 || t == 17 || t == 18 ||
                              t == 19 || t == 21 || t == 27;
    if (message->ok() && positionType) {
        storeTarget(key, message, now(), false);
        ageTargetsIfDue();
        if (targets_.size() > kMaxTargets) {
            const std::string dropped = targets_.dropStalest();
            if (listener_) listener_->onTargetRemoved(dropped);
        }
    }
    tellStoreSizesIfChanged();
}

void NmeaTrackingManager::noteOwnMmsi(int32_t mmsi) {
    if (std::find(ownMmsis_.begin(), ownMmsis_.end(), mmsi) != ownMmsis_.end()) return;
    if (ownMmsis_.size() >= kMaxOwnMmsis) ownMmsis_.erase(ownMmsis_.begin());
    ownMmsis_.push_back(mmsi);
    // Shown as a target before its transponder spoke: taken off the map.
    const std::string key = std::to_string(mmsi);
    if (targets_.remove(key) && listener_) listener_->onTargetRemoved(key);
    tellStoreSizesIfChanged();
}

void NmeaTrackingManager::tellStoreSizesIfChanged() {
    // At most once a minute: a busy feed changes a size with nearly every
    // new MMSI.
    if (targets_.size() == lastToldSizes_.first && staticInfos_.size() == lastToldSizes_.second) return;
    lastToldSizes_ = {targets_.size(), staticInfos_.size()};
    char line[96];
    std::snprintf(line, sizeof line, "AIS MAP SIZE =%zu STATIC SIZE=%zu", targets_.size(), staticInfos_.size());
    sizeLine_.offer(line, sink_, now());
}

void NmeaTrackingManager::sweep() {
    // The timer's sweep runs whenever the last one ran: a report that swept
    // a moment ago must not make it skip (a target would turn grey a whole
    // interval late). The time it looked at is the time it is said to have run.
    const int64_t t = now();
    markAgedTargets(t);
    lastSweepMs_ = t;
    sizeLine_.poll(sink_, t);
    checkInstruments();
}

void NmeaTrackingManager::checkInstruments() {
    const int64_t t = now();
    int staleNow = 0;
    if (instrumentsData_) {
        const int present = instrumentsData_->presentKinds();
        for (int i = 0; i < 3; ++i)
            if ((present & kKinds[i]) && t - lastDataMs_[i] >= kInstrumentStaleMs) staleNow |= kKinds[i];
        if (staleNow) instrumentsData_->markStale(staleNow);
    }
    int noData = 0;
    for (int i = 0; i < 2; ++i) {
        if (!(enabledAlarms_ & kAlarmBits[i])) continue;
        if (t - std::max(lastDataMs_[i], watchedSinceMs_[i]) >= kInstrumentStaleMs || (absentKinds_ & kKinds[i]))
            noData |= kKinds[i];
    }
    const bool alarmsChanged = noData != noDataAlarms_;
    noDataAlarms_ = noData;
    if (noData) {
        makeAlarmWatcher();
        alarmWatcher_->soundNoDataAlarm();
    }
    if ((staleNow || alarmsChanged) && listener_)
        listener_->onInstrumentsData(instrumentsData_ ? instrumentsData_ : std::make_shared<InstrumentsData>());
}

void NmeaTrackingManager::ageTargetsIfDue() {
    // The sweep of a report or status: sweeps are cheap (they stop at the
    // first target still fresh), but a busy feed need not run one for every
    // message, so these come at most once a sweep interval. The timer's
    // sweep does not wait for them.
    const int64_t t = now();
    const uint64_t since = t > lastSweepMs_ ? uint64_t(t - lastSweepMs_) : 0;
    if (since < std::min<uint64_t>(uint64_t(kSweepIntervalMs), lostPeriodMs() / 2)) return;
    markAgedTargets(t);
    lastSweepMs_ = t;
}

void NmeaTrackingManager::markAgedTargets(int64_t t) {
    // The store is ordered from the longest silent target on: the ones not
    // yet told as aged are collected until the first that is not lost yet.
    std::vector<std::pair<std::string, aisutils::AisTargetOverlay>> aged;
    try {
        targets_.forEachFromStalest([&](const std::string& key, const Target& target) {
            if (target.aged) return true;
            if (!isAged(target.record.receivedMs, t)) return false;
            aged.emplace_back(key, target.record);
            return true;
        });
    } catch (...) {
        qov::warningTextAsIs("Exception during identificationloop.");
    }
    try {
        for (const auto& [key, target] : aged) storeTarget(key, target.message, target.receivedMs, true);
    } catch (...) {
        qov::warningTextAsIs("Exception during markloop.");
    }
}

void NmeaTrackingManager::replayIfPending() {
    if (!replayPending_) return;
    replayPending_ = false;
    if (!listener_) return;
    try {
        if (alarmWatcher_ && !alarmWatcher_->soundProblemLine().isEmpty())
            listener_->onAlarmSoundProblem(alarmWatcher_->soundProblemLine());
        if (instrumentsData_) listener_->onInstrumentsData(instrumentsData_);
        targets_.forEach([&](const std::string& key, const Target& target) {
            listener_->onTargetUpdated(key, target.record.message, target.record.receivedMs,
                                       target.aged || isAged(target.record.receivedMs, now()));
        });
    } catch (...) {
        qov::warningText("Exception during issueUpdatedCallbackForAllTargetsIfNecesary:");
    }
}

void NmeaTrackingManager::onConnectionStatus(int) {
    replayIfPending();
    ageTargetsIfDue();
}

void NmeaTrackingManager::onConnectionError(QString message) {
    if (listener_) listener_->onConnectionError(dataSeen_, message);
}

void NmeaTrackingManager::onDataArrived() {
    if (listener_) listener_->onDataArrived();
}

void NmeaTrackingManager::onInputRefused(QString why) {
    if (listener_) listener_->onInputRefused(why);
}

void NmeaTrackingManager::onInstrumentsData(InstrumentsDataSharedPtr data) {
    if (!data) return;
    dataSeen_ = true;
    const int64_t t = now();
    const int present = data->presentKinds();
    for (int i = 0; i < 3; ++i)
        if (present & kKinds[i]) lastDataMs_[i] = t;
    noDataAlarms_ &= ~present;
    const int absent = data->absentKinds & ~present;
    absentKinds_ = (absentKinds_ & ~present) | absent;
    for (int i = 0; i < 2; ++i)
        if ((absent & kKinds[i]) && (enabledAlarms_ & kAlarmBits[i])) noDataAlarms_ |= kKinds[i];
    if (!instrumentsData_) {
        instrumentsData_ = std::make_shared<InstrumentsData>(*data);
        if (absent) instrumentsData_->markStale(absent);
    } else {
        instrumentsData_->mergeFrom(*data);
    }
    if (absent && (noDataAlarms_ & absent)) {
        makeAlarmWatcher();
        alarmWatcher_->soundNoDataAlarm();
    }
    if (enabledAlarms_ != 0) {
        makeAlarmWatcher();
        alarmWatcher_->onInstrumentsData(this, enabledAlarms_, data);
    }
    if (listener_) listener_->onInstrumentsData(instrumentsData_);
}

} // namespace nmea
