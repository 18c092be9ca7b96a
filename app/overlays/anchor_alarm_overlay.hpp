#pragma once

// The anchor alarm on the chart: a labelled marker on the anchor, the alarm
// circle around it, and the map brought to the anchor. Drawn once, for the
// first anchor position the anchor watch reports. While the alarm is on, its
// panel is a band over the chart below the bands before it (the instrument
// read-outs with their alarm line, the guidance banner with its cross-track
// line), so that no other alarm or steering line is hidden under it. GUI
// thread only.

#include "app/guidance/anchor_watch.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

#include <memory>
#include <vector>

namespace navglh {
class Marker;
class MarkerGroup;
class Polyline;
} // namespace navglh

namespace qov {

class WindowHost;
class TrackManager;

// The closed ring of 46 points (longitude, latitude, ...; 92 values) at
// `radius` metres around the position, every 8 degrees of bearing from
// north, the first point repeated at the end.
QOV_EXPORT std::vector<double> anchorCircleValues(double longitude, double latitude, double radiusMetres);
// "Anchor (" + the alarm radius in the user's unit + ")".
QOV_EXPORT QString anchorMarkerText();

// The circle while the vessel is inside it, and while the alarm is on.
constexpr unsigned int kAnchorCircleColour = 0xFF00FF00u;
constexpr unsigned int kAnchorAlarmCircleColour = 0xFFFF0000u;

class QOV_EXPORT AnchorAlarmOverlay : public QObject, public AnchorWatcherListener, public OverlayViewController {
    Q_OBJECT
public:
    // Attaches to the track manager's anchor watch when there is one, and
    // takes its place among the window's bands until it goes.
    AnchorAlarmOverlay(WindowHost* window, TrackManager& tracks);
    ~AnchorAlarmOverlay() override;

    void onAnchorPositionSet(double longitude, double latitude) override;
    // The alarm on screen: the circle in the alarm colour and a red panel
    // with what is wrong and "Acknowledge", which stops the sound.
    void onAnchorAlarm(bool on, const QString& message) override;
    // A line under the alarm's text, while the alarm shows, when its sound
    // cannot play.
    void onAnchorAlarmSoundProblem(const QString& line) override;
    void drawAnchorCircle(double longitude, double latitude, double radiusMetres);
    // The label and the circle again for the radius and unit the settings
    // hold now: the watch alarms on the settings' radius from its next fix,
    // and the chart shows that radius at once.
    void showRadiusOfTheSettings();

    QFrame* alarmPanel() const { return panel; }
    QLabel* alarmLabel() const { return panelText; }
    QLabel* alarmSoundLabel() const { return panelSound; }
    QPushButton* acknowledgeButton() const { return panelButton; }

    // The alarm panel's band: centred, a few pixels below `top`; no room
    // while the alarm is off.
    std::pair<bool, int> layoutBand(const QRect& mapRect, int top) override;
    bool onTap(double, double) override { return false; }
    void onRenderFrame() override {}
    void onStyleChanged(bool) override {}

    const std::shared_ptr<navglh::MarkerGroup>& markerGroup() const { return group; }
    const std::shared_ptr<navglh::Marker>& anchorMarker() const { return marker; }
    const std::shared_ptr<navglh::Polyline>& circle() const { return ring; }

private:
    void attachToAnchorWatcher();
    void makeAlarmPanel();

    WindowHost* window;
    TrackManager& tracks;
    std::shared_ptr<navglh::MarkerGroup> group;
    std::shared_ptr<navglh::Marker> marker;
    std::shared_ptr<navglh::Polyline> ring;
    unsigned int ringColour = kAnchorCircleColour;
    double ringLongitude = 0, ringLatitude = 0, ringRadius = 0;
    QPointer<QFrame> panel; // a child of the window, which may go first
    QLabel* panelText = nullptr;
    QLabel* panelSound = nullptr; // why the sound cannot play; hidden while it can
    QString soundProblem;
    QPushButton* panelButton = nullptr;
};

} // namespace qov
