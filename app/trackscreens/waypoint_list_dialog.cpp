/*
 * Shows a waypoint collection as checkable rows and turns buttons and menu entries into map
 * actions or store jobs. A row's number is also its waypoint's index in the collection, and the
 * jobs and the map overlay are addressed by it. Edits do not touch the rows directly: the runner
 * starts a job, and onOperationFinish later swaps in the changed collection, refills the list and
 * updates the map. Goto WayPoint takes the same way back, but ends in route assistance and closes
 * the dialogs.
 */
#include "app/trackscreens/waypoint_list_dialog.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/trackscreens/ui_guard.hpp"
#include "app/tracks/waypoint_icon_names.hpp"
#include "app/core/display_text.hpp"
#include "app/core/file_utils.hpp"
#include "app/stations/station_entry.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace qov {

namespace {

void warn(const QString& title, const QString& text, QWidget* parent) {
    showMessageBox(title, text, QStringLiteral("Ok"), parent, true);
}

// A red dot in a white ring, 24 logical pixels large, for icon names the
// assets have no image of. One per pixel ratio, shared by every row.
QIcon plainMarker(qreal pixelRatio) {
    static std::map<qreal, QIcon> drawn; // GUI thread only
    // A ratio seen for the first time gets a null icon here, which the test below then fills in
    // place through the reference.
    QIcon& icon = drawn[pixelRatio];
    if (icon.isNull())
        icon = QIcon(drawIconAtRatio(QSize(24, 24), pixelRatio, Qt::transparent, [](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
            painter.setPen(QPen(Qt::white, 2));
            painter.drawEllipse(QRectF(4, 4, 16, 16));
        }));
    return icon;
}

} // namespace

std::vector<WayPointIconChoice> wayPointIconList() {
    // Read once from the assets; the default icon (the empty name) comes
    // first even when the list file is missing.
    static const std::vector<WayPointIconChoice> list = [] {
        std::vector<WayPointIconChoice> out{{QString(), QStringLiteral("Default Icon")}};
        bool failed = false;
        QString why;
        const KeyValueList pairs =
            loadKeyValueList(assetPath(QStringLiteral("styles/wpticons.txt")), false, &failed, &why);
        // A list that cannot be read is only logged; the menu then still offers the default icon.
        if (failed) warningLine() << "The waypoint icon list was not read: " << why.toStdString();
        // Pairs with an empty name are skipped because that name already belongs to the default
        // entry put in front.
        if (pairs)
            for (const auto& pair : *pairs)
                if (!pair.first.isEmpty()) out.push_back({pair.first, pair.second});
        return out;
    }();
    return list;
}

QIcon wayPointIcon(const QString& iconName, qreal pixelRatio) {
    const QString relative = waypointIconAssetPath(iconName);
    // The marker is the fallback in three cases: the name has no asset path, the file cannot be
    // read, or its bytes are no image.
    if (!relative.isEmpty()) {
        bool ok = false;
        const QByteArray bytes = readScrambledFile(assetPath(relative), &ok);
        QPixmap pixmap;
        if (ok && pixmap.loadFromData(bytes)) return QIcon(pixmap);
    }
    return plainMarker(pixelRatio);
}

