#pragma once

// The main window's live share: the own position (its marker, the one-shot
// fix behind the my-location button, the course and speed read-out, the
// live-mode status and the label under the button), the live modes the
// track manager runs (recording, following, route assistance, anchor watch)
// with what they show over the chart (the live track, the anchor circle, the
// route assistance banner), the prompts to set up a GPS connection first,
// and the NMEA instruments and AIS targets view.
//
// The window owns it; it owns the three labels it fills (the window lays
// them out) and reaches the window only through LiveModesHost. The overlays
// reach it through the window as their host. GUI thread only.

#include "app/nmeaui/gps_settings_item.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/trackmanager/live_mode_keeper.hpp"
#include "app/trackmanager/track_manager.hpp"

#include <QObject>
#include <QSize>
#include <QString>

#include <limits>
#include <memory>
#include <optional>

namespace nmea {
class GetCurrentLocation;
class NmeaInstrumentsUI;
} // namespace nmea

class QLabel;
class QWidget;

namespace qov {

class AnchorAlarmOverlay;
class MapWindow;
class MyLocationOverlay;
class OverlayViewController;
class RealtimeTrackOverlay;
class RouteAssistanceUI;
class WindowHost;

// What the live modes ask of the window that owns them.
class LiveModesHost {
public:
    virtual ~LiveModesHost();
    // The window as the host of the overlays the live modes make, and its
    // widget (the parent of their labels and dialogs).
    virtual WindowHost& overlayHost() = 0;
    virtual QWidget* hostWidget() = 0;
    virtual MapWindow* mapWidget() const = 0;
    virtual void addOverlayViewController(OverlayViewController* controller) = 0;
    virtual bool removeOverlayViewController(OverlayViewController* controller) = 0;
    // Asks for a new layout of the window's floating widgets.
    virtual void updateGeometry() = 0;
    // The window's message box (an error when isError).
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    // The window's yes/no question; true for yes.
    virtual bool ask(const QString& title, const QString& text) = 0;
    // The own position moved: the cross-hair may stand aside.
    virtual void updateCrossHair() = 0;
    virtual void enableClearControl(bool show) = 0;
    // The Rec and Follow tool buttons show the track manager's modes.
    virtual void updateRecordIcons() = 0;
    virtual void updateAutoFollowIcons() = 0;
    // Deletes an overlay once control is back in the event loop.
    virtual void retireChartOverlay(QObject* overlay) = 0;
};

class LiveModes : public QObject {
    Q_OBJECT
public:
    explicit LiveModes(LiveModesHost& window);
    ~LiveModes() override;

    // ----- The labels it fills, children of the host's widget, hidden
    // until filled: the one under the my-location button, and the course
    // and speed read-out with the live-mode status. Made once each, at the
    // window's place for them among its widgets; null before.
    void createMyLocationLabel();
    void createReadoutLabels();
    QLabel* myLocationStatus() const { return myLocationLabel; }
    QLabel* speedReadout() const { return speedLabel; }
    QLabel* trackingStatus() const { return trackingStatusLabel; }
    // The boxes the window lays them out in; the read-out widens with its text.
    QSize myLocationStatusSize() const { return myLocationLabelSize; }
    QSize speedReadoutSize() const { return speedLabelSize; }
    QSize trackingStatusSize() const { return trackingStatusLabelSize; }

    // What the live modes need before the first fix: the index that finds
    // the followed route's legs near a fix. Registered by the constructor.
    static void installLiveParts();

