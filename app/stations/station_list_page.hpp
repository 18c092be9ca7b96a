#pragma once

// The station list page: the user's favourite stations (removed in edit
// mode) or the stations of one station table of a catalogue; a click opens
// the station's predictions, from the server or as an offline tide graph.
// Its base loads catalogue files on a worker thread behind a busy dialog.
// The favourites dialog holds the list on a stack of pages.
//
// Pages are pushed through `StationPagePusher`: the catalogue browser's onto
// the shell's navigation stack, the favourites dialog's onto its own stack of
// pages with a "Back" button. "View On Map" hands the stations to
// `viewOnMapHook`, which the main window sets to draw them on the chart.

#include "app/stations/catalog_loader.hpp"
#include "app/stations/favorites.hpp"
#include "app/stations/station_entry.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QWidget>

#include <functional>

#include <cstddef>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressDialog;
class QPushButton;
class QStackedWidget;

namespace qov {

class WeatherDbOperUtil;

// Pushes a page with a title onto the holder's stack.
using StationPagePusher = std::function<void(QWidget* page, const QString& title)>;

// True when the tide database has no row for the station, or its type is
// "TN", "CN" or "AN": its predictions come from the server.
QOV_EXPORT bool isOnlineStation(const QString& stationId);

// The row number a list item carries (Qt::UserRole), when it names one of
// `count` rows; nothing for a stale or foreign item.
QOV_EXPORT std::optional<std::size_t> listRowIndex(const QListWidgetItem* item, std::size_t count);

class QOV_EXPORT QWidgetWithProgressDialog : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetWithProgressDialog(QWidget* parent = nullptr);
    ~QWidgetWithProgressDialog() override;

    QProgressDialog* progressDialog();
    void loadCatalogFile(int region, int catalogType, const QString& fileName);
    virtual void catalogLoaded(WeatherCatalogLoadResultSharedPtr loadResult);
    // (title, text) of a failure; by default a message box over the page.
    std::function<void(const QString&, const QString&)> showError;

public slots:
    void weatherCatalogParsed(int catalogFileType, bool err, QString errStr,
                              qov::WeatherCatalogLoadResultSharedPtr loadResult);

private:
    QProgressDialog* progress = nullptr;
};

class QOV_EXPORT StationEntryListWidget : public QWidgetWithProgressDialog {
    Q_OBJECT
public:
    StationEntryListWidget(int region, int catalogType, const QString& fileName, int mode, StationPagePusher pusher);
    ~StationEntryListWidget() override;

    void load();
    void catalogLoaded(WeatherCatalogLoadResultSharedPtr loadResult) override;
    void toggleEditMode();
    void viewOnMap();
    void removeFavorite(const StationEntrySharedPtr& station);
    WeatherDbOperUtil* favoritesOwner();

    QListWidget* list() const { return listWidget; }
    QPushButton* editButton() const { return editBtn; }
    StationEntryList stationList() const { return stations; }

    static std::function<void(const StationEntryList&)> viewOnMapHook;

public slots:
    void weatherDbOperFinishedSucc(qov::FavoriteStationCollectionSharedPtr result);
    void stationEntryItemClicked(QListWidgetItem* item);

private:
    void refill();

    int region;
    int catalogType;
    QString fileName;
    int mode;
    StationPagePusher pusher;
    WeatherDbOperUtil* favorites = nullptr;
    QPushButton* editBtn = nullptr;
    bool editMode = false;
    StationEntryList stations;
    QListWidget* listWidget = nullptr;
};

class QOV_EXPORT FavoriteStationsDialog : public QDialog {
    Q_OBJECT
public:
    explicit FavoriteStationsDialog(QWidget* parent);
    void push(QWidget* page, const QString& title);
    void pop();
    QStackedWidget* pages() const { return stack; }
    StationEntryListWidget* favoritesPage() const;

private:
    QStackedWidget* stack = nullptr;
    QPushButton* back = nullptr;
    QLabel* title = nullptr;
    QStringList titles;
};

QOV_EXPORT FavoriteStationsDialog* showFavoriteStationsDialog(QWidget* parent);

} // namespace qov