// A null collection is replaced by an empty one, so the other methods can use the collection
// without testing the pointer. The host may be null; the actions that need it test for that.
WayPointsTextListDialog::WayPointsTextListDialog(QWidget* parent, QWidget* also, TrackViewHost* viewHost,
                                                 PoiCollectionSharedPtr collection, TrackEntrySharedPtr entry)
    : QDialog(parent), closeAlso(also), host(viewHost),
      waypoints(collection ? std::move(collection) : std::make_shared<PoiCollection>()), stored(std::move(entry)) {
    setWindowTitle(QStringLiteral("Way Points Text List"));
    setUpScreenDialog(this, parent);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* center = new QPushButton(tr("Center Map At"), this);
    auto* gotoButton = new QPushButton(tr("Goto WayPoint"), this);
    top->addWidget(center);
    top->addStretch();
    top->addWidget(gotoButton);
    layout->addLayout(top);
    listWidget = new QListWidget(this);
    enableKineticScrollingForItemView(listWidget);
    listWidget->setSpacing(5);
    layout->addWidget(listWidget);
    auto* bottom = new QHBoxLayout;
    auto* anchor = new QPushButton(tr("Set Anchor At"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setDefault(true);
    cancel->setAutoDefault(true);
    bottom->addWidget(anchor);
    bottom->addStretch();
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    connect(center, &QPushButton::clicked, this, guarded("Center Map At", [this] { centerMapAtSelected(); }));
    connect(gotoButton, &QPushButton::clicked, this, guarded("Goto WayPoint", [this] { gotoSelectedWayPoint(); }));
    connect(anchor, &QPushButton::clicked, this, guarded("Set Anchor At", [this] { setAnchorAtSelected(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    // The context menu's actions change the store, so it is offered only when there is a stored
    // entry to change.
    if (stored) {
        listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(listWidget, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            guarded("The context menu", [this, at] { showContextMenu(at); })();
        });
    }
    // Must come before the first fill, which draws the row icons at this ratio.
    iconRatio = iconPixelRatio(this);
    fillWayPointList(listWidget);
    // When the ratio changes only the icons are replaced, so check marks, the current row and the
    // scroll position survive, which a refill would lose.
    followIconPixelRatio(this, iconRatio, [this](qreal ratio) {
        iconRatio = ratio;
        for (int row = 0; row < listWidget->count(); ++row) {
            QListWidgetItem* item = listWidget->item(row);
            const PoiSharedPtr poi = waypoints->at(item->data(kIndexRole).toInt());
            item->setIcon(wayPointIcon(poi ? poi->description() : QString(), ratio));
        }
    });
}

QString wayPointListText(const Poi& waypoint) {
    // A waypoint on the chart is shown by its bare name; the position is added only for one beyond
    // it, formatted as the settings ask.
    if (!isBeyondTheChart(waypoint.latitude())) return waypoint.name();
    const AppOptions& options = AppOptions::instance();
    return isolatedText(waypoint.name()) + QStringLiteral(" (") + options.formatLatitude(waypoint.latitude()) +
           QStringLiteral(", ") + options.formatLongitude(waypoint.longitude()) +
           QStringLiteral(", beyond the chart)");
}

WayPointsTextListDialog::~WayPointsTextListDialog() {
    traceText("WayPointsTextListDialog::~WayPointsTextListDialog()");
}

TrackStoreOperationUtil* WayPointsTextListDialog::runner() {
    // Created on first use as a child of the dialog, which therefore deletes it. Connecting here,
    // once, keeps each finished job from being handled twice.
    if (!operations) {
        operations = new TrackStoreOperationUtil(this);
        connect(operations, &TrackStoreOperationUtil::onOperationFinish, this, &WayPointsTextListDialog::onOperationFinish);
    }
    return operations;
}

// Clearing also drops the check marks and the current row. A null waypoint still gets a row, with
// empty text, because skipping it would shift the rows after it away from their indexes.
void WayPointsTextListDialog::fillWayPointList(QListWidget* list) {
    list->clear();
    for (int i = 0; i < waypoints->size(); ++i) {
        PoiSharedPtr poi = waypoints->at(i);
        auto* item = new QListWidgetItem(list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setText(poi ? wayPointListText(*poi) : QString());
        item->setIcon(wayPointIcon(poi ? poi->description() : QString(), iconRatio));
        item->setData(kIndexRole, i);
    }
}

bool WayPointsTextListDialog::validRow(int row) const { return row >= 0 && row < waypoints->size(); }

// Checked rows take precedence over the current row, which counts only when nothing is checked.
// With rows 1 and 3 checked and row 5 current, the result is 1 and 3; with nothing checked it is
// 5. If several is false, two checked rows give a warning and false, but out still holds both, so
// callers must go by the return value.
bool WayPointsTextListDialog::selectedRows(std::vector<int>& out, const QString& action, bool several) {
    out.clear();
    for (int row = 0; row < listWidget->count(); ++row)
        if (listWidget->item(row)->checkState() == Qt::Checked) out.push_back(row);
    const int current = listWidget->currentRow();
    if (out.empty() && current >= 0 && current < listWidget->count()) out.push_back(current);
    if (out.empty()) {
        warn(QStringLiteral("No Item Selected"), QStringLiteral("No Item Selected. Please select some waypoint to ") + action,
             this);
        return false;
    }
    if (out.size() > 1 && !several) {
        warn(QStringLiteral("Multiple items selected"),
             QStringLiteral("Multiple items selected. Please select specific waypoint to ") + action, this);
        return false;
    }
    return true;
}

void WayPointsTextListDialog::centerMapAtSelected() {
    std::vector<int> rows;
    if (selectedRows(rows, QStringLiteral(" center map on"), false)) centerMapAtRow(rows.front());
}

void WayPointsTextListDialog::setAnchorAtSelected() {
    std::vector<int> rows;
    if (selectedRows(rows, QStringLiteral(" set anchor alarm on"), false)) setAnchorAtRow(rows.front());
}

void WayPointsTextListDialog::gotoSelectedWayPoint() {
    std::vector<int> rows;
    // Starts the flow only. The route arrives later as job 15 in onOperationFinish, and the
    // dialogs stay open until then.
    if (!selectedRows(rows, QStringLiteral(" goto"), false) || !validRow(rows.front())) return;
    try {
        runner()->gotoWayPoint(waypoints->at(rows.front()));
    } catch (const std::exception& e) {
        warningLine() << "Goto WayPoint failed: " << e.what();
    }
}

void WayPointsTextListDialog::centerMapAtRow(int row) {
    if (!validRow(row)) return;
    // Without a host there is nothing to centre, and the dialogs stay open.
    if (host) {
        host->selectWaypointInOverlay(row);
        closeDialogs();
    }
}

// An alarm that is already on is stopped before the new one is set, and only after the user
// agrees. Answering no leaves the old alarm running and the dialogs open.
void WayPointsTextListDialog::setAnchorAtRow(int row) {
    if (!validRow(row)) return;
    if (host) {
        if (trackUiServices()->isAnchorWatchOn()) {
            if (!askYesNo(QStringLiteral("Reset Anchor Alarm?"),
                          QStringLiteral("Anchor alarm already set. This will reset anchor alarm to new position. Continue?"),
                          this))
                return;
            // A call that only stops the alarm needs no position, so not-a-number is passed
            // instead of coordinates that could be taken for real ones.
            const double nan = std::numeric_limits<double>::quiet_NaN();
            host->anchorAlarmActionBody(nan, nan, true);
        }
        if (PoiSharedPtr poi = waypoints->at(row)) host->anchorAlarmActionBody(poi->longitude(), poi->latitude(), false);
    }
    closeDialogs();
}

// The caller disposes of the menu; otherwise it stays a child of the dialog until that is
// destroyed. The actions capture the row by value, so they act on the row the menu was built for
// even if the current row changes.
QMenu* WayPointsTextListDialog::buildContextMenu(int row) {
    auto* menu = new QMenu(this);
    QMenu* icons = menu->addMenu(QStringLiteral("Set Icon"));
    const std::vector<WayPointIconChoice> choices = wayPointIconList();
    for (size_t i = 0; i < choices.size(); ++i) {
        // Separators go between the icons, hence none before the first.
        if (i > 0) icons->addSeparator();
        const QString name = choices[i].name;
        icons->addAction(wayPointIcon(name, iconRatio), choices[i].title, this,
                         guarded("Set Icon", [this, row, name] { changeWayPointIcon(row, name); }));
    }
    menu->addAction(QStringLiteral("Delete"), this, guarded("Delete", [this, row] { deleteWayPoint(row); }));
    menu->addAction(QStringLiteral("Rename"), this, guarded("Rename", [this, row] { renameWayPoint(row); }));
    return menu;
}

void WayPointsTextListDialog::showContextMenu(const QPoint& position) {
    QListWidgetItem* item = listWidget->itemAt(position);
    const int row = item ? listWidget->row(item) : -1;
    QMenu* menu = buildContextMenu(row);
    // exec() blocks until the menu closes. The position is relative to the list's viewport, so it
    // is the viewport that maps it to the screen.
    menu->exec(listWidget->viewport()->mapToGlobal(position));
    menu->deleteLater();
}

void WayPointsTextListDialog::changeWayPointIcon(int row, const QString& iconName) {
    traceLine() << "changeWayPointIcon:" << row;
    runner()->changeWayPointIcon(stored, row, iconName);
}

void WayPointsTextListDialog::deleteWayPoint(int row) {
    traceLine() << "deleteWayPoint:" << row;
    runner()->deleteWayPoint(stored, row);
}

void WayPointsTextListDialog::renameWayPoint(int row) {
    traceLine() << "renameWayPoint:" << row;
    if (!validRow(row)) return;
    PoiSharedPtr poi = waypoints->at(row);
    runner()->renameWayPoint(stored, row, poi ? poi->name() : QString());
}

void WayPointsTextListDialog::closeDialogs() {
    // The guarded pointer turns null when the other window is destroyed first, so this test also
    // covers a window that is already gone.
    if (closeAlso) closeAlso->close();
    close();
}

void WayPointsTextListDialog::onOperationFinish(int oper, bool succ) {
    try {
        // The runner has already told the user about a failed job, so the list simply stays as it
        // is.
        if (!succ) return;
        if (oper == 7 || oper == 8 || oper == 9) {
            // Jobs 7, 8 and 9 are treated alike. The kept result gives each member only once, so
            // both are moved into locals first; a missing one leaves the current collection or
            // entry in place.
            PoiCollectionSharedPtr changed = runner()->takePoiCollection();
            TrackEntrySharedPtr entry = runner()->takeWayPointsEntry();
            if (changed) waypoints = changed;
            if (entry) stored = entry;
            // Must follow the swap above, since the rows are built from the new collection. Row
            // numbers may have changed, for example after a deletion.
            fillWayPointList(listWidget);
            if (host) host->addWayPointsOverlay(waypoints, false, stored);
        } else if (oper == 15) {
            if (RouteAugmentedWithAssistanceSharedPtr route = runner()->takeAssistedRoute()) {
                if (host) {
                    // Clears the map before the route starts, so that what was shown for viewing
                    // does not stay along with it.
                    host->clearAction();
                    host->startRouteAssistance(route);
                }
                closeDialogs();
            }
        }
    } catch (const std::exception& e) {
        warningLine() << "Acting on store job " << oper << " failed: " << e.what();
    }
}

} // namespace qov
