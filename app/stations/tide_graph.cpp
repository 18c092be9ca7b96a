#include "app/stations/tide_graph.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/units.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/stations/station_owners.hpp"
#include "tides/db/reader.hpp"
#include "tides/db/report.hpp"

#include <QDateTime>
#include <QLocale>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScroller>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>

using namespace QtCharts;

namespace qov {

namespace {

std::function<int64_t()>& graphClock() {
    static std::function<int64_t()> clock;
    return clock;
}

int64_t graphNow() {
    const auto& c = graphClock();
    return c ? c() : static_cast<int64_t>(std::time(nullptr));
}

bool isUkHarmonic(const tidedb::StationRow& row) { return row.stationType == "TU"; }

// The standard offset, seconds east of UTC, of the zone the data package
// names for a station (its daylight-saving rule left out), at `now`: the
// clock of its winter. A zone whose law makes its summer time the standard
// and puts its clocks back for the winter (Europe/Dublin: a daylight saving
// of -1 hour from October to March) has its winter offset, within a year of
// `now`, as the standard time its tide tables keep.
std::optional<int64_t> standardOffsetOf(const std::string& zoneId, int64_t now) {
    if (zoneId.empty()) return std::nullopt;
    const QTimeZone zone(QByteArray::fromStdString(zoneId));
    if (!zone.isValid()) return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    int64_t standard = zone.standardTimeOffset(at);
    if (zone.daylightTimeOffset(at) < 0) standard = std::min<int64_t>(standard, zone.offsetFromUtc(at));
    if (zone.hasTransitions())
        for (const QTimeZone::OffsetData& change : zone.transitions(at.addDays(-366), at.addDays(366)))
            if (change.daylightTimeOffset < 0) standard = std::min<int64_t>(standard, change.offsetFromUtc);
    return standard;
}

// The fixed zone, seconds east of UTC, of a UK harmonic, tidal-stream or
// Canadian tide station: the row's zone offset, and for a tidal stream
// without one that of its reference port; else the standard time of the
// station's own zone (a tidal stream's reference port's first); 0 when
// there is none of these.
int64_t fixedZoneOffset(const tidedb::StationRow& row, const tidedb::StationPredictionVals& prediction,
                        int64_t now) {
    if (row.zoneOffset) return *row.zoneOffset;
    const std::shared_ptr<tidedb::StationRow> port =
        isTidalStreamStationType(row.stationType) && prediction.refStationInfo
            ? prediction.refStationInfo->referencePort
            : nullptr;
    if (port && port->zoneOffset) return *port->zoneOffset;
    if (port)
        if (const auto standard = standardOffsetOf(port->localTimeZone, now)) return *standard;
    if (const auto standard = standardOffsetOf(row.localTimeZone, now)) return *standard;
    return 0;
}

} // namespace

void setTideGraphClock(std::function<int64_t()> now) { graphClock() = std::move(now); }

namespace {

TideGraphErrorReporter& errorReporter() {
    static TideGraphErrorReporter report;
    return report;
}

// A failed query of the tide database: logged, and told to the user.
void reportQueryError(QWidget* parent, const QString& stationId, const char* what) {
    warningLine() << "Tide Db Query Error for station:" << stationId.toStdString() << ": " << what;
    const QString text = QStringLiteral("Could not read station : ") + stationId + QStringLiteral(" (") +
                         QString::fromUtf8(what) + QStringLiteral(")");
    const TideGraphErrorReporter& report = errorReporter();
    if (report) report(parent, QStringLiteral("Tide Db Query Error"), text);
    else showMessageBox(QStringLiteral("Tide Db Query Error"), text, QStringLiteral("Ok"), parent, true);
}

// Five ticks across the axis's range, spaced as a value axis spaces them,
// each labelled with two decimals by fixedText: the axis's own "%.2f" labels
// print a tick a hair below zero as "-0.00".
void labelTicks(QCategoryAxis* axis) {
    const int ticks = 5;
    const double lo = axis->min(), hi = axis->max();
    axis->setStartValue(lo);
    for (int i = 0; i < ticks; ++i) {
        const double v = i == ticks - 1 ? hi : lo + i * (hi - lo) / (ticks - 1);
        axis->append(fixedText(v, 2), v);
    }
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
}

// How many time labels fit side by side on an axis `width` pixels wide: the
// axis gives each of its labels an equal share of its width (the start of
// its range counting as one), less a padding either side; between 2 and 8.
int timeTicksRoom(const QCategoryAxis* axis, qreal width) {
    if (!(width > 0)) return 8;
    const qreal label = QFontMetricsF(axis->labelsFont()).horizontalAdvance(QStringLiteral("12:00 pm")) + 2 * 8.0;
    return std::clamp(static_cast<int>(width / label) - 1, 2, 8);
}

// The time axis of a graph: its range the span of the samples and events,
// with a labelled tick at each round reading of the display clock in it, as
// many as the axis has room for at `width` pixels (eight when it is not
// laid out yet).
void labelTimeTicks(QCategoryAxis* axis, const TideGraphTexts& graph, qreal width) {
    const tidedb::StationPredictionVals& p = *graph.prediction;
    int64_t from = std::numeric_limits<int64_t>::max();
    int64_t to = std::numeric_limits<int64_t>::min();
    for (const auto& s : p.samples) {
        from = std::min(from, s.time);
        to = std::max(to, s.time);
    }
    for (const auto& e : p.events) {
        from = std::min(from, e.time);
        to = std::max(to, e.time);
    }
    if (from > to) from = to = graphNow();
    if (from == to) to = from + 3600;
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    axis->setRange(graph.chartX(from), graph.chartX(to));
    axis->setStartValue(graph.chartX(from));
    const int most = timeTicksRoom(axis, width);
    // The date over the time: a label has the room of one tick, and a
    // week's ticks are narrower than "MM/dd hh:mm a" on one line.
    for (const TimeAxisTick& tick : graph.timeTicks(from, to, most)) {
        QString label = tick.label;
        const int blank = label.indexOf(QLatin1Char(' '));
        if (blank > 0) label.replace(blank, 1, QStringLiteral("<br>"));
        axis->append(label, graph.chartX(tick.seconds));
    }
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
}

} // namespace

void setTideGraphErrorReporter(TideGraphErrorReporter report) { errorReporter() = std::move(report); }

int32_t predictionUnitsForStation(const tidedb::StationRow& row) {
    const AppOptions& options = AppOptions::instance();
    if (isCurrentStationType(row.stationType)) {
        switch (options.distanceUnit()) {
        case kKilometres: return reportUnitsCode(ReportUnits::Kph);
        case kStatuteMiles: return reportUnitsCode(ReportUnits::Mph);
        default: return reportUnitsCode(ReportUnits::Knots);
        }
    }
    return options.depthUnit(); // 0 feet, 1 metres, 2 fathoms, as the report's
}

bool isCanadianTideStation(const tidedb::StationRow& row) {
    return row.countryCode == "CA" && row.stationType == "TH";
}

// ----- Callout

Callout::Callout(QChart* c, QAbstractSeries* s) : QGraphicsItem(c), chart(c), series(s) {}

void Callout::assignText(const QString& text) {
    calloutText = text;
    const QFontMetricsF metrics(font);
    textRect = metrics.boundingRect(QRectF(0, 0, 150, 150), Qt::AlignLeft, calloutText);
    textRect.translate(5, 5);
    prepareGeometryChange();
    bubbleRect = textRect.adjusted(-5, -5, 5, 5);
}

void Callout::assignAnchor(QPointF point) { anchor = point; }

void Callout::reposition() {
    prepareGeometryChange();
    setPos(chart->mapToPosition(anchor, series) + QPoint(10, -50));
}

QRectF Callout::boundingRect() const {
    const QPointF a = mapFromParent(chart->mapToPosition(anchor, series));
    QRectF r;
    r.setLeft(qMin(bubbleRect.left(), a.x()));
    r.setRight(qMax(bubbleRect.right(), a.x()));
    r.setTop(qMin(bubbleRect.top(), a.y()));
    r.setBottom(qMax(bubbleRect.bottom(), a.y()));
    return r;
}

void Callout::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainterPath path;
    path.addRoundedRect(bubbleRect, 5, 5);
    const QPointF a = mapFromParent(chart->mapToPosition(anchor, series));
    if (!bubbleRect.contains(a)) {
        const double w = bubbleRect.width();
        const double h = bubbleRect.height();
        const double t = bubbleRect.top(), b = bubbleRect.bottom(), l = bubbleRect.left(), r = bubbleRect.right();
        const double cy = bubbleRect.center().y(), cx = bubbleRect.center().x();
        const int above = a.y() <= t;
        const int aboveCentre = a.y() > t && a.y() <= cy;
        const int belowCentre = a.y() > cy && a.y() <= b;
        const int below = a.y() > b;
        const int onLeft = a.x() <= l;
        const int leftOfCentre = a.x() > l && a.x() <= cx;
        const int rightOfCentre = a.x() > cx && a.x() <= r;
        const int onRight = a.x() > r;
        const double x0 = (onRight + rightOfCentre) * w;
        const double y0 = (below + belowCentre) * h;
        const bool cornerCase = (above || below) && (onLeft || onRight);
        const bool vertical = std::fabs(a.x() - x0) > std::fabs(a.y() - y0);
        const double x1 = x0 + leftOfCentre * 10 - rightOfCentre * 20 +
                          (cornerCase && !vertical) * (onLeft * 10 - onRight * 20);
        const double y1 = y0 + aboveCentre * 10 - belowCentre * 20 +
                          (cornerCase && vertical) * (above * 10 - below * 20);
        const double x2 = x0 + leftOfCentre * 20 - rightOfCentre * 10 +
                          (cornerCase && !vertical) * (onLeft * 20 - onRight * 10);
        const double y2 = y0 + aboveCentre * 20 - belowCentre * 10 +
                          (cornerCase && vertical) * (above * 20 - below * 10);
        path.moveTo(x1, y1);
        path.lineTo(a);
        path.lineTo(x2, y2);
        path = path.simplified();
    }
    painter->setBrush(QColor(255, 255, 255));
    painter->drawPath(path);
    painter->drawText(textRect, calloutText);
}

