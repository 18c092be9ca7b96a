/*
 * Asks the routing service for a route one leg at a time and hands the GUI thread one finished
 * result. findRoute shows the busy dialog, sets up a worker with its thread and connects the
 * signals before starting it. In the worker, requestNextLeg sends a request and setUrlText takes
 * the reply, stores the leg and calls requestNextLeg again until no points are left. The legs
 * gather in one list that goes out only when complete, so a failure or a cancel never delivers
 * part of a route. The ended flag closes the worker, and later replies are ignored.
 */
#include "app/overlays/auto_route_worker.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/worker_thread.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"
#include "app/net/server_settings.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"

#include <QDomDocument>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <exception>
#include <mutex>

namespace qov {

namespace {

const char* const kBusyText = "Fetching Optimal Auto Route...";

// The routing token's key lives in the options; the request builder signs
// with the server settings' copy, so the copy follows the option.
void publishRouteTokenKey() {
    const QString key = AppOptions::instance().routeTokenKey();
    const ServerSettingsPtr current = serverSettings();
    if (current->routeTokenSecret == key) return;
    // The current settings object is shared, so the key is changed in a copy that then replaces
    // it; holders of the old pointer keep an unchanged object.
    auto copy = std::make_shared<ServerSettings>(*current);
    copy->routeTokenSecret = key;
    setServerSettings(std::move(copy));
}

// A transport error names the URL it failed on; the signed query (the
// token among it) is cut off before the text reaches the user.
QString withoutSignedQuery(QString text) {
    // Keeps the path and drops the question mark with everything up to the next white space:
    // "/waterrouting?a=1&b=2 timed out" becomes "/waterrouting timed out".
    static const QRegularExpression query(QStringLiteral("(/waterrouting)\\?\\S*"));
    return text.replace(query, QStringLiteral("\\1"));
}

} // namespace

// Queued signals look up their argument types by name, and the type can be spelled with or without
// the namespace, so both spellings are registered. Both constructors call this, hence the once
// flag.
void registerAutoRouteMetaType() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<AllRoutesCoordDrval1Ptr>("AllRoutesCoordDrval1Ptr");
        qRegisterMetaType<AllRoutesCoordDrval1Ptr>("qov::AllRoutesCoordDrval1Ptr");
    });
}

// ----- GetRouteOverNetworkWorker

GetRouteOverNetworkWorker::GetRouteOverNetworkWorker(LonLatList points, double minimumDepth, bool useOnlyDepth,
                                                     double depthOffset)
    : points(std::move(points)), minimumDepth(minimumDepth), useOnlyDepth(useOnlyDepth), depthOffset(depthOffset) {
    registerAutoRouteMetaType();
}

GetRouteOverNetworkWorker::~GetRouteOverNetworkWorker() {
    traceText("GetRouteOverNetworkWorker::~GetRouteOverNetworkWorker()");
}

QString GetRouteOverNetworkWorker::replyTooLargeText() {
    // The shift turns bytes into MiB: 8388608 >> 20 gives 8.
    return QStringLiteral("The route is too long to show: the routing service's answer for a leg is larger than %1 MiB.")
        .arg(kMaxReplyBytes >> 20);
}

QString GetRouteOverNetworkWorker::tooManyPointsText() {
    return QStringLiteral("The route is too long to show: the routing service sent more than %1 points.")
        .arg(qulonglong(kMaxPoints));
}

// A leg of 5 points with 4 depths weighs 5; with 9 depths it weighs 10, so surplus depth values
// use up the allowance too.
std::size_t GetRouteOverNetworkWorker::legWeight(std::size_t points, std::size_t depths) {
    return depths < points ? points : depths + 1;
}

NumberListPtr GetRouteOverNetworkWorker::parseNumberList(const QString& text) {
    auto list = std::make_shared<NumberList>();
    // Empty parts are kept so that "1,,2" fails as a whole. Skipping the gap would move every
    // later value one place and swap longitudes with latitudes.
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    list->reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts) {
        try {
            list->push_back(stringToDouble(part));
        } catch (...) {
            return nullptr;
        }
    }
    return list;
}

