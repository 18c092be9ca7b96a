#pragma once

// SIGTERM and SIGINT (a logout, `kill`, Ctrl+C) brought into the event loop:
// the handler only writes the signal's number into a socket pair, and a
// QSocketNotifier on the other end calls the given function on the GUI
// thread, where the program closes its window as if the user had.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace qov {

class TerminationSignals : public QObject {
public:
    // Installs the handlers; `onSignal` receives the signal's number. One
    // object at a time; the handlers are put back on destruction.
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignal();

    std::function<void(int)> onSignal;
    QSocketNotifier* notifier = nullptr;
};

} // namespace qov
