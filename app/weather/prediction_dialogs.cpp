/*
 * Builds the three forecast dialogs and the texts they show. Each constructor applies the shared
 * window setup, creates its table, fills it and adds the button row; the dialogs run on their own
 * from there. In the lists of times, an entry holds the time in seconds since the epoch, a key for
 * the value and a key for the direction. The predictions table looks those keys up in a map of
 * integers in hundredths. A click in the times table carries the entry's index to the host's
 * current overlay, and wind dialogs can open the legend on top of themselves.
 */
#include "app/weather/prediction_dialogs.hpp"

#include "app/core/app_log.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/app_options.hpp"
#include "app/core/units.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/weather/forecast_layers.hpp"
#include "app/weather/grib_overlay_controller.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTransform>
#include <QVBoxLayout>


namespace qov::weather {

namespace {

// 75 is the value of QFont::Bold on Qt's 0 to 99 weight scale. The label has no parent until the
// caller adds it to a layout that is set on a widget.
QLabel* boldLabel(const QString& text, const QFont& base) {
    auto* label = new QLabel(text);
    QFont f = base;
    f.setWeight(75);
    label->setFont(f);
    return label;
}

// Must run before the dialog is shown, since a change of modality has no effect on a visible
// window. The minimum size follows the parent: with 0.6 and a parent of 1000 x 800 it becomes 600
// x 480, and without a parent none is set.
void commonDialogSetup(QDialog* dialog, const QString& title, double fraction) {
    removeContextHelpButton(dialog);
    dialog->setWindowTitle(title);
    if (QWidget* p = dialog->parentWidget())
        dialog->setMinimumSize(static_cast<int>(p->width() * fraction), static_cast<int>(p->height() * fraction));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog frees itself on close, so it has to be created with new, and a pointer kept
    // elsewhere dangles once it has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSizeGripEnabled(true);
}

// Clears only the edit flag. The item stays enabled and selectable, which the times table needs
// for its itemClicked signal.
QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Call this after clear() and setColumnCount(): clear() drops the header items too, and labels
// beyond the column count get no item, hence the null check.
void boldHeaders(QTableWidget* table, const QStringList& labels) {
    table->setHorizontalHeaderLabels(labels);
    for (int c = 0; c < labels.size(); ++c) {
        if (QTableWidgetItem* h = table->horizontalHeaderItem(c)) {
            QFont f = h->font();
            f.setWeight(75);
            h->setFont(f);
        }
    }
}

// A null image gives a cell without an icon but with the same size hint, so a missing picture does
// not upset the layout. The 55 x 55 hint matches the icon size set on the tables.
QTableWidgetItem* imageItem(const QImage& image) {
    auto* item = new QTableWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (!image.isNull()) item->setIcon(QIcon(QPixmap::fromImage(image)));
    item->setSizeHint(QSize(55, 55));
    return item;
}

// Qt counts in milliseconds; the product is computed in 64 bits, so 1700000000 becomes
// 1700000000000 without overflow.
QDateTime localTime(int64_t seconds) { return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime); }

// The dialogs' bottom row: "Wind Legend" for wind (type 0), then "Cancel",
// which closes the dialog. The legend button, or null.
QPushButton* addLegendAndCancelRow(QDialog* dialog, QBoxLayout* layout, int type, WeatherOverlayHost* host) {
    auto* buttons = new QHBoxLayout;
    QPushButton* legend = nullptr;
    if (forecastTypeFromCode(type) == ForecastType::Wind) {
        legend = new QPushButton(QStringLiteral("Wind Legend"));
        // With the dialog as context object the connection ends when the dialog is destroyed. The
        // host is captured as a plain pointer and must outlive the dialog.
        QObject::connect(legend, &QPushButton::clicked, dialog, [dialog, host] { showWindLegend(dialog, host); });
        buttons->addWidget(legend);
        // The stretch keeps the legend button at the left and Cancel at the right; it is added
        // only when there are two buttons.
        buttons->addStretch();
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    return legend;
}

} // namespace

QString predictionValueColumnTitle(int type) {
    static const char* const titles[] = {"Speed", "Height", "Prec", "Pres", "Temp", "Gust"};
    // Codes 0 to 5 index the table; -1 or 6 gives a null string.
    return type >= 0 && type < 6 ? QString::fromLatin1(titles[type]) : QString();
}

QString predictionUnitsLine(int type) {
    const AppOptions& o = AppOptions::instance();
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    // An empty optional equals no forecast type, so an unknown code passes both comparisons and
    // ends at the empty string unless the last test accepts it. Wind and wave mention degrees
    // because only their tables have a direction column.
    if (kind == ForecastType::Wind) return QStringLiteral("Speed in ") + o.speedUnitLabel() + QStringLiteral(", Device Time Zone, Degrees True");
    if (kind == ForecastType::Wave) return QStringLiteral("Height in ") + o.depthUnitLabel() + QStringLiteral(", Device Time Zone, Degrees True");
    if (isPptgPredictionType(type))
        return predictionValueColumnTitle(type) + QStringLiteral(" in ") + o.weatherUnitLabel(type) +
               QStringLiteral(", Device Time Zone");
    return QString();
}

// Bands are half open, lower bound included, and the last one has no upper limit. For a band of 4
// to 8 knots with distance unit 0 the numbers are 4 * 1.852 = 7.41 and 8 * 1.852 = 14.82, with the
// mean 6 * 1.852 = 11.11, shown as "Avg 11.11", the unit and "[7.41-14.82)".
QString windLegendRowText(int band) {
    const auto bands = windSpeedBandsKnots();
    if (band < 0 || band >= static_cast<int>(bands->size())) return QString();
    const AppOptions& o = AppOptions::instance();
    // Straight from the knots of the table, rounded to two decimals: a trip
    // through m/s and a truncating formatter would show 3 knots as 2.99.
    const int32_t unit = o.distanceUnit();
    const auto shown = [unit](double knots) {
        const double kph = knots * 1.852;
        // Unit 0 is km/h, 1 is statute miles per hour and any other value stays in knots: 10 knots
        // give 18.52, 11.51 or 10.00.
        const double v = unit == 0 ? kph : unit == 1 ? kph / 1.609344 : knots;
        return QString::number(v, 'f', 2);
    };
    const double lo = (*bands)[static_cast<size_t>(band)].first;
    const double hi = (*bands)[static_cast<size_t>(band)].second;
    const QString u = o.speedUnitLabel();
    // The last band's upper bound is never shown; only its lower one is.
    if (band + 1 == static_cast<int>(bands->size())) return QStringLiteral(">= ") + shown(lo) + QStringLiteral(" ") + u;
    return QStringLiteral("Avg ") + shown((lo + hi) / 2) + QStringLiteral(" ") + u + QStringLiteral(" [") + shown(lo) +
           QStringLiteral("-") + shown(hi) + QStringLiteral(")");
}

// ---- AvailablePredictionTimesDialog

AvailablePredictionTimesDialog::AvailablePredictionTimesDialog(TimeRcolTcolVecSharedPtr list, WeatherOverlayHost* host,
                                                               int type)
    : QDialog(host->hostWidget()), list(std::move(list)), host(host) {
    // The base class has already used the host to find the parent widget, so the host must not be
    // null.
    const QString title = predictionTypeDisplayName(type) + QStringLiteral(" Prediction Times");
    commonDialogSetup(this, title, 0.6);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(boldLabel(title, font()));
    times = new QTableWidget;
    enableKineticScrollingForItemView(times);
    connect(times, &QTableWidget::itemClicked, this, &AvailablePredictionTimesDialog::selectedSpecificTime);
    times->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The constructor's own `list` has been moved from by now; fillTimes reads the member of that
    // name, and it needs `times` to exist.
    fillTimes();
    layout->addWidget(times);
    layout->addWidget(new QLabel(QStringLiteral("Time in Device/System Time Zone")));
    layout->addStretch();
    legend = addLegendAndCancelRow(this, layout, type, host);
}

AvailablePredictionTimesDialog::~AvailablePredictionTimesDialog() {
    traceText("AvailablePredictionTimesDialog::~AvailablePredictionTimesDialog()");
}

void AvailablePredictionTimesDialog::fillTimes() {
    times->clear();
    times->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    times->setColumnCount(1);
    // A null list, or one without its vector, gives a table with a header and no rows.
    const int n = list && list->first ? static_cast<int>(list->first->size()) : 0;
    times->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        auto* item = readOnlyItem(forecastTimeText(std::get<0>((*list->first)[static_cast<size_t>(i)])));
        // The entry's index travels with the item; selectedSpecificTime reads it back from this
        // role. An item without it would read as 0, the first time.
        item->setData(Qt::UserRole, i);
        times->setItem(i, 0, item);
    }
    boldHeaders(times, {QStringLiteral("DateTime")});
}