QString GetRouteOverNetworkWorker::parseLegReply(const QString& text, NumberListPtr& coordinates,
                                                 NumberListPtr& drval1) {
    // Both outputs are emptied first and set together only after the last check, so on any error
    // message the caller holds two null pointers.
    coordinates.reset();
    drval1.reset();
    try {
        QDomDocument document;
        if (!document.setContent(text, false)) {
            return QStringLiteral("An error occurred parsing returned route result.");
        }
        const QDomElement root = document.documentElement();
        // The service's own error text is looked for first, so it reaches the user instead of a
        // complaint about absent coordinates.
        const QString error = xmlChildElementText(root, QStringLiteral("error"));
        if (!error.isEmpty()) return error;
        const QString coordText = xmlChildElementText(root, QStringLiteral("coordinates"));
        if (coordText.isEmpty()) return QStringLiteral("An error occurred parsing returned route coordinates.");
        const QString depthText = xmlChildElementText(root, QStringLiteral("drval1"));
        if (depthText.isEmpty()) return QStringLiteral("An error occurred parsing returned route drval1.");
        NumberListPtr coords = parseNumberList(coordText);
        if (!coords) return QStringLiteral("An error occurred parsing coordinates array.");
        NumberListPtr depths = parseNumberList(depthText);
        if (!depths) return QStringLiteral("An error occurred parsing drval1 array.");
        // A leg is at least two points of a longitude and a latitude each,
        // with a depth for every segment; nothing else can be drawn safely.
        if (coords->size() % 2 != 0 || coords->size() < 4) {
            return QStringLiteral("An error occurred parsing coordinates array.");
        }
        // Every point a place on the globe (toDouble takes "nan" and "inf").
        for (std::size_t i = 0; i + 1 < coords->size(); i += 2) {
            const double longitude = (*coords)[i], latitude = (*coords)[i + 1];
            // The tests are negated on purpose: NaN compares false with everything, so it fails
            // "<= 180" and is refused, while a plain "> 180" test would let it through.
            if (!(std::fabs(longitude) <= 180.0) || !(std::fabs(latitude) <= 90.0)) {
                return QStringLiteral("An error occurred parsing coordinates array.");
            }
        }
        // Six coordinate values are 3 points and need 2 depths: 2 + 1 < 3 is false and passes, 1 +
        // 1 < 3 is refused. Surplus depths are accepted here and counted by legWeight.
        if (depths->size() + 1 < coords->size() / 2) return QStringLiteral("An error occurred parsing drval1 array.");
        coordinates = std::move(coords);
        drval1 = std::move(depths);
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Anunknown error occurred parsing returned route result");
    }
}

void GetRouteOverNetworkWorker::doWork() {
    try {
        requestNextLeg();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("Anunknown error occurred parsing returned route result"));
    }
}

// Requests the leg from point nextLeg to the one after it. With three points the index takes the
// values 0 and 1; at 2 there is no further leg. A cancel noticed here emits finished alone, with
// no result signal.
void GetRouteOverNetworkWorker::requestNextLeg() {
    if (!hasMoreLegs()) {
        // Fewer than two points: nothing to ask; end so the thread goes.
        if (!ended && !results) fail(QStringLiteral("An error occurred parsing returned route result."));
        return;
    }
    if (cancelled.load()) {
        ended = true;
        emit finished();
        return;
    }
    const auto& source = points[nextLeg];
    const auto& destination = points[nextLeg + 1];
    const QString url = ServerRequestBuilder::instance().autoRouteUrl(
        source.first, source.second, destination.first, destination.second, minimumDepth, useOnlyDepth, depthOffset);
    // The getter has no parent; its own finished signal schedules its deletion. A new one is made
    // for each leg.
    auto* getter = new HttpUrlGetter();
    getter->url = url;
    if (timeoutMs > 0) getter->setTimeoutMs(timeoutMs);
    getter->setMaxBodyBytes(kMaxReplyBytes);
    connect(getter, &HttpUrlGetter::setUrlText, this, &GetRouteOverNetworkWorker::setUrlText);
    connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
    // The pointer and the index are both updated before the transfer starts, so setUrlText finds
    // them right even if the reply comes before doWork returns.
    outstanding = getter;
    ++nextLeg;
    getter->doWork();
}

