/*
 * Turns the tracking service's reports into markers, read-outs and one status line over the chart.
 * start() registers the view with the service, the overlay registry and the mouse registry before
 * it starts the service, and stop() undoes this. A target report goes through its position to a
 * new or changed marker. Two maps, MMSI to marker and marker to MMSI, must change together,
 * because reports search the first and taps the second. Instrument data is passed on to the
 * read-outs, while data, errors and refusals all meet in showConnectionStatus, where the latest
 * text wins.
 */
#include "app/nmeaui/nmea_instruments_ui.hpp"

#include "app/core/app_log.hpp"
#include "app/core/chart_edge.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/monotonic_clock.hpp"
#include "app/nmeaui/ais_target_details_dialog.hpp"
#include "app/shell/map_window.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace nmea {

namespace {

// Takes the four host members the read-outs need. The constructor passes host_, not its parameter,
// which has already been moved from by then; this relies on host_ and service_ being declared
// before readouts_.
NmeaInstrumentReadouts::Hooks readoutHooks(const NmeaInstrumentsUIHost& host) {
    NmeaInstrumentReadouts::Hooks hooks;
    hooks.updateWindDirection = host.updateWindDirection;
    hooks.updateGeometry = host.updateGeometry;
    hooks.store = host.store;
    hooks.ui = host.ui;
    return hooks;
}

NmeaInstrumentsSerivce* serviceOr(NmeaInstrumentsSerivce* service) {
    return service ? service : &NmeaTrackingManager::instance();
}

} // namespace

NmeaInstrumentsUI::NmeaInstrumentsUI(NmeaInstrumentsUIHost host, NmeaInstrumentsSerivce* service)
    : host_(std::move(host)), service_(serviceOr(service)),
      readouts_(host_.mainWindow, service_, readoutHooks(host_)) {
    refusalShown_.setSingleShot(true);
    refusalShown_.setInterval(kRefusalShownMs);
    // The timer keeps running when a connection failure replaces the refusal on the line, so the
    // flag is tested again here. Without that test an old refusal's timeout would wipe the newer
    // failure text.
    connect(&refusalShown_, &QTimer::timeout, this, [this] {
        qov::callGuarded("NmeaInstrumentsUI: refusal shown", [&] {
            if (statusIsRefusal_) showConnectionStatus(QString());
        });
    });
}

// After stop() started_ is false, so just the marker group, label and maps are dealt with. status_
// is a QPointer: if the main window has already deleted the label, it is null and the delete does
// nothing.
NmeaInstrumentsUI::~NmeaInstrumentsUI() {
    if (group_) removeMarkerGroup();
    delete status_.data();
    mmsiToMarker_.clear();
    markerToMmsi_.clear();
    if (started_) {
        // Discarded without stop: never leave dangling registrations behind.
        service_->setInstrumentsListener(nullptr);
        if (host_.mapWidget) host_.mapWidget->removeMouseEventDelegate(this);
        if (host_.removeOverlayViewController) host_.removeOverlayViewController(this);
        else if (host_.mapWidget) host_.mapWidget->removeOverlayViewController(this);
    }
    qov::traceText("NmeaInstrumentsUI::~NmeaInstrumentsUI()");
}

// A second call while running does nothing. The listener and the marker group come before
// service_->start(), since that call may report at once and onTargetUpdated drops targets while
// there is no group.
void NmeaInstrumentsUI::start() {
    if (started_) return;
    started_ = true;
    service_->setInstrumentsListener(this);
    ensureMarkerGroup();
    if (host_.addOverlayViewController) host_.addOverlayViewController(this);
    else if (host_.mapWidget) host_.mapWidget->addOverlayViewController(this);
    if (host_.mapWidget) host_.mapWidget->addMouseEventDelegate(this);
    // While this is set, onConnectionError treats an error as fatal and onInputRefused ignores
    // refusals. Errors after the call get a status line instead.
    starting_ = true;
    // The host may discard the view from a fatal error; it does so later.
    service_->start();
    starting_ = false;
}

void NmeaInstrumentsUI::stop() {
    if (!started_) return;
    // The service is stopped and forgets this listener before the read-outs, label and markers go,
    // so its reports do not meet a half-removed view.
    service_->stop();
    service_->setInstrumentsListener(nullptr);
    readouts_.deleteReadouts();
    if (status_) {
        status_->setParent(nullptr);
        delete status_.data();
    }
    clearTargets();
    if (host_.removeOverlayViewController) host_.removeOverlayViewController(this);
    else if (host_.mapWidget) host_.mapWidget->removeOverlayViewController(this);
    if (host_.mapWidget) host_.mapWidget->removeMouseEventDelegate(this);
    started_ = false;
}

