#pragma once

// AIS target tracking and the instrument values behind the on-map view.
//
// NmeaTrackingManager owns the AIS connection while it runs (as the AIS
// manager's delegate), keeps the targets in view by MMSI with the last
// position report of each, keeps the static and voyage data of each MMSI,
// marks targets silent for longer than the lost period as aged, and tells one
// listener about every change. It also merges the instrument readings and
// keeps the set of enabled instrument alarms.
//
// Both stores are capped (5,000 targets, 10,000 static records). When a store is
// over its cap, the entry updated longest ago goes first, so a flood of new
// MMSIs never evicts the targets that are still reporting.
//
// A target silent for the lost period is announced once as aged, within a
// second of the moment (the service's timer sweeps twice a second while it
// runs, whenever the last report came; reports sweep too, at most that
// often); it stays, grey, until it reports again or the store drops it for a
// newer one. A name that arrives for a target in view announces the target
// again, so its label can change.
//
// Instrument values go stale: a kind (depth, wind, water temperature) that
// sent nothing for kInstrumentStaleMs has its current values cleared and
// marked stale, and the listener is told, so the read-out shows "--"
// instead of an old value. An armed depth or wind alarm whose kind sends
// nothing for that long is a no-data alarm: it sounds the alarm tone at
// every sweep until data comes again or the alarm is switched off, and
// hasNoDataAlarm says so. A sentence of the kind whose value is empty (a
// sounder that lost the bottom) is no data at once: the value is cleared and
// an armed alarm of the kind is a no-data alarm until a value comes.
//
// Everything runs on the GUI thread, and the listener is called on it,
// inside the operation that triggers the call (the replay to a new listener
// included, which comes with the next connection-status report).

#include "app/nmea/ais_target_info.hpp"
#include "app/nmea/decode_errors.hpp"
#include "app/nmea/nmea_alarms.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "engine/base/export.hpp"

#include <QString>

