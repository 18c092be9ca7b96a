/*
 * Draws a map in an OpenGL widget and turns mouse, wheel, key and pinch input into movements of
 * that map. The map exists only once initializeGL has run, so the handlers do nothing to the map
 * while it is null. Presses, moves and releases are offered to the registered mouse delegates
 * before the map reacts, and change codes from the map are passed on to the overlays. Drags, wheel
 * turns and several keys also set one shared movedByUser flag, which tells a listener when it
 * flips. Delegates, overlays and the listener are held as plain pointers and never deleted here,
 * while the map is owned and is deleted with its context current.
 */
#include "app/shell/map_window.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/monotonic_clock.hpp"

#include "app/net/request_builder.hpp"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QWheelEvent>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

// The control images live in the library's resources; a program that links
// the static part library directly must pull them in by name.
static void initMapControlResources() {
    // The macro declares a function at the scope where it is expanded, so it has to stay outside
    // namespace qov; inside it the name would not match the generated resource code and linking
    // would fail.
    Q_INIT_RESOURCE(map_controls);
}

namespace qov {

namespace {

// No exception may leave an event or paint handler: it is caught there
// (callGuardedQuietly) and the widget carries on. A failure that repeats (a
// frame that cannot be drawn fails on every repaint) is logged once, not on
// every event.

template <typename T>
bool removeFirst(std::vector<T*>& list, T* item) {
    // Takes out one entry only, so an item registered twice stays registered once. The others keep
    // their order, which decides who is asked first. False when the item is not in the list.
    const auto at = std::find(list.begin(), list.end(), item);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}

const char* const zoomButtonStyle = "border:1px solid #000000;border-radius:2px;background-color:#FFFFFF;";

} // namespace

// ---------------------------------------------------------------------------

RotatableImageButton::RotatableImageButton(const QString& imagePath, QWidget* parent)
    : QAbstractButton(parent), image_(imagePath) {}

void RotatableImageButton::setRotation(double degrees) {
    // Positive degrees turn the image clockwise, as QPainter does. The new angle shows at the next
    // repaint, which update() only schedules.
    rotation_ = degrees;
    update();
}

void RotatableImageButton::paintEvent(QPaintEvent*) {
    callGuardedQuietly("MapWindow: compass painting", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The origin moves to the middle of the button before the rotation, so that the image
        // turns about its own centre and not about the top left corner.
        painter.translate(width() * 0.5, height() * 0.5);
        painter.rotate(rotation_);
        const int side = std::max(image_.width(), image_.height());
        // A missing image has size 0 and would make the scale below a division by zero.
        if (side <= 0) return;
        // Fits the longer side of the image to the shorter side of the button. An image of 96 x 64
        // on a button of 48 x 48 gets scale 0.5 and is drawn 48 x 32, starting at (-47, -31) in
        // image units.
        const double scale = double(std::min(width(), height())) / double(side);
        painter.scale(scale, scale);
        painter.drawPixmap(-((image_.width() - 1) / 2), -((image_.height() - 1) / 2), image_);
    });
}

// ---------------------------------------------------------------------------

MapWindow::MapWindow(const QNavMapSettings& mapSettings, QWidget* parent)
    : QOpenGLWidget(parent, Qt::WindowFlags()), settings(mapSettings) {
    initMapControlResources();
    // With this policy Qt emits customContextMenuRequested for a context menu request, which
    // brings it to the context menu delegates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MapWindow::dispatchContextMenuEvents);
    // Without the grab Qt delivers no pinch to event().
    grabGesture(Qt::PinchGesture);
}

MapWindow::~MapWindow() {
    warningText("MapWindow::~MapWindow()");
    // The lists and the listener are emptied before the map goes, so a change reported while it is
    // being deleted reaches nobody.
    overlays.clear();
    mouseDelegates.clear();
    contextMenuDelegates.clear();
    interactingListener = nullptr;
    if (map) {
        // The map frees its GL objects: its context must be current.
        const bool haveContext = context() != nullptr;
        if (haveContext) makeCurrent();
        delete map;
        map = nullptr;
        if (haveContext) doneCurrent();
    }
}

