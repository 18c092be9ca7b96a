#pragma once

// The map list, a developer tool for trying other chart sources: a short
// list fetched from the test host ("maplist.txt"), shown in a dialog; the
// chosen source replaces the built-in chart source when the main window
// rebuilds the chart style, and the map centres on it once it has loaded.
//
// The file is UTF-8 text: a header line whose comma-separated names give the
// number n of columns, then each row as n lines (columns 1 to 3 are the
// row's name, source identifier and style URL; further columns are skipped).
// A row cut short by the end of the text is dropped; the built-in row comes
// first.

#include "app/netui/chart_screens_host.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QDialog>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <string>
#include <tuple>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace qov {

// (name, source identifier, style URL), each UTF-8.
using MapListRow = std::tuple<std::string, std::string, std::string>;
using MapListRows = std::vector<MapListRow>;

QOV_EXPORT MapListRow builtInMapListRow();

// The rows of the file's bytes, the built-in row first.
QOV_EXPORT MapListRows parseMapList(const QByteArray& utf8);

// Registers MapListRows for queued signals (once per process).
QOV_EXPORT void registerMapListType();

class QOV_EXPORT MapListFetch : public QObject {
    Q_OBJECT
public:
    MapListFetch();
    ~MapListFetch() override;

signals:
    // The rows travel by value (empty on error): the receiving thread reads
    // only its own copy.
    void mapListFetched(bool errFlag, QString errMsg, qov::MapListRows maplistV);
    void finished();

public slots:
    void doWork();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
};

class QOV_EXPORT MapListDialog : public QDialog {
    Q_OBJECT
public:
    // Copies the rows; the caller keeps the list.
    MapListDialog(QWidget* parent, const MapListRows* rows, ChartScreensHost* host);
    ~MapListDialog() override;

    QListWidget* list() const { return listWidget; }

public slots:
    void itemClicked(QListWidgetItem* item);

private:
    MapListRows rows;
    ChartScreensHost* host;
    QListWidget* listWidget = nullptr;
};

class QOV_EXPORT MapTestScreenBuilder : public QObject {
    Q_OBJECT
public:
    MapTestScreenBuilder(QObject* parent, ChartScreensHost* host);

    // Starts one fetch; a successful one opens a new dialog.
    void fetchMapList();

public slots:
    void mapListFetched(bool errFlag, QString errMsg, qov::MapListRows maplistV);

private:
    ChartScreensHost* host;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::MapListRows)
