// The main window: construction and destruction, pausing, the child views
// with their manual layout and the Clear action, the chart style and
// sources, and the host calls that the owned parts carry out.

#include "app/mainwin/map_view_layout.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"
#include "app/mainwin/chart_sources.hpp"
#include "app/mainwin/process_start_up.hpp"
#include "app/mainwin/toolbar_fit.hpp"
#include "app/mainwin/toolbar_keys.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/mainwin/window_menus.hpp"
#include "app/mainwin/window_services.hpp"
#include "app/mainwin/window_start_up.hpp"

#include "app/core/app_identity.hpp"
#include "app/core/app_options.hpp"
#include "app/mainwin/first_start.hpp"
#include "app/core/storage_root.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/qnav_map.hpp"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QLabel>
#include <QMenu>
#include <QAbstractButton>
#include <QChildEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

static void initWindowIcons() { Q_INIT_RESOURCE(window_icons); }

namespace qov {

namespace {

std::atomic<MapViewLayout*> windowInstance{nullptr};

const QString kAssetScheme = QStringLiteral("asset://");

// The file of an "asset://" URL in the assets folder; empty for other URLs.
QString assetUrlFile(const QString& assets, const QString& url) {
    if (!url.startsWith(kAssetScheme)) return QString();
    return QDir(assets).filePath(url.mid(kAssetScheme.size()));
}

} // namespace

MapViewLayout* getMapViewLayoutInstance() { return windowInstance.load(); }
void setMapViewLayoutInstance(MapViewLayout* window) { windowInstance.store(window); }
void windowStarted(MapViewLayout& window) { setMapViewLayoutInstance(&window); }

// ---------------------------------------------------------------------------
// Construction and destruction

// The program's window: the process start-up first, then the window.
MapViewLayout::MapViewLayout(QNavMapSettings& settings, QovMapWidgetListener* listenerArg,
                             MapViewLayoutUseMode mode)
    : MapViewLayout(startProcess(settings), settings, listenerArg, mode) {
    // The program's icons (the toolbar's, the map's controls, the dialogs')
    // are drawn from their images at the device pixel ratio of the screen
    // they are shown on, taken again when the window moves to a screen of
    // another scale: sharp at their logical size, not drawn at ratio 1 and
    // magnified. Process-wide, so set for the program's own window only; a
    // program embedding the map widget keeps its own choice.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    windowStarted(*this);
}

// Builds the widgets and parts only: the process has been started.
MapViewLayout::MapViewLayout(const ProcessStartUp& started, QNavMapSettings& settings,
                             QovMapWidgetListener* listenerArg, MapViewLayoutUseMode mode) {
    initWindowIcons();
    trackScreensPart = std::make_unique<TrackScreens>(static_cast<TrackScreensHost&>(*this));
    forecastOverlaysPart = std::make_unique<ForecastOverlays>(static_cast<ChartPartsHost&>(*this));
    chartScreensPart = std::make_unique<ChartScreens>(static_cast<ChartPartsHost&>(*this));
    stationLayersPart = std::make_unique<StationLayers>(static_cast<ChartPartsHost&>(*this));
    startUpPart = std::make_unique<WindowStartUp>(static_cast<WindowStartUpHost&>(*this));
    servicesPart = std::make_unique<WindowServices>(static_cast<WindowServicesHost&>(*this));
    menusPart = std::make_unique<WindowMenus>(static_cast<WindowMenusHost&>(*this));
    messageReporter = [this](const QString& title, const QString& text, bool isError) {
        showMessageBox(title, text, QStringLiteral("Ok"), this, isError);
    };
    questionAsker = [this](const QString& title, const QString& text) { return askYesNo(title, text, this); };
    menuRunner = [](QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); };

