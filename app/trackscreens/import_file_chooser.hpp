#pragma once

// The chooser of "Load GPX/KML": Qt's own (non-native) open dialog for one
// or several files, which hands on every file the user names. Qt's dialog
// takes the files of its list that a typed name selects, and drops a typed
// name its current filter hides ("a.gpx" "b.kml" under the GPX filter gives
// a.gpx alone); this one reads the names as typed, whatever the filter, so
// each reaches the import, which imports it or says why not. A single
// folder opens it, as in Qt's dialog; a name that names nothing is said at
// once ("File not found") and the dialog stays open.

#include "engine/base/export.hpp"

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace qov {

class QOV_EXPORT ImportFileChooser final : public QFileDialog {
    Q_OBJECT
public:
    ImportFileChooser(QWidget* parent, const QString& title, const QString& folder, const QString& filter);

    // The files chosen, once accepted: absolute paths, each once.
    const QStringList& chosenFiles() const { return chosen; }

    // The files a line of the name field stands for: the line itself as
    // one name, or, when it holds double quotes, each quoted name ("a.gpx"
    // "b.kml", as the dialog writes the files picked in its list) and each
    // blank-separated word outside the quotes. A relative name is taken in
    // `folder`; "~" at the start is the home folder. Absolute and clean,
    // each file once, in the order given.
    static QStringList typedFiles(const QString& line, const QString& folder);

public slots:
    void accept() override;

private:
    void acceptNamedFiles();

    QStringList chosen;
};

} // namespace qov
