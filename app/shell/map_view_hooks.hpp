#pragma once

// The hooks through which the rest of the application reaches into the map
// widget without subclassing it: overlay controllers drawn over the map,
// mouse-event delegates that see input before the map does, context-menu
// delegates, and the one listener told when the user takes the map over by
// hand. The widget keeps plain pointers; whoever registers an object owns it
// and unregisters it before destroying it.

#include "engine/base/export.hpp"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <utility>

class QMouseEvent;

namespace qov {

class QOV_EXPORT OverlayViewController {
public:
    virtual ~OverlayViewController() = default;
    // Places the controller's widgets in the band that starts at `top` of the
    // map rectangle; returns (the map controls go below the bands, height used).
    virtual std::pair<bool, int> layoutBand(const QRect& mapRect, int top) = 0;
    // Pixels below its band that the controller's widgets still cover, over
    // the chart: they push no map control, but a band laid out after this
    // one starts below them.
    virtual int overhangBelowBand() const { return 0; }
    // A tap at widget pixels; true when the controller consumed it.
    virtual bool onTap(double x, double y) = 0;
    // Escape over the map: hides the call-out the controller shows, as a tap
    // beside it would; true when one was shown and is hidden now.
    virtual bool dismissCallout() { return false; }
    // The map is about to draw a frame.
    virtual void onRenderFrame() = 0;
    // false when a new style starts to load, true once it has loaded.
    virtual void onStyleChanged(bool styleLoaded) = 0;
};

// Base of the overlay controllers: does nothing and consumes nothing.
class QOV_EXPORT OverlayViewControllerDefaultImpl : public QObject, public OverlayViewController {
    Q_OBJECT
public:
    explicit OverlayViewControllerDefaultImpl(QObject* parent = nullptr) : QObject(parent) {}
    std::pair<bool, int> layoutBand(const QRect&, int) override { return {false, 0}; }
    bool onTap(double, double) override { return false; }
    void onRenderFrame() override {}
    void onStyleChanged(bool) override {}
};

class QOV_EXPORT MouseEventDelegate {
public:
    enum Kind { Press = 0, Move = 1, Release = 2 };
    virtual ~MouseEventDelegate() = default;
    // true consumes the event: the map does nothing with it.
    virtual bool onMouseEvent(int kind, QMouseEvent* event) = 0;
};

class QOV_EXPORT ContextMenuDelegate {
public:
    virtual ~ContextMenuDelegate() = default;
    // true when the delegate handled the request (showed a menu).
    virtual bool showContextMenu(const QPoint& position) = 0;
};

class QOV_EXPORT MapViewInteractingListener {
public:
    virtual ~MapViewInteractingListener() = default;
    virtual void mapMovedByUserChanged(bool moved, bool fromCompassButton) = 0;
};

} // namespace qov