    // A storage root that cannot be written is said at start, not first
    // when something is saved; a recorded segment that cannot be written is
    // said once until one is written again.
    // The probe ran beside the window's start; the download offer takes
    // its finding too.
    chartScreens().setStorageWriteCheck(started.storageWriteCheck);
    QTimer::singleShot(0, this, [this, magnetic = started.magneticModelNotice, check = started.storageWriteCheck,
                                 notInstalled = started.installProblems] {
        callGuarded("MapViewLayout", "storageWriteProblem", [this, &magnetic, &check, &notInstalled] {
            const QString problem = check.valid() ? check.get() : storageWriteProblem();
            // A storage root that cannot be written says why nothing went in.
            if (!problem.isEmpty()) {
                report(QStringLiteral("Storage"), problem, true);
            } else {
                for (const auto& [title, text] : notInstalled) report(title, text, true);
            }
            const QString options = AppOptions::instance().takeLoadProblem();
            if (!options.isEmpty()) report(QStringLiteral("Options"), options, true);
            // A track index past its cap, kept aside as the store opened.
            const QString tracks = FileTrackStore::takeLoadProblems();
            if (!tracks.isEmpty()) report(QStringLiteral("Routes and Tracks"), tracks, true);
            if (!magnetic.isEmpty()) report(QStringLiteral("Magnetic Model"), magnetic, true);
        });
    });
    liveModesPart = std::make_unique<LiveModes>(static_cast<LiveModesHost&>(*this));
    setFocusPolicy(Qt::StrongFocus);
    listener = listenerArg;
    useMode = mode;
    // A host lays the embedded widget out as it likes; the application's
    // window is never made too small for its controls.
    if (mode == FullApplicationMode) setMinimumSize(kLeastWindowSize);
    // The shipped tide database unpacks behind the chart, under a busy line.
    if (started.shippedTides) startUp().startShippedTideInstall(*started.shippedTides);
    // A chart store with damaged pages is said and kept aside, and so is a
    // tide database that cannot serve a station (checked on workers, once
    // the chart is drawn).
    startUp().checkStoresBehindTheChart(started.tideDatabaseToCheck);

    mapWindow = new MapWindow(settings, this);
    setOperationsTarget(mapWindow, &services());
    startUp().attachMap(mapWindow);

    setWindowIcon(QIcon(QStringLiteral(":app_icon.png")));
    setWindowTitle(QStringLiteral("Seabrim"));
}

MapViewLayout::~MapViewLayout() {
    warningLine() << "MapViewLayout::~MapViewLayout()";
    startUp().stopViewAutosave();
    callGuarded("MapViewLayout", "~MapViewLayout", [this] { startUp().releaseMapServices(); });
    callGuarded("MapViewLayout", "~MapViewLayout", [this] {
        // A window destroyed without a close event still keeps its view.
        if (!closedOnce) startUp().saveMapState();
        startUp().shutdownServices();
    });
    callGuarded("MapViewLayout", "~MapViewLayout", [this] { forecastOverlays().deleteWeatherOverlays(); });
    liveModes().cancelLocationGetter();
    trackScreens().destroyAutoRouting();
    trackScreens().destroyRouteEditors();
    destroyChartOverlays();
    // The window goes now: nothing is left for a later deletion to reach.
    startUp().releaseChartStore();
    liveModes().releaseLiveViews();
    stationLayers().release();
    chartScreens().releaseScreens();
    if (getMapViewLayoutInstance() == this) setMapViewLayoutInstance(nullptr);
}

void MapViewLayout::report(const QString& title, const QString& text, bool isError) {
    if (messageReporter) messageReporter(title, text, isError);
}

bool MapViewLayout::ask(const QString& title, const QString& text) { return questionAsker && questionAsker(title, text); }

void MapViewLayout::reloadChartStyle(bool announce) {
    setStyleRegular();
    if (announce) emit onStyleReloaded();
}

bool MapViewLayout::installingShippedTides() const { return startUp().installingShippedTides(); }

void MapViewLayout::refreshMagneticModel() { services().refreshMagneticModel(nullptr, true); }

void MapViewLayout::runMenu(QMenu& menu, const QPoint& globalPos) {
    // A menu a key opened (F10, the menu key) shows with its first entry
    // chosen, as a desktop program's menus do, so Return takes it at once and
    // the arrows move from it; a click leaves none chosen.
    if (menuByKeyboard) {
        menuByKeyboard = false;
        QTimer::singleShot(0, &menu, [&menu] {
            for (QAction* action : menu.actions()) {
                if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
                menu.setActiveAction(action);
                return;
            }
        });
    }
    if (menuRunner) menuRunner(menu, globalPos);
}

void MapViewLayout::showEvent(QShowEvent* event) {
    // Opened as a program's window, it fits the screen: on a small or scaled
    // screen the toolbar along its bottom edge stays in sight.
    if (!event->spontaneous()) fitToItsScreen();
    if (useMode == FullApplicationMode && isWindow()) shownOnce = true;
    QWidget::showEvent(event);
    startUp().windowShown();
}

// ---------------------------------------------------------------------------
// Pausing

void MapViewLayout::restartMap() {
    setStyleRegular();
    emit onStyleReloaded();
}

void MapViewLayout::pause() { mapWindow->paused = true; }

void MapViewLayout::resume() {
    startUp().restoreGlobalState();
    mapWindow->paused = false;
}