// The status line takes the top 30 pixels of the band (26 for the label, 4 of gap) and the
// read-outs move down by that much. With only the status line showing, the result is (true, 30),
// though the read-outs themselves return (false, 0).
std::pair<bool, int> NmeaInstrumentsUI::layoutBand(const QRect& mapRect, int y) {
    int statusHeight = 0;
    if (status_ && !status_->isHidden()) {
        // Text width plus 16, at least 200, but the map's width less 10 wins over both. On a map
        // 800 wide a hint of 300 gives 316, placed at x 242; on a map 190 wide the label gets 180.
        const int width = std::min(mapRect.width() - 10, std::max(200, status_->sizeHint().width() + 16));
        status_->setGeometry(QRect(mapRect.width() / 2 - width / 2, y, width, 26));
        statusHeight = 30;
    }
    const std::pair<bool, int> readouts = readouts_.layoutBand(mapRect, y + statusHeight);
    if (statusHeight == 0) return readouts;
    return {true, statusHeight + readouts.second};
}

void NmeaInstrumentsUI::clearStatusForData() {
    // A refusal outlasts arriving data while its timer runs, because good sentences can come in
    // between refused ones. Other texts go with the first data.
    if (statusIsRefusal_ && refusalShown_.isActive()) return;
    showConnectionStatus(QString());
}

// A refusal already on show gets the whole new time counted from this call, not the rest of the
// old one.
void NmeaInstrumentsUI::setRefusalShownMs(int ms) {
    refusalShown_.setInterval(ms);
    if (refusalShown_.isActive()) refusalShown_.start();
}

void NmeaInstrumentsUI::onDataArrived() { clearStatusForData(); }

void NmeaInstrumentsUI::onInputRefused(QString why) {
    if (starting_) return;
    showConnectionStatus(QStringLiteral("NMEA/AIS: ") + why);
    // Set after showConnectionStatus, which resets the flag for every text it is given.
    statusIsRefusal_ = true;
    // Starting a running timer begins its time again. With refusals at 0, 5 and 10 s and the 12 s
    // default, the line goes at 22 s.
    refusalShown_.start();
}

// Every change of the line passes through here. An empty text hides the label but keeps it for the
// next message; the label is first made when there is something to say.
void NmeaInstrumentsUI::showConnectionStatus(const QString& text) {
    statusIsRefusal_ = false;
    if (text.isEmpty() && !status_) return;
    if (!status_ && host_.mainWindow) {
        status_ = new QLabel(host_.mainWindow);
        status_->setObjectName(QStringLiteral("aisConnectionStatus"));
        status_->setTextFormat(Qt::PlainText); // host names typed, reasons of the feed
        status_->setAlignment(Qt::AlignCenter);
        status_->setStyleSheet(QStringLiteral(
            "color:#000000;font-weight:bold;font-size:13px;background-color:#FFD27F;border:1px solid #B36B00;"));
    }
    if (!status_) return;
    // isHidden() tells the label's own state, even while the main window is not on screen;
    // isVisible() would be false then.
    const bool wasVisible = !status_->isHidden();
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    if (!text.isEmpty()) status_->raise();
    // Layout is asked for when the line appears or goes, not for each new text. It comes after
    // setVisible because layoutBand reads the hidden state.
    if (wasVisible != !text.isEmpty() && host_.updateGeometry) host_.updateGeometry();
}

// Without a map widget or a map the group stays null, and the target and tap handlers then return
// early.
void NmeaInstrumentsUI::ensureMarkerGroup() {
    if (group_ || !host_.mapWidget || !host_.mapWidget->map) return;
    group_ = host_.mapWidget->map->makeAndAddMarkerGroup(true, kMarkerThrottleMs);
}

void NmeaInstrumentsUI::removeMarkerGroup() {
    if (!group_) return;
    if (host_.mapWidget && host_.mapWidget->map) host_.mapWidget->map->removeMarkerGroup(group_);
    group_.reset();
}

// Both maps are emptied with the group, so no entry is left pointing to a marker of a removed
// group.
void NmeaInstrumentsUI::clearTargets() {
    removeMarkerGroup();
    mmsiToMarker_.clear();
    markerToMmsi_.clear();
}

// The data-seen argument is not used: whether start() is still running decides between fatal and
// retrying.
void NmeaInstrumentsUI::onConnectionError(bool, QString message) {
    if (starting_) {
        // No connection could be set up: the host stops and discards this
        // view, so nothing may follow the call.
        if (host_.fatalAisError) host_.fatalAisError(message);
        return;
    }
    // The reader tries again by itself: say so, and keep the view running.
    showConnectionStatus(QStringLiteral("NMEA/AIS: ") + message + QStringLiteral(" (retrying)"));
}

