/*
 * Shows a list of stations, from a catalogue file or from the favourites, and opens a clicked one
 * as a prediction page or a tide graph. Loading is started by load, and its result comes back
 * through a slot that replaces stations and calls refill. Rows carry their index into stations, so
 * a change of stations must be followed by a refill. Opened pages go to the pusher given by the
 * creator; in the favourites dialog that is push, which stacks them behind a Back button.
 */
#include "app/stations/station_list_page.hpp"
#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"
#include "app/dialogs/dialogs.hpp"

#include "app/stations/prediction_fetch.hpp"
#include "app/stations/prediction_page.hpp"
#include "app/stations/station_owners.hpp"
#include "app/stations/tide_graph.hpp"
#include "tides/db/reader.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScroller>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace qov {

// Turns a row's stored number into a valid index, or nothing for a null item, missing data or a
// number out of range. With a count of 3, 0 to 2 pass; -1 and 3 do not.
std::optional<std::size_t> listRowIndex(const QListWidgetItem* item, std::size_t count) {
    if (!item) return std::nullopt;
    bool ok = false;
    const int index = item->data(Qt::UserRole).toInt(&ok);
    if (!ok || index < 0 || static_cast<std::size_t>(index) >= count) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// Answers false just for a station that is found with a type other than the three below. No
// reader, no row and a failed lookup all give true, so the station then opens as a server
// prediction page.
bool isOnlineStation(const QString& stationId) {
    try {
        std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
        std::shared_ptr<tidedb::StationRow> row = reader ? reader->station(stationId.toUtf8().toStdString()) : nullptr;
        if (!row) return true;
        return row->stationType == "TN" || row->stationType == "CN" || row->stationType == "AN";
    } catch (const std::exception& e) {
        warningLine() << "Station lookup failed for " << stationId.toStdString() << ": " << e.what();
        return true;
    }
}

// ----- QWidgetWithProgressDialog

QWidgetWithProgressDialog::QWidgetWithProgressDialog(QWidget* parent) : QWidget(parent) {
    showError = [this](const QString& title, const QString& text) {
        showMessageBox(title, text, QStringLiteral("Ok"), this, true);
    };
}

QWidgetWithProgressDialog::~QWidgetWithProgressDialog() {
    traceText("QWidgetWithProgressDialog::~QWidgetWithProgressDialog");
    // Deleted here rather than left to the child cleanup of QWidget, which runs after the members
    // of this class are gone.
    if (progress) {
        progress->setParent(nullptr);
        delete progress;
    }
}

QProgressDialog* QWidgetWithProgressDialog::progressDialog() {
    if (!progress) {
        progress = new QProgressDialog(this);
        // Half the widget's size at the first use; a later resize does not change it.
        progress->setMinimumSize(width() / 2, height() / 2);
        progress->setWindowModality(Qt::WindowModal);
        progress->setRange(0, 0);
        // A new QProgressDialog shows itself after its minimum duration; reset stops that, so it
        // waits for the show call of a load.
        progress->reset();
    }
    return progress;
}

void QWidgetWithProgressDialog::loadCatalogFile(int region, int catalogType, const QString& fileName) {
    QProgressDialog* dialog = progressDialog();
    dialog->setWindowTitle(QStringLiteral("Loading "));
    dialog->setLabelText(QStringLiteral("Loading from disk...") + QString(6, QLatin1Char('\n')));
    dialog->show();

    auto* loader = new WeatherCatalogFileLoader(region, catalogType, fileName);
    const auto job = WorkerThread::create(loader);
    // Connected before the job starts, so no result can be missed. The queued connection runs the
    // slot in this widget's thread and not in the one that emits.
    connect(loader, &WeatherCatalogFileLoader::weatherCatalogParsed, this,
            &QWidgetWithProgressDialog::weatherCatalogParsed, Qt::QueuedConnection);
    job->cancelOn(dialog, &QProgressDialog::canceled);
    job->start();
}

void QWidgetWithProgressDialog::weatherCatalogParsed(int, bool err, QString errStr,
                                                     WeatherCatalogLoadResultSharedPtr loadResult) {
    // Exceptions must not leave a slot into Qt's event loop, so a failure in catalogLoaded is
    // logged here.
    try {
        // Hidden before the error box opens, so the two do not stand over each other.
        if (progress && progress->isVisible()) progress->hide();
        if (err) {
            if (showError) showError(QStringLiteral("Error"), errStr);
            return;
        }
        catalogLoaded(std::move(loadResult));
    } catch (const std::exception& e) {
        warningLine() << "Catalogue load result failed: " << e.what();
    }
}

void QWidgetWithProgressDialog::catalogLoaded(WeatherCatalogLoadResultSharedPtr) {}

// ----- StationEntryListWidget

std::function<void(const StationEntryList&)> StationEntryListWidget::viewOnMapHook;

StationEntryListWidget::StationEntryListWidget(int r, int t, const QString& f, int m, StationPagePusher p)
    : region(r), catalogType(t), fileName(f), mode(m), pusher(std::move(p)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* view = new QPushButton(tr("View On Map"), this);
    connect(view, &QPushButton::clicked, this, [this] { viewOnMap(); });
    box->addWidget(view);
    listWidget = new QListWidget(this);
    QScroller::grabGesture(listWidget->viewport(), QScroller::LeftMouseButtonGesture);
    listWidget->setSpacing(5);
    connect(listWidget, &QListWidget::itemClicked, this, &StationEntryListWidget::stationEntryItemClicked);
    box->addWidget(listWidget);
    box->addStretch();
    // Editing means removing favourites, so a catalogue list gets no Edit button.
    if (mode == 1) {
        auto* row = new QHBoxLayout();
        editBtn = new QPushButton(tr("Edit"), this);
        connect(editBtn, &QPushButton::clicked, this, [this] { toggleEditMode(); });
        row->addWidget(editBtn);
        row->addStretch();
        box->addLayout(row);
    }
}

StationEntryListWidget::~StationEntryListWidget() {
    traceText("StationEntryListWidget::~StationEntryListWidget()");
    if (favorites) {
        // Disconnected first, so nothing emitted during the deletion can call a slot of this
        // half-destroyed list.
        favorites->disconnect(this);
        favorites->setParent(nullptr);
        delete favorites;
    }
}

// Creates the owner at the first call and connects it there, once; connecting at each call would
// refill the list several times for one result.
WeatherDbOperUtil* StationEntryListWidget::favoritesOwner() {
    if (!favorites) {
        favorites = new WeatherDbOperUtil(this);
        connect(favorites, &WeatherDbOperUtil::weatherDbOperFinishedSucc, this,
                &StationEntryListWidget::weatherDbOperFinishedSucc);
    }
    return favorites;
}

void StationEntryListWidget::load() {
    if (mode == 1) favoritesOwner()->loadFavorites();
    else loadCatalogFile(region, catalogType, fileName);
}

void StationEntryListWidget::catalogLoaded(WeatherCatalogLoadResultSharedPtr loadResult) {
    // An empty result keeps the stations shown so far; refill then just rebuilds the same rows.
    if (loadResult) stations = loadResult->stations;
    refill();
}

void StationEntryListWidget::weatherDbOperFinishedSucc(FavoriteStationCollectionSharedPtr result) {
    if (result) stations = result->stations();
    refill();
}

void StationEntryListWidget::refill() {
    listWidget->clear();
    if (!stations) return;
    for (size_t i = 0; i < stations->size(); ++i) {
        const StationEntrySharedPtr& s = (*stations)[i];
        const QString name = s ? s->stationName() : QString();
        // A station without a name shows its id. Passing listWidget as the parent appends the item
        // and gives the list its ownership.
        auto* item = new QListWidgetItem(name.isEmpty() && s ? s->stationId() : name, listWidget);
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
}

void StationEntryListWidget::stationEntryItemClicked(QListWidgetItem* item) {
    try {
        if (!stations) return;
        const std::optional<std::size_t> index = listRowIndex(item, stations->size());
        if (!index) return;
        // A copy of the pointer, not a reference into stations, so the station stays alive if a
        // refill replaces the list meanwhile.
        const StationEntrySharedPtr station = (*stations)[*index];
        if (!station) return;
        warningLine() << "Clicked on " << station->stationId().toStdString() << ", "
                      << station->stationName().toStdString();
        // Edit mode returns before a page is opened and stays on after a removal, so several
        // stations can be removed in a row.
        if (editMode) {
            removeFavorite(station);
            return;
        }
        if (isOnlineStation(station->stationId())) {
            auto* page = new PredictionDataListWidget(station);
            // Pushed before the request starts, so the page already has its place in the window by
            // then.
            if (pusher) pusher(page, station->stationName());
            page->retrievePredictions(Daily);
        } else {
            TideGraphWidget* page = makeTideGraphWidget(station->stationId());
            if (pusher) pusher(page, station->stationName());
        }
    } catch (const std::exception& e) {
        warningLine() << "Opening the station failed: " << e.what();
    }
}

void StationEntryListWidget::removeFavorite(const StationEntrySharedPtr& station) {
    favoritesOwner()->deleteFavorite(station);
}

void StationEntryListWidget::toggleEditMode() {
    editMode = !editMode;
    if (editBtn) editBtn->setText(editMode ? QStringLiteral("Click Station To Remove") : QStringLiteral("Edit"));
}

void StationEntryListWidget::viewOnMap() {
    if (!stations || !viewOnMapHook) return;
    viewOnMapHook(stations);
    // The hook gets an empty list too, but then the dialog stays open.
    if (stations->empty()) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* d = qobject_cast<QDialog*>(w)) {
            // Closes the nearest enclosing dialog and no further one. That may schedule this page
            // for deletion along with it, so nothing here touches a member afterwards.
            d->close();
            break;
        }
}

// ----- FavoriteStationsDialog

FavoriteStationsDialog::FavoriteStationsDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Favorite Stations"));
    if (parent) setMinimumSize(static_cast<int>(parent->width() * 0.9), static_cast<int>(parent->height() * 0.9));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so a pointer kept beyond that must be a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout();
    back = new QPushButton(tr("Back"), this);
    back->setVisible(false);
    connect(back, &QPushButton::clicked, this, [this] { pop(); });
    title = new QLabel(this);
    title->setTextFormat(Qt::PlainText); // names from the catalogue, as written
    top->addWidget(back);
    top->addWidget(title);
    top->addStretch();
    box->addLayout(top);
    stack = new QStackedWidget(this);
    box->addWidget(stack);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(cancel);
    row->addStretch();
    box->addLayout(row);
}

