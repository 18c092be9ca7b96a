#pragma once

// The client side of the water-routing service. GetRouteOverNetworkWorker
// asks for the legs of a route one after another (point 0 to 1, then 1 to
// 2, ...) on a thread of its own and reports all legs or the first failure;
// GetRouteOverNetworkWorkerUtil is its owner on the GUI thread: the busy
// dialog, the thread, the error box and one of three outcome signals.
//
// Each leg reply is XML holding "coordinates" (longitude, latitude, ...)
// and "drval1" (the least charted depth of every segment, metres), or an
// "error" text for the user.

#include "engine/base/export.hpp"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QProgressDialog;
class QWidget;

namespace qov {

class HttpUrlGetter;
class WorkerThread;

using NumberList = std::vector<double>;
using NumberListPtr = std::shared_ptr<NumberList>;
// One leg: the flat coordinates (lon, lat, lon, lat, ...) and one depth per segment.
using RouteLegResult = std::pair<NumberListPtr, NumberListPtr>;
using AllRoutesCoordDrval1 = std::vector<RouteLegResult>;
using AllRoutesCoordDrval1Ptr = std::shared_ptr<AllRoutesCoordDrval1>;
using LonLatList = std::vector<std::pair<double, double>>;

class QOV_EXPORT GetRouteOverNetworkWorker : public QObject {
    Q_OBJECT
public:
    GetRouteOverNetworkWorker(LonLatList points, double minimumDepth, bool useOnlyDepth, double depthOffset);
    ~GetRouteOverNetworkWorker() override;

    // The transfer time-out of every leg request (milliseconds without a
    // byte); 0 keeps the server settings' one. Set before doWork().
    void setTimeoutMs(int ms) { timeoutMs = ms; }

    // What a route may hold: a leg reply of at most this many bytes, and at
    // most this many points over all its legs, those of this request and
    // those the route already holds (a long passage holds a few thousand).
    // More would hold the memory and the map's drawing on the GUI thread for
    // long; such a route is refused in words.
    static constexpr qint64 kMaxReplyBytes = qint64(8) << 20;
    static constexpr std::size_t kMaxPoints = 100000;
    // What a leg counts against kMaxPoints: its points, or its depth values
    // and one when the service sent more depths than the leg has segments.
    static std::size_t legWeight(std::size_t points, std::size_t depths);
    // The points of the legs the route keeps beside those this request
    // brings (legWeight summed). Set before doWork().
    void setPointsHeld(std::size_t points) { pointsSoFar = points; }
    static QString replyTooLargeText();
    static QString tooManyPointsText();

    // Numbers separated by ","; empty pointer when any part (an empty one
    // included) is not a number.
    static NumberListPtr parseNumberList(const QString& text);
    // Reads one leg reply; an empty text when the leg was found (then both
    // lists are set), otherwise the message for the user. A leg of fewer
    // than two points, an odd count of coordinate values or fewer depths
    // than segments is refused as unreadable.
    static QString parseLegReply(const QString& text, NumberListPtr& coordinates, NumberListPtr& drval1);

signals:
    void routeFindingResults(bool err, QString errMsg, qov::AllRoutesCoordDrval1Ptr resultsV);
    void finished();

public slots:
    void doWork();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
    // From any thread: the worker ends without a result at its next step,
    // and the leg in flight is aborted.
    void cancel();

private:
    void requestNextLeg();
    bool hasMoreLegs() const { return nextLeg + 1 < points.size(); }
    void abortOutstanding();
    void fail(const QString& message);

    std::atomic<bool> cancelled{false};
    LonLatList points;
    double minimumDepth;
    bool useOnlyDepth;
    double depthOffset;
    std::uint64_t nextLeg = 0;
    AllRoutesCoordDrval1Ptr results;
    std::size_t pointsSoFar = 0;
    int timeoutMs = 0;
    QPointer<HttpUrlGetter> outstanding;
    bool ended = false;
};

class QOV_EXPORT GetRouteOverNetworkWorkerUtil : public QObject {
    Q_OBJECT
public:
    // The parent is the main window: the parent widget of the dialogs.
    explicit GetRouteOverNetworkWorkerUtil(QObject* parent);
    ~GetRouteOverNetworkWorkerUtil() override;

    // Starts one request; the caller passes at least two points, and the
    // points of the legs its route keeps beside the ones asked for.
    void findRoute(const LonLatList& points, double minimumDepth, bool useOnlyDepth, double depthOffset,
                   std::size_t pointsHeld = 0);
    QProgressDialog* progressDialog();

    // How the error box is shown (title, text); by default a modal box over
    // the parent. Tests replace it.
    std::function<void(const QString& title, const QString& text)> errorReporter;

signals:
    void foundRouteBetweenPoints(qov::AllRoutesCoordDrval1Ptr array);
    void errorFindingRoute();
    void actionCanceledByUser();

public slots:
    void routeFindingResults(bool err, QString errMsg, qov::AllRoutesCoordDrval1Ptr resultsV);

private:
    QWidget* parentWidget() const;

    QProgressDialog* progress = nullptr;
    // The request in flight, cancelled when the owner goes first.
    std::shared_ptr<WorkerThread> current;
};

// Registers AllRoutesCoordDrval1Ptr for queued signals (once).
QOV_EXPORT void registerAutoRouteMetaType();

} // namespace qov

Q_DECLARE_METATYPE(qov::AllRoutesCoordDrval1Ptr)
