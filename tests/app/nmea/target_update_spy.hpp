#pragma once

// A listener that stands between the tracking service and the AIS view and
// notes the times of each target update.

#include "app/core/monotonic_clock.hpp"
#include "app/nmea/nmea_tracking.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nmeatest {

// Stands between the tracking service and the AIS view while it lives: passes
// every call on and notes each target update with the receive time it
// carries, when it was told, and when the service's sweep before it looked.
class TargetUpdateSpy : public nmea::NmeaInstrumentsUIListener {
public:
    struct Update {
        std::string mmsi;
        int64_t receivedMs;
        bool aged;
        int64_t toldMs;
        int64_t sweepBeforeMs;
    };
    explicit TargetUpdateSpy(nmea::NmeaInstrumentsUIListener* view) : view_(view) {
        nmea::NmeaTrackingManager::instance().setInstrumentsListener(this);
    }
    ~TargetUpdateSpy() override { nmea::NmeaTrackingManager::instance().setInstrumentsListener(view_); }
    void onConnectionError(bool dataSeen, QString message) override { view_->onConnectionError(dataSeen, message); }
    void onTargetUpdated(const std::string& mmsi, AisMsgSharedPtr message, int64_t receivedMs, bool aged) override {
        updates.push_back({mmsi, receivedMs, aged, qov::monotonicNowMs(),
                           nmea::NmeaTrackingManager::instance().lastSweepMs()});
        view_->onTargetUpdated(mmsi, std::move(message), receivedMs, aged);
    }
    void onTargetRemoved(const std::string& mmsi) override { view_->onTargetRemoved(mmsi); }
    void onInstrumentsData(InstrumentsDataSharedPtr data) override { view_->onInstrumentsData(std::move(data)); }

    // The first update of `mmsi` from `from` on with the given aged flag.
    const Update* first(const std::string& mmsi, bool aged, size_t from = 0) const {
        for (size_t i = from; i < updates.size(); ++i)
            if (updates[i].mmsi == mmsi && updates[i].aged == aged) return &updates[i];
        return nullptr;
    }
    std::vector<Update> updates;

private:
    nmea::NmeaInstrumentsUIListener* view_;
};

} // namespace nmeatest