    // ----- The own position
    // Moves the marker (a position off the globe hides it), turns the map to
    // the heading when asked and the settings allow, and lets the cross-hair
    // stand aside while the boat is at the centre.
    void setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid, double heading,
                            bool rotate);
    void setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude);
    void setUpTrackingStatusLabel(bool visible, bool hasFix);
    void setMyLocLabel(const QString& text, bool visible);
    // The position source failed before any fix: the live modes stop (an
    // armed anchor watch keeps watching and alarms) and the user is told.
    void fatalGpsError(const QString& message);
    // The position source failed after fixes: one box until a fix returns;
    // the status reads "SCAN." with the error meanwhile.
    void gpsConnectionError(const QString& message);
    // The my-location button: recentres on the last fix while a live mode
    // runs, else asks for one fix (after the GPS set-up, if there is none).
    void mylocationAction();
    // Hides the marker and ends a pending one-shot fix.
    void clearMyLocation();
    void cancelLocationGetter();
    // The own-position overlay, made on first use; empty while the map does
    // not exist.
    std::shared_ptr<MyLocationOverlay> makeMyLocationOverlay();
    const std::shared_ptr<MyLocationOverlay>& myLocationOverlayObject() const { return myLocationOverlay; }
    // Where the own-position marker was last put; NaN while it is hidden.
    double ownShipLongitude() const { return ownLongitude; }
    double ownShipLatitude() const { return ownLatitude; }
    // The bearing the chart had before a live mode turned it to the heading,
    // while one has; the view is saved with it, and the chart goes back to
    // it when the last live mode ends.
    std::optional<double> bearingBeforeLiveTurn() const { return bearingBeforeTurn; }

    // ----- The live modes. stopOnly: only switch off a running mode.
    void recordActionBody(bool stopOnly);
    void autoFollowActionBody(bool stopOnly);
    // At the given position (NaN: the boat's when the watch starts).
    void anchorAlarmActionBody(double longitude, double latitude, bool stopOnly);
    // At the position given last.
    void anchorAlarmActionBodySavedParams(bool stopOnly);
    // Starts route assistance on the route unless it already runs.
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route);
    void stopRouteAssistance();
    bool liveModeOn(LiveMode mode) const;
    // Once the map is ready at start-up: when the program ended while an
    // anchor watch or route guidance ran, says so and offers each again
    // (the same anchor position and radius, the same route).
    void offerKeptLiveModes();
    // The settings' anchor alarm radius or its unit changed: a running
    // watch's circle, label and kept radius follow them.
    void anchorRadiusChanged();
    // The settings' units or bearing reference changed: the anchor circle,
    // the guidance banner, the course and speed read-out and the instrument
    // read-outs are written again in them.
    void followSettings();
    // While any live mode runs (the live track overlay exists).
    bool isRealtimeModeSetUp() const { return realtimeSetUp; }
    QObject* realtimeOverlayObject() const;
    QObject* anchorOverlayObject() const;
    QObject* routeAssistanceObject() const;

    // ----- NMEA instruments and AIS targets on the map
    // More menu "Start NMEA/AIS" / "Stop NMEA/AIS": stops the instruments
    // view when it runs, else opens the AIS connection settings, whose
    // "Start NMEA/AIS" button starts it.
    void aisAction();
    // Stops the instruments view when it runs, else creates and starts it.
    void toggleAis();
    void stopAis();
    // A connection error before any data: the view stops and the user is told.
    void fatalAisError(const QString& message);
    void updateWindDirection(double degrees);
    nmea::NmeaInstrumentsUI* aisView() const { return instrumentsView; }

    // ----- Teardown, each step called from the window's destructor where
    // the window's own overlays go (its widgets and the map still exist).
    void removeRouteAssistanceBanner();
    void removeAnchorOverlay();
    void destroyRealtimeTrackOverlay();
    // Its markers leave the map while the map is still there.
    void releaseMyLocationOverlay();
    // The instruments view is stopped and deleted now.
    void releaseLiveViews();

public slots:
    void currentLocationIsAvailable(double longitude, double latitude, double altitude, double speed,
                                    qlonglong sampleTime, bool err, QString errorMessage);

private:
    void mylocationActionRegular();
    // True when the GPS connection settings were opened instead (the
    // follow-up runs once one is set up).
    bool promptToSetUpGpsIfNecessary(nmea::GpsSettingsFollowUp followUp);
    void setUpRealtimeOverlay();
    // Once `ending` is the last live mode on.
    void teardownRealtimeOverlay(LiveMode ending);
    void createRealtimeTrackOverlay();
    void segmentSaved(bool ok, const QString& error);
    // Writes what runs of the anchor watch and route guidance for the next
    // start (LiveModeKeeper); a failure is logged once.
    void keepLiveModes();
    void keepLiveModes(const KeptLiveModes& modes);
    // One kept mode offered again, asked first; nothing when it runs already.
    void offerKeptAnchorWatch(const KeptAnchorWatch& anchor);
    void offerKeptRouteGuidance(const KeptRouteGuidance& route);

    LiveModesHost& window;
    QLabel* myLocationLabel = nullptr;
    QSize myLocationLabelSize{120, 25};
    QLabel* speedLabel = nullptr;
    QSize speedLabelSize{180, 25};
    QLabel* trackingStatusLabel = nullptr;
    QSize trackingStatusLabelSize{120, 25};
    nmea::GetCurrentLocation* locationGetter = nullptr;
    double anchorLongitude = std::numeric_limits<double>::quiet_NaN();
    double anchorLatitude = std::numeric_limits<double>::quiet_NaN();
    double ownLongitude = std::numeric_limits<double>::quiet_NaN();
    double ownLatitude = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<MyLocationOverlay> myLocationOverlay;
    RealtimeTrackOverlay* realtimeOverlay = nullptr;
    AnchorAlarmOverlay* anchorOverlay = nullptr;
    RouteAssistanceUI* routeAssistance = nullptr;
    bool realtimeSetUp = false;
    // A failure of the position source after fixes has been said; a fix
    // ends it.
    bool gpsConnectionErrorSaid = false;
    std::optional<double> bearingBeforeTurn;
    // What the course and speed read-out shows, to write it again.
    struct SpeedFeedback {
        double speed, heading;
        bool valid;
        double latitude, longitude;
    };
    std::optional<SpeedFeedback> lastSpeedFeedback;
    // A recorded segment that could not be written was reported; cleared
    // when a segment is written again.
    bool segmentProblemTold = false;
    KeptLiveModes kept;
    bool keepProblemTold = false;
    nmea::NmeaInstrumentsUI* instrumentsView = nullptr;
};

} // namespace qov