void GetRouteOverNetworkWorker::setUrlText(QString /*url*/, QString text, bool errFlag, QString errMsg) {
    if (ended) return;
    outstanding = nullptr;
    try {
        // Tested before errFlag, because an aborted transfer also comes back as an error and would
        // otherwise be reported to the user as a failure.
        if (cancelled.load()) {
            ended = true;
            emit finished();
            return;
        }
        if (errFlag) {
            // The sender is the getter of this reply; it tells a body cut at the size limit from a
            // transport failure, and each gets its own text.
            const auto* getter = qobject_cast<const HttpUrlGetter*>(sender());
            if (getter && getter->cutAtLimit()) {
                fail(replyTooLargeText());
                return;
            }
            fail(errMsg.isNull() ? QString(QLatin1String("")) : withoutSignedQuery(errMsg));
            return;
        }
        NumberListPtr coordinates, drval1;
        const QString message = parseLegReply(text, coordinates, drval1);
        if (!message.isEmpty()) {
            fail(message);
            return;
        }
        const std::size_t weight = legWeight(coordinates->size() / 2, drval1->size());
        // The first test keeps the subtraction from wrapping below zero. With 99990 points so far,
        // a leg of weight 10 still fits and one of 11 is refused. The point where two legs meet
        // counts in both.
        if (weight > kMaxPoints || pointsSoFar > kMaxPoints - weight) {
            fail(tooManyPointsText());
            return;
        }
        pointsSoFar += weight;
        if (!results) results = std::make_shared<AllRoutesCoordDrval1>();
        results->emplace_back(std::move(coordinates), std::move(drval1));
        if (hasMoreLegs()) {
            requestNextLeg();
            return;
        }
        // Set before the signals go out, so that nothing arriving afterwards can emit a second
        // result.
        ended = true;
        AllRoutesCoordDrval1Ptr all = std::move(results);
        emit routeFindingResults(false, QString(QLatin1String("")), all);
        emit finished();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("Anunknown error occurred parsing returned route result"));
    }
}

// Ends the worker with an error; only the first call has an effect. Legs already received are
// dropped, and the result signal goes out before finished.
void GetRouteOverNetworkWorker::fail(const QString& message) {
    if (ended) return;
    ended = true;
    results.reset();
    emit routeFindingResults(true, message, AllRoutesCoordDrval1Ptr());
    emit finished();
}

void GetRouteOverNetworkWorker::cancel() {
    // The flag is stored before the abort is queued, so the aborted reply already finds it set.
    // Only the flag is touched from the calling thread, which is why it is atomic.
    cancelled.store(true);
    // The reply in flight is aborted on the worker's own thread; its
    // (failed) reply then ends the worker without a result.
    QMetaObject::invokeMethod(this, [this] { abortOutstanding(); }, Qt::QueuedConnection);
}

void GetRouteOverNetworkWorker::abortOutstanding() {
    // Null before the first request and once a reply has been taken; the flag alone then stops the
    // worker.
    if (outstanding) outstanding->cancel();
}

// ----- GetRouteOverNetworkWorkerUtil

GetRouteOverNetworkWorkerUtil::GetRouteOverNetworkWorkerUtil(QObject* parent) : QObject(parent) {
    registerAutoRouteMetaType();
}

