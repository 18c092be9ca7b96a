/*
 * Lets the user browse from a tree of regions through catalogue files down to lists of stations,
 * each opened as a page on one shared navigation widget. A click on a catalogue row becomes a
 * region, a type and a file name, from which openCatalogFile chooses the kind of page. A key/value
 * page calls openCatalogFile again for the entry clicked, so catalogues can nest to any depth.
 * Pages are pushed first and loaded afterwards. A top catalogue with no local file is downloaded
 * before it is shown.
 */
#include "app/stations/catalog_browser.hpp"
#include "app/core/app_log.hpp"

#include "app/net/request_builder.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/weather_db_paths.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace qov {

namespace {

// Tree rows carry an integer: zero and above is an index into entries, so the markers for other
// rows must stay negative and differ from each other.
constexpr int kRegionRow = -1;
constexpr int kFavoritesRow = -200;

// Regions of the tree in their order, with the catalogue types each offers.
struct RegionCatalogs {
    int region;
    std::vector<int> types;
};

// The order here fixes both the order of the tree and the indices given to its children: region 0
// takes entries 0 to 2, region 1 takes 3 and 4, and region 3 takes 5.
const std::vector<RegionCatalogs>& treeRegions() {
    static const std::vector<RegionCatalogs> regions = {
        {0, {0, 1, 2}}, {1, {0, 1}}, {3, {0}}, {7, {0}}, {4, {0}}, {24, {0}}, {2, {0}}, {23, {0}},
    };
    return regions;
}

StationPagePusher pusherFor(NavigationControlWidget* navigation) {
    // The returned function may outlive the navigation widget, so it holds a guarded pointer that
    // turns null when the widget is destroyed. A page that can no longer be pushed is deleted,
    // since nothing else would own it.
    QPointer<NavigationControlWidget> nav(navigation);
    return [nav](QWidget* page, const QString& title) {
        if (nav) nav->pushPage(page, title);
        else delete page;
    };
}

} // namespace

// ----- TideCurrentNavigationDialog

TideCurrentNavigationDialog::TideCurrentNavigationDialog(QWidget* parent) : QDialog(parent) {
    removeContextHelpButton(this);
    setWindowTitle(QStringLiteral("Tide & Currents"));
    // Three quarters of the parent in each direction: a parent of 1200 by 800 gives a minimum of
    // 900 by 600.
    if (parent)
        setMinimumSize(static_cast<int>(parent->width() * 0.75), static_cast<int>(parent->height() * 0.75));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself when closed, so the pointer that showTideCurrentNavigationDialog
    // returns is valid only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    auto* box = new QVBoxLayout(this);
    nav = new NavigationControlWidget();
    box->addWidget(nav);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(cancel);
    row->addStretch();
    box->addLayout(row);
}

TideCurrentNavigationDialog* showTideCurrentNavigationDialog(QWidget* parent) {
    auto* dialog = new TideCurrentNavigationDialog(parent);
    dialog->show();
    dialog->navigation()->pushPage(new WeatherCountryWidget(dialog->navigation()), QStringLiteral("Tide & Currents"));
    return dialog;
}

// ----- openCatalogFile

void openCatalogFile(NavigationControlWidget* navigation, int region, int catalogType, const QString& fileName,
                     const QString& title) {
    if (!navigation) return;
    // A key from a downloaded list names a file in the catalogue folder only.
    if (!isSafeStationKey(fileName)) {
        warningLine() << "Refused catalogue file name " << fileName.toStdString();
        return;
    }
    // Type 1 is a file of station entries, which ends the descent; type 0 is a file of key/value
    // pairs that lead to further files. Any other type opens nothing.
    switch (WeatherDbPaths::instance().catalogFileType(catalogType, fileName)) {
    case 1: {
        auto* page = new StationEntryListWidget(region, catalogType, fileName, 0, pusherFor(navigation));
        navigation->pushPage(page, title);
        page->load();
        break;
    }
    case 0: {
        auto* page = new StationCatalogKeyValue(region, catalogType, fileName, navigation);
        // Pushed before load(), which may start a download and show its progress dialog, so the
        // page is already in place by then.
        navigation->pushPage(page, title);
        page->load();
        break;
    }
    default:
        break;
    }
}

