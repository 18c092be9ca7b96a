#pragma once

// The lake temperature descriptions (kind 0 the raster source, kind 1 the
// vector source of temperature points) and their fetch.
//
// Each description is a scrambled JSON document on the tile host, kept as a
// local copy that the map reads as the source's description. A worker per
// kind fetches it on a thread of its own, falls back to the local copy when
// the network fails and replaces the copy only with a reply that parsed.
// `GetLakeTempJsonUtil` runs both fetches from the GUI thread, empties a
// kind's tile cache when its update stamp changed (on the GUI thread, after
// that result arrived) and answers once both have ended.

#include "app/dialogs/busy_dialog.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QProgressDialog;

namespace qov::weather {

// (1, the update stamp); null when the text is not a non-empty JSON object.
using LakeTempJsonSharedPtr = std::shared_ptr<const std::pair<int, QString>>;

class QOV_EXPORT GetLakeTempJsonWorker : public QObject {
    Q_OBJECT
public:
    explicit GetLakeTempJsonWorker(int kind);
    ~GetLakeTempJsonWorker() override;

    static LakeTempJsonSharedPtr parseLakeTempJson(const QByteArray& text);

signals:
    // stampChanged: the local copy was replaced by a reply with another update stamp.
    void lakeTempJsonWorkerResult(bool err, QString errMsg, int type, bool stampChanged);
    void finished();

public slots:
    void doWork();
    void setUrlData(QString url, QByteArray byesRead, bool errFlag, QString errMsg);
    // Safe from any thread; the reply, when it comes, then only ends the job.
    void cancel() { cancelled.store(true); }

private:
    int kind;
    std::atomic<bool> cancelled{false};
};

// GUI thread. Both fetches run behind one busy dialog whose Cancel stops
// them; failures go to `showError` (title, text): a modal error box over the
// owner's window by default.
class QOV_EXPORT GetLakeTempJsonUtil : public QObject {
    Q_OBJECT
public:
    explicit GetLakeTempJsonUtil(QObject* parent = nullptr);
    ~GetLakeTempJsonUtil() override;

    // Starts both fetches; the answer is one `lakeTempTileSetFetched`.
    void execute();
    static QString busyText() { return QStringLiteral("Fetching Lake Temps Prediction Data..."); }

    std::function<void(const QString& title, const QString& text)> showError;

signals:
    void lakeTempTileSetFetched(bool succ);
    // For the busy dialog's Cancel.
    void cancelRequested();

public slots:
    void lakeTempJsonWorkerResult(bool err, const QString& errMsg, int type, bool stampChanged);
    void cancel() { emit cancelRequested(); }

    // Null before the first fetch.
    QProgressDialog* busyDialog() const { return busy.dialog(); }

private:
    void startFetch(int kind);

    BusyDialog busy{this};

    int status[2] = {0, 0}; // 0 pending, 1 succeeded, 2 failed
    QString reasons[2];     // why a failed fetch failed
};

} // namespace qov::weather