// The controller stays the caller's and must be removed before it is destroyed. Duplicates are not
// filtered: a controller added twice is told twice.
void MapWindow::addOverlayViewController(OverlayViewController* controller) { overlays.push_back(controller); }
bool MapWindow::removeOverlayViewController(OverlayViewController* controller) {
    return removeFirst(overlays, controller);
}
void MapWindow::addMouseEventDelegate(MouseEventDelegate* delegate) { mouseDelegates.push_back(delegate); }
bool MapWindow::removeMouseEventDelegate(MouseEventDelegate* delegate) {
    return removeFirst(mouseDelegates, delegate);
}
void MapWindow::addContextMenuDelegate(ContextMenuDelegate* delegate) { contextMenuDelegates.push_back(delegate); }
bool MapWindow::removeContextMenuDelegate(ContextMenuDelegate* delegate) {
    return removeFirst(contextMenuDelegates, delegate);
}
void MapWindow::setMapViewInteractingListener(MapViewInteractingListener* listener) {
    interactingListener = listener;
}

void MapWindow::setMovedByUser(bool moved) { setMovedByUser(moved, false); }

void MapWindow::setMovedByUser(bool moved, bool fromCompassButton) {
    // The listener hears changes only. A drag calls this on each move but notifies once, until the
    // flag has been set back to false.
    if (moved == movedByUser) return;
    // The flag is stored before the listener is called, so a listener that sets the same value
    // again returns at the check above instead of recursing.
    movedByUser = moved;
    if (interactingListener) interactingListener->mapMovedByUserChanged(moved, fromCompassButton);
}

void MapWindow::setBearingAndCompass(double degrees) {
    if (!map) return;
    map->setBearing(degrees);
    updateCompass();
}

// The offset moves the map's content, as a drag does: pushing the content down brings what lay
// above into view. The other three directions follow the same rule.
void MapWindow::moveUp() { moveBy(QPointF(0, mapinput::keyPanStep), true); }
void MapWindow::moveDown() { moveBy(QPointF(0, -mapinput::keyPanStep), true); }
void MapWindow::moveLeft() { moveBy(QPointF(mapinput::keyPanStep, 0), true); }
void MapWindow::moveRight() { moveBy(QPointF(-mapinput::keyPanStep, 0), true); }

void MapWindow::moveBy(const QPointF& offset, bool animated) {
    if (map) map->moveBy(offset, animated);
}

void MapWindow::addToBearing(double delta) {
    if (map) setBearingAndCompass(map->bearing() + delta);
}

void MapWindow::addToPitch(double delta) {
    if (map) map->setPitch(map->pitch() + delta);
}

void MapWindow::pitchUp() { addToPitch(mapinput::keyPitchStep); }
void MapWindow::pitchDown() { addToPitch(-mapinput::keyPitchStep); }
void MapWindow::rotateLeft() { addToBearing(mapinput::keyRotationStep); }
void MapWindow::rotateRight() { addToBearing(-mapinput::keyRotationStep); }

void MapWindow::updateCompass() {
    // The image turns against the bearing. At bearing 90 east is at the top, and the image turned
    // by -90 points left, where north then lies.
    if (map && compassButton) compassButton->setRotation(-map->bearing());
}

void MapWindow::resetNorth() { setBearingAndCompass(0.0); }

bool MapWindow::offerToMouseDelegates(int kind, QMouseEvent* event) {
    // A delegate may unregister itself or another while it is asked.
    const std::vector<MouseEventDelegate*> delegates = mouseDelegates;
    // The delegate registered last is asked first, and the first one to answer true keeps the
    // event from the others and from the map.
    for (auto it = delegates.rbegin(); it != delegates.rend(); ++it) {
        if ((*it)->onMouseEvent(kind, event)) return true;
    }
    return false;
}

void MapWindow::setClockForTesting(std::function<qint64()> clock) { clock_ = std::move(clock); }

// An empty clock function means the monotonic clock. Pan samples and the kinetic pan both read the
// time here, so their times can be compared.
qint64 MapWindow::now() const { return clock_ ? clock_() : qov::monotonicNowMs(); }

// ---------------------------------------------------------------------------
// Map creation, frames and change codes.

