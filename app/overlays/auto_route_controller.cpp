/*
 * Builds a route on the map from points the user taps or enters. Each point after the first asks a
 * network worker for the leg from the point before it; its signals then store the leg or take the
 * point off again. Leg k runs from point k to point k + 1 and shares its index with its depths, so
 * these lists have to change together. Changes are followed by refreshPanel for the circles and
 * the table, or refreshRoute for the lines and the Save button. Saving runs as a job on a second
 * worker, whose finish signal starts the chosen follow-up.
 */
#include "app/overlays/auto_route_controller.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/guarded_call.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/nmea/nav_support.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/min_depth_settings.hpp"
#include "app/host/window_host.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "qtapi/circle_marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <exception>

namespace qov {

namespace {

const char* const kStyle = "color:#007AFF;font-weight:bold;";

} // namespace

// Joins neighbouring segments of one colour into a run. Depth j belongs to the segment from point
// j to point j + 1. Where the colour changes, the shared point ends one run and starts the next,
// so the line has no gap. With a draft of 2 and depths 5, 1, 1 on a leg of four points, the result
// is a normal run through points 0 and 1 and a shallow run through points 1, 2 and 3.
std::vector<RouteColourRun> routeColourRuns(const std::vector<LonLatList>& legs,
                                            const std::vector<std::vector<double>>& legDepths, double draft,
                                            unsigned int normalColour, unsigned int shallowColour) {
    std::vector<RouteColourRun> runs;
    RouteColourRun run;
    unsigned int current = 0; // none yet: every colour used is opaque
    auto flush = [&] {
        // A line needs two points, that is four values; the empty run at the very first flush is
        // dropped here.
        if (run.values.size() >= 4) {
            run.colour = current;
            runs.push_back(std::move(run));
        }
        // The moved-from run is replaced, so the next one starts from a known empty state.
        run = RouteColourRun();
    };
    // Every longitude follows on from the one drawn before it, the short way:
    // a leg across the 180th meridian goes beyond +-180 onto the next world
    // copy instead of across the whole map.
    bool havePrevious = false;
    // Kept across flushes, so the next run starts on the same world copy: after 179, a point at
    // -178 becomes 182, and its repeat at the start of a new run becomes 182 again.
    double previousLongitude = 0.0;
    auto append = [&](const std::pair<double, double>& p) {
        const double longitude = havePrevious ? geodesy::unwrapLongitude(p.first, previousLongitude) : p.first;
        // A longitude that is not finite is not remembered, or it would spoil every longitude
        // unwrapped after it.
        if (std::isfinite(longitude)) {
            previousLongitude = longitude;
            havePrevious = true;
        }
        run.values.push_back(longitude);
        run.values.push_back(p.second);
    };
    const std::size_t legCount = std::min(legs.size(), legDepths.size());
    for (std::size_t k = 0; k < legCount; ++k) {
        const LonLatList& leg = legs[k];
        const std::vector<double>& depths = legDepths[k];
        if (leg.size() < 2) continue;
        // A depth below the draft, or NaN, is shallow; a missing one is not.
        auto colourOf = [&](std::size_t segment) {
            if (segment >= depths.size()) return normalColour;
            return depths[segment] >= draft ? normalColour : shallowColour;
        };
        const unsigned int first = colourOf(0);
        // A leg that begins in the current colour carries on the run of the leg before it, so a
        // change of leg alone does not split the line.
        if (first != current) {
            flush();
            current = first;
        }
        append(leg[0]);
        append(leg[1]);
        for (std::size_t j = 2; j < leg.size(); ++j) {
            // Segment j - 1 is the one that ends at point j.
            const unsigned int c = colourOf(j - 1);
            if (c == current) {
                append(leg[j]);
                continue;
            }
            flush();
            current = c;
            append(leg[j - 1]);
            append(leg[j]);
        }
    }
    flush();
    return runs;
}

AutoRouteController::AutoRouteController(WindowHost* mainWindow) : window(mainWindow) {
    // This button stays out of the button list, because layoutBand places it on its own and does
    // not count it in the centred row.
    deleteButton = makeButton(QStringLiteral("Delete Last"), false);
    connect(deleteButton.data(), &QPushButton::clicked, this, [this] { callGuarded("Delete Last", [this] { deleteLast(); }); });

    table = new QTableWidget(mainWindow->hostWidget());
    table->setStyleSheet(QString::fromLatin1(kStyle));
    connect(table.data(), &QTableWidget::cellClicked, this, &AutoRouteController::cellClicked);
    enableKineticScrollingForItemView(table);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    fillPointTable();
    table->show();

    QPushButton* minDepth = makeButton(QStringLiteral("MinDepth"), true);
    connect(minDepth, &QPushButton::clicked, this, [this] { callGuarded("MinDepth", [this] { openMinDepthSettings(); }); });
    // Save starts hidden; refreshRoute shows it as soon as there is a leg.
    QPushButton* save = makeButton(QStringLiteral("Save"), false);
    connect(save, &QPushButton::clicked, this, [this] { callGuarded("Save", [this] { saveRoute(0); }); });
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        callGuarded("Cancel", [this] {
            if (window) window->toggleAutoRouting();
        });
    });
    QPushButton* more = makeButton(QStringLiteral("More"), true);
    connect(more, &QPushButton::clicked, this, [this] { callGuarded("More", [this] { showMoreMenu(); }); });
    // The order has to agree with saveIndex and moreIndex, which panelButton uses to find these
    // buttons again.
    buttons = {minDepth, save, cancel, more};

    if (mainWindow && mainWindow->mapWidget()) {
        mainWindow->mapWidget()->addMouseEventDelegate(this);
        mainWindow->mapWidget()->addContextMenuDelegate(this);
    }
}