void Callout::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->setAccepted(true); }

void Callout::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        setPos(mapToParent(event->pos() - event->buttonDownPos(Qt::LeftButton)));
        event->setAccepted(true);
    } else {
        event->setAccepted(false);
    }
}

// ----- TideGraphWidget

TideGraphWidget::TideGraphWidget(QWidget* parent, const QString& id, TideGraphDialog* dialog)
    : QWidget(parent), stationId(id) {
    chartItem = new QChart();
    chartItem->setTheme(QChart::ChartThemeBlueCerulean);
    chartItem->setAcceptHoverEvents(true);
    chartItem->setParent(this);
    // Room on the right for half a time label: the last tick may stand at
    // the end of the axis, its label centred on it.
    {
        QMargins margins = chartItem->margins();
        margins.setRight(std::max(margins.right(), 40));
        chartItem->setMargins(margins);
    }
    view = new QChartView(chartItem, this);
    // Below this height the chart elides its axis titles and its two-line
    // time labels ("Height i...", "12/31..."): on a small screen the graph
    // keeps it and the event table below, which scrolls, gives way. A screen
    // too low for that (a 640 x 480 one at scale 1.5) keeps the page on it.
    {
        constexpr int kWholeLabelsHeight = 240;
        const QScreen* screen = dialog ? dialog->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().height() / 2 : kWholeLabelsHeight;
        view->setMinimumHeight(std::min(kWholeLabelsHeight, room));
    }
    // A shown call-out keeps its place by its anchor when the plot area
    // moves (the widget resized, new axes).
    connect(chartItem, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        for (Callout* c : {clickCall, hoverCall})
            if (c && c->isVisible()) c->reposition();
        // A wider or narrower plot has room for more or fewer time labels:
        // the axis is labelled again once the chart's layout is over.
        if (timeAxis && graph.prediction && timeTicksRoom(timeAxis, plot.width()) != timeTicksRoom(timeAxis, timeAxisWidth)) {
            timeAxisWidth = plot.width();
            QMetaObject::invokeMethod(this, guarded("TideGraphWidget::relabelTimeAxis", [this] {
                if (timeAxis && graph.prediction) labelTimeTicks(timeAxis, graph, timeAxisWidth);
            }), Qt::QueuedConnection);
        }
    });

    auto* box = new QVBoxLayout();
    box->setContentsMargins(0, 0, 0, 0);
    notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("tideGraphNotice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: #5a3b00; font-weight: bold; padding: 8px; }"));
    notice->hide();
    box->addWidget(notice);
    box->addWidget(view, 3);
    table = new QTableWidget(this);
    QScroller::grabGesture(table->viewport(), QScroller::LeftMouseButtonGesture);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    box->addWidget(table, 2);

    auto* row = new QHBoxLayout();
    bool first = true;
    auto addButton = [&](const char* text, std::function<void()> action) {
        if (!first) row->addStretch(0);
        first = false;
        auto* b = new QPushButton(tr(text), this);
        connect(b, &QPushButton::clicked, this, [action] { action(); });
        row->addWidget(b);
    };
    addButton(QT_TR_NOOP("Daily"), [this] { loadPredictions(2); });
    addButton(QT_TR_NOOP("Weekly"), [this] { loadPredictions(7); });
    if (stationId.isEmpty() || !stationId.startsWith(QLatin1String("GB_")))
        addButton(QT_TR_NOOP("Monthly"), [this] { loadPredictions(30); });
    addButton(QT_TR_NOOP("Favorite"), [this] { addStationToFavorites(); });
    if (dialog) {
        QPointer<TideGraphDialog> d(dialog);
        addButton(QT_TR_NOOP("Cancel"), [d] {
            if (d) d->close();
        });
    }
    box->addLayout(row);
    setLayout(box);
    loadPredictions(2);
}