// ---------------------------------------------------------------------------
// Events

bool MapViewLayout::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        callGuarded("MapViewLayout", "event", [this] { doManualLayout(size()); });
        return true;
    }
    // A move to another screen: sent before the platform gives the window
    // its size there, while the size the user saw is still the widget's.
    if (event->type() == QEvent::ScreenChangeInternal)
        callGuarded("MapViewLayout", "event", [this] { keepLogicalSizeOnScreenChange(); });
    // A button floating over the map (the window's own, the overlays', the
    // chart search's and download grid's) takes no keyboard focus: the keys
    // stay with the window, which hands them to the map, so Tab, Space and
    // Enter start nothing unseen.
    if (event->type() == QEvent::ChildPolished) {
        if (auto* button = qobject_cast<QAbstractButton*>(static_cast<QChildEvent*>(event)->child()))
            button->setFocusPolicy(Qt::NoFocus);
    }
    return QWidget::event(event);
}

void MapViewLayout::fitToItsScreen() {
    // A screen smaller than the window's least size (a boat panel with a
    // large font, whose scale halves its logical size) lowers that size to
    // the screen's: the window stays on the screen, its controls in reach.
    if (useMode == FullApplicationMode && isWindow()) {
        const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
        if (on) {
            const QSize frame = frameGeometry().size() - geometry().size();
            const QSize least = kLeastWindowSize.boundedTo(on->availableGeometry().size() - frame);
            if (minimumSize() != least) setMinimumSize(least);
        }
    }
    fitToScreen(*this);
}