void MapWindow::initializeGL() {
    callGuardedQuietly("MapWindow: map creation", [&] {
        // Qt calls initializeGL again when the widget gets a new context, for instance after a
        // move to another top level window. The buttons outlive that, but the map's GL objects
        // belong to the old context, so the map is made anew.
        if (!compassButton) createMapControls();
        if (map) {
            delete map;
            map = nullptr;
        }
        // Has to precede the construction below, which is handed these settings.
        settings.setChartTileUrlTemplate(ServerRequestBuilder::instance().chartTileUrlTemplate());
        // The map gets no parent, so Qt's child cleanup does not delete it; the destructor does
        // that while the context is current.
        map = new QNavMap(nullptr, settings, size(), devicePixelRatioF());
        // The cast picks the update() without arguments among its overloads.
        connect(map, &QNavMap::needsRendering, this, static_cast<void (QWidget::*)()>(&QWidget::update));
        connect(map, &QNavMap::mapChanged, this, &MapWindow::mapChanged);
    });
    // Emitted only when a map exists, and in a guard of its own, after both signals are connected:
    // a failing slot cannot interrupt the creation above.
    if (map) callGuardedQuietly("MapWindow: map creation", [&] { emit glInitialized(); });
}

void MapWindow::createMapControls() {
    compassButton = new RotatableImageButton(QStringLiteral(":compass_icon.png"), this);
    compassButton->setFocusPolicy(Qt::NoFocus); // keys stay with the window
    compassButton->show();
    connect(compassButton, &QAbstractButton::clicked, this, [this] {
        callGuardedQuietly("MapWindow: compass", [&] {
            setBearingAndCompass(0.0);
            // The second argument lets the listener tell a click on the compass from a drag or a
            // key.
            if (!movedByUser) setMovedByUser(true, true);
        });
    });

    const QString style = QString::fromLatin1(zoomButtonStyle);
    zoomInButton = new QPushButton(QIcon(QStringLiteral(":zoom_in.png")), QString(), this);
    zoomInButton->setFocusPolicy(Qt::NoFocus);
    zoomInButton->setStyleSheet(style);
    zoomInButton->hide();
    connect(zoomInButton, &QAbstractButton::clicked, this, [this] {
        callGuardedQuietly("MapWindow: zoom in", [&] {
            if (map) map->setZoom(map->zoom() + mapinput::zoomStep);
        });
    });
    zoomOutButton = new QPushButton(QIcon(QStringLiteral(":zoom_out.png")), QString(), this);
    zoomOutButton->setFocusPolicy(Qt::NoFocus);
    zoomOutButton->setStyleSheet(style);
    zoomOutButton->hide();
    connect(zoomOutButton, &QAbstractButton::clicked, this, [this] {
        callGuardedQuietly("MapWindow: zoom out", [&] {
            if (map) map->setZoom(map->zoom() - mapinput::zoomStep);
        });
    });
}

void MapWindow::paintGL() {
    if (paused || !map) return;
    callGuardedQuietly("MapWindow: rendering", [&] {
        // The ratio follows the screen the window is on: a move to a screen
        // of another scale draws this frame at the new one.
        const qreal ratio = devicePixelRatioF();
        if (map->pixelRatio() != ratio) map->setPixelRatio(ratio);
        // The map takes both the logical size and the size in device pixels. A widget of 801 x 600
        // at ratio 1.5 gives 1201.5 x 900, rounded to 1202 x 900.
        const QSize framebufferSize(qRound(width() * ratio), qRound(height() * ratio));
        map->resize(size(), framebufferSize);
        // QOpenGLWidget draws into a framebuffer of its own, not number 0, and replaces it on a
        // resize, so the current one is handed over for each frame.
        map->setFramebufferObject(defaultFramebufferObject());
        map->render();
    });
}

void MapWindow::mapChanged(QNavMap::MapChange rawChange) {
    callGuardedQuietly("MapWindow: map change", [&] {
        const int code = int(rawChange);
        // Code 8 leads to onRenderFrame, 14 to onStyleChanged(true) and 15 to
        // onStyleChanged(false); other codes end here. The signal for 14 goes out after the
        // overlays have been told.
        if (code != 8 && code != 14 && code != 15) return;
        // An overlay may unregister itself (or another) while it is told.
        const std::vector<OverlayViewController*> controllers = overlays;
        for (OverlayViewController* overlay : controllers) {
            if (code == 8) {
                overlay->onRenderFrame();
            } else {
                overlay->onStyleChanged(code == 14);
            }
        }
        if (code == 14) emit mapStyleFinishedLoading();
    });
}

void MapWindow::dispatchContextMenuEvents(const QPoint& pos) {
    callGuardedQuietly("MapWindow: context menu", [&] {
        const std::vector<ContextMenuDelegate*> delegates = contextMenuDelegates;
        // Asked from the newest to the oldest, like the mouse delegates; the first that shows a
        // menu ends the search.
        for (auto it = delegates.rbegin(); it != delegates.rend(); ++it) {
            if ((*it)->showContextMenu(pos)) return;
        }
    });
}

