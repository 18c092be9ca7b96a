#pragma once

// The prediction tileset description of a forecast type and its fetch.
//
// The tile host describes each forecast (0 wind, 1 wave, 2 precipitation,
// 3 pressure, 4 air temperature, 5 gust; types 2 to 5 share one document) in
// a scrambled JSON document: the map reads it as the description of the
// forecast's vector source, and this code reads from it the forecast times
// with the names of the tile properties that hold the values at each time.
//
// `GetGribTilesetJsonWorker` fetches the document on a thread of its own,
// falls back to the local copy when the network fails and replaces the copy
// only with a reply that parsed. `GetGribTilesetJsonUtil` is its owner on the
// GUI thread: it starts the worker, empties the forecast's tile cache when
// the update stamp changed (on the GUI thread, after the result arrived) and
// hands the list on.

#include "app/dialogs/busy_dialog.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class QProgressDialog;

namespace qov::weather {

// (time in seconds since the epoch, value column, direction column or empty)
using TimeRcolTcol = std::tuple<int64_t, QString, QString>;
using TimeRcolTcolVec = std::vector<TimeRcolTcol>;
// (the times in document order, the update stamp); null when no list could be made.
using TimeRcolTcolVecSharedPtr = std::shared_ptr<const std::pair<std::shared_ptr<const TimeRcolTcolVec>, QString>>;

// Seconds since the epoch; a null clock means the system clock.
using SecondsClock = std::function<int64_t()>;

// "predcolmap", "predcolmap_prec", ...; empty for a type outside 0..5.
QOV_EXPORT QString predictionColumnMapKey(int predictionType);

class QOV_EXPORT GetGribTilesetJsonWorker : public QObject {
    Q_OBJECT
public:
    explicit GetGribTilesetJsonWorker(int predictionType, SecondsClock clock = {});
    ~GetGribTilesetJsonWorker() override;

    // Null for text that is not a non-empty JSON object or lacks the type's
    // array. Entries before `nowSeconds` are dropped and the scan stops at
    // the first entry later than now + 75 hours. Throws QovException when a
    // time is not a string of decimal digits.
    static TimeRcolTcolVecSharedPtr parseTilesetJson(const QByteArray& text, int predictionType, int64_t nowSeconds);
    static TimeRcolTcolVecSharedPtr parseTilesetJson(const QByteArray& text, int predictionType);

signals:
    // stampChanged: the local copy was replaced by a reply with another update stamp.
    void predictionTimeColumnArray(bool err, QString errMsg, qov::weather::TimeRcolTcolVecSharedPtr resultsV,
                                   bool stampChanged);
    void finished();

public slots:
    void doWork();
    void setUrlData(QString url, QByteArray byesRead, bool errFlag, QString errMsg);
    // Safe from any thread; the reply, when it comes, then only ends the job.
    void cancel() { cancelled.store(true); }

private:
    int64_t now() const;

    int type;
    SecondsClock clock;
    std::atomic<bool> cancelled{false};
};

// GUI thread. Each fetch runs behind a busy dialog whose Cancel stops it;
// failures go to `showError` (title, text): a modal error box over the
// owner's window by default.
class QOV_EXPORT GetGribTilesetJsonUtil : public QObject {
    Q_OBJECT
public:
    GetGribTilesetJsonUtil(QObject* parent, int predictionType);
    ~GetGribTilesetJsonUtil() override;

    // Starts one fetch; the answer is one of the two signals.
    void execute();
    int predictionType() const { return type; }
    // "Fetching Wind Prediction Data...", "Fetching Wave Prediction Data..." or empty.
    QString busyText() const;

    std::function<void(const QString& title, const QString& text)> showError;
    // Handed to the workers (tests); null: the system clock.
    SecondsClock clock;

signals:
    void predictionTimeColumnArray(qov::weather::TimeRcolTcolVecSharedPtr resultsV);
    void tilesetErrorStatus(int status);
    // For the busy dialog's Cancel.
    void cancelRequested();

public slots:
    void predictionTimeColumnArray(bool err, const QString& errMsg, qov::weather::TimeRcolTcolVecSharedPtr resultsV,
                                   bool stampChanged);
    void cancel() { emit cancelRequested(); }

    // Null before the first fetch.
    QProgressDialog* busyDialog() const { return busy.dialog(); }

private:
    int type;
    BusyDialog busy{this};
};

} // namespace qov::weather

Q_DECLARE_METATYPE(qov::weather::TimeRcolTcolVecSharedPtr)
