/*
 * Shows AIS targets as markers on the map, passes instrument data to the readouts and opens a
 * details dialog when a target is tapped. Between start() and stop() the object is registered as
 * the service's listener and as overlay controller and mouse delegate of the map. A target update
 * replaces that target's marker, and a tap goes the other way, from marker to MMSI to the
 * service's static data. Two maps hold this relation, one per direction, and must be changed
 * together. A null marker group means that no targets can be shown, and the target callbacks then
 * return at once.
 */
#include "app/nmea/nmea_instruments_ui.hpp"

#include "app/nmea/ais_target_details_dialog.hpp"
#include "app/shell/map_window.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"

#include <QDir>
#include <QMouseEvent>

#include <cstdio>
#include <exception>
#include <iostream>

namespace nmea {

namespace {

NmeaInstrumentReadouts::Hooks readoutHooks(const NmeaInstrumentsUIHost& host) {
    NmeaInstrumentReadouts::Hooks hooks;
    hooks.updateWindDirection = host.updateWindDirection;
    hooks.updateGeometry = host.updateGeometry;
    hooks.store = host.store;
    hooks.ui = host.ui;
    return hooks;
}

// With no service given, the shared tracking manager is used, so service_ is not null and later
// calls do not check it.
NmeaInstrumentsSerivce* serviceOr(NmeaInstrumentsSerivce* service) {
    return service ? service : &NmeaTrackingManager::instance();
}

} // namespace

// The readouts are built from the members, not the parameters: host has already been moved from,
// and a null service has been replaced by then.
NmeaInstrumentsUI::NmeaInstrumentsUI(NmeaInstrumentsUIHost host, NmeaInstrumentsSerivce* service)
    : host_(std::move(host)), service_(serviceOr(service)),
      readouts_(host_.mainWindow, service_, readoutHooks(host_)) {}

NmeaInstrumentsUI::~NmeaInstrumentsUI() {
    if (group_) removeMarkerGroup();
    mmsiToMarker_.clear();
    markerToMmsi_.clear();
    // After stop() this flag is false and the registrations are already gone.
    if (started_) {
        // Discarded without stop: never leave dangling registrations behind.
        service_->setInstrumentsListener(nullptr);
        if (host_.mapWidget) host_.mapWidget->removeMouseEventDelegate(this);
        if (host_.removeOverlayViewController) host_.removeOverlayViewController(this);
        else if (host_.mapWidget) host_.mapWidget->removeOverlayViewController(this);
    }
    std::fputs("NmeaInstrumentsUI::~NmeaInstrumentsUI()\n", stdout);
}

void NmeaInstrumentsUI::start() {
    if (started_) return;
    started_ = true;
    service_->setInstrumentsListener(this);
    ensureMarkerGroup();
    // A host hook replaces the direct call on the map widget. Adding and removing each test their
    // own hook, so a host that sets one has to set the other too.
    if (host_.addOverlayViewController) host_.addOverlayViewController(this);
    else if (host_.mapWidget) host_.mapWidget->addOverlayViewController(this);
    if (host_.mapWidget) host_.mapWidget->addMouseEventDelegate(this);
    // The service starts last, so that its first callbacks find the listener and the marker group
    // in place; a target update that arrives without a group is dropped.
    service_->start();
}

void NmeaInstrumentsUI::stop() {
    if (!started_) return;
    service_->stop();
    // The listener is cleared before the readouts and markers go, so that updates do not reach a
    // view that is being emptied.
    service_->setInstrumentsListener(nullptr);
    readouts_.deleteReadouts();
    clearTargets();
    if (host_.removeOverlayViewController) host_.removeOverlayViewController(this);
    else if (host_.mapWidget) host_.mapWidget->removeOverlayViewController(this);
    if (host_.mapWidget) host_.mapWidget->removeMouseEventDelegate(this);
    started_ = false;
}

std::pair<bool, int> NmeaInstrumentsUI::layoutBand(const QRect& mapRect, int y) {
    return readouts_.layoutBand(mapRect, y);
}

void NmeaInstrumentsUI::ensureMarkerGroup() {
    // Without a map the group stays null; start() still goes on, and the readouts work without
    // markers.
    if (group_ || !host_.mapWidget || !host_.mapWidget->map) return;
    group_ = host_.mapWidget->map->makeAndAddMarkerGroup(true, kMarkerThrottleMs);
}

void NmeaInstrumentsUI::removeMarkerGroup() {
    if (!group_) return;
    if (host_.mapWidget && host_.mapWidget->map) host_.mapWidget->map->removeMarkerGroup(group_);
    // The pointer is reset even when the map is gone, because the other methods take a null group
    // as the sign to do nothing. A later start() then makes a new group.
    group_.reset();
}

void NmeaInstrumentsUI::clearTargets() {
    removeMarkerGroup();
    mmsiToMarker_.clear();
    markerToMmsi_.clear();
}

void NmeaInstrumentsUI::onConnectionError(bool dataSeen, QString message) {
    // Only an error before any data is passed to the host as fatal; once data has been seen, the
    // error is ignored here.
    if (dataSeen) return;
    // The host stops and discards this view: nothing may follow the call.
    if (host_.fatalAisError) host_.fatalAisError(message);
}

void NmeaInstrumentsUI::onTargetUpdated(const std::string& mmsi, AisMsgSharedPtr message, int64_t, bool aged) {
    if (!group_) return;
    double longitude = 0, latitude = 0;
    // This test comes before the removal, so a message without a position leaves the target's
    // present marker where it is.
    if (!aisutils::positionOf(message, longitude, latitude)) return;
    try {
        // The marker is replaced, not moved, so icon, scale and angle all follow the new message.
        // If adding throws, the target has no marker until a later update succeeds.
        removeTargetMarker(mmsi);
        addTargetMarker(mmsi, message, aged);
    } catch (const std::exception& e) {
        diagnostic(std::string("AIS marker update failed: ") + e.what() + "\n");
    }
}

void NmeaInstrumentsUI::addTargetMarker(const std::string& mmsi, const AisMsgSharedPtr& message, bool aged) {
    double longitude = 0, latitude = 0;
    if (!aisutils::positionOf(message, longitude, latitude)) return;
    const std::string iconName = aisutils::iconNameFor(message, aged);
    QString asset = host_.mapWidget ? host_.mapWidget->settings.assetPath() : QString();
    // The separator is added only where it is missing: "data" and "data/" both lead to
    // data/styles/naut_images/. An empty asset path leaves the icon path relative.
    if (!asset.isEmpty() && !asset.endsWith(QLatin1Char('/'))) asset += QLatin1Char('/');
    const QString iconFile =
        QDir::toNativeSeparators(asset + QStringLiteral("styles/naut_images/") + QString::fromStdString(iconName) +
                                 QStringLiteral(".png"));
    bool headingValid = false, courseValid = false;
    int heading = 0;
    double course = 0;
    aisutils::headingAndCourseOf(message, headingValid, heading, courseValid, course);
    // Only a valid heading turns the icon; otherwise the angle is 0.
    const float angle = headingValid ? float(heading) : 0.0f;
    auto marker = group_->addMarkerAtLonLat(false, longitude, latitude, iconFile.toStdString(), true, 0,
                                            aisutils::iconScaleFor(message, aged), angle, 0, mmsi);
    // A marker that could not be made is entered in neither map, so the maps stay equal in size
    // and hold no null marker.
    if (!marker) return;
    // Read before the insert: an empty map means no other target is shown, and the map is then
    // moved to this one. With a single target that holds at each update, as its old marker has
    // just been removed. Coordinate takes latitude first, unlike addMarkerAtLonLat.
    const bool first = markerToMmsi_.empty();
    markerToMmsi_[marker] = mmsi;
    mmsiToMarker_[mmsi] = marker;
    if (first && host_.mapWidget && host_.mapWidget->map)
        host_.mapWidget->map->setCoordinate(QNav::Coordinate(latitude, longitude));
}

void NmeaInstrumentsUI::removeTargetMarker(const std::string& mmsi) {
    auto it = mmsiToMarker_.find(mmsi);
    if (it == mmsiToMarker_.end()) return;
    // The copy keeps the marker available after the map entry that held it is erased; both the
    // reverse map and the group still need it.
    std::shared_ptr<navglh::Marker> marker = it->second;
    markerToMmsi_.erase(marker);
    mmsiToMarker_.erase(it);
    if (group_) group_->removeMarker(marker, true);
}

void NmeaInstrumentsUI::onTargetRemoved(const std::string& mmsi) {
    if (!group_) return;
    removeTargetMarker(mmsi);
    printMarkerMapSizes();
}

void NmeaInstrumentsUI::printMarkerMapSizes() {
    char line[160];
    // Each marker has one entry in each map, so different sizes mean that an update changed only
    // one of them.
    if (mmsiToMarker_.size() != markerToMmsi_.size()) {
        std::snprintf(line, sizeof line, "AIS NmeaInstrumentsUI IllegalStateException:%zu != %zu",
                      mmsiToMarker_.size(), markerToMmsi_.size());
        diagnostic(line);
    }
    std::snprintf(line, sizeof line, "AIS _mmsiToMarker=%zu _markerToMmsi=%zu\n", mmsiToMarker_.size(),
                  markerToMmsi_.size());
    diagnostic(line);
}

void NmeaInstrumentsUI::diagnostic(const std::string& line) const {
    if (sink_) sink_(line);
    else std::cerr << line << std::flush;
}

void NmeaInstrumentsUI::onInstrumentsData(InstrumentsDataSharedPtr data) {
    if (data) readouts_.onInstrumentsData(data);
}

std::shared_ptr<navglh::Marker> NmeaInstrumentsUI::markerOf(const std::string& mmsi) const {
    auto it = mmsiToMarker_.find(mmsi);
    return it == mmsiToMarker_.end() ? nullptr : it->second;
}

bool NmeaInstrumentsUI::onMouseEvent(int kind, QMouseEvent* event) {
    if (!event) return false;
    try {
        if (!tap_.onMouseEvent(kind, *event)) return false;
        bool left = false, right = false;
        QPoint at;
        tap_.takeTap(left, right, at);
        // Only left taps are handled. The result is true only when a tap opened a dialog.
        if (!left) return false;
        return handleTapAt(at.x(), at.y());
    } catch (const std::exception& e) {
        diagnostic(std::string("AIS target tap failed: ") + e.what() + "\n");
        return false;
    }
}

bool NmeaInstrumentsUI::handleTapAt(int x, int y) {
    if (!group_) return false;
    int index = -1;
    group_->getMarkerUnderCursor(x, y, index, kTapHalfSize, kTapHalfSize);
    auto& markers = group_->getUserMarkersV();
    // The index refers to the group's own marker list and stays -1 when nothing is hit, so it is
    // checked at both ends before use.
    if (index < 0 || size_t(index) >= markers.size()) return false;
    auto found = markerToMmsi_.find(markers[size_t(index)]);
    if (found == markerToMmsi_.end()) return false;
    aisutils::AisTargetDetails details = service_->getStaticDataAboutMmsi(found->second);
    // A target without static data opens no dialog, and the tap counts as not handled.
    if (!details || details->empty() || !host_.mainWindow) return false;
    auto* dialog = new AisTargetDetailsDialog(host_.mainWindow, details);
    lastDialog_ = dialog;
    // show() returns at once, so the map and the service callbacks carry on while the dialog is
    // open.
    dialog->show();
    return true;
}

} // namespace nmea