// ---------------------------------------------------------------------------
// Input.

void MapWindow::scaleMapBy(double factor, const QPointF& anchor) {
    if (!map) return;
    // A factor of 0 or less (a wheel delta of -1200 and beyond the turn
    // point) has no logarithm: it zooms out as far as the map allows.
    if (!(factor > 0.0)) {
        map->setZoom(map->minimumZoom());
        return;
    }
    map->scaleBy(factor, anchor);
}

void MapWindow::mousePressEvent(QMouseEvent* event) {
    callGuardedQuietly("MapWindow: press", [&] {
        // Positions, samples and running transitions are dealt with before the delegates are
        // asked. Even a press that a delegate takes thus stops a gliding map, and later moves are
        // measured from this point.
        lastPos = pressPos = event->localPos();
        panSamples.clear();
        if (map) map->cancelTransitions();
        if (offerToMouseDelegates(MouseEventDelegate::Press, event)) return;
        // Qt's default double click handler forwards to the press handler, so the second press
        // arrives here with this type. The comparison of buttons() is exact: with another button
        // held as well nothing is zoomed.
        if (event->type() == QEvent::MouseButtonDblClick && map) {
            if (event->buttons() == Qt::LeftButton) {
                setMovedByUser(true);
                scaleMapBy(2.0, lastPos);
            } else if (event->buttons() == Qt::RightButton) {
                setMovedByUser(true);
                scaleMapBy(0.5, lastPos);
            }
        }
    });
    // Accepted whether or not a delegate took it, so the press does not travel on to the parent
    // widget.
    event->accept();
}

void MapWindow::mouseMoveEvent(QMouseEvent* event) {
    callGuardedQuietly("MapWindow: move", [&] {
        // A move taken by a delegate changes neither lastPos nor the samples, so it adds nothing
        // to a later kinetic pan.
        if (offerToMouseDelegates(MouseEventDelegate::Move, event)) return;
        const qint64 t = now();
        mapinput::dropOldSamples(panSamples, t);
        const QPointF position = event->localPos();
        const QPointF delta = position - lastPos;
        panSamples.push_back({position, t});
        // Only the left button alone drags. Shift is tested first and wins over Control. Dragging
        // up by 10 with Shift gives a delta of -10 and raises the pitch by 10.
        if (!delta.isNull() && event->buttons() == Qt::LeftButton && map) {
            if (event->modifiers() & Qt::ShiftModifier) {
                map->setPitch(map->pitch() - delta.y());
            } else if (event->modifiers() & Qt::ControlModifier) {
                map->rotateBy(lastPos, position);
                updateCompass();
            } else {
                setMovedByUser(true);
                // Not animated, so that the content stays under the pointer.
                map->moveBy(delta, false);
            }
        }
        lastPos = position;
    });
    event->accept();
}

void MapWindow::mouseReleaseEvent(QMouseEvent* event) {
    callGuardedQuietly("MapWindow: release", [&] {
        if (offerToMouseDelegates(MouseEventDelegate::Release, event)) return;
        const QPointF position = event->localPos();
        if (mapinput::isTap(pressPos, position)) {
            const std::vector<OverlayViewController*> controllers = overlays;
            for (OverlayViewController* overlay : controllers) {
                // An overlay that takes the tap ends the release here, without a kinetic pan. A
                // tap nobody wants goes on like any other release.
                if (overlay->onTap(position.x(), position.y())) return;
            }
        }
        startKineticPan();
    });
    event->accept();
}

void MapWindow::startKineticPan() {
    const auto pan = mapinput::kineticPan(panSamples, now());
    // No result means the samples give no glide, and the map stays where it is. This moveBy takes
    // a duration, unlike the one used while dragging.
    if (pan && map) map->moveBy(pan->offset, pan->duration);
}

void MapWindow::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // The larger axis decides, and a tie counts as vertical: (120, 40) is ignored and passed to
    // the parent, (40, 120) zooms.
    if (std::abs(angle.x()) > std::abs(angle.y())) {
        event->ignore(); // horizontal wheels do nothing
        return;
    }
    callGuardedQuietly("MapWindow: wheel", [&] {
        if (!map) return;
        setMovedByUser(true);
        // The factor may be 0 or negative for large turns, which scaleMapBy handles. The point
        // under the pointer is the anchor, rounded to whole pixels.
        scaleMapBy(mapinput::wheelScale(angle.y()), QPointF(event->position().toPoint()));
    });
    event->accept();
}