AutoRouteController::~AutoRouteController() {
    traceText("AutoRouteController::~AutoRouteController()");
    // The widgets are the window's children: delete only those still alive.
    auto drop = [](QWidget* w) {
        if (!w) return;
        w->setParent(nullptr);
        delete w;
    };
    drop(deleteButton.data());
    drop(table.data());
    for (const QPointer<QWidget>& b : buttons) drop(b.data());
    buttons.clear();
    callGuarded("AutoRouteController::~AutoRouteController", [this] {
        removePointCircles();
        removeRouteLines();
    });
    if (window && window->mapWidget()) {
        window->mapWidget()->removeMouseEventDelegate(this);
        window->mapWidget()->removeContextMenuDelegate(this);
    }
    // Deleting the workers also ends their connections, so no late answer arrives while this
    // controller goes. Deleting a null pointer does nothing.
    delete util.data();
    circles.reset();
    delete runner.data();
    savedEntry.reset();
}

QPushButton* AutoRouteController::makeButton(const QString& text, bool visible) {
    auto* button = new QPushButton(text, window.widget());
    button->setStyleSheet(QString::fromLatin1(kStyle));
    button->setVisible(visible);
    return button;
}

QWidget* AutoRouteController::panelButton(int index) const {
    // Null for an index out of range and also for a button that has already been destroyed, so
    // callers test the result.
    return index >= 0 && static_cast<std::size_t>(index) < buttons.size() ? buttons[static_cast<std::size_t>(index)].data()
                                                                           : nullptr;
}

// ----- Layout and input

std::pair<bool, int> AutoRouteController::layoutBand(const QRect& mapRect, int top) {
    // QRect::right() is left + width - 1, hence the 1 added to get the full width.
    const int w = mapRect.right() - mapRect.left() + 1;
    const int half = w / 2;
    // For a map 900 wide the button goes to x 735, y 280, and the table below it in the code to x
    // 210. The button's place does not depend on top.
    if (deleteButton) deleteButton->setGeometry(w - 165, w / 3 - 20, 120, 40);
    if (table) table->setGeometry(half - 240, top, 480, 80);
    int visible = 0;
    for (const auto& b : buttons) {
        // isVisibleTo asks whether the button would show with its parent, so the count is right
        // even before the window itself is on screen.
        if (b && b->isVisibleTo(b->parentWidget())) ++visible;
    }
    // With three buttons showing at width 900 the row starts at 450 - 180 = 270 and continues at
    // 390 and 510; when Save joins them it starts at 210. Each button is 117 wide in a step of
    // 120, which leaves a gap of 3.
    int x = half - (visible * 120) / 2;
    for (const auto& b : buttons) {
        if (!b || !b->isVisibleTo(b->parentWidget())) continue;
        b->setGeometry(x, top + 80, 117, 40);
        x += 120;
    }
    // The band's height is the table's 80 pixels plus the 40 of the button row.
    return {false, 120};
}