void NmeaInstrumentsUI::onTargetUpdated(const std::string& mmsi, AisMsgSharedPtr message, int64_t, bool aged) {
    if (!group_) return;
    sizeLine_.poll([this](const std::string& l) { diagnostic(l); }, diagnosticNow());
    double longitude = 0, latitude = 0;
    if (!aisutils::positionOf(message, longitude, latitude)) return;
    // An aged update redraws a target already known and is no sign that the feed is alive, so it
    // leaves a failure line standing.
    if (!aged) clearStatusForData();
    // An exception from the marker code ends here as a diagnostic, so one bad target does not
    // break the service's call.
    try {
        if (mmsiToMarker_.count(mmsi)) updateTargetMarker(mmsi, message, aged);
        else addTargetMarker(mmsi, message, aged);
    } catch (const std::exception& e) {
        diagnostic(std::string("AIS marker update failed: ") + e.what() + "\n");
    }
}

std::string NmeaInstrumentsUI::iconFileFor(const std::string& iconName) const {
    const QString asset = host_.mapWidget ? host_.mapWidget->settings.assetPath() : QString();
    return qov::assetFilePath(asset, qov::nautImageAsset(QString::fromStdString(iconName))).toStdString();
}

namespace {

// The marker is turned by a valid heading alone. A target that sends course 90 but no heading
// stands at angle 0.
float markerAngle(const AisMsgSharedPtr& message) {
    bool headingValid = false, courseValid = false;
    int heading = 0;
    double course = 0;
    aisutils::headingAndCourseOf(message, headingValid, heading, courseValid, course);
    return headingValid ? float(heading) : 0.0f;
}

} // namespace

void NmeaInstrumentsUI::addTargetMarker(const std::string& mmsi, const AisMsgSharedPtr& message, bool aged) {
    double longitude = 0, latitude = 0;
    if (!aisutils::positionOf(message, longitude, latitude)) return;
    TargetMarker entry;
    entry.iconName = aisutils::iconNameFor(message, aged);
    entry.iconFile = iconFileFor(entry.iconName);
    entry.label = service_->targetLabel(mmsi);
    // A target beyond the chart's latitude limit stands at its edge, as the
    // boat does; its details and every CPA keep the position it reports.
    latitude = qov::latitudeOnTheChart(latitude);
    entry.marker = group_->addMarkerAtLonLat(false, longitude, latitude, entry.iconFile, true, 0,
                                             aisutils::iconScaleFor(message, aged), markerAngle(message), 0,
                                             entry.label);
    // With no marker made, neither map is touched, so the target's next report tries to add it
    // again.
    if (!entry.marker) return;
    const bool first = markerToMmsi_.empty();
    // This line must come before the next one, which moves entry and leaves its marker pointer
    // empty.
    markerToMmsi_[entry.marker] = mmsi;
    mmsiToMarker_[mmsi] = std::move(entry);
    if (first) centreOnTarget(longitude, latitude);
}

void NmeaInstrumentsUI::centreOnTarget(double longitude, double latitude) {
    if (host_.mapFollowsOwnShip && host_.mapFollowsOwnShip()) return;
    // Coordinate takes latitude first, the reverse of this method's parameters. Callers pass the
    // latitude already limited to the chart.
    if (host_.mapWidget && host_.mapWidget->map)
        host_.mapWidget->map->setCoordinate(QNav::Coordinate(latitude, longitude));
}

// The MMSI must already have an entry: at() throws otherwise, which onTargetUpdated would catch
// and log.
void NmeaInstrumentsUI::updateTargetMarker(const std::string& mmsi, const AisMsgSharedPtr& message, bool aged) {
    double longitude = 0, latitude = 0;
    if (!aisutils::positionOf(message, longitude, latitude)) return;
    latitude = qov::latitudeOnTheChart(latitude);
    TargetMarker& entry = mmsiToMarker_.at(mmsi);
    // Changed in place and drawn once: the marker is never off the map
    // between two reports.
    group_->moveMarker(entry.marker, longitude, latitude, false);
    group_->changeMarkerInitialAngle(entry.marker, markerAngle(message), false);
    // The image's file is made only when its name changes.
    std::string iconName = aisutils::iconNameFor(message, aged);
    if (iconName != entry.iconName) {
        entry.iconName = std::move(iconName);
        entry.iconFile = iconFileFor(entry.iconName);
        group_->changeMarkerTextOrIcon(entry.marker, false, entry.iconFile, false, 0.0f, 0);
    }
    std::string label = service_->targetLabel(mmsi);
    if (label != entry.label) {
        // Copied before the next call moves the string away; the kept copy is what the next report
        // is compared with.
        entry.label = label;
        group_->changeMarkerTextToShow(entry.marker, std::move(label), false);
    }
    group_->updateRenderingBucket();
    // The only target on the map is followed, as when it is first shown.
    if (mmsiToMarker_.size() == 1) centreOnTarget(longitude, latitude);
}

