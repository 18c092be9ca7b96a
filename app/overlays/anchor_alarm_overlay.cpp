/*
 * Turns the reports of the anchor watch into a marker, a circle and an alarm panel on the map.
 * Construction registers with the window and the watch and picks up an anchor already set; after
 * that the watch's callbacks drive the drawing. The circle's centre, radius and colour are kept as
 * fields, because a change to one of them removes the line and builds a new one from all of them.
 * Standard exceptions are caught and logged in the callbacks, so a failed drawing does not reach
 * the watch.
 */
#include "app/overlays/anchor_alarm_overlay.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/host/window_host.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/tracks/poi.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace qov {

std::vector<double> anchorCircleValues(double longitude, double latitude, double radiusMetres) {
    // The geodesic circle: 45 points 8 degrees apart, closed, each longitude
    // kept within 180 degrees of the anchor so that a circle across the 180th
    // meridian is drawn whole on the map's world copies.
    std::vector<double> values;
    values.reserve(92);
    for (int k = 0; k < 45; ++k) {
        const geodesy::Position p = geodesy::destination(latitude, longitude, 8.0 * k, radiusMetres);
        // For an anchor at longitude 179.99, a point computed at -179.995 becomes 180.005 and
        // stays next to its neighbours.
        values.push_back(geodesy::unwrapLongitude(p.longitude, longitude));
        values.push_back(p.latitude);
    }
    // The first pair is copied, not computed again for a bearing of 360 degrees, so the ends meet
    // exactly.
    values.push_back(values[0]);
    values.push_back(values[1]);
    return values;
}

QString anchorMarkerText() {
    return QStringLiteral("Anchor (") + AppOptions::instance().formatAnchorAlarmRadius() + QLatin1Char(')');
}

AnchorAlarmOverlay::AnchorAlarmOverlay(WindowHost* window, TrackManager& tracks) : window(window), tracks(tracks) {
    // Without a window nothing is drawn, but the overlay still becomes the watch's listener.
    if (window) window->addOverlayViewController(this);
    attachToAnchorWatcher();
}

AnchorAlarmOverlay::~AnchorAlarmOverlay() {
    if (window) window->removeOverlayViewController(this);
    // The panel pointer is guarded: if the host widget has already destroyed its child, it is null
    // and the delete does nothing.
    delete panel;
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map) {
        if (ring) map->removePolyline(ring);
        if (group) map->removeMarkerGroup(group);
    }
    marker.reset();
    // Only our own watch: a watch switched on again before this overlay went
    // has a listener of its own.
    if (AnchorWatcher* watcher = tracks.anchorWatcher(); watcher && watcher->listener() == this)
        watcher->setListener(nullptr);
}

void AnchorAlarmOverlay::attachToAnchorWatcher() {
    AnchorWatcher* watcher = tracks.anchorWatcher();
    if (!watcher) return;
    watcher->setListener(this);
    double longitude = 0, latitude = 0;
    // An anchor set before this overlay existed is fetched here instead of waiting for the next
    // report.
    if (watcher->anchorPosition(longitude, latitude)) onAnchorPositionSet(longitude, latitude);
}

void AnchorAlarmOverlay::onAnchorPositionSet(double longitude, double latitude) {
    try {
        QNavMap* map = window ? overlayMap(*window) : nullptr;
        if (!map) return;
        if (!group) group = map->makeAndAddMarkerGroup(false, 300);
        // A later report leaves the first marker, its circle and the map view alone. Without a map
        // the method returns earlier, so a later report can still draw.
        if (marker) return;
        const double radius = AppOptions::instance().anchorAlarmRadius();
        std::string path;
        float ratio = 3;
        purpleMarkerImagePath(path, ratio);
        // An anchor beyond the chart's latitude limit stands at its edge, as
        // the boat does; the watch measures from where it truly lies.
        const double shownLatitude = latitudeOnTheChart(latitude);
        marker = group->addMarkerAtLonLat(false, longitude, shownLatitude,
                                          overlayAssetFilePath(window->mapWidget()->settings, path), true, 0, ratio, 0,
                                          0, anchorMarkerText().toStdString());
        // The circle gets the true latitude, not the shown one, so the centre kept for redrawing
        // is the real anchor.
        drawAnchorCircle(longitude, latitude, radius);
        // The map only zooms in: from zoom 12 it goes to 16.5, while zoom 18 stays.
        map->setCoordinateZoom(QNav::Coordinate(shownLatitude, longitude), std::max(map->zoom(), 16.5));
    } catch (const std::exception& e) {
        warningLine() << "AnchorAlarmOverlay::onAnchorPositionSet: " << e.what();
    }
}

void AnchorAlarmOverlay::drawAnchorCircle(double longitude, double latitude, double radiusMetres) {
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (!map) return;
    if (ring) {
        map->removePolyline(ring);
        ring.reset();
    }
    ring = map->makeAndAddPolyline();
    ring->setLineWidth(4);
    ring->setLineColor(ringColour);
    // These three values let the alarm and the settings redraw the circle with just the colour or
    // the radius changed.
    ringLongitude = longitude;
    ringLatitude = latitude;
    ringRadius = radiusMetres;
    std::vector<double> values = anchorCircleValues(longitude, latitude, radiusMetres);
    // Beyond the chart the circle runs along its edge, through the marker.
    keepOnTheChart(values);
    ring->addLineSegment(values.data(), static_cast<unsigned int>(values.size()), true, nullptr);
}