void AutoRouteController::onStyleChanged(bool styleLoaded) {
    callGuarded("AutoRouteController::onStyleChanged", [&] {
        // The legs are still held here, so the route is drawn again without a new request.
        if (styleLoaded && !legs.empty()) drawRoute();
    });
}

bool AutoRouteController::onMouseEvent(int kind, QMouseEvent* event) {
    if (!event) return false;
    bool consumed = false;
    callGuarded("AutoRouteController::onMouseEvent", [&] {
        const QPointF p = event->localPos();
        if (kind == Press) {
            pressX = p.x();
            pressY = p.y();
            consumed = true;
        } else if (kind == Release) {
            // Only a release within 5 pixels of the press in both directions counts as a tap: from
            // (100, 100) to (104, 97) adds a point, to (106, 100) does not. The release after a
            // longer drag is not consumed.
            if (std::fabs(p.x() - pressX) <= 5 && std::fabs(p.y() - pressY) <= 5) {
                addPointAtPixel(p.x(), p.y());
                consumed = true;
            }
        }
    });
    return consumed;
}

void AutoRouteController::addPointAtPixel(double x, double y) {
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (!map) return;
    const QNav::Coordinate c = map->coordinateForPixel(QPointF(x, y));
    const double latitude = c.first, longitude = c.second;
    // A second tap on the same place is ignored, as it would ask for a leg of no length. Points
    // hold the longitude first, while samePosition takes the latitude first.
    if (!points.empty() && nmea::samePosition(points.back().second, points.back().first, latitude, longitude)) return;
    addPoint(longitude, latitude);
}

void AutoRouteController::onPointChosen(int source, double longitude, double latitude) {
    callGuarded("AutoRouteController::onPointChosen", [&] {
        // Source 0 adds nothing. For other sources, values that are not finite are turned away
        // before they can reach the map or the list.
        if (source == 0) return;
        if (!std::isfinite(longitude) || !std::isfinite(latitude)) return;
        // A point entered in the dialog may lie outside the view, so the map is brought to it; a
        // tapped point needs no such move.
        if (QNavMap* map = window ? overlayMap(*window) : nullptr) map->setCoordinate(QNav::Coordinate(latitude, longitude));
        addPoint(longitude, latitude);
    });
}

void AutoRouteController::addPoint(double longitude, double latitude) {
    // A tap on a neighbouring world copy can give a longitude beyond 180 degrees, so it is
    // normalised before it is stored.
    points.emplace_back(geodesy::normalLongitude(longitude), latitude);
    pointCount = static_cast<unsigned>(points.size());
    refreshPanel();
    // The point is already in the list while its leg is being looked for; if the request fails or
    // is cancelled, removeLastPoint takes it out again. The first point has no leg to ask for.
    if (points.size() >= 2) requestRoute(0);
}

void AutoRouteController::refreshPanel() {
    if (deleteButton) deleteButton->setVisible(!points.empty());
    showPointCircles();
    fillPointTable();
}

void AutoRouteController::showPointCircles() {
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (!map) return;
    if (!circles) circles = map->makeAndAddCircleGroup(7, kPointColour, 3, 300);
    // The whole list is handed over each time, even when empty, so that a deleted point loses its
    // circle.
    if (circles) circles->setPointWithLonLats(points, true);
}

void AutoRouteController::removePointCircles() {
    if (!circles) return;
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map) map->removeCircleGroup(circles);
}

// ----- Requests