void AvailablePredictionTimesDialog::selectedSpecificTime(QTableWidgetItem* item) {
    if (!item) return;
    const int i = item->data(Qt::UserRole).toInt();
    if (!list || !list->first || i < 0 || i >= static_cast<int>(list->first->size())) return;
    warningLine() << "Clicked on " << i << "s";
    // Without a current overlay the click does nothing and the dialog stays open.
    if (GribOverlayViewController* c = host->currentGribOverlay()) {
        // Qt does not support exceptions passing through signal delivery, so a failure is logged
        // here; the dialog then closes as it does after a success.
        try {
            c->showPredictionAt(i);
        } catch (const std::exception& e) {
            warningLine() << "showPredictionAt failed: " << e.what();
        }
        close();
    }
}

// ---- WindPredsAtLocationDialog

WindPredsAtLocationDialog::WindPredsAtLocationDialog(const std::map<QString, uint32_t>& values,
                                                     TimeRcolTcolVecSharedPtr list, WeatherOverlayHost* host, int type)
    : QDialog(host->hostWidget()), host(host), type(type) {
    const QString title = predictionTypeDisplayName(type) + QStringLiteral(" Predictions");
    commonDialogSetup(this, title, 0.8);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(boldLabel(title, font()));
    preds = new QTableWidget;
    enableKineticScrollingForItemView(preds);
    preds->setSelectionMode(QAbstractItemView::NoSelection);
    preds->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // fillTable uses the members `host`, `type` and `preds`, so all three must be set before this
    // call. The values and the list are read only here; the dialog keeps neither.
    fillTable(values, list);
    layout->addWidget(preds);
    units = predictionUnitsLine(type);
    layout->addWidget(new QLabel(units));
    layout->addStretch();
    legend = addLegendAndCancelRow(this, layout, type, host);
}