void MapViewLayout::restoreWindowGeometry() {
    const PersistentMapStateSharedPtr state = AppOptions::instance().persistentMapState();
    const std::optional<KeptWindowGeometry> kept = state ? state->window : std::nullopt;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (useMode != FullApplicationMode || !kept || !kept->isUsable() || !primary) {
        resize(kFirstStartSize);
        return;
    }
    // The screen of the name kept, else the one under the window's middle,
    // else the primary one, the window moved to its middle; the window
    // inside the screen's available area. The frame is not known before the
    // window manager has framed the window: the show fits it with the frame
    // (fitToItsScreen), the least size lowered to a small screen there.
    QScreen* on = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (!kept->screen.isEmpty() && screen->name() == kept->screen) on = screen;
    QRect placed = kept->normal;
    if (!on) {
        on = QGuiApplication::screenAt(placed.center());
        if (on && !on->availableGeometry().contains(placed.center())) on = nullptr;
    }
    if (!on) {
        on = primary;
        placed.moveCenter(on->availableGeometry().center());
    }
    const QRect area = on->availableGeometry();
    placed.setSize(placed.size().boundedTo(area.size()));
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    // Screens that overlap on the desktop are told apart by name: the
    // window is made on its screen before it is placed there.
    if (on != primary) {
        create();
        if (QWindow* handle = windowHandle()) handle->setScreen(on);
    }
    setGeometry(placed);
    if (kept->fullScreen) setWindowState(windowState() | Qt::WindowFullScreen);
    else if (kept->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

std::optional<KeptWindowGeometry> MapViewLayout::geometryToKeep() const {
    if (useMode != FullApplicationMode || !isWindow() || !shownOnce) return std::nullopt;
    KeptWindowGeometry kept;
    kept.fullScreen = windowState() & Qt::WindowFullScreen;
    kept.maximized = !kept.fullScreen && (windowState() & Qt::WindowMaximized);
    // A maximised, full-screen or minimised window keeps the area it has
    // when shown normally.
    kept.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QScreen* on = windowHandle() ? windowHandle()->screen() : screen();
    if (on) kept.screen = on->name().left(KeptWindowGeometry::kMostScreenNameLength);
    if (!kept.isUsable()) return std::nullopt;
    return kept;
}

void MapViewLayout::keepLogicalSizeOnScreenChange() {
    // A maximised or full-screen window keeps its state: the window manager
    // sizes it to the new screen.
    if (!isWindow() || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    // Several changes in a row take back the size before the first.
    if (sizeBeforeScreenChange) return;
    sizeBeforeScreenChange = size();
    // Once the platform has sized the window for the new screen.
    QTimer::singleShot(0, this, [this] {
        callGuarded("MapViewLayout", "screenChanged", [this] {
            const QSize seen = *sizeBeforeScreenChange;
            sizeBeforeScreenChange.reset();
            if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
            // The platform may leave the widget's size as it was while the
            // window's own on the screen has changed.
            if (size() != seen) resize(seen);
            else if (QWindow* handle = windowHandle(); handle && handle->geometry().size() != seen) handle->resize(seen);
            fitToItsScreen();
        });
    });
}

void MapViewLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    callGuarded("MapViewLayout", "resizeEvent", [this] { doManualLayout(size()); });
}

void MapViewLayout::keyPressEvent(QKeyEvent* event) {
    // The menus and the toolbar by keyboard, as in any desktop program: F10
    // opens More (a window with a toolbar), the menu key or Shift+F10 the
    // map's context menu at the cross-hair, F6 moves into the toolbar. Only
    // once the child views are there. Escape closes the call-outs.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool contextKey = event->key() == Qt::Key_Menu ||
                            (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    const bool moreKey = event->key() == Qt::Key_F10 && modifiers == Qt::NoModifier && useMode != BaseMapOnlyMode;
    if (event->key() == Qt::Key_F6 && modifiers == Qt::NoModifier && toolbarKeys && toolbarKeys->enter()) {
        event->accept();
        return;
    }
    if (downloadButton && (contextKey || moreKey)) {
        event->accept();
        menuByKeyboard = true;
        callGuarded("MapViewLayout", "keyPressEvent", [this, contextKey] {
            if (contextKey) mapWindow->dispatchContextMenuEvents(QPoint(mapWindow->width() / 2, mapWindow->height() / 2));
            else menus().moreButtonAction();
        });
        menuByKeyboard = false;
        return;
    }
    // Escape closes the call-outs over the map, as a tap beside them does.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && mapWindow) {
        event->accept();
        callGuarded("MapViewLayout", "keyPressEvent", [this] {
            // A copy: hiding may change the list.
            const std::vector<OverlayViewController*> overlays = mapWindow->overlayViewControllers();
            for (OverlayViewController* overlay : overlays) overlay->dismissCallout();
        });
        return;
    }
    // The map widget's own key handling pans, turns, tilts and zooms.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QCoreApplication::sendEvent(mapWindow, &copy);
    event->accept();
}

void MapViewLayout::contextMenuEvent(QContextMenuEvent* event) {
    // The platform follows a press of the menu key with a context menu
    // event: the key press has opened the menu already.
    if (event->reason() == QContextMenuEvent::Keyboard) event->accept();
    else QWidget::contextMenuEvent(event);
}

void MapViewLayout::closeWithoutAsking() {
    closingWithoutAsking = true;
    close();
    closingWithoutAsking = false;
}

void MapViewLayout::closeEvent(QCloseEvent* event) {
    bool keepOpen = false;
    callGuarded("MapViewLayout", "closeEvent", [this, &keepOpen] {
        // A route being edited lives only in the editor until it is saved.
        if (!closingWithoutAsking && trackScreens().hasUnsavedRouteEdits() &&
            !ask(QStringLiteral("Route Not Saved"),
                 QStringLiteral("The route being edited has changes that are not saved. Close Seabrim and lose "
                                "them?"))) {
            keepOpen = true;
            return;
        }
        startUp().saveMapState();
        closedOnce = true;
    });
    if (keepOpen) event->ignore();
    else event->accept();
}

// ---------------------------------------------------------------------------
// Child views and layout

void MapViewLayout::createAndAddChildViews() {
    if (downloadButton) return;
    if (QNavMap* map = mapWindow->map) {
        // A replaced style frees the old one's tiles, a moved camera the
        // tiles it left: given back once the map has drawn without them.
        // (Cut as the releaser goes, before the map widget, which the
        // window's children take with them.)
        connect(map, &QNavMap::mapChanged, &freedMemory, [this](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishRenderingFrame) freedMemory.frameDrawn(false);
            else if (change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) freedMemory.frameDrawn(true);
            else if (change == QNavMap::MapChangeDidFinishLoadingStyle) freedMemory.requestSoon();
            else if (change == QNavMap::MapChangeRegionDidChange || change == QNavMap::MapChangeRegionDidChangeAnimated)
                freedMemory.requestWhenIdle();
        });
    }
    // The floating buttons take no keyboard focus (event(), on polish).
    downloadButton = new QPushButton(this);
    downloadButton->setIcon(QIcon(QStringLiteral(":download_arrow.png")));
    downloadButton->setStyleSheet(toolButtonStyleSheet(1.0, false));
    connect(downloadButton, &QAbstractButton::clicked, this, [this] { callGuarded("MapViewLayout", "downloadGridAction", [this] { chartScreens().downloadGridAction(); }); });
    downloadButton->show();

    myLocationButton = new QPushButton(this);
    myLocationIconDusk = AppOptions::instance().isDuskColourScheme();
    myLocationButton->setIcon(myLocationIcon(myLocationIconDusk));
    myLocationButton->setStyleSheet(QStringLiteral("border:0 px;"));
    connect(myLocationButton, &QAbstractButton::clicked, this, [this] { callGuarded("MapViewLayout", "mylocationAction", [this] { liveModes().mylocationAction(); }); });
    myLocationButton->show();

    liveModes().createMyLocationLabel();

    clearButton = new QPushButton(tr("Clear"), this);
    clearButton->setStyleSheet(clearButtonStyleSheet(AppOptions::instance().isDuskColourScheme()));
    // As large as its text needs in the style's font, at any scale.
    clearButton->ensurePolished();
    clearButtonSize = clearButtonSize.expandedTo(clearButton->sizeHint() + QSize(12, 4));
    clearButton->resize(clearButtonSize);
    connect(clearButton, &QAbstractButton::clicked, this, [this] { callGuarded("MapViewLayout", "clearAction", [this] { clearAction(); }); });
    clearButton->hide();

    liveModes().createReadoutLabels();
    createCrossHair();

    setZoomControlsVisiblity();
    mapWindow->addContextMenuDelegate(&menus());
    chartScreens().addObjectQueryTap();
    addLatLonBar();
    setUpToolBar();
    if (useMode == BaseMapOnlyMode) hideControlsForBaseMapOnlyMode();
    doManualLayout(size());
}

void MapViewLayout::setZoomControlsVisiblity() {
    if (mapWindow->zoomInButton && mapWindow->zoomOutButton) {
        const bool show = AppOptions::instance().showZoomControls();
        mapWindow->zoomInButton->setVisible(show);
        mapWindow->zoomOutButton->setVisible(show);
    }
    mapWindow->updateGeometry();
    updateGeometry();
}

void MapViewLayout::setUpToolBar() {
    struct Entry {
        const char* icon;
        const char* text;
        std::function<void()> action;
    };
    const Entry entries[6] = {
        {":startrec.png", "Rec", [this] { liveModes().recordActionBody(false); }},
        {":startauto.png", "Follow", [this] { liveModes().autoFollowActionBody(false); }},
        {":route_manager.png", "Routes", [this] { trackScreens().routeManagerAction(); }},
        {":disttool.png", "Measure", [this] { trackScreens().toggleDistTool(); }},
        {":wave_wind_icon.png", "Weather", [this] { menus().weatherAction(); }},
        {":overflow.png", "More", [this] { menus().moreButtonAction(); }},
    };
    for (int i = 0; i < 6; ++i) {
        QToolButton* button = createToolButton(QString::fromLatin1(entries[i].icon), QString::fromLatin1(entries[i].text),
                                               this, 1.0);
        const std::function<void()> action = entries[i].action;
        const char* name = entries[i].text;
        connect(button, &QAbstractButton::clicked, this, [action, name] { callGuarded("MapViewLayout", name, action); });
        toolButtons[size_t(i)] = button;
    }
    toolbarKeys = std::make_unique<ToolbarKeys>(*this, std::vector<QAbstractButton*>(toolButtons.begin(), toolButtons.end()));
}

QToolButton* MapViewLayout::createToolButton(const QString& iconPath, const QString& text, QWidget* parent,
                                             double scale) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(iconPath));
    const int side = int(std::lround(35 * scale));
    button->setIconSize(QSize(side, side));
    QFont font = button->font();
    font.setWeight(75);
    font.setPixelSize(11);
    button->setFont(font);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setStyleSheet(toolButtonStyleSheet(scale, false));
    button->show();
    return button;
}