void AutoRouteController::requestRoute(int requestMode) {
    // Mode 0 asks for the leg between the last two points, mode 1 for the whole route again. The
    // answer comes later by signal, so the mode is kept: it decides where the result goes and
    // whether a failure costs the last point.
    if (points.size() < 2) return;
    if (!util) {
        // The worker is made and connected once; connecting at each request would deliver every
        // answer several times.
        util = new GetRouteOverNetworkWorkerUtil(window.widget());
        connect(util.data(), &GetRouteOverNetworkWorkerUtil::foundRouteBetweenPoints, this,
                &AutoRouteController::foundRouteBetweenPoints);
        connect(util.data(), &GetRouteOverNetworkWorkerUtil::errorFindingRoute, this,
                &AutoRouteController::errorFindingRoute);
        connect(util.data(), &GetRouteOverNetworkWorkerUtil::actionCanceledByUser, this,
                &AutoRouteController::actionCanceledByUser);
    }
    const AppOptions& options = AppOptions::instance();
    const double draft = options.boatDraft();
    const bool onlyDepth = options.useOnlyDepth();
    const double offset = options.depthOffset();
    if (requestMode == 1) {
        // Set before findRoute, so that the handlers find the right mode however soon they are
        // called.
        mode = 1;
        util->findRoute(points, draft, onlyDepth, offset);
    } else if (requestMode == 0) {
        const LonLatList lastTwo{points[points.size() - 2], points.back()};
        // With three points this is 1, the index of the second leg.
        pendingLeg = pointCount - 2;
        mode = 0;
        // The new leg joins the legs kept (or replaces the one it fills), so
        // the whole route stays within what a route may hold.
        std::size_t held = 0;
        for (std::size_t k = 0; k < legs.size(); ++k) {
            if (k != pendingLeg) held += GetRouteOverNetworkWorker::legWeight(legs[k].size(), legDepths[k].size());
        }
        util->findRoute(lastTwo, draft, onlyDepth, offset, held);
    }
}

void AutoRouteController::storeLegResult(const RouteLegResult& result, LonLatList& leg, std::vector<double>& depths) {
    leg.clear();
    depths.clear();
    if (result.first) {
        const NumberList& c = *result.first;
        // The numbers are a flat list of longitude and latitude; the bound i + 1 leaves out a last
        // number without a partner. A missing list gives an empty leg, which keeps its index but
        // is not drawn.
        for (std::size_t i = 0; i + 1 < c.size(); i += 2) leg.emplace_back(c[i], c[i + 1]);
    }
    if (result.second) depths = *result.second;
}

void AutoRouteController::foundRouteBetweenPoints(AllRoutesCoordDrval1Ptr array) {
    callGuarded("AutoRouteController::foundRouteBetweenPoints", [&] {
        if (!array) return;
        if (mode == 1) {
            legs.clear();
            legDepths.clear();
            // Each result gets its own leg, even an empty one, so leg indexes keep matching the
            // points.
            for (const RouteLegResult& r : *array) {
                legs.emplace_back();
                legDepths.emplace_back();
                storeLegResult(r, legs.back(), legDepths.back());
            }
        } else {
            if (array->empty()) return;
            // The pending leg follows the legs there are, or replaces one.
            if (pendingLeg > legs.size()) return;
            if (legs.size() == pendingLeg) {
                legs.emplace_back();
                legDepths.emplace_back();
            }
            storeLegResult(array->front(), legs[pendingLeg], legDepths[pendingLeg]);
        }
        refreshRoute();
    });
}

void AutoRouteController::errorFindingRoute() {
    callGuarded("AutoRouteController::errorFindingRoute", [this] {
        // The new point could not be joined to the route, so it goes, and the points match the
        // legs again.
        if (mode == 0) {
            removeLastPoint();
        } else {
            keptRouteAfterFailedRequest();
        }
    });
}

void AutoRouteController::actionCanceledByUser() {
    callGuarded("AutoRouteController::actionCanceledByUser", [this] {
        // A cancel is handled like a failure: a new point is dropped, a whole route asked for
        // again is kept.
        if (mode == 0) {
            removeLastPoint();
        } else {
            keptRouteAfterFailedRequest();
        }
    });
}