// ----- WeatherCountryWidget

WeatherCountryWidget::WeatherCountryWidget(NavigationControlWidget* nav) : navigation(nav) {
    setStyleSheet(QStringLiteral("QTreeView::item {padding: 8px;}"));
    setColumnCount(1);
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemClicked, this, &WeatherCountryWidget::countryEntryItemClicked);

    auto boldRow = [this](const QString& text, int data) {
        auto* item = new QTreeWidgetItem(this, QStringList{text});
        QFont font = item->font(0);
        font.setWeight(75);
        item->setData(0, Qt::FontRole, font);
        item->setData(0, Qt::UserRole, data);
        return item;
    };
    for (const RegionCatalogs& r : treeRegions()) {
        QTreeWidgetItem* regionItem = boldRow(ServerRequestBuilder::regionName(r.region), kRegionRow);
        for (int type : r.types) {
            auto* child = new QTreeWidgetItem(regionItem, QStringList{WeatherDbPaths::catalogTypeTitle(type)});
            // The index is the size before the append below; swapping the two statements would
            // make every child point one entry too far.
            child->setData(0, Qt::UserRole, static_cast<int>(entries.size()));
            entries.emplace_back(r.region, type);
        }
        // Only region 0 starts out expanded.
        regionItem->setExpanded(r.region == 0);
    }
    boldRow(QStringLiteral("View Favorite Stations"), kFavoritesRow);
}

void WeatherCountryWidget::countryEntryItemClicked(QTreeWidgetItem* item, int) {
    // An exception must not escape from a slot into Qt's event handling, so a failure is logged
    // here and the tree stays usable.
    try {
        if (!item) return;
        const int data = item->data(0, Qt::UserRole).toInt();
        // The sign is tested before the cast, since a negative marker would turn into a huge
        // unsigned index.
        if (data >= 0 && static_cast<size_t>(data) < entries.size()) {
            const int region = entries[static_cast<size_t>(data)].first;
            const int type = entries[static_cast<size_t>(data)].second;
            warningLine() << "Clicked on " << region << ":" << type;
            openCatalogFile(navigation, region, type, WeatherDbPaths::instance().topCatalogFileName(region, type),
                            ServerRequestBuilder::regionName(region) + QLatin1Char(' ') +
                                WeatherDbPaths::catalogTypeTitle(type));
        } else if (data == kFavoritesRow) {
            if (!navigation) return;
            // Favourites belong to no single catalogue, so region and type are -1 and the file
            // name is empty; the fourth argument is 1 here and 0 for a catalogue file.
            auto* page = new StationEntryListWidget(-1, -1, QString(), 1, pusherFor(navigation));
            navigation->pushPage(page, QStringLiteral("Favorite Stations"));
            page->load();
        } else {
            // Region rows land here, so a click anywhere on the row opens or closes it, not just
            // one on the arrow.
            item->setExpanded(!item->isExpanded());
        }
    } catch (const std::exception& e) {
        warningLine() << "Opening the catalogue failed: " << e.what();
    }
}

// ----- StationCatalogKeyValue

StationCatalogKeyValue::StationCatalogKeyValue(int r, int t, const QString& f, NavigationControlWidget* nav)
    : region(r), catalogType(t), fileName(f), navigation(nav) {
    // Refresh is offered for top catalogues alone, because the downloader is given a region and a
    // type but no file name and so cannot fetch one nested file.
    const bool top = WeatherDbPaths::instance().isTopCatalogFile(region, catalogType, fileName);
    auto* box = new QVBoxLayout(this);
    if (top) {
        topRefresh = new QPushButton(tr("Refresh"), this);
        connect(topRefresh, &QPushButton::clicked, this, [this] { downloadCatalog(); });
        box->addWidget(topRefresh);
    }
    listWidget = new QListWidget(this);
    enableKineticScrollingForItemView(listWidget);
    listWidget->setSpacing(5);
    connect(listWidget, &QListWidget::itemClicked, this, &StationCatalogKeyValue::keyValueItemClicked);
    box->addWidget(listWidget);
    box->addStretch();
    if (top) {
        auto* row = new QHBoxLayout();
        bottomRefresh = new QPushButton(tr("Refresh"), this);
        connect(bottomRefresh, &QPushButton::clicked, this, [this] { downloadCatalog(); });
        row->addWidget(bottomRefresh);
        row->addStretch();
        box->addLayout(row);
    }
}

