/*
 * Carries a signal from its handler to a callback in the event loop as one byte through a socket
 * pair. The constructor makes the pair, then the notifier, then installs the handlers; the
 * destructor undoes this in reverse. The descriptors and the previous actions are file-wide
 * because a signal handler gets no object pointer.
 */
#include "launcher/termination_signals.hpp"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qov {

namespace {

// End 0 is written by the handler and end 1 read by the notifier; -1 means that no handling is set
// up.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[2];
const int kSignals[2] = {SIGTERM, SIGINT};

void onTerminationSignal(int signal) {
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (pipeEnds[0] >= 0) {
        const ssize_t written = ::write(pipeEnds[0], &number, 1);
        (void)written;
    }
    // The interrupted code may be about to read errno from its own failed call, and write can
    // change it.
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal_, QObject* parent)
    : QObject(parent), onSignal(std::move(onSignal_)) {
    if (pipeEnds[0] >= 0) {
        std::fprintf(stderr, "Termination signals are already handled.\n");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        std::perror("Termination signals cannot be handled: socketpair");
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    // A burst of signals never blocks the handler.
    ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    // Ready before the handlers go in, so a signal that arrives at once already has a reader.
    notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { readSignal(); });
    for (int i = 0; i < 2; ++i) {
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        // Lets many interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) {
            std::perror("Termination signal handler not installed");
        }
    }
}

TerminationSignals::~TerminationSignals() {
    if (pipeEnds[0] < 0) return;
    // The handlers go first, so that no signal writes to a closed descriptor, and the notifier
    // goes before the descriptor it watches.
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier;
    notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readSignal() {
    unsigned char number = 0;
    // Takes one signal per activation; bytes still waiting keep the socket readable, so the
    // notifier fires again for them.
    if (::read(pipeEnds[1], &number, 1) != 1) return;
    // The program's boundary: nothing thrown by the shutdown leaves the slot.
    try {
        if (onSignal) onSignal(int(number));
    } catch (...) {
        std::fprintf(stderr, "Shutting down on signal %d failed.\n", int(number));
    }
}

} // namespace qov