TideGraphWidget::~TideGraphWidget() { traceText("TideGraphWidget::~TideGraphWidget"); }

double TideGraphWidget::chartX(int64_t seconds) const { return graph.chartX(seconds); }

void TideGraphWidget::loadPredictions(int days) {
    const QByteArray id = stationId.toUtf8();
    try {
        std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
        if (!reader) {
            warningLine() << "Tide db could not be opened for station:" << id.constData();
            return;
        }
        auto builder = std::make_shared<tidedb::TideReportFromDbImpl>(reader);
        builder->setClock(graphNow);
        std::shared_ptr<tidedb::StationRow> row = reader->station(id.toStdString());
        if (!row) {
            warningLine() << "Could not find row for station:" << id.constData();
            return;
        }
        std::shared_ptr<tidedb::StationPredictionVals> prediction =
            builder->report(id.toStdString(), static_cast<uint32_t>(days), predictionUnitsForStation(*row), "");
        if (!prediction) {
            // A date beyond the tide tables is told on the page; the graph
            // keeps what it showed.
            const int64_t now = graphNow();
            const int64_t end = now + int64_t(days) * 86400;
            const auto years = builder->tableYears();
            const int nowYear = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).date().year();
            const int endYear = QDateTime::fromSecsSinceEpoch(end, Qt::UTC).date().year();
            const bool outside = builder->lastReportOutsideTables() ||
                                 (years && (nowYear < years->first || endYear > years->second));
            if (outside) {
                const int asked = years && nowYear >= years->first && nowYear <= years->second ? endYear : nowYear;
                QString text = QStringLiteral("No tide predictions for %1: ").arg(asked);
                if (years)
                    text += QStringLiteral("the tide tables cover the years %1 to %2.").arg(years->first).arg(years->second);
                else
                    text += QStringLiteral("the tide tables do not reach that year.");
                notice->setText(text);
                notice->show();
                warningLine() << "Tide graph for station " << id.constData() << ": " << text.toStdString();
            }
            return;
        }
        notice->hide();
        // Row and prediction change together: a failed report leaves both.
        graph.row = row;
        graph.prediction = prediction;
        setUpDisplayZone();
        drawChart();
        fillEventTable(table, graph);
    } catch (const std::exception& e) {
        // A failed database query leaves the graph as it was.
        reportQueryError(this, stationId, e.what());
    } catch (...) {
        reportQueryError(this, stationId, "unknown error");
    }
}

