#pragma once

// The map view that survives a restart (centre, zoom, bearing, pitch) and its
// one-element XML text form, kept by the settings object in "persstate.db".

#include "engine/base/export.hpp"

#include <QString>

#include <memory>
#include <utility>

namespace qov {

class QOV_EXPORT PersistentMapState {
public:
    double latitude = 0.0;
    double longitude = 0.0;
    double zoom = 1.0;
    double bearing = 0.0;
    double pitch = 0.0;

    // <pers_state  lat="…" lon="…" z="…" dir="…" pitch="…" ></pers_state>,
    // numbers 'g' with 6 significant digits.
    QString toXmlText() const;

    // Reads the text form; an empty text changes nothing. Text that is not
    // XML writes "Failed to parse persistentmap state" to standard error and
    // changes nothing. A value that is not a number, or lies outside the
    // ranges below, throws QovException and changes nothing.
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