void MapWindow::keyPressEvent(QKeyEvent* event) {
    callGuardedQuietly("MapWindow: key", [&] {
        if (!map) return;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        switch (event->key()) {
        case Qt::Key_Left:
            setMovedByUser(true);
            if (shift) rotateLeft();
            else moveLeft();
            break;
        case Qt::Key_Right:
            setMovedByUser(true);
            if (shift) rotateRight();
            else moveRight();
            break;
        case Qt::Key_Up:
            // Changing the pitch does not set movedByUser, just as with a Shift drag, whereas
            // Shift with Left or Right does set it.
            if (shift) {
                pitchUp();
            } else {
                setMovedByUser(true);
                moveUp();
            }
            break;
        case Qt::Key_Down:
            if (shift) {
                pitchDown();
            } else {
                setMovedByUser(true);
                moveDown();
            }
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: // "+" unshifted on most keyboards
            map->setZoom(map->zoom() + mapinput::zoomStep);
            break;
        case Qt::Key_Minus:
            map->setZoom(map->zoom() - mapinput::zoomStep);
            break;
        default:
            break;
        }
    });
    event->accept(); // every key stops here
}

bool MapWindow::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // A gesture event without a pinch falls through to the base class.
        if (gestures->gesture(Qt::PinchGesture)) return handlePinch(event);
    }
    // The widget may have been put into another top level window since it was last shown, so the
    // watched window is checked on each show.
    if (event->type() == QEvent::Show) watchTopLevelExposes();
    const bool handled = QOpenGLWidget::event(event);
    // On a screen of another scale the widget's framebuffer is made anew at
    // the new ratio; the map is drawn into it at once (paintGL takes the
    // ratio over).
    if (event->type() == QEvent::ScreenChangeInternal) update();
    return handled;
}

// An expose composes the whole window at once. The tiles the workers have
// laid out meanwhile are taken before it, so that this composition draws them
// (the first chart frame comes a composition sooner): Qt hands out the window
// events it holds before the calls queued from other threads.
void MapWindow::watchTopLevelExposes() {
    QWindow* top = window() ? window()->windowHandle() : nullptr;
    // Keeps one filter on one window. When the top level changes, the old window is released
    // first; when it has no native window yet, nothing is watched until a later show.
    if (top == exposedWindow) return;
    if (exposedWindow) exposedWindow->removeEventFilter(this);
    exposedWindow = top;
    if (top) top->installEventFilter(this);
}

bool MapWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == exposedWindow && map && !paused)
        callGuardedQuietly("MapWindow: expose", [&] {
            // A repaint is requested only when finished work was taken.
            if (map->takeFinishedWork()) update();
        });
    // The expose is only observed: the base class decides the result, so the window still gets its
    // event.
    return QOpenGLWidget::eventFilter(watched, event);
}

bool MapWindow::handlePinch(QEvent* event) {
    callGuardedQuietly("MapWindow: pinch", [&] {
        auto* pinch = static_cast<QPinchGesture*>(static_cast<QGestureEvent*>(event)->gesture(Qt::PinchGesture));
        if (!map) return;
        if (pinch->state() == Qt::GestureStarted) map->cancelTransitions();
        // The gesture's centre is mapped from the screen to the widget, the coordinates in which
        // the map takes its anchor.
        const QPointF centre = QPointF(mapFromGlobal(pinch->centerPoint().toPoint()));
        const QPinchGesture::ChangeFlags changed = pinch->changeFlags();
        // scaleFactor() is the change since the previous pinch event, not the total, so it can be
        // applied each time: two events of 1.1 scale by 1.21 together.
        if (changed & QPinchGesture::ScaleFactorChanged) scaleMapBy(pinch->scaleFactor(), centre);
        if (changed & QPinchGesture::RotationAngleChanged) {
            const double step = pinch->rotationAngle() - pinch->lastRotationAngle();
            // The bearing falls as the fingers turn clockwise, so the content follows them: from
            // 10 to 15 degrees the step is 5, and bearing 30 becomes 25. The turn is about the
            // fingers' centre, which setBearingAndCompass cannot do, hence the separate compass
            // update.
            map->setBearing(map->bearing() - step, centre);
            updateCompass();
        }
    });
    // Reported as handled even without a map or after a failure, so the base class does not see
    // the pinch.
    return true;
}

} // namespace qov