class QTimer;

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nmea {

class QOV_EXPORT NmeaInstrumentsUIListener {
public:
    virtual ~NmeaInstrumentsUIListener();
    virtual void onConnectionError(bool dataSeen, QString message) = 0;
    virtual void onTargetUpdated(const std::string& mmsi, AisMsgSharedPtr message, int64_t receivedMs, bool aged) = 0;
    virtual void onTargetRemoved(const std::string& mmsi) = 0;
    virtual void onInstrumentsData(InstrumentsDataSharedPtr data) = 0;
    // Data arrives on the connection again (after a silence or a failure).
    virtual void onDataArrived() {}
    // Why the connection refuses what it hears ("sentences refused: ...").
    virtual void onInputRefused(QString why) { (void)why; }
    // The alarms' tone cannot play: "The alarm sound cannot play: <reason>.",
    // told before the alarm's data when the tone fails as it starts.
    virtual void onAlarmSoundProblem(QString line) { (void)line; }
};

class QOV_EXPORT NmeaInstrumentsSerivce {
public:
    virtual ~NmeaInstrumentsSerivce();
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual void setInstrumentsListener(NmeaInstrumentsUIListener* listener) = 0;
    // The details list of a target in view; null when it is not in view.
    virtual aisutils::AisTargetDetails getStaticDataAboutMmsi(const std::string& mmsi) = 0;
    // The true wind direction held, NaN otherwise.
    virtual double getWindDirection() const = 0;
    virtual void enableAlarms(int bits) = 0;
    virtual void disableAlarms(int bits) = 0;
    virtual bool areAlarmsEnabled(int bits) const = 0;
    // sensor: 1 depth, 2 wind speed.
    virtual bool isValueInAlarm(int sensor, double value) const = 0;
    // Whether the armed alarm of the sensor (1 depth, 2 wind speed) has had
    // no data of its kind for the stale time.
    virtual bool hasNoDataAlarm(int sensor) const {
        (void)sensor;
        return false;
    }
    // What the map writes beside a target: its name once known, else the
    // MMSI.
    virtual std::string targetLabel(const std::string& mmsi) const { return mmsi; }
};

// A hash map whose entries also form a list from the least to the most
// recently updated, so the stalest one can be dropped in constant time.
template <class V> class RecencyMap {
public:
    V* find(const std::string& key) {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second.value;
    }
    const V* find(const std::string& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second.value;
    }
    // Stores `value`; `touch` moves the entry to the most recent end.
    void put(const std::string& key, V value, bool touch = true) {
        auto it = map_.find(key);
        if (it == map_.end()) {
            order_.push_back(key);
            map_.emplace(key, Slot{std::move(value), std::prev(order_.end())});
            return;
        }
        it->second.value = std::move(value);
        if (touch) this->touch(key);
    }
    void touch(const std::string& key) {
        auto it = map_.find(key);
        if (it != map_.end()) order_.splice(order_.end(), order_, it->second.pos);
    }
    // Drops the entry of `key`; whether there was one.
    bool remove(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return false;
        order_.erase(it->second.pos);
        map_.erase(it);
        return true;
    }
    // Drops the least recently updated entry; its key.
    std::string dropStalest() {
        std::string key = order_.front();
        order_.pop_front();
        map_.erase(key);
        return key;
    }
    size_t size() const { return map_.size(); }
    void clear() {
        map_.clear();
        order_.clear();
    }
    template <class F> void forEach(F f) const {
        for (const std::string& k : order_) f(k, map_.at(k).value);
    }
    // From the stalest entry on, while `f` returns true.
    template <class F> void forEachFromStalest(F f) {
        for (const std::string& k : order_)
            if (!f(k, map_.at(k).value)) return;
    }

private:
    struct Slot {
        V value;
        typename std::list<std::string>::iterator pos;
    };
    std::unordered_map<std::string, Slot> map_;
    std::list<std::string> order_;
};

// The details list's environment from the settings: positions in the
// user's coordinate format, short distances in the user's unit, the system
// clock; no own fix. The tracking manager installs it when it is made.
QOV_EXPORT std::shared_ptr<const aisutils::DetailsEnvironment> settingsDetailsEnvironment();

// Where the details list finds the own vessel's position (its "Range" and
// "Bearing" rows): the track manager installs its last fix when it is made.
// Fills latitude and longitude; false without a fix.
using OwnFixSource = std::function<bool(double& latitude, double& longitude)>;
QOV_EXPORT void setOwnFixSource(OwnFixSource source);

class QOV_EXPORT NmeaTrackingManager : public NmeaInstrumentsSerivce, public AisManagerDelegate {
public:
    // A busy port or an aggregator feed: thousands of targets in view, and
    // the static data of twice as many.
    static constexpr size_t kMaxTargets = 5000;
    static constexpr size_t kMaxStaticInfos = 10000;
    // How often lost targets and stale instruments are looked for while the
    // service runs (reports look for lost targets too, at most this often).
    static constexpr int kSweepIntervalMs = 500;
    // An instrument kind silent for this long is stale.
    static constexpr int64_t kInstrumentStaleMs = 10000;

    // The application's single instance; created on first use.
    static NmeaTrackingManager& instance();

    // `nowMs` is the clock that receive times, lost targets and stale data
    // are measured on (ms; the monotonic clock when empty, so setting the
    // computer's clock neither ages every target at once nor keeps a silent
    // one fresh),
    // `players` makes the alarm sound players.
    explicit NmeaTrackingManager(std::function<int64_t()> nowMs = {},
                                 AlarmPlayerFactory players = mediaAlarmPlayerFactory());
    ~NmeaTrackingManager() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    void setInstrumentsListener(NmeaInstrumentsUIListener* listener) override;
    aisutils::AisTargetDetails getStaticDataAboutMmsi(const std::string& mmsi) override;
    double getWindDirection() const override;
    void enableAlarms(int bits) override;
    void disableAlarms(int bits) override;
    bool areAlarmsEnabled(int bits) const override { return (enabledAlarms_ & bits) == bits; }
    bool isValueInAlarm(int sensor, double value) const override;
    bool hasNoDataAlarm(int sensor) const override { return (noDataAlarms_ & sensor) != 0; }
    std::string targetLabel(const std::string& mmsi) const override;

    void onAisMessage(AisMsgSharedPtr message) override;
    void onConnectionStatus(int status) override;
    void onConnectionError(QString message) override;
    void onInstrumentsData(InstrumentsDataSharedPtr data) override;
    void onDataArrived() override;
    void onInputRefused(QString why) override;

    // What the service's timer does every kSweepIntervalMs: marks the lost
    // targets (whenever the last sweep ran) and the stale instruments, and
    // sounds the no-data alarms.
    void sweep();

    // For the view and tests.
    size_t targetCount() const { return targets_.size(); }
    size_t staticInfoCount() const { return staticInfos_.size(); }
    bool dataSeen() const { return dataSeen_; }
    // The time the last lost-target sweep looked at (ms since the epoch; 0
    // before the first). While a sweep tells its targets, the one before it.
    int64_t lastSweepMs() const { return lastSweepMs_; }
    InstrumentsDataSharedPtr instrumentsData() const { return instrumentsData_; }
    NmeaAlarmWatcher* alarmWatcher() const { return alarmWatcher_; }
    // Where the store-size line goes (standard error; null for none). It is
    // said when a store's size changes, at most once a minute (the sweep
    // says the last one), on the tracker's clock.
    void setDiagnosticSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
    int64_t now() const;
    uint64_t lostPeriodMs() const;
    bool isAged(int64_t receivedMs, int64_t now) const;
    void processAisMessage(const AisMsgSharedPtr& message);
    void updateStaticInfo(const std::string& key, const AisMsgSharedPtr& message);
    void storeTarget(const std::string& key, const AisMsgSharedPtr& message, int64_t receivedMs, bool aged);
    void ageTargetsIfDue();
    void tellStoreSizesIfChanged();
    void reannounceTarget(const std::string& key);
    // Marks the targets lost at `t` (ms since the epoch).
    void markAgedTargets(int64_t t);
    void replayIfPending();
    void checkInstruments();
    // The alarm watcher, made at the first alarm, tells the listener when its
    // tone cannot play.
    void makeAlarmWatcher();

    AisManagerImpl* aisManager_ = nullptr;
    bool running_ = false;
    bool dataSeen_ = false;
    struct Target {
        aisutils::AisTargetOverlay record;
        bool aged = false;
    };
    RecencyMap<aisutils::AisTargetStaticInfoPtr> staticInfos_;
    RecencyMap<Target> targets_;
    // The MMSIs the own transponder reports (VDO) since start: the own
    // vessel heard by another receiver (VDM) is no target either. A feed
    // names one, rarely two; the first ones go beyond kMaxOwnMmsis.
    static constexpr size_t kMaxOwnMmsis = 8;
    std::vector<int32_t> ownMmsis_;
    void noteOwnMmsi(int32_t mmsi);
    std::unique_ptr<QTimer> sweepTimer_;
    std::pair<size_t, size_t> lastToldSizes_;
    StateLineLimiter sizeLine_;
    InstrumentsDataSharedPtr instrumentsData_;
    NmeaInstrumentsUIListener* listener_ = nullptr;
    bool replayPending_ = false;
    int64_t lastSweepMs_ = 0;
    int enabledAlarms_ = 0;
    // When data of each kind (depth, wind, water temperature) last came.
    int64_t lastDataMs_[3] = {0, 0, 0};
    // Since when the depth and the wind alarm expect data (armed, started).
    int64_t watchedSinceMs_[2] = {0, 0};
    // Sensors (1 depth, 2 wind) whose armed alarm has no data.
    int noDataAlarms_ = 0;
    // Kinds whose last sentence came without its value (InstrumentKind bits):
    // no data at once, not only after the stale time.
    int absentKinds_ = 0;
    NmeaAlarmWatcher* alarmWatcher_ = nullptr;
    std::function<int64_t()> nowMs_;
    AlarmPlayerFactory players_;
    std::function<void(const std::string&)> sink_;
};

} // namespace nmea