void AnchorAlarmOverlay::showRadiusOfTheSettings() {
    try {
        // The label is renewed even when the radius is equal, since a new unit changes the text
        // alone; the circle is rebuilt only for another radius.
        if (group && marker) group->changeMarkerTextToShow(marker, anchorMarkerText().toStdString(), true);
        const double radius = AppOptions::instance().anchorAlarmRadius();
        if (ring && radius != ringRadius) drawAnchorCircle(ringLongitude, ringLatitude, radius);
    } catch (const std::exception& e) {
        warningLine() << "AnchorAlarmOverlay::showRadiusOfTheSettings: " << e.what();
    }
}

void AnchorAlarmOverlay::onAnchorAlarm(bool on, const QString& message) {
    try {
        // The colour is stored even when there is no circle yet, so one drawn later during the
        // alarm starts in the alarm colour.
        ringColour = on ? kAnchorAlarmCircleColour : kAnchorCircleColour;
        if (ring) drawAnchorCircle(ringLongitude, ringLatitude, ringRadius);
        if (!window) return;
        makeAlarmPanel();
        panelText->setText(message);
        // A sound problem reported before the alarm was kept in the field and appears with it.
        panelSound->setText(soundProblem);
        panelSound->setVisible(!soundProblem.isEmpty());
        // An earlier acknowledgement hid the button, so a new alarm has to show it again.
        panelButton->setVisible(on);
        panel->setVisible(on);
        if (on) panel->raise();
        window->updateGeometry();
    } catch (const std::exception& e) {
        warningLine() << "AnchorAlarmOverlay::onAnchorAlarm: " << e.what();
    }
}

void AnchorAlarmOverlay::onAnchorAlarmSoundProblem(const QString& line) {
    try {
        soundProblem = line;
        if (!window) return;
        makeAlarmPanel();
        panelSound->setText(line);
        panelSound->setVisible(!line.isEmpty());
        // The extra line changes the panel's height, which matters to the layout only while the
        // panel shows.
        if (!panel->isHidden()) window->updateGeometry();
    } catch (const std::exception& e) {
        warningLine() << "AnchorAlarmOverlay::onAnchorAlarmSoundProblem: " << e.what();
    }
}

void AnchorAlarmOverlay::makeAlarmPanel() {
    // Made on first use and then kept. Both callers check the window first, because the panel
    // needs its host widget as parent.
    if (panel) return;
    panel = new QFrame(window->hostWidget());
    panel->setObjectName(QStringLiteral("anchorAlarmPanel"));
    // The frame rule names the panel because QLabel is itself a QFrame: a plain QFrame rule would
    // put the border around each label too.
    panel->setStyleSheet(QStringLiteral("QFrame#anchorAlarmPanel { background: #D00000; border: 2px solid black; }"
                                        "QLabel { color: white; font-weight: bold; font-size: 16px; }"
                                        "QLabel#anchorAlarmSound { font-weight: normal; font-size: 13px; }"));
    panel->hide();
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 6, 10, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    panelText = new QLabel(panel);
    panelSound = new QLabel(panel);
    panelSound->setObjectName(QStringLiteral("anchorAlarmSound"));
    panelSound->hide();
    panelButton = new QPushButton(QStringLiteral("Acknowledge"), panel);
    panelButton->setFocusPolicy(Qt::NoFocus); // keys stay with the window and its map
    texts->addWidget(panelText);
    texts->addWidget(panelSound);
    row->addLayout(texts);
    row->addWidget(panelButton);
    connect(panelButton, &QPushButton::clicked, this, [this] {
        try {
            // The watch is looked up at the click, since it may have gone by then. The panel and
            // its text stay until the watch reports the alarm off.
            if (AnchorWatcher* watcher = tracks.anchorWatcher()) watcher->acknowledge();
            panelButton->hide();
            if (window) window->updateGeometry();
        } catch (const std::exception& e) {
            warningLine() << "AnchorAlarmOverlay acknowledge: " << e.what();
        }
    });
}

std::pair<bool, int> AnchorAlarmOverlay::layoutBand(const QRect& mapRect, int top) {
    if (!panel || panel->isHidden()) return {false, 0};
    constexpr int kGap = 4;
    panel->adjustSize();
    const QSize size = panel->sizeHint();
    // On a map 800 wide with top at 120, a panel of 300 by 50 is placed 250 from the left edge at
    // y 124, and the band takes 54 pixels. A panel wider than the map is cut to the map's width.
    const int width = std::min(size.width(), mapRect.width());
    panel->setGeometry(mapRect.left() + (mapRect.width() - width) / 2, top + kGap, width, size.height());
    return {true, kGap + size.height()};
}

} // namespace qov
