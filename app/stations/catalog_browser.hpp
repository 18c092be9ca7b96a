#pragma once

// The station catalogue browser: a dialog with a stack of pages whose first
// page is the tree of regions and their catalogue types; a catalogue opens
// its key/value lists ("top.top" first, downloaded when it is not on disk)
// down to a station table, whose stations open their predictions.

#include "app/stations/station_list_page.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QTreeWidget>

#include <utility>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidgetItem;

namespace qov {

class NavigationControlWidget;

class QOV_EXPORT TideCurrentNavigationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TideCurrentNavigationDialog(QWidget* parent);
    NavigationControlWidget* navigation() const { return nav; }

private:
    NavigationControlWidget* nav;
};

QOV_EXPORT TideCurrentNavigationDialog* showTideCurrentNavigationDialog(QWidget* parent);

// Pushes the page of one catalogue file: a station table for a ".stn" name,
// otherwise a key/value list; nothing for a name that cannot be a file.
QOV_EXPORT void openCatalogFile(NavigationControlWidget* navigation, int region, int catalogType,
                                const QString& fileName, const QString& title);

class QOV_EXPORT WeatherCountryWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit WeatherCountryWidget(NavigationControlWidget* navigation);
    const std::vector<std::pair<int, int>>& catalogEntries() const { return entries; }

public slots:
    void countryEntryItemClicked(QTreeWidgetItem* item, int column);

private:
    NavigationControlWidget* navigation;
    std::vector<std::pair<int, int>> entries;
};

class QOV_EXPORT StationCatalogKeyValue : public QWidgetWithProgressDialog {
    Q_OBJECT
public:
    StationCatalogKeyValue(int region, int catalogType, const QString& fileName, NavigationControlWidget* navigation);

    void load();
    void downloadCatalog();
    void catalogLoaded(WeatherCatalogLoadResultSharedPtr loadResult) override;

    QListWidget* list() const { return listWidget; }
    // Null on pages other than the root list.
    QPushButton* topRefreshButton() const { return topRefresh; }
    QPushButton* bottomRefreshButton() const { return bottomRefresh; }
    KeyValueList keyValues() const { return pairs; }

public slots:
    void keyValueItemClicked(QListWidgetItem* item);
    void downloadAndUnzipFinished(bool err, QString errStr);

private:
    int region;
    int catalogType;
    QString fileName;
    NavigationControlWidget* navigation;
    QPushButton* topRefresh = nullptr;
    QPushButton* bottomRefresh = nullptr;
    QListWidget* listWidget = nullptr;
    KeyValueList pairs;
};

} // namespace qov
