#pragma once

// The OpenGL widget on which the chart map is drawn. It creates and owns the
// QNavMap once its GL context exists, renders it from paintGL into its own
// framebuffer whenever the map asks for a frame, and is the one place where
// mouse, wheel, key and pinch input reaches the map. It keeps the registries
// of overlay controllers, mouse-event delegates and context-menu delegates
// (map_view_hooks.hpp) and carries the compass and zoom controls.
//
// Everything runs on the GUI thread. Nothing may touch `map` before
// glInitialized() has been emitted; until then it is null and input leaves
// the camera alone.

#include "app/shell/map_input.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QAbstractButton>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <vector>

class QPushButton;

namespace qov {

// A button that shows one image turned by a rotation (degrees clockwise).
class QOV_EXPORT RotatableImageButton : public QAbstractButton {
    Q_OBJECT
public:
    RotatableImageButton(const QString& imagePath, QWidget* parent);
    void setRotation(double degrees);
    double rotation() const { return rotation_; }
    const QPixmap& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    double rotation_ = 0.0;
};

class QOV_EXPORT MapWindow : public QOpenGLWidget {
    Q_OBJECT
public:
    MapWindow(const QNavMapSettings& settings, QWidget* parent);
    ~MapWindow() override;

    void addOverlayViewController(OverlayViewController* controller);
    bool removeOverlayViewController(OverlayViewController* controller);
    void addMouseEventDelegate(MouseEventDelegate* delegate);
    bool removeMouseEventDelegate(MouseEventDelegate* delegate);
    void addContextMenuDelegate(ContextMenuDelegate* delegate);
    bool removeContextMenuDelegate(ContextMenuDelegate* delegate);
    const std::vector<OverlayViewController*>& overlayViewControllers() const { return overlays; }
    void setMapViewInteractingListener(MapViewInteractingListener* listener);

    // Tells the listener only when the flag changes.
    void setMovedByUser(bool moved);
    void setMovedByUser(bool moved, bool fromCompassButton);
    bool isMovedByUser() const { return movedByUser; }

    // Camera steps; each does nothing while there is no map.
    void setBearingAndCompass(double degrees);
    void moveUp();
    void moveDown();
    void moveLeft();
    void moveRight();
    void moveBy(const QPointF& offset, bool animated);
    void addToBearing(double delta);
    void addToPitch(double delta);
    void pitchUp();
    void pitchDown();
    void rotateLeft();
    void rotateRight();
    void updateCompass();
    void resetNorth();
    // Offers the event to the mouse delegates, the most recently added
    // first; true when one consumed it.
    bool offerToMouseDelegates(int kind, QMouseEvent* event);

    // The clock of the pan samples (milliseconds on the monotonic clock, so
    // a wall clock set during a drag cannot fling the map); tests replace it
    // to drive flicks at exact times.
    void setClockForTesting(std::function<qint64()> clock);

    QPointF lastPos;
    QPointF pressPos;
    mapinput::PanSamples panSamples;
    QNavMapSettings settings;
    QNavMap* map = nullptr;
    std::vector<OverlayViewController*> overlays;
    RotatableImageButton* compassButton = nullptr;
    QPushButton* zoomInButton = nullptr;
    QPushButton* zoomOutButton = nullptr;
    bool movedByUser = false;
    std::vector<MouseEventDelegate*> mouseDelegates;
    std::vector<ContextMenuDelegate*> contextMenuDelegates;
    MapViewInteractingListener* interactingListener = nullptr;
    bool paused = false;

signals:
    void glInitialized();
    void mapStyleFinishedLoading();

public slots:
    void animationValueChanged() {}
    void animationFinished() {}
    void mapChanged(QNavMap::MapChange rawChange);
    void dispatchContextMenuEvents(const QPoint& pos);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    void createMapControls();
    void watchTopLevelExposes();
    void startKineticPan();
    bool handlePinch(QEvent* event);
    void scaleMapBy(double factor, const QPointF& anchor);
    qint64 now() const;

    std::function<qint64()> clock_;
    // The window this widget composes into, whose exposes it watches.
    QPointer<QWindow> exposedWindow;
};

} // namespace qov