std::string NmeaInstrumentsUI::labelOf(const std::string& mmsi) const {
    auto it = mmsiToMarker_.find(mmsi);
    return it == mmsiToMarker_.end() ? std::string() : it->second.label;
}

std::string NmeaInstrumentsUI::iconOf(const std::string& mmsi) const {
    auto it = mmsiToMarker_.find(mmsi);
    return it == mmsiToMarker_.end() ? std::string() : it->second.iconFile;
}

void NmeaInstrumentsUI::removeTargetMarker(const std::string& mmsi) {
    auto it = mmsiToMarker_.find(mmsi);
    if (it == mmsiToMarker_.end()) return;
    // This copy keeps the marker alive and reachable after its entry is erased, for the group's
    // removal call below.
    std::shared_ptr<navglh::Marker> marker = it->second.marker;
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
    // Different sizes mean the two maps have come apart. This is told at once, outside the limit
    // that applies to the regular size line.
    if (mmsiToMarker_.size() != markerToMmsi_.size()) {
        std::snprintf(line, sizeof line, "AIS NmeaInstrumentsUI IllegalStateException:%zu != %zu",
                      mmsiToMarker_.size(), markerToMmsi_.size());
        diagnostic(line);
    }
    // A store at its cap drops a target for every new MMSI: the sizes are
    // said at most once a minute.
    std::snprintf(line, sizeof line, "AIS _mmsiToMarker=%zu _markerToMmsi=%zu\n", mmsiToMarker_.size(),
                  markerToMmsi_.size());
    sizeLine_.offer(line, [this](const std::string& l) { diagnostic(l); }, diagnosticNow());
}

void NmeaInstrumentsUI::diagnostic(const std::string& line) const {
    if (sink_) sink_(line);
    else qov::warningTextAsIs(line);
}

int64_t NmeaInstrumentsUI::diagnosticNow() const { return diagnosticClock_ ? diagnosticClock_() : qov::monotonicNowMs(); }

void NmeaInstrumentsUI::onInstrumentsData(InstrumentsDataSharedPtr data) {
    if (!data) return;
    clearStatusForData();
    readouts_.onInstrumentsData(data);
}

std::shared_ptr<navglh::Marker> NmeaInstrumentsUI::markerOf(const std::string& mmsi) const {
    auto it = mmsiToMarker_.find(mmsi);
    return it == mmsiToMarker_.end() ? nullptr : it->second.marker;
}

// Every event goes to the tap detector, which needs the whole sequence to recognise a tap. True is
// returned just when a left tap opened a dialog; other events remain for whoever handles them
// next.
bool NmeaInstrumentsUI::onMouseEvent(int kind, QMouseEvent* event) {
    if (!event) return false;
    try {
        if (!tap_.onMouseEvent(kind, *event)) return false;
        bool left = false, right = false;
        QPoint at;
        tap_.takeTap(left, right, at);
        if (!left) return false;
        return handleTapAt(at.x(), at.y());
    } catch (const std::exception& e) {
        diagnostic(std::string("AIS target tap failed: ") + e.what() + "\n");
        return false;
    }
}

bool NmeaInstrumentsUI::handleTapAt(int x, int y) {
    if (!group_) return false;
    // The marker the drawn symbol was made from: a full store may have
    // dropped targets since the chart's last redraw.
    const std::shared_ptr<navglh::Marker> marker = group_->markerUnderCursor(x, y, kTapHalfSize, kTapHalfSize);
    if (!marker) return false;
    auto found = markerToMmsi_.find(marker);
    // The drawn symbol may belong to a target dropped since the last redraw; its marker is no
    // longer in the map, and the tap opens nothing.
    if (found == markerToMmsi_.end()) return false;
    aisutils::AisTargetDetails details = service_->getStaticDataAboutMmsi(found->second);
    if (!details || details->empty() || !host_.mainWindow) return false;
    // Each tap makes a new dialog and show() does not wait for it, so several can be open
    // together. lastDialog_ follows the newest and turns null when that one is deleted.
    auto* dialog = new AisTargetDetailsDialog(host_.mainWindow, details);
    lastDialog_ = dialog;
    dialog->show();
    return true;
}

} // namespace nmea