void AutoRouteController::keptRouteAfterFailedRequest() {
    // The whole route was asked for again with new depth settings and did
    // not come: the legs stay, drawn against the draft now set, so that no
    // segment shallower than the boat's draft is shown as deep enough.
    refreshRoute();
}

void AutoRouteController::removeLastPoint() {
    // Only the point goes, because no leg was stored for it; deleteLast is the one that removes
    // both.
    if (!points.empty()) points.pop_back();
    pointCount = static_cast<unsigned>(points.size());
    refreshPanel();
}

void AutoRouteController::deleteLast() {
    // Both are noted before anything is removed. Three points and two legs become two points and
    // one leg, while a single point has no leg to lose.
    const bool hadPoint = !points.empty();
    const bool hadLeg = !legs.empty();
    if (hadPoint) points.pop_back();
    pointCount = static_cast<unsigned>(points.size());
    if (hadLeg) {
        legs.pop_back();
        legDepths.pop_back();
    }
    if (!hadPoint && !hadLeg) return;
    refreshPanel();
    refreshRoute();
}

// ----- Drawing

void AutoRouteController::refreshRoute() {
    if (QWidget* save = panelButton(static_cast<int>(saveIndex))) save->setVisible(!legs.empty());
    drawRoute();
    // The button row is centred by the number of visible buttons, so showing or hiding Save calls
    // for a new layout.
    if (window) window->updateGeometry();
}

void AutoRouteController::drawRoute() {
    if (legs.empty()) {
        removeRouteLines();
        return;
    }
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (!map) return;
    const AppOptions& options = AppOptions::instance();
    const double draft = options.boatDraft();
    const unsigned int normal = options.isDuskColourScheme() ? kDuskColour : kNormalColour;
    // The colours are worked out at each drawing from the draft and colour scheme now set, so
    // changed settings take effect without new legs.
    const std::vector<RouteColourRun> runs = routeColourRuns(legs, legDepths, draft, normal, kShallowColour);

    // One line per colour, each run one segment of it: a route that changes
    // depth often stays two map sources instead of one per stretch. The
    // lines of the last drawing are reused, so the map keeps its sources.
    std::vector<unsigned int> colours;
    // The groups point into runs, which therefore must not change until the lines are filled.
    std::vector<std::vector<const RouteColourRun*>> groups;
    // Runs coloured normal, shallow, normal give two groups, the first with two runs and the
    // second with one.
    for (const RouteColourRun& run : runs) {
        std::size_t g = 0;
        while (g < colours.size() && colours[g] != run.colour) ++g;
        if (g == colours.size()) {
            colours.push_back(run.colour);
            groups.emplace_back();
        }
        groups[g].push_back(&run);
    }
    while (lines.size() > groups.size()) {
        map->removePolyline(lines.back());
        lines.pop_back();
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g == lines.size()) {
            std::shared_ptr<navglh::Polyline> line = map->makeAndAddPolyline();
            if (!line) return;
            line->setLineWidth(5);
            lines.push_back(std::move(line));
        }
        navglh::Polyline& line = *lines[g];
        line.clear(false);
        for (const RouteColourRun* run : groups[g]) addRouteLine(line, run->values);
        // Set on reused lines too: group 0 takes the colour the route starts with, which may
        // differ from the last drawing.
        line.setLineColor(colours[g]);
    }
    // The rendering data is brought up to date after all lines have their segments and colours,
    // not once per segment.
    for (const auto& line : lines) line->updateRenderingBucket();
}

void AutoRouteController::addRouteLine(navglh::Polyline& line, const std::vector<double>& values) {
    if (values.size() < 4) return;
    line.addLineSegment(values.data(), static_cast<unsigned int>(values.size()), false, nullptr);
}

void AutoRouteController::removeRouteLines() {
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map) {
        for (const auto& line : lines) map->removePolyline(line);
    }
    // The list is emptied even without a map, so a later drawing makes new lines.
    lines.clear();
}

