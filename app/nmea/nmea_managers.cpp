/*
 * Links the readers of the configured GPS and AIS connections to delegates, through two managers
 * that share one set of attach and detach helpers. A started manager looks up its connection in
 * the settings, attaches to the reader for it, and then passes on what comes by signal or through
 * the handover, testing its delegate for null before each call. Both managers enter a
 * mutex-guarded list when constructed and leave it when destroyed; a settings change walks that
 * list and makes started managers attach anew where needed. The one-shot fix owns a location
 * manager and is its delegate, racing it against a timer.
 */
#include "app/nmea/nmea_managers.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/nmea_connection.hpp"

#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/nmea_settings.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

namespace nmea {

namespace {
// The reader of `c`, or the reason there is none.
std::shared_ptr<NmeaReaderService> readerOf(const NmeaConnectionSummary& c, QString& error) {
    return startNmeaService(c.type, c.address, c.portOrBaud, c.openMode, &error);
}

// The open mode is no part of the key, so a change of that alone does not make a live reader count
// as another connection's.
QString keyOf(const NmeaConnectionSummary& c) { return nmeaServiceKey(c.type, c.address, c.portOrBaud); }

// What a manager holds of the reader it is attached to.
struct Attachment {
    // References to the manager's own members: the helpers write through them, so an Attachment is
    // built for one call and must not outlive the manager.
    std::weak_ptr<NmeaReaderService>& reader;
    ReaderHandover& handover;
    QString& key;
};

// A shared reader that told a lasting failure (a UDP silence) before this
// manager attached: the manager hears it as if it had been listening, on the
// next turn of the event loop, unless it has left that reader by then.
template <class Manager>
void tellStandingError(Manager* manager, const std::shared_ptr<NmeaReaderService>& reader) {
    // A negative code means that no error stands.
    const NmeaReaderService::StandingError e = reader->standingError();
    if (e.code < 0) return;
    // The queued call holds the reader weakly, so waiting in the event loop does not prolong its
    // life.
    std::weak_ptr<NmeaReaderService> weak = reader;
    QMetaObject::invokeMethod(
        manager,
        [manager, weak, e] {
            const auto now = weak.lock();
            if (now && manager->attachedReader() == now.get()) manager->connectionError(e.code, e.text);
        },
        Qt::QueuedConnection);
}

// Attaches the manager to the reader of `c`: the reader's signals to the
// manager's slots, its data of `kinds` through the handover. False, with the
// reason in `error`, when there is no reader.
template <class Manager>
bool attachReader(Manager* manager, const NmeaConnectionSummary& c, int kinds, Attachment a, QString& error) {
    // This shared pointer keeps the reader alive until the attachment is complete; afterwards the
    // manager has only its weak one.
    auto reader = readerOf(c, error);
    // Nothing is connected or stored yet, so the manager's reader stays expired and a later start
    // can try again.
    if (!reader) return false;
    NmeaReaderService* r = reader.get();
    QObject::connect(r, &NmeaReaderService::connectionError, manager, &Manager::connectionError);
    QObject::connect(r, &NmeaReaderService::connectionSuccessful, manager, &Manager::connectionSuccessful);
    QObject::connect(r, &NmeaReaderService::readerIsAlive, manager, &Manager::readerIsAlive);
    a.handover.attach(r, kinds);
    QObject::connect(r, &NmeaReaderService::inputRefused, manager, &Manager::inputRefused);
    a.reader = reader;
    a.key = keyOf(c);
    // Asked only after the signals are connected: asked before, it could miss an error that arose
    // between the two steps.
    tellStandingError(manager, reader);
    return true;
}

// Removes only the connections from this reader to this manager, so others listening to the shared
// reader are untouched. If the reader is already gone, Qt has dropped its connections, and only
// the handover, pointer and key are left to clear. It may be called while nothing is attached.
void detachReader(QObject* manager, Attachment a) {
    a.handover.detach();
    if (auto reader = a.reader.lock()) QObject::disconnect(reader.get(), nullptr, manager, nullptr);
    a.reader.reset();
    a.key.clear();
}

// True while the attached reader runs and serves the connection `c`.
bool attachedToLiveReaderOf(const Attachment& a, const NmeaConnectionSummary& c) {
    // A live pointer is not enough: a reader asked to stop can still exist while someone holds it,
    // and a running one may serve the former connection.
    const auto reader = a.reader.lock();
    return reader && !reader->isStopRequested() && a.key == keyOf(c);
}

// The managers alive now. The settings change on the GUI thread, where the
// managers live, so the change is taken up in the setter's call.
std::mutex& listenersMutex() {
    static std::mutex m;
    return m;
}
// Touch the list only with listenersMutex() held. It holds QObject pointers because QPointer can
// watch those; the listener interface is found by dynamic_cast.
std::vector<QObject*>& listeners() {
    static std::vector<QObject*> l;
    return l;
}

void takeUpChangedConnections() {
    // The list is copied under the lock and walked without it. A delegate may create or delete
    // managers, which calls listen or unlisten, and these lock the same non-recursive mutex.
    std::vector<QPointer<QObject>> now;
    {
        std::lock_guard<std::mutex> lock(listenersMutex());
        for (QObject* o : listeners()) now.emplace_back(o);
    }
    // A delegate told of a dropped connection may delete other managers:
    // each is looked at only while it still exists.
    for (const QPointer<QObject>& o : now)
        if (auto* l = dynamic_cast<ConnectionChangeListener*>(o.data()))
            qov::callGuarded("takeUpChangedConnection", [&] { l->takeUpChangedConnection(); });
}

// The settings hook is installed with the first manager and stays for good; with no managers left
// it walks an empty list.
void listen(QObject* manager) {
    static std::once_flag once;
    std::call_once(once, [] { qov::setNmeaConnectionChangedFunction(takeUpChangedConnections); });
    std::lock_guard<std::mutex> lock(listenersMutex());
    listeners().push_back(manager);
}

void unlisten(QObject* manager) {
    std::lock_guard<std::mutex> lock(listenersMutex());
    auto& l = listeners();
    l.erase(std::remove(l.begin(), l.end(), manager), l.end());
}

} // namespace

LocationManagerDelegate::~LocationManagerDelegate() = default;
AisManagerDelegate::~AisManagerDelegate() = default;
ConnectionChangeListener::~ConnectionChangeListener() = default;

// ---------------------------------------------------------------- location

LocationManagerImpl::LocationManagerImpl(LocationManagerDelegate* delegate)
    : delegate_(delegate), handover_(this, this) {
    listen(this);
}

LocationManagerImpl::~LocationManagerImpl() {
    unlisten(this);
    qov::traceText("LocationManagerImpl::~LocationManagerImpl()");
}

void LocationManagerImpl::start() {
    if (!reader_.expired()) return;
    // Set before the connection is looked up, so a start that finds none, or gets no reader, still
    // counts: the next settings change tries again.
    started_ = true;
    const NmeaConnectionSummary c = gpsConnection();
    // Type -1 stands for no connection set up. The delegate hears of it inside this call, before
    // start returns.
    if (c.type == -1) {
        if (delegate_) delegate_->onError(QStringLiteral("GPS provider has not been setup. Please set it in settings."));
        return;
    }
    QString error;
    if (!attachReader(this, c, ReaderHandover::Fixes, {reader_, handover_, attachedKey_}, error) && delegate_)
        delegate_->onError(error);
}

void LocationManagerImpl::detach() { detachReader(this, {reader_, handover_, attachedKey_}); }

// Clearing started_ keeps a later settings change from attaching again. The delegate is kept, so
// this manager can be started once more.
void LocationManagerImpl::stop() {
    started_ = false;
    detach();
}

void LocationManagerImpl::takeUpChangedConnection() {
    if (!started_) return;
    if (attachedToLiveReaderOf({reader_, handover_, attachedKey_}, gpsConnection())) return;
    // The order matters: start returns at once while reader_ is alive, so without the detach the
    // manager would stay on the old reader.
    detach();
    start();
}

// Empty, but attachReader connects these signals for either manager, so both slots must exist.
void LocationManagerImpl::readerIsAlive(int) {}
void LocationManagerImpl::connectionSuccessful() {}

void LocationManagerImpl::connectionError(int errorType, QString message) {
    qov::callGuarded("LocationManagerImpl::connectionError", [&] {
        if (errorType != UdpReceiveError && delegate_) delegate_->onError(message);
    });
}

void LocationManagerImpl::gpsLocationReceived(double longitude, double latitude, double altitude, double speed,
                                              qint64 fixTimeMs) {
    qov::callGuarded("LocationManagerImpl::gpsLocationReceived", [&] {
        if (delegate_) delegate_->onLocation(longitude, latitude, altitude, speed, int64_t(fixTimeMs));
    });
}

// Fixes come this way from the handover; attachReader connects no signal for them.
void LocationManagerImpl::takeFix(const HandedFix& f) {
    gpsLocationReceived(f.longitude, f.latitude, f.altitude, f.speed, f.fixTimeMs);
}

void LocationManagerImpl::inputRefused(QString why) {
    qov::callGuarded("LocationManagerImpl::inputRefused", [&] {
        if (delegate_) delegate_->onInputRefused(why);
    });
}

// ---------------------------------------------------------------- one-shot fix

GetCurrentLocation::GetCurrentLocation(QObject* parent, int timeoutMs) : QObject(parent), timeoutMs_(timeoutMs) {}

GetCurrentLocation::~GetCurrentLocation() {
    qov::traceText("GetCurrentLocation::~GetCurrentLocation()");
    if (manager_) {
        // The manager has no parent, so it is released here. Deletion is deferred because this
        // destructor may run in a slot of currentLocationIsAvailable, with a method of the manager
        // still on the stack.
        manager_->stop();
        manager_->deleteLater();
    }
}

void GetCurrentLocation::start() {
    // manager_ is never reset, so an object serves one request: a second start does nothing, even
    // after the answer.
    if (manager_) return;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(timeoutMs_);
    connect(timer_, &QTimer::timeout, this, &GetCurrentLocation::gpsTimedOut);
    manager_ = new LocationManagerImpl(this);
    // The timer runs first because the manager's start can report an error at once, and finish
    // then stops the timer. Started afterwards, it would run on past the answer.
    timer_->start();
    manager_->start();
}

// The one gate for a fix, an error and the time-out: true for the first of them only. The flag is
// set before the caller emits, so an answer arriving during the signal is turned away.
bool GetCurrentLocation::finish() {
    if (manager_) {
        timer_->stop();
        manager_->stop();
    }
    // Fixes already on their way when the first one arrived answer nothing.
    if (answered_) return false;
    answered_ = true;
    return true;
}

void GetCurrentLocation::onLocation(double longitude, double latitude, double altitude, double speed,
                                    int64_t sampleTimeMs) {
    if (finish()) emit currentLocationIsAvailable(longitude, latitude, altitude, speed, sampleTimeMs, false, QString());
}

void GetCurrentLocation::onError(QString message) {
    // NaN keeps a failure from looking like a position at 0, 0; receivers should test err first,
    // as the sample time is 0 too.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (finish()) emit currentLocationIsAvailable(nan, nan, nan, nan, 0, true, message);
}

void GetCurrentLocation::gpsTimedOut() {
    qov::callGuarded("GetCurrentLocation::gpsTimedOut",
            [&] { onError(QStringLiteral("GPS Timeout: Unable to get GPS fix within timeout")); });
}

// Ends the request without a signal. As answered_ is set even when nothing was started, no answer
// is emitted after this.
void GetCurrentLocation::cancel() {
    if (manager_) {
        timer_->stop();
        manager_->stop();
    }
    answered_ = true;
}

// ---------------------------------------------------------------- AIS

AisManagerImpl::AisManagerImpl(AisManagerDelegate* delegate) : delegate_(delegate), handover_(this, this) {
    listen(this);
}

AisManagerImpl::~AisManagerImpl() {
    unlisten(this);
    qov::traceText("AisManagerImpl::~AisManagerImpl()");
}

void AisManagerImpl::start() {
    if (stopped_ || !reader_.expired()) return;
    started_ = true;
    const NmeaConnectionSummary c = aisConnection();
    if (c.type == -1) {
        if (delegate_)
            delegate_->onConnectionError(
                QStringLiteral("AIS/NMEA provider has not been setup. Please set it in settings."));
        return;
    }
    QString error;
    // Fixes are not asked for, which is why this manager's takeFix is empty.
    if (!attachReader(this, c, ReaderHandover::AisMessages | ReaderHandover::Instruments,
                      {reader_, handover_, attachedKey_}, error) &&
        delegate_)
        delegate_->onConnectionError(error);
}

void AisManagerImpl::detach() { detachReader(this, {reader_, handover_, attachedKey_}); }

void AisManagerImpl::stop() {
    // Cleared first, so that calls already queued when the manager stops find no delegate. Unlike
    // the location manager's, this stop is final.
    delegate_ = nullptr;
    stopped_ = true;
    detach();
}

void AisManagerImpl::takeUpChangedConnection() {
    // stop leaves started_ set, so stopped_ has to be tested as well.
    if (!started_ || stopped_) return;
    if (attachedToLiveReaderOf({reader_, handover_, attachedKey_}, aisConnection())) return;
    detach();
    start();
}

void AisManagerImpl::readerIsAlive(int status) {
    qov::callGuarded("AisManagerImpl::readerIsAlive", [&] {
        if (delegate_) delegate_->onConnectionStatus(status);
    });
}

void AisManagerImpl::connectionError(int errorType, QString message) {
    qov::callGuarded("AisManagerImpl::connectionError", [&] {
        if (errorType != UdpReceiveError && delegate_) delegate_->onConnectionError(message);
    });
}

void AisManagerImpl::connectionSuccessful() {
    qov::callGuarded("AisManagerImpl::connectionSuccessful", [&] {
        if (delegate_) delegate_->onDataArrived();
    });
}

void AisManagerImpl::inputRefused(QString why) {
    qov::callGuarded("AisManagerImpl::inputRefused", [&] {
        if (delegate_) delegate_->onInputRefused(why);
    });
}

void AisManagerImpl::aisMessageReceived(AisMsgSharedPtr message) {
    qov::callGuarded("AisManagerImpl::aisMessageReceived", [&] {
        if (delegate_) delegate_->onAisMessage(message);
    });
}

void AisManagerImpl::rawInstrumentsDataReceived(InstrumentsDataSharedPtr data) {
    qov::callGuarded("AisManagerImpl::rawInstrumentsDataReceived", [&] {
        if (delegate_) delegate_->onInstrumentsData(data);
    });
}

// Delivers in the order given. The delegate is looked up anew for each message: if it stops the
// manager during the third of five, the last two go nowhere.
void AisManagerImpl::takeAisMessages(const std::vector<AisMsgSharedPtr>& messages) {
    for (const AisMsgSharedPtr& m : messages) aisMessageReceived(m);
}

void AisManagerImpl::takeInstruments(InstrumentsDataSharedPtr data) { rawInstrumentsDataReceived(std::move(data)); }

} // namespace nmea