QString MapViewLayout::toolButtonStyleSheet(double scale, bool highlighted) {
    const long border = std::lround(scale), radius = std::lround(2 * scale);
    // The face is the window's own colour, so is the label's ink: a dark
    // desktop's light text would vanish on it.
    return QStringLiteral("color:#000000;border:") + QString::number(border) + QStringLiteral("px solid #000000;border-radius:") +
           QString::number(radius) +
           (highlighted ? QStringLiteral("px;background-color:#00FF00;") : QStringLiteral("px;background-color:#FFFFFF;"));
}

void MapViewLayout::hideControlsForBaseMapOnlyMode() {
    if (downloadButton) downloadButton->hide();
    if (myLocationButton) myLocationButton->hide();
    for (QToolButton* button : toolButtons)
        if (button) button->hide();
    if (mapWindow->compassButton) mapWindow->compassButton->hide();
}

void MapViewLayout::addOverlayViewController(OverlayViewController* controller) {
    mapWindow->addOverlayViewController(controller);
    updateGeometry();
}

bool MapViewLayout::removeOverlayViewController(OverlayViewController* controller) {
    const bool removed = mapWindow->removeOverlayViewController(controller);
    if (removed) updateGeometry();
    return removed;
}

void MapViewLayout::updateGeometry() {
    // A window's own updateGeometry reaches no layout; the map widget's
    // posts the layout request to this window, which lays out by hand.
    if (mapWindow) mapWindow->updateGeometry();
    QWidget::updateGeometry();
}