// ----- The point table

void AutoRouteController::fillPointTable() {
    if (!table) return;
    table->clear();
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setColumnCount(1);
    // Two rows stay even without points, to show the start and end prompts; from the third point
    // on there is one row per point.
    const int rows = points.size() < 3 ? 2 : static_cast<int>(points.size());
    table->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        auto* item = new QTableWidgetItem(pointRowText(i));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // The row that waits for the next point is set off in blue. With one point that is row 1;
        // with two or more no row matches.
        if (static_cast<unsigned>(i) == pointCount) item->setForeground(QColor(0, 122, 255));
        table->setItem(i, 0, item);
    }
    table->horizontalHeader()->hide();
}

QString AutoRouteController::pointRowText(int row) const {
    if (row >= 0 && static_cast<std::size_t>(row) < points.size()) {
        const AppOptions& options = AppOptions::instance();
        const auto& p = points[static_cast<std::size_t>(row)];
        return options.formatLatitude(p.second) + QLatin1Char(',') + options.formatLongitude(p.first);
    }
    if (row == 0) return QStringLiteral("Set Start");
    if (row == 1) return QStringLiteral("Set End");
    return QString();
}

void AutoRouteController::cellClicked(int row, int col) {
    callGuarded("AutoRouteController::cellClicked", [&] {
        traceLine() << "Clicked cell" << row << ":" << col;
        // Only the row waiting for the next point reacts. Once start and end are set no row does,
        // and further points come from taps or the More menu.
        if (row >= 0 && static_cast<unsigned>(row) == pointCount) openPointChooser();
    });
}

void AutoRouteController::openPointChooser() {
    if (!window) return;
    showChoosePointForRoutingDialog(window.widget(), window.widget(), this);
}

QString AutoRouteController::nextPointLabel() const {
    if (points.empty()) return QStringLiteral("Set Start");
    if (points.size() == 1) return QStringLiteral("Set End");
    return QStringLiteral("Add Next Stop");
}

// ----- Buttons

void AutoRouteController::openMinDepthSettings() {
    auto* dialog = new MinDepthSettings(window.widget());
    connect(dialog, &MinDepthSettings::minDepthSettingsSaved, this, &AutoRouteController::minDepthSettingsSaved);
    dialog->show();
}

void AutoRouteController::minDepthSettingsSaved(bool changed) {
    callGuarded("AutoRouteController::minDepthSettingsSaved", [&] {
        // Unchanged settings would bring the same route, so nothing is asked for. With fewer than
        // two points requestRoute returns at once.
        if (changed) requestRoute(1);
    });
}

void AutoRouteController::showMoreMenu() {
    if (!window) return;
    // The menu lives on the stack and goes when this method returns, so its actions can only be
    // triggered while runMenu is running.
    QMenu menu(tr("More"), window.widget());
    connect(menu.addAction(QStringLiteral("Follow Route")), &QAction::triggered, this,
            [this] { callGuarded("Follow Route", [this] { saveRoute(1); }); });
    menu.addSeparator();
    connect(menu.addAction(nextPointLabel()), &QAction::triggered, this,
            [this] { callGuarded("Next point", [this] { openPointChooser(); }); });
    menu.addSeparator();
    menu.addSeparator();
    // The doubled ampersand makes Qt show a single one instead of marking a shortcut key.
    connect(menu.addAction(QStringLiteral("Fuel && Time")), &QAction::triggered, this,
            [this] { callGuarded("Fuel && Time", [this] { saveRoute(2); }); });
    QWidget* more = panelButton(static_cast<int>(moreIndex));
    const QPoint at = more ? more->mapToGlobal(QPoint(0, 0)) : window.widget()->mapToGlobal(QPoint(0, 0));
    window->runMenu(menu, at);
}

void AutoRouteController::error(const QString& title, const QString& text) {
    showMessageBox(title, text, QStringLiteral("Ok"), window.widget(), true);
}

// ----- Saving and what follows

