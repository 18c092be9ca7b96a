/*
 * Builds the page and dialog that show one station's tide or current predictions. A period button
 * asks the prediction owner, created on first use, for data; its signal brings a container back to
 * predictionDataRetrieved, which refills the table in the layout for the station's catalogue type.
 * The Favorite button goes through a second owner. Both owners belong to the page and are taken
 * down in its destructor. showPredictionDataDialog opens the dialog and starts the first request
 * at once.
 */
#include "app/stations/prediction_page.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/units.hpp"
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/station_owners.hpp"
#include "app/stations/weather_db_paths.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScroller>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qov {

namespace {

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Items are editable by default, and a double click would let the user type over a prediction.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString twoDecimalsOrDashes(float value) {
    return std::isnan(value) ? QStringLiteral("--") : fixedText(static_cast<double>(value), 2);
}

// Call after the column count is set: a label past the last column has no header item, which the
// null test below skips.
void boldHeaders(QTableWidget* table, const QStringList& labels) {
    table->setHorizontalHeaderLabels(labels);
    for (int c = 0; c < labels.size(); ++c) {
        if (QTableWidgetItem* h = table->horizontalHeaderItem(c)) {
            QFont f = h->font();
            f.setWeight(75);
            h->setData(Qt::FontRole, f);
        }
    }
}

} // namespace

QString predictionUnitsCaption(int catalogType) {
    switch (catalogType) {
    case 0:
        return QStringLiteral("Height in ") + AppOptions::instance().depthUnitLabel() +
               QStringLiteral(", Time in ") + QStringLiteral("LST/LDT");
    case 1:
        return QStringLiteral("Speed in knots, Direction in Degrees True") + QStringLiteral(", Time in LST/LDT");
    case 2:
        return QStringLiteral("Speed in knots, Direction in Degrees True") +
               QStringLiteral(", Time in Device's Timezone");
    default: return QString();
    }
}

// A null station gives an empty name and the type 0 buttons; pressing them does nothing, since
// ensurePredictionOwner returns null and addToFavorites returns early.
PredictionDataListWidget::PredictionDataListWidget(StationEntrySharedPtr entry, QWidget* parent)
    : QWidget(parent), station(std::move(entry)) {
    const QString id = station ? station->stationId() : QString();
    const int type = station ? station->catalogType() : 0;
    auto* box = new QVBoxLayout(this);

    auto* name = new QLabel(station ? station->stationName() : QString(), this);
    name->setTextFormat(Qt::PlainText); // the database's name as written
    QFont bold = name->font();
    bold.setWeight(75);
    name->setFont(bold);
    box->addWidget(name);

    tableWidget = new QTableWidget(this);
    QScroller::grabGesture(tableWidget->viewport(), QScroller::LeftMouseButtonGesture);
    tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    box->addWidget(tableWidget);

    box->addWidget(new QLabel(predictionUnitsCaption(type), this));
    box->addStretch();

    auto* row = new QHBoxLayout();
    // A negative period makes the button add a favourite instead of fetching. The inner lambdas
    // copy period because they outlive this call, and the object name keeps the untranslated text
    // whatever the label says.
    auto addButton = [&](const char* text, int period) {
        auto* b = new QPushButton(tr(text), this);
        b->setObjectName(QString::fromLatin1(text));
        row->addWidget(b);
        if (period >= 0) connect(b, &QPushButton::clicked, this, [this, period] { retrievePredictions(period); });
        else connect(b, &QPushButton::clicked, this, [this] { addToFavorites(); });
    };
    if (type == 0 || type == 1) {
        addButton(QT_TR_NOOP("Daily"), Daily);
        row->addStretch();
        addButton(QT_TR_NOOP("Weekly"), Weekly);
        row->addStretch();
        if (WeatherDbPaths::offersMonthlyPredictions(id, type)) {
            addButton(QT_TR_NOOP("Monthly"), Monthly);
            row->addStretch();
        }
        addButton(QT_TR_NOOP("Favorite"), -1);
    } else {
        addButton(QT_TR_NOOP("Favorite"), -1);
        row->addStretch();
    }
    box->addLayout(row);
}

PredictionDataListWidget::~PredictionDataListWidget() {
    traceText("PredictionDataListWidget::~PredictionDataListWidget()");
    // The owner is cut off and deleted while the page is still whole. Left to QObject's child
    // cleanup, it would go after this destructor's body, and a late signal could meet a
    // half-destroyed page.
    if (predictionUtil) {
        predictionUtil->disconnect(this);
        predictionUtil->setParent(nullptr);
        delete predictionUtil;
    }
    if (favoritesUtil) {
        favoritesUtil->disconnect(this);
        favoritesUtil->setParent(nullptr);
        delete favoritesUtil;
    }
}

GetPredictionDataUtil* PredictionDataListWidget::ensurePredictionOwner() {
    // Created at the first request and reused, so the signal is connected once however many
    // buttons are pressed; a second connection would fill the table twice per result.
    if (!predictionUtil && station) {
        predictionUtil = new GetPredictionDataUtil(this, station->stationId(), station->catalogType());
        connect(predictionUtil, &GetPredictionDataUtil::predictionDataRetrieved, this,
                &PredictionDataListWidget::predictionDataRetrieved);
    }
    return predictionUtil;
}

