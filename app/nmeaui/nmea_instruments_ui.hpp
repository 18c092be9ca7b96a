#pragma once

// The on-map view of the AIS and instrument connection: the instrument
// read-outs over the chart (NmeaInstrumentReadouts), every tracked AIS target
// as a marker of one marker group, and the target's details when the user
// taps its marker. It listens to the tracking service while it runs.
//
// The view reaches the main window only through NmeaInstrumentsUIHost, so the
// window can own it without this library depending on the window.
//
// A connection that cannot be set up at all (none in the settings, a reader
// that cannot be made) stops the view through the host's fatal error. A
// connection that fails later keeps the view running while its reader tries
// again in the background: the failure shows as a status line over the chart
// until data comes in again.
//
// A target's marker is updated in place (position, heading, image, label),
// so it never leaves the map between two reports. The map is centred on the
// first target shown, and follows a target while it is the only one, but
// never while the map follows the own ship.
//
// GUI thread only.

#include "app/nmeaui/ais_target_details_dialog.hpp"
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "app/nmeaui/nmea_instrument_readouts.hpp"
#include "app/nmea/nmea_tracking.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "app/shell/tap_detector.hpp"
#include "engine/base/export.hpp"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QWidget;

namespace navglh {
class Marker;
class MarkerGroup;
} // namespace navglh

namespace qov {
class MapWindow;
}