void MapViewLayout::enableClearControl(bool show) {
    if (clearButton) clearButton->setVisible(show);
}

void MapViewLayout::clearAction() {
    trackScreens().clearViewTracks();
    trackScreens().clearWayPointsOverlay();
    liveModes().clearMyLocation();
    trackScreens().clearPlayTracks();
    stationLayers().clearStationOverlay();
    enableClearControl(false);
    freedMemory.requestSoon();
}

namespace {

QRect corners(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

} // namespace

void MapViewLayout::doManualLayout(const QSize& size) {
    const int W = size.width(), H = size.height();
    mapWindow->setGeometry(corners(0, 0, W - 1, H - 1));
    startUp().layOutFailureLine(corners(0, 0, W - 1, H - 1));
    if (!downloadButton) {
        startUp().layOutBusyLine(W, 0);
        return;
    }

    int y = 0;
    // The bottom of what the bands so far hang over the chart below them: a
    // band that takes room starts below it.
    int overhangBottom = 0;
    bool pushDown = false;
    const std::vector<OverlayViewController*> overlays = mapWindow->overlayViewControllers();
    for (OverlayViewController* overlay : overlays) {
        const int bandTop = std::max(y, overhangBottom);
        const std::pair<bool, int> band = overlay->layoutBand(corners(0, 0, W - 1, H - 1), bandTop);
        if (band.second > 0) y = bandTop + band.second;
        overhangBottom = std::max(overhangBottom, y + overlay->overhangBelowBand());
        pushDown = pushDown || band.first;
    }
    const int top = pushDown ? y : 0;
    const QSize icon(40, 40);
    startUp().layOutBusyLine(W, top);

    downloadButton->setGeometry(corners(5, top + 5, 44, top + 44));
    downloadButton->setIconSize(icon);
    if (QAbstractButton* compass = mapWindow->compassButton) {
        compass->setGeometry(corners(W - 45, top + 5, W - 6, top + 44));
        compass->setIconSize(icon);
    }
    if (mapWindow->zoomInButton && !mapWindow->zoomInButton->isHidden()) {
        mapWindow->zoomInButton->setGeometry(corners(W - 45, top + 50, W - 6, top + 89));
        mapWindow->zoomInButton->setIconSize(icon);
        if (mapWindow->zoomOutButton) {
            mapWindow->zoomOutButton->setGeometry(corners(W - 45, top + 90, W - 6, top + 129));
            mapWindow->zoomOutButton->setIconSize(icon);
        }
    }
    // The bar keeps its 58 px pitch; a window narrower than the bar (on a
    // screen smaller than the window's least size) narrows the buttons so
    // that all six stay on it.
    const int pitch = std::clamp((W - 5) / 6, 40, 58);
    for (int i = 0; i < 6; ++i) {
        if (QToolButton* button = toolButtons[size_t(i)]) {
            button->setGeometry(corners(5 + pitch * i, H - 58, pitch - 1 + pitch * i, H - 6));
            fitToolButtonLabel(*button, 11);
        }
    }
    QLabel* speedLabel = liveModes().speedReadout();
    QLabel* trackingStatusLabel = liveModes().trackingStatus();
    QLabel* myLocationLabel = liveModes().myLocationStatus();
    int base = H - 58;
    if (!speedLabel->isHidden()) {
        const int w = liveModes().speedReadoutSize().width(), h = liveModes().speedReadoutSize().height();
        speedLabel->setGeometry(corners(5, H - h - 63, w + 4, H - 64));
        base = H - h - 63;
    }
    {
        const int w = clearButtonSize.width(), h = clearButtonSize.height();
        clearButton->setGeometry(corners(5, base - h - 5, w + 4, base - 6));
    }
    // Where the toolbar ends: what stands beside it along the bottom edge
    // starts right of it. A window too narrow for that sets it on the row
    // above the toolbar, right of the left edge's Clear button and speed
    // read-out.
    int toolbarEnd = 5;
    for (QToolButton* button : toolButtons)
        if (button && !button->isHidden()) toolbarEnd = std::max(toolbarEnd, button->geometry().right() + 6);
    const int aboveToolbar = H - 63;
    int bottom = H - 5;
    if (!trackingStatusLabel->isHidden()) {
        // As wide as its words need (three live modes at once do not fit
        // the usual width), but never over the controls beside it: a longer
        // text (why sentences are refused) wraps within the room it has and
        // the status grows upwards.
        const QSize usual = liveModes().trackingStatusSize();
        const bool beside = W - 5 - toolbarEnd >= usual.width();
        int left = toolbarEnd;
        if (!beside) {
            left = 5;
            if (!clearButton->isHidden()) left = std::max(left, clearButton->geometry().right() + 6);
            if (!speedLabel->isHidden()) left = std::max(left, speedLabel->geometry().right() + 6);
        }
        const int floor = beside ? H - 5 : aboveToolbar;
        const int room = std::max(1, W - 5 - left);
        // Its width on one line (a wrapping label's own hint is narrower).
        const int frame = trackingStatusLabel->width() - trackingStatusLabel->contentsRect().width() +
                          2 * trackingStatusLabel->margin();
        const int oneLine = trackingStatusLabel->fontMetrics().boundingRect(trackingStatusLabel->text()).width() +
                            frame;
        const int w = std::min(room, std::max(usual.width(), oneLine));
        const int h = std::max(usual.height(), trackingStatusLabel->heightForWidth(w));
        trackingStatusLabel->setGeometry(corners(W - 5 - w, floor - h, W - 6, floor - 1));
        bottom = floor - h - 5;
    }
    const int right = W - 5;
    const int lw = liveModes().myLocationStatusSize().width(), lh = liveModes().myLocationStatusSize().height();
    const int cx = right - std::max(lw, 40) / 2;
    if (right - std::max(lw, 40) < toolbarEnd) bottom = std::min(bottom, aboveToolbar);
    myLocationButton->setGeometry(corners(cx - 20, bottom - lh - 45, cx + 19, bottom - lh - 6));
    myLocationButton->setIconSize(icon);
    myLocationLabel->setGeometry(corners(cx - lw / 2, bottom - lh, cx - lw / 2 + lw - 1, bottom - 1));
    layOutChartOverlays(W, H);
}

void MapViewLayout::updateRecordIcons() {
    QToolButton* button = toolButtons[0];
    if (!button) return;
    const bool recording = TrackManager::instance().isRecording();
    button->setIcon(QIcon(recording ? QStringLiteral(":stoprec.png") : QStringLiteral(":startrec.png")));
    button->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Rec"));
    button->setStyleSheet(toolButtonStyleSheet(1.0, recording));
    button->setIconSize(QSize(35, 35));
}

void MapViewLayout::updateAutoFollowIcons() {
    QToolButton* button = toolButtons[1];
    if (!button) return;
    const bool following = TrackManager::instance().isFollowing();
    button->setIcon(QIcon(following ? QStringLiteral(":stopauto.png") : QStringLiteral(":startauto.png")));
    button->setText(following ? QStringLiteral("Stop") : QStringLiteral("Follow"));
    button->setStyleSheet(toolButtonStyleSheet(1.0, following));
    button->setIconSize(QSize(35, 35));
}

// ---------------------------------------------------------------------------
// Chart style and sources

void MapViewLayout::setStyleRegular() {
    QNavMap* map = mapWindow->map;
    if (!map) return;
    QNavMapSettings& settings = mapWindow->settings;
    syncDownloadedDatasetNames(settings);
    applySettingsToEngine(settings);
    ChartSourceChoices choices;
    choices.marineListArgs = chartScreens().marineListTxtArgs();
    choices.gridSourceEnabled = gridSourceEnabled;
    queueBaseMapAndChartSources(settings, choices);
    stationLayers().setUpTideCurrentsSource();
    settings.commitTmpParsedSourceUpdate();
    const QString styleUrl = AppOptions::instance().styleUrl();
    // A style that is not there cannot load: say so instead of showing an
    // empty map.
    const QString styleFile = assetUrlFile(settings.assetPath(), styleUrl);
    if (!styleFile.isEmpty() && !QFileInfo::exists(styleFile)) {
        startUp().failStartUp(QStringLiteral("The chart style is missing: ") + QDir::toNativeSeparators(styleFile));
        return;
    }
    map->setStyleUrl(styleUrl, true);
    followColourScheme();
}

QString MapViewLayout::clearButtonStyleSheet(bool dusk) {
    // Over the dusk chart the day's dark red on black would not read: the
    // text and border take the dusk chart's light text colour.
    return dusk ? QStringLiteral(" border:1px solid #D8D8D8;border-radius:2px;background : transparent; "
                                 "color : #D8D8D8;font-weight:bold; font-size:20pt;")
                : QStringLiteral(" border:1px solid #000000;border-radius:2px;background : transparent; "
                                 "color : #800517;font-weight:bold; font-size:20pt;");
}

QIcon MapViewLayout::myLocationIcon(bool dusk) {
    const QString path = QStringLiteral(":mylocation.png");
    if (!dusk) return QIcon(path);
    // The ring and ticks are drawn straight on the chart in a dark ink that
    // the dusk chart swallows: they take the dusk chart's light text colour,
    // as the Clear button and the cross-hair do; the blue dot stays.
    QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0 && qGray(line[x]) < 80) line[x] = qRgba(0xD8, 0xD8, 0xD8, qAlpha(line[x]));
    }
    return QIcon(QPixmap::fromImage(image));
}

