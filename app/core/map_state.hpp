#pragma once

// The map view that survives a restart (centre, zoom, bearing, pitch), the
// main window's place on the desktop, and their one-element XML text form,
// kept by the settings object in "persstate.db".

#include "engine/base/export.hpp"

#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace qov {

// The main window as the user left it: its area on the desktop while it is
// neither maximised nor full screen (logical pixels, without the frame),
// whether it was maximised or full screen, and the name of its screen (the
// screens of some desktops overlap, so the place alone does not tell).
struct QOV_EXPORT KeptWindowGeometry {
    QRect normal;
    bool maximized = false;
    bool fullScreen = false;
    QString screen; // may be empty

    // Coordinates within ±100000, sizes of 1 to 100000 pixels, a screen
    // name of at most kMostScreenNameLength characters.
    bool isUsable() const;
    static constexpr int kMostScreenNameLength = 200;
    bool operator==(const KeptWindowGeometry& other) const {
        return normal == other.normal && maximized == other.maximized && fullScreen == other.fullScreen &&
               screen == other.screen;
    }
};

class QOV_EXPORT PersistentMapState {
public:
    double latitude = 0.0;
    double longitude = 0.0;
    double zoom = 1.0;
    double bearing = 0.0;
    double pitch = 0.0;
    // None until a window has closed.
    std::optional<KeptWindowGeometry> window;

    // <pers_state  lat="…" lon="…" z="…" dir="…" pitch="…" ></pers_state>,
    // numbers 'g' with 6 significant digits. A kept window adds, after
    // pitch, wx, wy, ww and wh (its normal area, whole numbers), wst (0
    // normal, 1 maximised, 2 full screen) and, when it has one, wsn (its
    // screen's name).
    QString toXmlText() const;

    // Reads the text form; an empty text changes nothing. Text that is not
    // XML writes "Failed to parse persistentmap state" to standard error and
    // changes nothing. A value that is not a number, or lies outside the
    // ranges below, throws QovException and changes nothing. The window's
    // attributes are read when the five numbers are there: a set that is incomplete,
    // not whole numbers or out of range writes "Saved window geometry
    // ignored: " and the text to standard error and leaves the window as it
    // was, the view read all the same.
    void fromXmlText(const QString& text);

    // Latitude within ±90, longitude within ±180, zoom 0 to 25, pitch 0 to 85,
    // bearing within ±360, all finite: a view the map camera can take.
    bool isUsable() const;
};

using PersistentMapStateSharedPtr = std::shared_ptr<PersistentMapState>;

// The default view of a chart region (codes 1 to 43; any other code gives
// the fallback 37.812, -122.48) at zoom 5.49, bearing 0, pitch 0.
QOV_EXPORT PersistentMapStateSharedPtr makeDefaultPersistentMapState(int regionCode);
QOV_EXPORT std::pair<float, float> defaultRegionCentre(int regionCode);

} // namespace qov
