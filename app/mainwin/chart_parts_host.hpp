#pragma once

// What the chart's parts of the main window (ChartScreens, ForecastOverlays,
// StationLayers) ask of the window that owns them, and nothing more: its
// widget and map widget, its list of overlays, its message box and yes/no
// question, the chart style, the mode it runs in and the shipped tide
// database's install; the chart screens also reach the download grid's
// button and source and restart the map. The window implements it; the
// parts' own tests give a small fake.
// GUI thread only.

#include "engine/base/export.hpp"

class QPushButton;
class QString;
class QWidget;

namespace qov {

class MapWindow;
class OverlayViewController;

class QOV_EXPORT ChartPartsHost {
public:
    virtual ~ChartPartsHost();
    // The window's widget: the parent of the parts' screens, dialogs and
    // station markers.
    virtual QWidget* hostWidget() = 0;
    // Null until the window has made its map widget.
    virtual MapWindow* mapWidget() const = 0;
    virtual void addOverlayViewController(OverlayViewController* controller) = 0;
    virtual bool removeOverlayViewController(OverlayViewController* controller) = 0;
    // The window's message box (an error when isError) and yes/no question
    // (false when nothing can ask).
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    virtual bool ask(const QString& title, const QString& text) = 0;
    // Loads the chart style again; `announce` also tells the window's
    // listeners that it was reloaded.
    virtual void reloadChartStyle(bool announce) = 0;
    // The embedded base-map-only mode: no object query, no stations.
    virtual bool baseMapOnly() const = 0;
    // The shipped tide database is being unpacked (it switches tides on).
    virtual bool installingShippedTides() const = 0;
    virtual void enableClearControl(bool show) = 0;
    // The chart screens only: the download grid's button (null when the
    // window has none) and source, a restart of the map, the widget pixel of
    // a position, and a refresh of the magnetic model from the server.
    virtual QPushButton* downloadGridButton() const = 0;
    virtual void setEnableGridSource(bool enabled) = 0;
    virtual void restartMap() = 0;
    virtual void latlonToPixel(double longitude, double latitude, double& x, double& y) = 0;
    virtual void refreshMagneticModel() = 0;
    // The distance unit (and with it the speed unit) changed elsewhere than
    // in Settings: what the window shows in it is written again.
    virtual void chartLabelsChanged() = 0;
};

} // namespace qov