// Takes over the page, as the stack becomes its parent. stack and titles grow together, one title
// per page, and pop relies on that.
void FavoriteStationsDialog::push(QWidget* page, const QString& pageTitle) {
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    titles << pageTitle;
    title->setText(pageTitle);
    back->setVisible(stack->count() > 1);
}

// Removes the top page but never the first. With two pages, one is left, its title returns and
// Back is hidden.
void FavoriteStationsDialog::pop() {
    if (stack->count() <= 1) return;
    QWidget* page = stack->widget(stack->count() - 1);
    stack->removeWidget(page);
    // removeWidget does not delete the page. The deletion waits for the event loop, so calls still
    // running in the page can finish.
    page->deleteLater();
    titles.removeLast();
    title->setText(titles.isEmpty() ? QString() : titles.last());
    back->setVisible(stack->count() > 1);
}

// The bottom page, or null when the stack is empty or that page is of another kind.
StationEntryListWidget* FavoriteStationsDialog::favoritesPage() const {
    return stack->count() > 0 ? qobject_cast<StationEntryListWidget*>(stack->widget(0)) : nullptr;
}

FavoriteStationsDialog* showFavoriteStationsDialog(QWidget* parent) {
    auto* dialog = new FavoriteStationsDialog(parent);
    dialog->show();
    // Guarded, because the page's callback may run after the dialog is gone; the new page is then
    // deleted, as nobody else would own it.
    QPointer<FavoriteStationsDialog> d(dialog);
    // In mode 1 load asks the favourites owner and does not read the region, type and file name,
    // hence the -1 and the empty string.
    auto* page = new StationEntryListWidget(-1, -1, QString(), 1, [d](QWidget* p, const QString& t) {
        if (d) d->push(p, t);
        else delete p;
    });
    dialog->push(page, QStringLiteral("Favorite Stations"));
    page->load();
    return dialog;
}

} // namespace qov