// A nested file is read locally whether or not it exists, as it has no download of its own. A top
// file goes to the network only when it is absent; Refresh fetches it again on demand.
void StationCatalogKeyValue::load() {
    const WeatherDbPaths& paths = WeatherDbPaths::instance();
    if (!paths.isTopCatalogFile(region, catalogType, fileName) ||
        paths.catalogFileExists(region, catalogType, fileName))
        loadCatalogFile(region, catalogType, fileName);
    else
        downloadCatalog();
}

void StationCatalogKeyValue::downloadCatalog() {
    QProgressDialog* dialog = progressDialog();
    setUpBusyProgressDialog(dialog, QStringLiteral("Loading "),
                            QStringLiteral("Loading from network...") + QString(6, QLatin1Char('\n')));
    dialog->show();

    startDownloadAndUnzip(new MarineWeatherCatalogDownloader(region, catalogType), this,
                          &StationCatalogKeyValue::downloadAndUnzipFinished, dialog, &QProgressDialog::canceled,
                          Qt::QueuedConnection);
}

void StationCatalogKeyValue::downloadAndUnzipFinished(bool err, QString errStr) {
    try {
        QProgressDialog* dialog = progressDialog();
        // Hidden before anything else, so that neither the error message nor the reloaded list
        // appears beneath the busy dialog.
        if (dialog->isVisible()) dialog->hide();
        if (err) {
            if (showError) showError(QStringLiteral("Error"), errStr);
            // Returning before the load leaves the list already on the page as it was after a
            // failed refresh.
            return;
        }
        loadCatalogFile(region, catalogType, WeatherDbPaths::instance().topCatalogFileName(region, catalogType));
    } catch (const std::exception& e) {
        warningLine() << "Catalogue download result failed: " << e.what();
    }
}

void StationCatalogKeyValue::catalogLoaded(WeatherCatalogLoadResultSharedPtr loadResult) {
    // A null result keeps the previous pairs, and the rows are rebuilt from them. A result without
    // a list empties the page.
    if (loadResult) pairs = loadResult->keyValueList;
    // Once a load has reported back, the refresh button below the list is the one that remains.
    if (topRefresh) topRefresh->hide();
    listWidget->clear();
    if (!pairs) return;
    for (size_t i = 0; i < pairs->size(); ++i) {
        auto* item = new QListWidgetItem((*pairs)[i].second, listWidget);
        // The row stores its position in pairs, so rows and pairs must be replaced together, as
        // happens here; a stale row would open the wrong file.
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
}

void StationCatalogKeyValue::keyValueItemClicked(QListWidgetItem* item) {
    try {
        if (!pairs) return;
        const std::optional<std::size_t> index = listRowIndex(item, pairs->size());
        if (!index) return;
        // Taken as a copy, so the key and title stay valid even if pairs is replaced while the
        // next page is being opened.
        const QPair<QString, QString> pair = (*pairs)[*index];
        warningLine() << "Clicked on " << pair.first.toStdString() << ", " << pair.second.toStdString();
        // The pair's first part is the file name and its second the page title. Region and type
        // pass down unchanged through every level.
        openCatalogFile(navigation, region, catalogType, pair.first, pair.second);
    } catch (const std::exception& e) {
        warningLine() << "Opening the catalogue file failed: " << e.what();
    }
}

} // namespace qov