void AutoRouteController::saveRoute(int followUpAction) {
    // The save finishes later, so the follow-up is remembered for handleOperationFinish: 1 follows
    // the route, 2 shows fuel and time, and 0 does nothing more.
    followUp = followUpAction;
    if (legs.empty()) {
        error(QStringLiteral("Route not yet created"), QStringLiteral("No route has been created as yet."));
        return;
    }
    QString name;
    // The name is asked for only at the first save. Later saves pass the same entry along with its
    // existing name, and leaving the name dialog starts no job at all.
    if (!savedEntry) {
        bool ok = false;
        name = askForText(QStringLiteral("Enter name"), QStringLiteral("Please enter route name."), QString(),
                          window.widget(), &ok);
        if (!ok) return;
        if (name.isEmpty()) {
            error(QStringLiteral("Empty name."), QStringLiteral("Please enter a valid route name."));
            return;
        }
    } else {
        name = savedEntry->name();
    }
    TrackStoreOperationUtil* store = operationUtil();
    store->saveRouteEdits(buildEditableRoute(), savedEntry, name);
}

std::shared_ptr<EditableRoute> AutoRouteController::buildEditableRoute() const {
    EditableRouteSharedPtr route = makeEditableRoute(false);
    int number = 0;
    for (std::size_t k = 0; k < legs.size(); ++k) {
        const LonLatList& leg = legs[k];
        // The last point of every leg but the last is the next leg's first.
        const std::size_t n = k + 1 < legs.size() && !leg.empty() ? leg.size() - 1 : leg.size();
        // Legs of 3 and 4 points give 2 + 4 = 6 route points, named Marker 0 to Marker 5, because
        // the number runs on across the legs.
        for (std::size_t j = 0; j < n; ++j) {
            route->appendPointWithName(leg[j].first, leg[j].second, QStringLiteral("Marker ") + QString::number(number++));
        }
    }
    return route;
}

TrackStoreOperationUtil* AutoRouteController::operationUtil() {
    if (!runner) {
        runner = new TrackStoreOperationUtil(window.widget());
        connect(runner.data(), &TrackStoreOperationUtil::onOperationFinish, this,
                [this](int oper, bool succ) { callGuarded("AutoRouteController store job", [&] { handleOperationFinish(oper, succ); }); });
    }
    return runner;
}

void AutoRouteController::handleOperationFinish(int oper, bool succ) {
    // After a job that did not succeed the earlier saved entry stays as it was and no follow-up
    // runs.
    if (!succ || !runner) return;
    // Operation 12 delivers the route loaded by followRoute, operation 4 the entry written by
    // saveRoute.
    if (oper == 12) {
        RouteAugmentedWithAssistanceSharedPtr route = runner->takeAssistedRoute();
        if (route && window) {
            // The route is handed to the window first; then auto routing is toggled, as Cancel
            // does.
            window->startRouteAssistance(route);
            window->toggleAutoRouting();
        }
    } else if (oper == 4) {
        // Kept before the follow-up starts, since both follow-ups work on this entry.
        savedEntry = runner->takeTrackEntry();
        if (followUp == 2) {
            showFuelAndTime();
        } else if (followUp == 1) {
            followRoute();
        }
    }
}

void AutoRouteController::followRoute() {
    if (!window) return;
    // The GPS settings prompt takes the place of following; the user has to choose Follow Route
    // again afterwards.
    if (nmea::promptGpsSettingsIfProviderMissing(window.widget(), 0)) return;
    if (TrackManager::instance().isRouteAssistanceOn()) {
        error(QStringLiteral("Route Assistance on."),
              QStringLiteral("A route assistance session is already on. Please end that session before starting a new one."));
        return;
    }
    // Only starts the loading; the guidance itself begins in handleOperationFinish when the job
    // reports back.
    if (savedEntry) operationUtil()->loadForRouteAssistance(savedEntry);
}

void AutoRouteController::showFuelAndTime() {
    // The analysis runs on the saved entry, not on the legs in memory, which is why the menu
    // action saves first.
    if (savedEntry) operationUtil()->analyzeEntries({savedEntry}, false);
}

} // namespace qov