void TideGraphWidget::setUpDisplayZone() {
    // The time axis, the table and the call-outs all show the display zone.
    const tidedb::StationRow& row = *graph.row;
    if (isUkHarmonic(row) || isTidalStreamStationType(row.stationType) || isCanadianTideStation(row)) {
        const int64_t z = fixedZoneOffset(row, *graph.prediction, graphNow());
        const QTimeZone zone(static_cast<int>(z));
        graph.displayZone = z >= -86400 && z <= 86400 && zone.isValid() ? zone : QTimeZone::utc();
    } else {
        // The zone the data package names; one the system does not know
        // shows UTC, and the time axis says so.
        const QTimeZone zone(QByteArray::fromStdString(graph.prediction->timeZone));
        graph.displayZone = zone.isValid() ? zone : QTimeZone::utc();
    }
}

void TideGraphWidget::drawChart() {
    const tidedb::StationRow& row = *graph.row;
    const tidedb::StationPredictionVals& p = *graph.prediction;
    const bool stream = isTidalStreamStationType(row.stationType);
    const bool current = isCurrentStationType(row.stationType);
    std::shared_ptr<tidedb::StationRow> refPort = p.refStationInfo ? p.refStationInfo->referencePort : nullptr;

    if (stream)
        chartItem->setTitle(isolatedText(stationId) + QStringLiteral(" (Ref:") +
                            (refPort ? isolatedText(QString::fromStdString(refPort->stationName)) : QString()) +
                            QLatin1Char(')'));
    else
        chartItem->setTitle(QString::fromStdString(row.stationName));

    QLineSeries* main = stream ? new QLineSeries() : new QSplineSeries();
    QLineSeries* bearings = stream ? new QLineSeries() : nullptr;
    for (size_t i = 0; i < p.samples.size(); ++i) {
        const double x = chartX(p.samples[i].time);
        main->append(x, p.samples[i].value);
        if (bearings) bearings->append(x, i < p.bearings.size() ? p.bearings[i] : 0.0);
    }
    connect(main, &QXYSeries::clicked, this, [this, main](const QPointF& pt) { lineClicked(pt, main); });
    connect(main, &QXYSeries::hovered, this,
            [this, main](const QPointF& pt, bool state) { lineHovered(pt, state, main); });
    if (!clickCall) clickCall = new Callout(chartItem, nullptr);
    if (!hoverCall) hoverCall = new Callout(chartItem, nullptr);
    // The series the call-outs were anchored to are gone with the old drawing.
    clickCall->hide();
    hoverCall->hide();
    clickCall->setSeries(nullptr);
    hoverCall->setSeries(nullptr);

    chartItem->removeAllSeries();
    chartItem->addSeries(main);
    chartItem->legend()->hide();
    timeAxis = nullptr;
    for (QAbstractAxis* axis : chartItem->axes()) {
        chartItem->removeAxis(axis);
        delete axis;
    }

    // The page's words are English: its times are written as its numbers
    // are, whatever the computer's locale says.
    chartItem->setLocale(QLocale::c());
    // The time axis is labelled in the display zone at each tick's own time
    // (a category axis, so that the labels are ours): a date-time axis would
    // write the computer's clock.
    timeAxis = new QCategoryAxis();
    timeAxisWidth = chartItem->plotArea().width();
    labelTimeTicks(timeAxis, graph, timeAxisWidth);
    chartItem->addAxis(timeAxis, Qt::AlignBottom);
    main->attachAxis(timeAxis);

    if (bearings) {
        const QColor orange(255, 175, 85);
        chartItem->addSeries(bearings);
        bearings->attachAxis(timeAxis);
        auto* bearingAxis = new QValueAxis();
        bearingAxis->setLabelFormat(QStringLiteral("%.2f"));
        bearingAxis->setTitleText(QStringLiteral("Bearing(") + QChar(0x00B0) + QStringLiteral(" T)"));
        bearingAxis->setRange(-5, 365);
        chartItem->addAxis(bearingAxis, Qt::AlignRight);
        bearingAxis->setLinePen(QPen(orange));
        bearings->attachAxis(bearingAxis);
        bearings->setPen(QPen(QBrush(orange, Qt::SolidPattern), 3));
        connect(bearings, &QXYSeries::clicked, this, [this, bearings](const QPointF& pt) { lineClicked(pt, bearings); });
        connect(bearings, &QXYSeries::hovered, this,
                [this, bearings](const QPointF& pt, bool state) { lineHovered(pt, state, bearings); });
    }

    // A category axis so that the tick labels are ours (labelTicks).
    auto* valueAxis = new QCategoryAxis();
    // A tide station's report is in the depth unit of the settings.
    const std::optional<ReportUnits> units = reportUnitsFromCode(predictionUnitsForStation(row));
    if (current) {
        valueAxis->setTitleText(units == ReportUnits::Kph   ? QStringLiteral("Speed in Kph")
                                : units == ReportUnits::Mph ? QStringLiteral("Speed in Mph")
                                                            : QStringLiteral("Speed in Knots"));
    } else {
        valueAxis->setTitleText(units == ReportUnits::Feet      ? QStringLiteral("Height in Feet")
                                : units == ReportUnits::Fathoms ? QStringLiteral("Height in Fathom")
                                                                : QStringLiteral("Height in Metre"));
    }

    if (stream || isUkHarmonic(row) || isCanadianTideStation(row)) {
        // The fixed zone of the table and call-outs, seconds east of UTC.
        const int u = graph.zoneOffset(graphNow());
        timeAxis->setTitleText(QStringLiteral("Time in LST(UTC ") + (u < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                               QLatin1Char(' ') + QString::number(std::abs(u) / 3600.0, 'f', 1) +
                               QStringLiteral(" hrs") + QLatin1Char(')'));
    } else if (!QTimeZone(QByteArray::fromStdString(p.timeZone)).isValid()) {
        timeAxis->setTitleText(QStringLiteral("Time in UTC"));
    } else {
        timeAxis->setTitleText(QStringLiteral("Time in LST/LDT"));
    }

    double m = 0.0;
    if (p.minValue && p.maxValue) {
        m = *p.minValue;
        const double big = *p.maxValue;
        const double f = stream ? 0.5 : 1.0;
        const double g = stream ? 0.5 : (big - m) / 2.0;
        valueAxis->setRange(m - f, big + g);
    } else {
        valueAxis->setRange(-5, 5);
    }
    labelTicks(valueAxis);
    chartItem->addAxis(valueAxis, Qt::AlignLeft);
    main->attachAxis(valueAxis);

    view->setRenderHint(QPainter::Antialiasing, true);

    auto* markers = new QScatterSeries();
    markers->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    markers->setMarkerSize(8);
    for (const tidedb::PredictionEvent& e : p.events) {
        const double y = (e.kind == 0 || e.kind == 1) ? e.value : (e.kind == 2 || e.kind == 3) ? 0.0 : m;
        markers->append(chartX(e.time), y);
    }
    connect(markers, &QXYSeries::clicked, this, [this](const QPointF& pt) { eventClicked(pt); });
    connect(markers, &QXYSeries::hovered, this, [this](const QPointF& pt, bool state) { eventHovered(pt, state); });
    chartItem->addSeries(markers);
    markers->attachAxis(timeAxis);
    markers->attachAxis(valueAxis);
}

void TideGraphWidget::showCallout(Callout* callout, const QString& text, const QPointF& p, QAbstractSeries* series) {
    callout->setSeries(series);
    callout->assignText(text);
    callout->assignAnchor(p);
    callout->setZValue(11);
    callout->reposition();
    callout->show();
}

void TideGraphWidget::lineClicked(const QPointF& p, QAbstractSeries* series) {
    traceLine() << "lineGraphClicked" << p.x() << ":" << p.y();
    if (clickCall) showCallout(clickCall, graph.lineCalloutText(p), p, series);
}

void TideGraphWidget::lineHovered(const QPointF& p, bool state, QAbstractSeries* series) {
    if (!hoverCall) return;
    if (!state) {
        hoverCall->hide();
        return;
    }
    const QString text = graph.lineCalloutText(p);
    if (text.isEmpty()) hoverCall->hide();
    else showCallout(hoverCall, text, p, series);
}

void TideGraphWidget::eventClicked(const QPointF& p) {
    if (!clickCall) return;
    const QString text = graph.nearestEventText(p);
    if (text.isEmpty()) clickCall->hide();
    else showCallout(clickCall, text, p, nullptr);
}

void TideGraphWidget::eventHovered(const QPointF& p, bool state) {
    if (!hoverCall) return;
    if (!state) {
        hoverCall->hide();
        return;
    }
    const QString text = graph.nearestEventText(p);
    if (text.isEmpty()) hoverCall->hide();
    else showCallout(hoverCall, text, p, nullptr);
}

void TideGraphWidget::addStationToFavorites() {
    try {
        if (!favorites) favorites = new WeatherDbOperUtil(this);
        std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
        if (!reader) return;
        std::shared_ptr<tidedb::StationRow> row = reader->station(stationId.toUtf8().toStdString());
        if (!row) return;
        const int type = row->stationType == "TN" ? 0 : row->stationType == "CN" ? 1 : row->stationType == "AN" ? 2 : 0;
        favorites->addFavorite(makeStationEntry(stationId, QString::fromStdString(row->stationName), row->longitude,
                                                row->latitude, type));
    } catch (const std::exception& e) {
        reportQueryError(this, stationId, e.what());
    } catch (...) {
        reportQueryError(this, stationId, "unknown error");
    }
}

TideGraphWidget* makeTideGraphWidget(const QString& stationId) { return new TideGraphWidget(nullptr, stationId, nullptr); }

// ----- TideGraphDialog

TideGraphDialog::TideGraphDialog(QWidget* parent, const QString& stationId) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Tide Prediction"));
    if (parent) setMinimumSize(static_cast<int>(parent->width() * 0.8), static_cast<int>(parent->height() * 0.8));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    graphWidget = new TideGraphWidget(this, stationId, this);
    box->addWidget(graphWidget);
}

TideGraphDialog::~TideGraphDialog() { traceText("TideGraphDialog::~TideGraphDialog"); }

} // namespace qov