WindPredsAtLocationDialog::~WindPredsAtLocationDialog() {
    traceText("WindPredsAtLocationDialog::~WindPredsAtLocationDialog()");
}

// The text is the one composed when the dialog opened; a later change of units does not alter it.
QString WindPredsAtLocationDialog::unitsLine() const { return units; }

void WindPredsAtLocationDialog::fillTable(const std::map<QString, uint32_t>& values,
                                          const TimeRcolTcolVecSharedPtr& list) {
    const AppOptions& o = AppOptions::instance();
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    // Wind and wave have five columns, the last two for direction and arrow; the other types stop
    // after the value.
    const bool directional = kind == ForecastType::Wind || kind == ForecastType::Wave;
    preds->clear();
    preds->setIconSize(QSize(55, 55));
    preds->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    preds->setColumnCount(directional ? 5 : 3);
    const int n = list && list->first ? static_cast<int>(list->first->size()) : 0;
    preds->setRowCount(n);
    const QString na = QStringLiteral("N/A");
    const QString assets = host->assetFolder();
    for (int i = 0; i < n; ++i) {
        const TimeRcolTcol& e = (*list->first)[static_cast<size_t>(i)];
        const QDateTime t = localTime(std::get<0>(e));
        const auto r = values.find(std::get<1>(e));
        // An empty second key means that the entry has no direction, so it is not looked up at
        // all.
        const auto d = std::get<2>(e).isEmpty() ? values.end() : values.find(std::get<2>(e));
        const bool hasR = r != values.end(), hasD = d != values.end();
        // Stored integers are hundredths: 1234 means 12.34. The 0.0 of a missing value is never
        // displayed, because the cell then keeps "N/A".
        const double value = hasR ? r->second / 100.0 : 0.0;
        const double direction = hasD ? d->second / 100.0 : 0.0;
        // The C locale keeps the date and time digits the same whatever the user's locale is.
        preds->setItem(i, 0, readOnlyItem(QLocale::c().toString(t, QStringLiteral("MM/dd"))));
        preds->setItem(i, 1, readOnlyItem(QLocale::c().toString(t, QStringLiteral("HH:mm"))));
        QString text = na;
        if (hasR) {
            if (kind == ForecastType::Wind) text = o.formatSpeedValue(value);
            else if (kind == ForecastType::Wave) text = o.formatDepth(value);
            else text = o.formatWeatherValue(value, type);
        }
        preds->setItem(i, 2, readOnlyItem(text));
        // The table of such a type has only columns 0 to 2.
        if (!directional) continue;
        QString dirText = na;
        if (hasD) dirText = kind == ForecastType::Wave ? formatDegrees(direction) : QString::number(direction, 'f', 2) + QChar(0x00B0);
        preds->setItem(i, 3, readOnlyItem(dirText));
        QImage image;
        if (hasD) {
            // The band is found from the raw hundredths, not from `value`. A wind entry with a
            // direction but no speed gets the arrow of band 0.
            const QString path = kind == ForecastType::Wind ? windArrowImagePath(hasR ? windSpeedBandIndex(r->second) : 0)
                                           : waveArrowImagePath();
            image = readAssetImage(assets, path);
            // On screen a positive angle turns clockwise, so 90 makes an upward arrow point right.
            // The turned image grows to hold its corners, about 78 x 78 for 55 x 55 at 45 degrees,
            // and the table's icon size scales it down again.
            if (!image.isNull()) image = image.transformed(QTransform().rotate(direction), Qt::SmoothTransformation);
        }
        preds->setItem(i, 4, imageItem(image));
    }
    QStringList headers{QStringLiteral("Date"), QStringLiteral("Time"), predictionValueColumnTitle(type)};
    if (directional) headers << QStringLiteral("Direction") << QStringLiteral("Image");
    boldHeaders(preds, headers);
    for (int i = 0; i < n; ++i) preds->setRowHeight(i, 60);
}

