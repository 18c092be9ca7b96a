#pragma once

// The tide graph: one station's predicted heights or current rates, computed
// here by the tide engine from the tide database, drawn as a chart with the
// event table under it and a row of buttons; the dialog that holds one graph;
// and the call-out bubble that shows the value under a click or the pointer.

#include "app/stations/tide_event_text.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QGraphicsItem>
#include <QTimeZone>
#include <QWidget>
#include <QtCharts/QChart>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTableWidget;

namespace qov {

class WeatherDbOperUtil;
class TideGraphDialog;

class QOV_EXPORT Callout : public QGraphicsItem {
public:
    Callout(QtCharts::QChart* chart, QtCharts::QAbstractSeries* series);

    void assignText(const QString& text);
    void assignAnchor(QPointF point);
    void reposition();
    void setSeries(QtCharts::QAbstractSeries* s) { series = s; }
    QString text() const { return calloutText; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QString calloutText;
    QRectF textRect;
    QRectF bubbleRect;
    QPointF anchor;
    QFont font;
    QtCharts::QChart* chart;
    QtCharts::QAbstractSeries* series;
};

// The units a tide report is made in; the report builder takes their codes
// (reportUnitsCode), and reportUnitsFromCode reads one back (nothing for a
// number that is none of them).
enum class ReportUnits { Feet = 0, Metres = 1, Fathoms = 2, Kph = 3, Knots = 4, Mph = 5 };
constexpr int32_t reportUnitsCode(ReportUnits units) { return static_cast<int32_t>(units); }
constexpr std::optional<ReportUnits> reportUnitsFromCode(int32_t code) {
    return code >= 0 && code <= 5 ? std::optional<ReportUnits>(static_cast<ReportUnits>(code)) : std::nullopt;
}

// Units code of the report for a station row: 3, 4, 5 by the distance unit
// for a current station, else the depth unit.
QOV_EXPORT int32_t predictionUnitsForStation(const tidedb::StationRow& row);
QOV_EXPORT bool isCanadianTideStation(const tidedb::StationRow& row);

// The clock of the graphs (seconds since 1970 UTC); the system clock unless
// replaced (tests). Empty restores the system clock.
QOV_EXPORT void setTideGraphClock(std::function<int64_t()> now);

// How a graph tells a failed database query (title, text); a modal message
// box unless replaced (tests). Empty restores the message box.
using TideGraphErrorReporter = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
QOV_EXPORT void setTideGraphErrorReporter(TideGraphErrorReporter report);

class QOV_EXPORT TideGraphWidget : public QWidget {
    Q_OBJECT
public:
    TideGraphWidget(QWidget* parent, const QString& stationId, TideGraphDialog* dialog);
    ~TideGraphWidget() override;

    void loadPredictions(int days);
    void addStationToFavorites();

    QtCharts::QChart* chart() const { return chartItem; }
    QtCharts::QChartView* chartView() const { return view; }
    QTableWidget* eventTable() const { return table; }
    // The line above the chart that tells why there is no graph (a date
    // beyond the tide tables); hidden while the graph shows.
    QLabel* noticeLabel() const { return notice; }
    const TideGraphTexts& texts() const { return graph; }
    Callout* clickCallout() const { return clickCall; }
    Callout* hoverCallout() const { return hoverCall; }
    // Chart x value of a time (seconds since 1970 UTC).
    double chartX(int64_t seconds) const;

    void lineClicked(const QPointF& p, QtCharts::QAbstractSeries* series);
    void lineHovered(const QPointF& p, bool state, QtCharts::QAbstractSeries* series);
    void eventClicked(const QPointF& p);
    void eventHovered(const QPointF& p, bool state);

private:
    void setUpDisplayZone();
    void drawChart();
    void showCallout(Callout* callout, const QString& text, const QPointF& p, QtCharts::QAbstractSeries* series);

    QString stationId;
    TideGraphTexts graph;
    QtCharts::QChartView* view = nullptr;
    Callout* clickCall = nullptr;
    Callout* hoverCall = nullptr;
    QtCharts::QChart* chartItem = nullptr;
    // The time axis of the drawing, and the plot width its labels were
    // chosen for.
    QtCharts::QCategoryAxis* timeAxis = nullptr;
    qreal timeAxisWidth = 0;
    QTableWidget* table = nullptr;
    QLabel* notice = nullptr;
    WeatherDbOperUtil* favorites = nullptr;
};

QOV_EXPORT TideGraphWidget* makeTideGraphWidget(const QString& stationId);

class QOV_EXPORT TideGraphDialog : public QDialog {
    Q_OBJECT
public:
    TideGraphDialog(QWidget* parent, const QString& stationId);
    ~TideGraphDialog() override;
    TideGraphWidget* graph() const { return graphWidget; }

private:
    TideGraphWidget* graphWidget = nullptr;
};

} // namespace qov