GetRouteOverNetworkWorkerUtil::~GetRouteOverNetworkWorkerUtil() {
    traceText("GetRouteOverNetworkWorkerUtil::~GetRouteOverNetworkWorkerUtil");
    // A worker still waiting for a leg stops at once instead of at its
    // time-out; its result has nowhere to go.
    if (current) current->cancel();
    if (progress) {
        progress->setParent(nullptr);
        delete progress;
        progress = nullptr;
    }
}

QWidget* GetRouteOverNetworkWorkerUtil::parentWidget() const {
    return qobject_cast<QWidget*>(parent());
}

QProgressDialog* GetRouteOverNetworkWorkerUtil::progressDialog() {
    if (!progress) {
        // Made on first use and kept for later requests. A new QProgressDialog starts a timer that
        // would show it by itself after a while; the reset stops that timer.
        progress = new QProgressDialog(parentWidget());
        // Shown only by findRoute.
        progress->reset();
        progress->hide();
    }
    return progress;
}

void GetRouteOverNetworkWorkerUtil::findRoute(const LonLatList& points, double minimumDepth, bool useOnlyDepth,
                                              double depthOffset, std::size_t pointsHeld) {
    QProgressDialog* dialog = progressDialog();
    setUpBusyProgressDialog(dialog, QString::fromLatin1(kBusyText), QString::fromLatin1(kBusyText));
    dialog->show();

    // Must come before the worker starts, since the worker builds its signed URLs from the server
    // settings.
    publishRouteTokenKey();
    auto* worker = new GetRouteOverNetworkWorker(points, minimumDepth, useOnlyDepth, depthOffset);
    worker->setTimeoutMs(AppOptions::instance().routeRequestTimeout());
    worker->setPointsHeld(pointsHeld);

    // Cancel reaches this worker only, and only while it lives; a result
    // already on its way when the user cancelled is dropped.
    const auto link = WorkerThread::create(worker);
    current = link;
    // With this object as context the handler runs on its thread, where dialogs may be touched. It
    // captures its own link, so a late result is checked against its own request's cancel state,
    // not a newer one's.
    connect(worker, &GetRouteOverNetworkWorker::routeFindingResults, this,
            [this, link](bool err, QString errMsg, AllRoutesCoordDrval1Ptr resultsV) {
                if (link->cancelled()) return;
                routeFindingResults(err, errMsg, resultsV);
            });
    const QMetaObject::Connection cancelConnection =
        connect(dialog, &QProgressDialog::canceled, this, [this, link] {
            if (link->cancelled()) return;
            link->cancel();
            emit actionCanceledByUser();
        });
    // The dialog outlives the request, so the cancel handler is removed when the worker finishes;
    // otherwise handlers of old requests would pile up on it.
    connect(worker, &GetRouteOverNetworkWorker::finished, this,
            [cancelConnection] { QObject::disconnect(cancelConnection); });
    link->start();
}

// Hides the busy dialog before any error box appears, and emits errorFindingRoute only after the
// reporter or box call has returned. Exceptions are logged and stopped here, because they must not
// pass from a slot into Qt's event loop.
void GetRouteOverNetworkWorkerUtil::routeFindingResults(bool err, QString errMsg, AllRoutesCoordDrval1Ptr resultsV) {
    try {
        if (progress && progress->isVisible()) progress->hide();
        if (err) {
            if (errorReporter) {
                errorReporter(QStringLiteral("Error"), errMsg);
            } else {
                showMessageBox(QStringLiteral("Error"), errMsg, QStringLiteral("Ok"), parentWidget(), true);
            }
            emit errorFindingRoute();
            return;
        }
        emit foundRouteBetweenPoints(resultsV);
    } catch (const std::exception& e) {
        warningLine() << "GetRouteOverNetworkWorkerUtil::routeFindingResults failed: " << e.what();
    } catch (...) {
        warningText("GetRouteOverNetworkWorkerUtil::routeFindingResults failed");
    }
}

} // namespace qov
