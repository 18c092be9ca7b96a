#pragma once

// The two managers that attach the application to the readers of the
// settings' connections: the location manager (own-ship fixes of the GPS
// connection, and a one-shot fix built on it) and the AIS manager (AIS
// messages, instrument readings and status of the AIS connection).
//
// Both live on the GUI thread. Fixes, AIS messages and instrument readings
// reach them through a hand-over (reader_handover.hpp) that keeps the fixes
// in order while the GUI is busy (a few seconds' worth) and the newest AIS
// message and reading of each kind; the status signals come queued. A
// manager keeps a weak pointer to the reader it attached to, so stop detaches
// from that very reader even after the settings changed, and start is
// idempotent: a second start neither connects twice nor opens anything.
// Stopping only detaches; the reader keeps running for its other users.
//
// A started manager takes up a changed connection at once: when the settings
// change or drop a connection, every started manager whose role now names
// another connection (or whose reader was stopped by the change) detaches
// and starts again on the settings' connection, so Follow, Rec, route
// guidance and the anchor watch go on with the new GPS, and a dropped one is
// told to the delegate as at start.

#include "app/nmea/nmea_reader_service.hpp"
#include "app/nmea/reader_handover.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QTimer;

namespace nmea {

class QOV_EXPORT LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate();
    // Degrees, metres, metres per second (altitude and speed may be NaN),
    // the time of the fix in ms since the epoch: the receiver's when its
    // sentence carries one, else when the sentence was received.
    virtual void onLocation(double longitude, double latitude, double altitude, double speed, int64_t sampleTimeMs) = 0;
    virtual void onError(QString message) = 0;
    // The connection refuses what it hears ("sentences refused: checksum
    // missing"): why no fix comes, while the connection itself works.
    virtual void onInputRefused(QString why) { (void)why; }
};

class QOV_EXPORT LocationManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// What a manager does when the settings' connections changed (see above).
class QOV_EXPORT ConnectionChangeListener {
public:
    virtual ~ConnectionChangeListener();
    virtual void takeUpChangedConnection() = 0;
};

class QOV_EXPORT LocationManagerImpl : public LocationManager,
                                      public ConnectionChangeListener,
                                      private HandoverReceiver {
    Q_OBJECT
public:
    explicit LocationManagerImpl(LocationManagerDelegate* delegate);
    ~LocationManagerImpl() override;
    void start() override;
    void stop() override;
    bool isAttached() const { return !reader_.expired(); }
    // The reader it listens to, null while none.
    NmeaReaderService* attachedReader() const { return reader_.lock().get(); }
    void takeUpChangedConnection() override;

public slots:
    void readerIsAlive(int currentConnectionStatus);
    void connectionError(int errorType, QString message);
    void connectionSuccessful();
    void gpsLocationReceived(double longitude, double latitude, double altitude, double speed, qint64 fixTimeMs);
    void inputRefused(QString why);

    const ReaderHandover& handover() const { return handover_; }

private:
    void takeFix(const HandedFix& fix) override;
    void takeAisMessages(const std::vector<AisMsgSharedPtr>&) override {} // attached for fixes only
    void takeInstruments(InstrumentsDataSharedPtr) override {}

    void detach();

    LocationManagerDelegate* delegate_;
    std::weak_ptr<NmeaReaderService> reader_;
    ReaderHandover handover_;
    QString attachedKey_;
    bool started_ = false;
};

// One fix of the GPS connection, or an error, or a time-out. Connect to
// currentLocationIsAvailable before start; it is emitted once.
class QOV_EXPORT GetCurrentLocation : public QObject, public LocationManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 300000;
    explicit GetCurrentLocation(QObject* parent = nullptr, int timeoutMs = kTimeoutMs);
    ~GetCurrentLocation() override;
    void start();
    void cancel();

    void onLocation(double longitude, double latitude, double altitude, double speed, int64_t sampleTimeMs) override;
    void onError(QString message) override;

signals:
    void currentLocationIsAvailable(double longitude, double latitude, double altitude, double speed,
                                    qlonglong sampleTime, bool err, QString errorMessage);

public slots:
    void gpsTimedOut();

private:
    bool finish();

    LocationManagerImpl* manager_ = nullptr;
    QTimer* timer_ = nullptr;
    int timeoutMs_;
    bool answered_ = false;
};

class QOV_EXPORT AisManagerDelegate {
public:
    virtual ~AisManagerDelegate();
    virtual void onAisMessage(AisMsgSharedPtr message) = 0;
    virtual void onConnectionStatus(int status) = 0;
    virtual void onConnectionError(QString message) = 0;
    virtual void onInstrumentsData(InstrumentsDataSharedPtr data) = 0;
    // Data arrives on the connection (its input started, or came back after
    // a silence or a receive failure), whether or not it decodes.
    virtual void onDataArrived() {}
    // The connection refuses what it hears ("sentences refused: checksum
    // missing"), as LocationManagerDelegate::onInputRefused.
    virtual void onInputRefused(QString why) { (void)why; }
};

class QOV_EXPORT AisManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class QOV_EXPORT AisManagerImpl : public AisManager, public ConnectionChangeListener, private HandoverReceiver {
    Q_OBJECT
public:
    explicit AisManagerImpl(AisManagerDelegate* delegate);
    ~AisManagerImpl() override;
    // Does nothing once stopped: the delegate does not come back.
    void start() override;
    void stop() override;
    bool isAttached() const { return !reader_.expired(); }
    // The reader it listens to, null while none.
    NmeaReaderService* attachedReader() const { return reader_.lock().get(); }
    void takeUpChangedConnection() override;

public slots:
    void readerIsAlive(int currentConnectionStatus);
    void connectionError(int errorType, QString message);
    void connectionSuccessful();
    void aisMessageReceived(AisMsgSharedPtr aisMessge);
    void rawInstrumentsDataReceived(InstrumentsDataSharedPtr instrData);
    void inputRefused(QString why);

    const ReaderHandover& handover() const { return handover_; }

private:
    void takeFix(const HandedFix&) override {} // attached for AIS and instruments only
    void takeAisMessages(const std::vector<AisMsgSharedPtr>& messages) override;
    void takeInstruments(InstrumentsDataSharedPtr data) override;

    void detach();

    AisManagerDelegate* delegate_;
    std::weak_ptr<NmeaReaderService> reader_;
    ReaderHandover handover_;
    QString attachedKey_;
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace nmea