WeatherDbOperUtil* PredictionDataListWidget::ensureFavoritesOwner() {
    if (!favoritesUtil) favoritesUtil = new WeatherDbOperUtil(this);
    return favoritesUtil;
}

void PredictionDataListWidget::retrievePredictions(int period) {
    if (GetPredictionDataUtil* owner = ensurePredictionOwner()) owner->fetchPredictions(period, false);
}

void PredictionDataListWidget::addToFavorites() {
    if (!station) return;
    ensureFavoritesOwner()->addFavorite(station);
}

void PredictionDataListWidget::predictionDataRetrieved(PredictionContainerSharedPtr container) {
    // Without a container the table keeps what it showed before.
    if (!container || !station) return;
    // Qt does not support exceptions leaving a slot, so one is logged here; rows filled before it
    // stay.
    try {
        if (station->catalogType() == 0) fillHighLowTable(container->highLowTidePredictions());
        else fillCurrentTable(container->currentPredictions());
    } catch (const std::exception& e) {
        warningLine() << "PredictionDataListWidget: " << e.what();
    }
}

void PredictionDataListWidget::fillHighLowTable(const HighLowTidePredictionList& list) {
    // clear drops the cells and header labels but keeps the row and column counts, so the counts
    // are set again and the headers are written last. A null list leaves zero rows under the
    // headers.
    tableWidget->clear();
    tableWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    tableWidget->setColumnCount(4);
    const int rows = list ? static_cast<int>(list->size()) : 0;
    tableWidget->setRowCount(rows);
    const AppOptions& options = AppOptions::instance();
    for (int r = 0; r < rows; ++r) {
        const auto& e = (*list)[static_cast<size_t>(r)];
        // A null element leaves its row blank, since rows follow list positions.
        if (!e) continue;
        tableWidget->setItem(r, 0, readOnlyItem(e->monthText() + QLatin1Char('/') + e->dayText()));
        tableWidget->setItem(r, 1, readOnlyItem(e->dayName()));
        tableWidget->setItem(r, 2, readOnlyItem(e->timeText()));
        // The mark joins the height text directly: a text of 1.2 becomes 1.2H when highLow is 0
        // and 1.2L for any other value.
        tableWidget->setItem(r, 3,
                             readOnlyItem(options.formatDepthCentimetres(static_cast<float>(e->height())) +
                                          (e->highLow() != 0 ? QStringLiteral("L") : QStringLiteral("H"))));
    }
    boldHeaders(tableWidget, {QStringLiteral("Date"), QStringLiteral("Day"), QStringLiteral("Time"),
                              QStringLiteral("Height")});
}

void PredictionDataListWidget::fillCurrentTable(const CurrentPredictionList& list) {
    tableWidget->clear();
    tableWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    tableWidget->setColumnCount(4);
    const int rows = list ? static_cast<int>(list->size()) : 0;
    tableWidget->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const auto& e = (*list)[static_cast<size_t>(r)];
        if (!e) continue;
        tableWidget->setItem(r, 0, readOnlyItem(e->monthText() + QLatin1Char('/') + e->dayText()));
        tableWidget->setItem(r, 1, readOnlyItem(e->timeText()));
        // Type 0 shows (Slack) in place of its speed, whatever the number; the direction is still
        // filled, as dashes when it is NaN.
        tableWidget->setItem(r, 2, readOnlyItem(e->currentType() == 0 ? QStringLiteral("(Slack)")
                                                                      : twoDecimalsOrDashes(e->speed())));
        tableWidget->setItem(r, 3, readOnlyItem(twoDecimalsOrDashes(e->direction())));
    }
    boldHeaders(tableWidget, {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Speed"),
                              QStringLiteral("Direction")});
}

PredictionDataDialog::PredictionDataDialog(QWidget* parent, StationEntrySharedPtr station) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(station ? station->stationName() : QString());
    // For a parent of 1000 by 800 the minimum is 750 by 600; fractions are cut off. Without a
    // parent no minimum is set here.
    if (parent) setMinimumSize(static_cast<int>(parent->width() * 0.75), static_cast<int>(parent->height() * 0.75));
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog and with it the page and its owners, so a pointer to it must not
    // be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    auto* box = new QVBoxLayout(this);
    // The move empties station, so the title above has to be set first.
    listWidget = new PredictionDataListWidget(std::move(station), this);
    box->addWidget(listWidget);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(cancel);
    row->addStretch();
    box->addLayout(row);
}

PredictionDataDialog* showPredictionDataDialog(QWidget* parent, StationEntrySharedPtr station) {
    auto* dialog = new PredictionDataDialog(parent, std::move(station));
    dialog->show();
    // show does not block, so the request starts with the dialog open. A type 2 page has no period
    // buttons, and this call is what fills its table.
    dialog->page()->retrievePredictions(Daily);
    return dialog;
}

} // namespace qov