// ---- WindLegendDialog

WindLegendDialog::WindLegendDialog(QWidget* parent, WeatherOverlayHost* host) : QDialog(parent) {
    const QString title = QStringLiteral("Wind Speed Legend");
    commonDialogSetup(this, title, 0.8);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(boldLabel(title, font()));
    bands = new QTableWidget;
    enableKineticScrollingForItemView(bands);
    bands->setSelectionMode(QAbstractItemView::NoSelection);
    bands->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    bands->clear();
    bands->setIconSize(QSize(55, 55));
    bands->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    bands->setColumnCount(2);
    const int n = static_cast<int>(windSpeedBandsKnots()->size());
    bands->setRowCount(n);
    // The host serves only for its asset folder here and may be null; the speed texts do not
    // depend on it.
    const QString assets = host ? host->assetFolder() : QString();
    for (int i = 0; i < n; ++i) {
        // Row number, band and arrow share one index. The predictions table also picks its wind
        // arrows by band index, so a picture there can be matched with a row here.
        bands->setItem(i, 0, imageItem(readAssetImage(assets, windArrowImagePath(i))));
        bands->setItem(i, 1, readOnlyItem(windLegendRowText(i)));
        bands->setRowHeight(i, 60);
    }
    boldHeaders(bands, {QStringLiteral("Image"), QStringLiteral("Speed Range")});
    layout->addWidget(bands);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
}

WindLegendDialog::~WindLegendDialog() {
    traceText("WindLegendDialog::~WindLegendDialog()");
}

// Returns at once, with the legend still open. The legend is a child of `dialog` and deletes
// itself on close, so the returned pointer is valid only until either of them goes away.
WindLegendDialog* showWindLegend(QWidget* dialog, WeatherOverlayHost* host) {
    auto* legend = new WindLegendDialog(dialog, host);
    legend->show();
    return legend;
}

} // namespace qov::weather
