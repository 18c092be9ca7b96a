#pragma once

// The start-up of the process before its main window is built, run by the
// program's window constructor and by the embeddable widget's factory
// alike: the storage root (QOV_STORAGE_ROOT chooses another one, as the
// tests do), the assets folder, the demo chart and the magnetic model of a
// first start with the first view on the demo chart, the plan of the
// shipped tide database's install, and the map settings' folders. It knows no window: a
// window built afterwards builds its widgets and parts (each part registers
// the hooks it needs); windowStarted then makes it the process's window.
// GUI thread only.

#include "app/mainwin/first_start.hpp"

#include <QString>

#include <future>
#include <optional>
#include <utility>
#include <vector>

class QNavMapSettings;

namespace qov {

struct ProcessStartUp {
    QString assetsFolder;
    // The shipped tide database to unpack behind the chart; none when a
    // database is there or the archive or the root is missing.
    std::optional<ShippedTideDatabase> shippedTides;
    // The tide database in place, whose check (no file, past any database's
    // size, damaged pages) the window runs on a worker and says when it
    // fails; empty when none is there.
    QString tideDatabaseToCheck;
    // A magnetic model file found past any model's size and kept aside (or
    // written over) as the shipped one went in, said when the window shows;
    // empty when nothing was found.
    QString magneticModelNotice;
    // The shipped files whose write into the storage root failed (the demo
    // chart, the magnetic model), each as a title and its words, said when
    // the window shows: a full disk at a first start is not only logged. The
    // tide database's unpack says its own failure when it ends.
    std::vector<std::pair<QString, QString>> installProblems;
    // Whether the storage root can be written (`storageWriteProblem`, a
    // probe file written and synced), found on a worker while the window is
    // built and shown; its words, empty when writing works.
    std::shared_future<QString> storageWriteCheck;
};

// Runs the process's start-up for a window made with `settings`; failures
// are said on standard error and leave the rest to run.
ProcessStartUp startProcess(QNavMapSettings& settings);

} // namespace qov