namespace nmea {

class QOV_EXPORT NmeaInstrumentsUIInterface : public QObject {
    Q_OBJECT
public:
    explicit NmeaInstrumentsUIInterface(QObject* parent = nullptr) : QObject(parent) {}
    virtual void start() = 0;
    virtual void stop() = 0;
};

// What the view needs of the main window.
struct QOV_EXPORT NmeaInstrumentsUIHost {
    // Parent of the read-outs, the alarm toggler and the details dialogs.
    QWidget* mainWindow = nullptr;
    // The map widget (its map, overlay and mouse registries, asset folder).
    qov::MapWindow* mapWidget = nullptr;
    // The window's true wind-direction marker.
    std::function<void(double degrees)> updateWindDirection;
    // A connection error before any data: the window stops the view (later)
    // and tells the user.
    std::function<void(const QString& message)> fatalAisError;
    // A read-out appeared or went: the window lays its bands out again.
    std::function<void()> updateGeometry;
    // True while the map follows the own ship (a live mode keeps it centred
    // on the fix): AIS targets then never move the map.
    std::function<bool()> mapFollowsOwnShip;
    // The window's overlay registry; the map widget's when empty.
    std::function<void(qov::OverlayViewController*)> addOverlayViewController;
    std::function<bool(qov::OverlayViewController*)> removeOverlayViewController;
    // Alarm thresholds and dialogs of the read-outs' alarm toggler.
    std::shared_ptr<ThresholdStore> store;
    NmeaAlarmUi ui = NmeaAlarmUi::standard();
};

class QOV_EXPORT NmeaInstrumentsUI : public NmeaInstrumentsUIInterface,
                                     public qov::OverlayViewController,
                                     public NmeaInstrumentsUIListener,
                                     public qov::MouseEventDelegate {
    Q_OBJECT
public:
    // The marker group's redraw throttle.
    static constexpr std::uint64_t kMarkerThrottleMs = 800;
    // Half the side of the box a tap looks for a marker in.
    static constexpr int kTapHalfSize = 8;

    // `service` is the tracking service (the process-wide one when null).
    NmeaInstrumentsUI(NmeaInstrumentsUIHost host, NmeaInstrumentsSerivce* service = nullptr);
    ~NmeaInstrumentsUI() override;

    void start() override;
    void stop() override;

    // OverlayViewController: the read-out band; nothing else is consumed.
    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    bool onTap(double, double) override { return false; }
    void onRenderFrame() override {}
    void onStyleChanged(bool) override {}

    // NmeaInstrumentsUIListener
    void onConnectionError(bool dataSeen, QString message) override;
    void onTargetUpdated(const std::string& mmsi, AisMsgSharedPtr message, int64_t receivedMs, bool aged) override;
    void onTargetRemoved(const std::string& mmsi) override;
    void onInstrumentsData(InstrumentsDataSharedPtr data) override;
    // Data that arrives clears a silence or failure line; a refusal is said
    // on the line ("NMEA/AIS: sentences refused: checksum missing") and
    // stays while refusals keep coming (the reader repeats them every 5 s).
    // It goes once none came for kRefusalShownMs, with data or without (a
    // feed of own-ship fixes alone brings nothing this view reads).
    void onDataArrived() override;
    void onInputRefused(QString why) override;
    // Under the read-outs' alarm line.
    void onAlarmSoundProblem(QString line) override { readouts_.setAlarmSoundProblem(line); }

    // How long a refusal line outlives the last refusal told.
    static constexpr int kRefusalShownMs = 12000;
    // Another time than kRefusalShownMs for the refusals from now on (and
    // the one shown); for tests.
    void setRefusalShownMs(int ms);

    // MouseEventDelegate: a left-button tap on a target opens its details.
    bool onMouseEvent(int kind, QMouseEvent* event) override;
    // The details of the target under (x, y); false when nothing opened.
    bool handleTapAt(int x, int y);

    // For the window and tests.
    const std::shared_ptr<navglh::MarkerGroup>& markerGroup() const { return group_; }
    size_t markerCount() const { return mmsiToMarker_.size(); }
    std::shared_ptr<navglh::Marker> markerOf(const std::string& mmsi) const;
    NmeaInstrumentReadouts& readouts() { return readouts_; }
    // The connection status line over the chart (hidden while all is well).
    QLabel* connectionStatus() const { return status_; }
    // The text written beside a target's marker; empty when it has none.
    std::string labelOf(const std::string& mmsi) const;
    // The image file of a target's marker; empty when it has none.
    std::string iconOf(const std::string& mmsi) const;
    // The details dialog opened last while it is open.
    AisTargetDetailsDialog* lastDetailsDialog() const { return lastDialog_; }
    // Where the marker-map size lines go (standard error when empty), and
    // the clock (ms) that holds them to one a minute (the monotonic clock
    // when empty).
    void setDiagnosticSink(std::function<void(const std::string&)> sink, std::function<int64_t()> nowMs = {}) {
        sink_ = std::move(sink);
        diagnosticClock_ = std::move(nowMs);
    }

private:
    struct MarkerHash {
        size_t operator()(const std::shared_ptr<navglh::Marker>& m) const {
            return std::hash<const void*>()(m.get());
        }
    };

    void ensureMarkerGroup();
    void removeMarkerGroup();
    void clearTargets();
    void addTargetMarker(const std::string& mmsi, const AisMsgSharedPtr& message, bool aged);
    void updateTargetMarker(const std::string& mmsi, const AisMsgSharedPtr& message, bool aged);
    void removeTargetMarker(const std::string& mmsi);
    void showConnectionStatus(const QString& text);
    // Clears the status line for data that arrived, unless it tells a
    // refusal that is still current.
    void clearStatusForData();
    void centreOnTarget(double longitude, double latitude);
    void printMarkerMapSizes();
    void diagnostic(const std::string& line) const;
    int64_t diagnosticNow() const;

    NmeaInstrumentsUIHost host_;
    NmeaInstrumentsSerivce* service_;
    std::shared_ptr<navglh::MarkerGroup> group_;
    struct TargetMarker {
        std::shared_ptr<navglh::Marker> marker;
        std::string iconName;
        std::string iconFile;
        std::string label;
    };
    std::string iconFileFor(const std::string& iconName) const;

    std::unordered_map<std::string, TargetMarker> mmsiToMarker_;
    std::unordered_map<std::shared_ptr<navglh::Marker>, std::string, MarkerHash> markerToMmsi_;
    qov::TapDetector tap_;
    NmeaInstrumentReadouts readouts_;
    QPointer<AisTargetDetailsDialog> lastDialog_;
    std::function<void(const std::string&)> sink_;
    std::function<int64_t()> diagnosticClock_;
    StateLineLimiter sizeLine_;
    bool started_ = false;
    // Inside start: an error now means the connection could not be set up.
    bool starting_ = false;
    QPointer<QLabel> status_;
    bool statusIsRefusal_ = false;
    // Runs from the last refusal told until its line may go.
    QTimer refusalShown_;
};

} // namespace nmea
