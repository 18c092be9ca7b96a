/*
 * Keeps the process-wide set of services in one mutex-guarded slot and builds the standard set
 * from the application's singletons. Readers get a shared pointer to a constant set, so a set
 * replaced in the meantime lives on for whoever still holds it. The slot starts empty and is
 * filled on a read; storing null empties it, and the next read builds the standard set anew.
 */
#include "app/trackscreens/track_view_host.hpp"

#include "app/core/app_options.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/trackmanager/track_manager.hpp"

#include <mutex>

namespace qov {

TrackViewHost::~TrackViewHost() = default;

TrackUiServices TrackUiServices::standard() {
    TrackUiServices s;
    s.store = []() -> FileTrackStore& { return FileTrackStore::instance(); };
    s.isRouteAssistanceOn = [] { return TrackManager::instance().isRouteAssistanceOn(); };
    s.isAnchorWatchOn = [] { return TrackManager::instance().isAnchorWatchOn(); };
    s.copyCurrentSegment = [] { TrackManager::instance().copyCurrentSegment(); };
    s.currentSegmentCopy = []() -> TrackSharedPtr {
        TrackManager& manager = TrackManager::instance();
        return manager.isRecording() ? manager.currentSegmentCopy() : nullptr;
    };
    s.hasAutoPilotConnection = [] { return AppOptions::instance().hasAutoPilotConnection(); };
    s.promptGpsProviderMissing = [](QWidget* parent) {
        return nmea::promptGpsSettingsIfProviderMissing(parent, nmea::FollowUpNone);
    };
    s.openAutoPilotSettings = [](QWidget* parent) {
        if (!parent) return;
        auto* dialog = new nmea::GpsSettingsItem(parent, kAutoPilotConnection, nmea::FollowUpNone);
        // show() returns at once, so the caller goes on while the dialog is open.
        dialog->show();
    };
    return s;
}

namespace {
std::mutex servicesMutex;
std::shared_ptr<const TrackUiServices>& servicesSlot() {
    static std::shared_ptr<const TrackUiServices> slot;
    return slot;
}
} // namespace

std::shared_ptr<const TrackUiServices> trackUiServices() {
    // One lock spans the test and the fill, so two threads reading first cannot each build a set.
    std::lock_guard<std::mutex> lock(servicesMutex);
    auto& slot = servicesSlot();
    if (!slot) slot = std::make_shared<const TrackUiServices>(TrackUiServices::standard());
    return slot;
}

void setTrackUiServices(std::shared_ptr<const TrackUiServices> services) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    servicesSlot() = std::move(services);
}

} // namespace qov