void MapViewLayout::followColourScheme() {
    const bool dusk = AppOptions::instance().isDuskColourScheme();
    if (clearButton) {
        const QString sheet = clearButtonStyleSheet(dusk);
        if (clearButton->styleSheet() != sheet) clearButton->setStyleSheet(sheet);
    }
    if (myLocationButton && myLocationIconDusk != dusk) {
        myLocationIconDusk = dusk;
        myLocationButton->setIcon(myLocationIcon(dusk));
    }
    if (crossHair) crossHair->update();
}

void MapViewLayout::setEnableGridSource(bool enabled) {
    gridSourceEnabled = enabled;
    if (!enabled && mapWindow->map) mapWindow->map->setMinimumZoom(0);
}

// ---------------------------------------------------------------------------
// Host calls carried out by the live modes and the track screens

void MapViewLayout::setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid,
                                       double heading, bool rotate) {
    liveModes().setCurrentLocation(longitude, latitude, recentre, headingValid, heading, rotate);
}
void MapViewLayout::setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) {
    liveModes().setSpeedFeedbackView(speed, heading, valid, latitude, longitude);
}
void MapViewLayout::setUpTrackingStatusLabel(bool visible, bool hasFix) {
    liveModes().setUpTrackingStatusLabel(visible, hasFix);
}
void MapViewLayout::setMyLocLabel(const QString& text, bool visible) { liveModes().setMyLocLabel(text, visible); }
QLabel* MapViewLayout::myLocationStatus() const { return liveModes().myLocationStatus(); }
QLabel* MapViewLayout::speedReadout() const { return liveModes().speedReadout(); }
QLabel* MapViewLayout::trackingStatus() const { return liveModes().trackingStatus(); }
void MapViewLayout::anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) {
    liveModes().anchorAlarmActionBody(longitude, latitude, stopOnly);
}
void MapViewLayout::fatalGpsError(const QString& message) { liveModes().fatalGpsError(message); }
void MapViewLayout::gpsConnectionError(const QString& message) { liveModes().gpsConnectionError(message); }
void MapViewLayout::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    liveModes().startRouteAssistance(std::move(route));
}
std::shared_ptr<MyLocationOverlay> MapViewLayout::makeMyLocationOverlay() { return liveModes().makeMyLocationOverlay(); }
const std::shared_ptr<MyLocationOverlay>& MapViewLayout::myLocationOverlayObject() const {
    return liveModes().myLocationOverlayObject();
}

void MapViewLayout::addWayPointsOverlay(PoiCollectionSharedPtr collection, WayPointsOverlayArg start,
                                        TrackEntrySharedPtr entry) {
    trackScreens().addWayPointsOverlay(std::move(collection), start, std::move(entry));
}
void MapViewLayout::toggleRouteEditing() { trackScreens().toggleRouteEditing(); }
void MapViewLayout::toggleAutoRouting() { trackScreens().toggleAutoRouting(); }

namespace {

// The embedded factory makes a main window in base-map-only mode.
const bool embeddedMakerInstalled = [] {
    setEmbeddedMapWidgetMaker([](QovMapWidgetListener* listener) -> QovMapWidget* {
        QNavMapSettings settings;
        const ProcessStartUp started = startProcess(settings);
        auto* window = new MapViewLayout(started, settings, listener, BaseMapOnlyMode);
        windowStarted(*window);
        return window;
    });
    return true;
}();

} // namespace

} // namespace qov
