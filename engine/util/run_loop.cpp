#include "engine/util/run_loop.hpp"

#include "engine/util/async_task.hpp"
#include "engine/util/mailbox.hpp"
#include "engine/util/message.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>

#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace navgl {
namespace util {

class RunLoop::Impl : public QObject {
public:
    using Callback = std::function<void(int, Event)>;
    using Watch = std::pair<std::unique_ptr<QSocketNotifier>, Callback>;

    ~Impl() override {
        writePoll.clear();
        readPoll.clear();
        async.reset();
        loop.reset();
    }

    void onReadEvent(int fd) { fire(readPoll, fd, Event::Read); }
    void onWriteEvent(int fd) { fire(writePoll, fd, Event::Write); }

    Type type = Type::Default;
    std::unique_ptr<QEventLoop> loop;
    std::unique_ptr<AsyncTask> async;
    std::unordered_map<int, Watch> readPoll;
    std::unordered_map<int, Watch> writePoll;

private:
    void fire(std::unordered_map<int, Watch>& poll, int fd, Event event) {
        auto it = poll.find(fd);
        if (it == poll.end()) {
            return;
        }
        // The callback may remove its own watch: call a copy.
        Callback callback = it->second.second;
        try {
            callback(fd, event);
        } catch (...) {
            actor::reportUncaughtException("watch callback");
        }
    }
};

RunLoop::RunLoop(Type type) : impl(std::make_unique<Impl>()) {
    if (type == Type::New) {
        impl->loop = std::make_unique<QEventLoop>();
    }
    impl->type = type;
    Scheduler::SetCurrent(this);
    impl->async = std::make_unique<AsyncTask>([this] { process(); });
}

RunLoop::~RunLoop() {
    Scheduler::SetCurrent(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    impl.reset();
}

RunLoop* RunLoop::Get() {
    return static_cast<RunLoop*>(Scheduler::GetCurrent());
}

LOOP_HANDLE RunLoop::getLoopHandle() {
    throw std::runtime_error("Should not be used in Qt.");
}

void RunLoop::push(std::shared_ptr<WorkTask> task) {
    // The wake-up is sent under the lock: once the loop's thread can take the
    // item (a stop, say) it may leave and destroy the loop, so nothing of the
    // loop may be touched after the lock is released.
    std::lock_guard<std::mutex> lock(mutex);
    queue.push(std::move(task));
    impl->async->send();
}

// One turn of the loop runs what is queued, then what arrived meanwhile, for
// a few rounds. A request made in a turn whose answer another thread gives at
// once (a local file source's) is then taken in the same turn: the style read
// in a turn asks for its sources' descriptions, and their answers are in
// before Qt goes on to the window's next events (its first expose and
// composition, some 50 ms on a software driver), so the frame drawn for that
// expose already asks for the tiles. The rounds are few, so an item that keeps
// posting cannot hold Qt's loop; what is left waits for the next turn, whose
// wake-up the posting already sent.
void RunLoop::process() {
    constexpr int roundsPerTurn = 4;
    for (int round = 0; round < roundsPerTurn; ++round) {
        Queue local;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::swap(local, queue);
        }
        if (local.empty()) return;
        while (!local.empty()) {
            (*local.front())();
            local.pop();
        }
    }
}

void RunLoop::runQueued() {
    try {
        process();
    } catch (...) {
        actor::reportUncaughtException("queued task");
    }
}

void RunLoop::schedule(std::weak_ptr<Mailbox> mailbox) {
    invoke([mailbox] { Mailbox::maybeReceive(mailbox); });
}

void RunLoop::run() {
    if (impl->type == Type::New) {
        impl->loop->exec();
    } else {
        QCoreApplication::exec();
    }
}

void RunLoop::runOnce() {
    if (impl->type == Type::New) {
        impl->loop->processEvents(QEventLoop::AllEvents);
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void RunLoop::stop() {
    invoke([this] {
        if (impl->type == Type::New) {
            impl->loop->exit(0);
        } else {
            QCoreApplication::exit(0);
        }
    });
}

void RunLoop::addWatch(int fd, Event event, std::function<void(int, Event)>&& callback) {
    const auto bits = static_cast<uint8_t>(event);
    if (bits & static_cast<uint8_t>(Event::Read)) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Impl* target = impl.get();
        QObject::connect(notifier.get(), &QSocketNotifier::activated, target,
                         [target](int socket) { target->onReadEvent(socket); });
        impl->readPoll[fd] = Impl::Watch(std::move(notifier), callback);
    }
    if (bits & static_cast<uint8_t>(Event::Write)) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        Impl* target = impl.get();
        QObject::connect(notifier.get(), &QSocketNotifier::activated, target,
                         [target](int socket) { target->onWriteEvent(socket); });
        impl->writePoll[fd] = Impl::Watch(std::move(notifier), callback);
    }
}

void RunLoop::removeWatch(int fd) {
    impl->writePoll.erase(fd);
    impl->readPoll.erase(fd);
}

} // namespace util
} // namespace navgl
