#pragma once

// Shared pieces of the connection tests: the application object, waiting
// with events processed, a thread-safe record of a reader's signals, a reader
// running on a thread of its own, and short waits for the loops.

#include "tests/support/wait.hpp"
#include "app/nmea/nmea_connection_readers.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <mutex>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nmeatest {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "nmea_io_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                              : new QCoreApplication(argc, argv);
    return *a;
}

// The shared wait, once the application is there. Its bound only ends a
// run that failed: a sanitised build on a loaded machine may take seconds
// for a reader's reopen.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    app();
    return qovtest::waitFor(done, ms);
}

inline nmea::ReaderTimings fastTimings() {
    nmea::ReaderTimings t;
    t.failedOpenPauseMs = 200;
    t.serialWaitMs = 200;
    t.receiveTimeoutMs = 100;
    t.tcpConnectTimeoutMs = 1000;
    t.tcpIdlePauseMs = 50;
    t.tcpIdlePassesBeforeReconnect = 3;
    t.udpSilenceMs = 400;
    t.udpSenderIdlePauseMs = 50;
    t.writeTimeoutMs = 500;
    return t;
}

// Every signal of a reader, recorded on the reader's thread.
struct Recorder {
    mutable std::mutex mutex;
    std::vector<std::string> errors;   // "code text"
    std::vector<int> statuses;
    std::atomic<int> fixes{0}, aisMessages{0}, instruments{0}, successes{0}, finished{0};
    std::atomic<int64_t> lines{0};
    std::vector<std::string> diagnostics;
    // The order the reader told its signals in: 'S' connectionSuccessful,
    // 'F' a fix, the code's digit for an error.
    std::string order;

    void attach(nmea::NmeaReaderService* r) {
        using R = nmea::NmeaReaderService;
        QObject::connect(r, &R::connectionError, r, [this](int code, QString text) {
            std::lock_guard<std::mutex> l(mutex);
            errors.push_back(std::to_string(code) + " " + text.toStdString());
            order += std::to_string(code);
        }, Qt::DirectConnection);
        QObject::connect(r, &R::readerIsAlive, r, [this](int s) {
            std::lock_guard<std::mutex> l(mutex);
            statuses.push_back(s);
        }, Qt::DirectConnection);
        QObject::connect(r, &R::gpsLocationReceived, r, [this](double, double, double, double) {
            std::lock_guard<std::mutex> l(mutex);
            order += 'F';
            ++fixes;
        }, Qt::DirectConnection);
        QObject::connect(r, &R::aisMessageReceived, r, [this](AisMsgSharedPtr) { ++aisMessages; },
                         Qt::DirectConnection);
        QObject::connect(r, &R::rawInstrumentsDataReceived, r, [this](InstrumentsDataSharedPtr) { ++instruments; },
                         Qt::DirectConnection);
        QObject::connect(r, &R::connectionSuccessful, r, [this] {
            std::lock_guard<std::mutex> l(mutex);
            order += 'S';
            ++successes;
        }, Qt::DirectConnection);
        QObject::connect(r, &R::finished, r, [this] { ++finished; }, Qt::DirectConnection);
        r->setDiagnosticSink([this](const std::string& l) {
            std::lock_guard<std::mutex> lock(mutex);
            diagnostics.push_back(l);
        });
    }
    std::vector<std::string> errorList() const {
        std::lock_guard<std::mutex> l(mutex);
        return errors;
    }
    size_t errorCount() const {
        std::lock_guard<std::mutex> l(mutex);
        return errors.size();
    }
    bool hasError(const std::string& e) const {
        std::lock_guard<std::mutex> l(mutex);
        for (const auto& x : errors)
            if (x == e) return true;
        return false;
    }
    std::string signalOrder() const {
        std::lock_guard<std::mutex> l(mutex);
        return order;
    }
    std::vector<int> statusList() const {
        std::lock_guard<std::mutex> l(mutex);
        return statuses;
    }
};

// A reader on a thread of its own; stopped and joined on destruction.
template <class Reader> struct Running {
    template <class... Args> explicit Running(Args&&... args) : reader(new Reader(std::forward<Args>(args)...)) {
        reader->setConnectionDiagnosticSink([](const std::string&) {});
        recorder.attach(reader);
    }
    void start() {
        Reader* r = reader;
        thread.reset(QThread::create([r] { r->doWork(); }));
        reader->moveToThread(thread.get());
        thread->start();
    }
    ~Running() {
        reader->requestStop();
        if (thread) thread->wait();
        delete reader;
    }
    Reader* reader;
    Recorder recorder;
    std::unique_ptr<QThread> thread;
};

} // namespace nmeatest
