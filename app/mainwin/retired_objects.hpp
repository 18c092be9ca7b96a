#pragma once

// Objects the main window and its parts have taken off the screen while
// one of them may still be running (a controller removed from its own
// button's click): each goes once control is back in the event loop, or
// when the owner deletes what is left as the window goes, whichever comes
// first. The objects' widgets and layers belong to the window, so the owner
// must not let one outlive it.
//
// deleteOverlayNow is the other way out, for the window's end: the
// controller leaves the map widget and goes at once.
//
// GUI thread only.

#include "app/shell/map_window.hpp"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace qov {

class RetiredObjects {
public:
    RetiredObjects() = default;
    RetiredObjects(const RetiredObjects&) = delete;
    RetiredObjects& operator=(const RetiredObjects&) = delete;
    ~RetiredObjects() = default; // what is left goes with its deferred deletion

    // Deletes `object` later and keeps track of it until then; null: nothing.
    void retire(QObject* object) {
        if (!object) return;
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [](const QPointer<QObject>& gone) { return gone.isNull(); }),
                      pending.end());
        pending.emplace_back(object);
        object->deleteLater();
    }

    // Deletes every retired object that has not gone yet (deleting one
    // drops its pending deferred deletion).
    void deleteAll() {
        std::vector<QPointer<QObject>> now;
        now.swap(pending);
        for (const QPointer<QObject>& object : now) delete object.data();
    }

private:
    std::vector<QPointer<QObject>> pending;
};

// Takes the controller off the map widget (when there is one still) and
// deletes it now; the pointer is null afterwards. Null: nothing.
template <class Controller>
void deleteOverlayNow(MapWindow* mapWindow, Controller*& controller) {
    if (!controller) return;
    if (mapWindow) mapWindow->removeOverlayViewController(controller);
    delete controller;
    controller = nullptr;
}

} // namespace qov
