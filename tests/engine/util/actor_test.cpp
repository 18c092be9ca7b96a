/*
 * Tests message passing from the bottom up: mailboxes, then actors and their references, then the
 * thread pool and the names its threads carry. Where the exact number of requests matters, a
 * scheduler drained by hand makes each receive a step the test takes itself. Where blocking or
 * real parallel running matters, a thread pool is combined with gates: one reports that a message
 * has begun, another keeps it running until the test has set up its case. Pools of one thread make
 * the order of requests predictable, so a later message can prove that an earlier request was
 * dealt with.
 */
#include "engine/base/freed_memory.hpp"
#include "engine/util/actor.hpp"
#include "engine/util/log.hpp"
#include "engine/util/mailbox.hpp"
#include "engine/util/message.hpp"
#include "engine/util/scheduler.hpp"
#include "engine/util/thread.hpp"
#include "engine/util/thread_pool.hpp"

#include "tests/support/resident_pages.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace navgl;
using namespace std::chrono_literals;

namespace {

// A scheduler that only records its requests; the test drains them by hand.
class ManualScheduler : public Scheduler {
public:
    // This scheduler does not make itself current; mailboxes and actors receive it through their
    // constructors.
    void schedule(std::weak_ptr<Mailbox> mailbox) override {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(std::move(mailbox));
    }
    std::size_t pending() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }
    // Answers one request; false when there was none.
    bool runOne() {
        std::weak_ptr<Mailbox> next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (requests.empty()) {
                return false;
            }
            // The request is taken out under the lock but answered after it is released. A mailbox
            // with messages left schedules itself again from inside the receive, which would
            // otherwise lock the same mutex twice.
            next = requests.front();
            requests.pop_front();
        }
        Mailbox::maybeReceive(next);
        return true;
    }
    // Also answers requests that arrive during the draining, and counts those whose mailbox is
    // gone or closed. A message that kept pushing new ones would keep this loop from ending.
    std::size_t runAll() {
        std::size_t n = 0;
        while (runOne()) {
            ++n;
        }
        return n;
    }

private:
    std::mutex mutex;
    std::deque<std::weak_ptr<Mailbox>> requests;
};

// A message that records its run and its destruction.
class Probe : public Message {
public:
    // The log is held by reference and written without a lock, so it must outlive the message, and
    // probes sharing one must not run at the same time.
    Probe(std::vector<int>& log_, int id_, std::atomic<int>* destroyed_ = nullptr,
          std::function<void()> body_ = {})
        : log(log_), id(id_), destroyed(destroyed_), body(std::move(body_)) {}
    // Counts whether or not the message ran. A destroyed count without a matching log entry
    // therefore means the message was dropped.
    ~Probe() override {
        if (destroyed) {
            ++*destroyed;
        }
    }
    void operator()() override {
        // The id is logged before the body runs, so a body that closes its own mailbox has already
        // left its mark.
        log.push_back(id);
        if (body) {
            body();
        }
    }

private:
    std::vector<int>& log;
    int id;
    std::atomic<int>* destroyed;
    std::function<void()> body;
};

// A one-shot gate between threads.
class Gate {
public:
    // The flag stays set, so a waiter that arrives late returns at once. Notifying under the lock
    // keeps a waiter from returning, and perhaps destroying the gate, before notify_all has
    // finished.
    void open() {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return opened; });
    }
    // Gives the state of the flag when the wait ends, so false means the gate was still shut at
    // the timeout.
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool opened = false;
};

class CapturingObserver : public Log::Observer {
public:
    // The vector belongs to the test and must outlive the observer. Only messages of error
    // severity are stored in it.
    explicit CapturingObserver(std::vector<std::string>& out_) : out(out_) {}
    bool onRecord(EventSeverity severity, Event, int64_t, const std::string& msg) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (severity == EventSeverity::Error) {
            out.push_back(msg);
        }
        return true;
    }

private:
    std::mutex mutex;
    std::vector<std::string>& out;
};

} // namespace

TEST(Mailbox, OneSchedulingPerMessageInPushOrder) {
    ManualScheduler scheduler;
    auto mailbox = std::make_shared<Mailbox>(scheduler);
    std::vector<int> log;
    for (int i = 1; i <= 3; ++i) {
        mailbox->push(std::make_unique<Probe>(log, i));
    }
    // Only a push into an empty queue asks for scheduling, so three pushes leave one request. Each
    // receive then runs one message and asks again if others remain.
    EXPECT_EQ(scheduler.pending(), 1u);
    EXPECT_TRUE(log.empty());

    EXPECT_TRUE(scheduler.runOne());
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(scheduler.pending(), 1u); // the receive asked for the next one

    // Messages 2 and 3 need one request each. The receive of 3 leaves the queue empty and makes no
    // further request, which is why nothing is pending below.
    EXPECT_EQ(scheduler.runAll(), 2u);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(scheduler.pending(), 0u);

    // Empty again: the next push makes a new request itself.
    mailbox->push(std::make_unique<Probe>(log, 4));
    EXPECT_EQ(scheduler.pending(), 1u);
}

TEST(Mailbox, InterleavesMailboxesInSchedulingOrder) {
    ManualScheduler scheduler;
    auto a = std::make_shared<Mailbox>(scheduler);
    auto b = std::make_shared<Mailbox>(scheduler);
    std::vector<int> log;
    a->push(std::make_unique<Probe>(log, 1));
    a->push(std::make_unique<Probe>(log, 2));
    b->push(std::make_unique<Probe>(log, 10));
    b->push(std::make_unique<Probe>(log, 20));
    scheduler.runAll();
    // The requests start as a, b. After message 1, a queues again behind b, so 10 comes next; then
    // b queues behind a, which gives 2 and 20.
    EXPECT_EQ(log, (std::vector<int>{1, 10, 2, 20}));
}

TEST(Mailbox, PushAfterCloseDestroysMessageUnrun) {
    ManualScheduler scheduler;
    auto mailbox = std::make_shared<Mailbox>(scheduler);
    std::vector<int> log;
    std::atomic<int> destroyed{0};
    mailbox->close();
    mailbox->push(std::make_unique<Probe>(log, 1, &destroyed));
    // The message is already destroyed when push returns, and no request was made for it.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(scheduler.pending(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST(Mailbox, CloseFromInsideMessageStopsTheRest) {
    ManualScheduler scheduler;
    auto mailbox = std::make_shared<Mailbox>(scheduler);
    std::vector<int> log;
    std::atomic<int> destroyed{0};
    // A raw pointer, because a message holding a shared_ptr to the mailbox that queues it would
    // form an ownership cycle.
    Mailbox* raw = mailbox.get();
    // Here close() is called on the thread that is in the middle of the receive, so it must not
    // wait for the running message as it does when called from another thread.
    mailbox->push(std::make_unique<Probe>(log, 1, &destroyed, [raw] { raw->close(); }));
    mailbox->push(std::make_unique<Probe>(log, 2, &destroyed));
    mailbox->push(std::make_unique<Probe>(log, 3, &destroyed));
    scheduler.runAll();
    EXPECT_EQ(log, (std::vector<int>{1}));
    // Only the message that ran is gone. Closing stops messages 2 and 3 from running but leaves
    // them in the queue.
    EXPECT_EQ(destroyed, 1);
    mailbox.reset(); // queued messages go with the mailbox, unrun
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST(Mailbox, MaybeReceiveOfDestroyedMailboxDoesNothing) {
    ManualScheduler scheduler;
    std::vector<int> log;
    {
        auto mailbox = std::make_shared<Mailbox>(scheduler);
        mailbox->push(std::make_unique<Probe>(log, 1));
    }
    // The scheduler's weak pointer outlived the mailbox, so there is a request to answer but
    // nothing behind it.
    EXPECT_EQ(scheduler.pending(), 1u);
    scheduler.runAll();
    EXPECT_TRUE(log.empty());
}

TEST(Mailbox, CloseFromAnotherThreadWaitsForRunningMessage) {
    ThreadPool pool(1);
    auto mailbox = std::make_shared<Mailbox>(pool);
    std::vector<int> log;
    Gate started, release;
    std::atomic<bool> messageDone{false};
    mailbox->push(std::make_unique<Probe>(log, 1, nullptr, [&] {
        started.open();
        release.wait();
        messageDone = true;
    }));
    mailbox->push(std::make_unique<Probe>(log, 2));
    started.wait();

    std::atomic<bool> closed{false};
    // Closing needs a thread of its own: the test thread has to open the release gate while the
    // close is still blocked.
    std::thread closer([&] {
        mailbox->close();
        closed = true;
    });
    std::this_thread::sleep_for(50ms); // nothing may unblock the close within the period
    // A slow machine cannot make this fail: if the closer has not even started, the flag is still
    // false. The sleep only gives a close that fails to wait the time to show itself.
    EXPECT_FALSE(closed); // still blocked by the running message
    release.open();
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(messageDone);
    // Message 2 may have slipped in between message 1 and the close; after the
    // close nothing more runs.
    std::atomic<int> destroyed{0};
    mailbox->push(std::make_unique<Probe>(log, 3, &destroyed));
    EXPECT_EQ(destroyed, 1);
    pool.schedule(mailbox); // a stray request finds the mailbox closed
    // The pool's one worker takes requests in order: once a later one has
    // run, the stray one has been taken.
    Gate strayTaken;
    std::vector<int> unused;
    auto later = std::make_shared<Mailbox>(pool);
    later->push(std::make_unique<Probe>(unused, 0, nullptr, [&] { strayTaken.open(); }));
    ASSERT_TRUE(strayTaken.waitFor(10s));
    mailbox.reset();
    // The log needs no lock here. Its entries were written on the one worker before strayTaken was
    // opened there, and the wait on that gate makes them visible to this thread.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), 1);
    EXPECT_LE(log.size(), 2u);
    EXPECT_EQ(std::count(log.begin(), log.end(), 3), 0);
}

TEST(Mailbox, PushWhileReceivingOnAnotherThread) {
    ThreadPool pool(1);
    auto mailbox = std::make_shared<Mailbox>(pool);
    std::mutex logMutex;
    std::vector<int> log;
    Gate started, release;
    // The test thread reads this log while the worker is alive, so access goes through a mutex.
    auto record = [&](int id) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(id);
    };
    // Probe appends its own id without a lock, so it gets a vector nobody reads and record() keeps
    // the real order.
    std::vector<int> unused;
    mailbox->push(std::make_unique<Probe>(unused, 0, nullptr, [&] {
        record(1);
        started.open();
        release.wait();
    }));
    started.wait();
    // The queue was emptied by the running receive: this push schedules anew.
    mailbox->push(std::make_unique<Probe>(unused, 0, nullptr, [&] { record(2); }));
    release.open();
    std::promise<void> done;
    // Goes into the same mailbox behind the other two, so once the promise is set both have been
    // recorded.
    mailbox->push(std::make_unique<Probe>(unused, 0, nullptr, [&] { done.set_value(); }));
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

namespace {

class Counter {
public:
    // The actor passes a reference to itself ahead of the arguments given to it, so
    // Actor<Counter>(scheduler, 5) arrives here with start_ as 5.
    Counter(ActorRef<Counter>, int start_) : value(start_) {}
    void add(int n) { value += n; }
    int get() { return value; }
    std::string echo(std::string text) { return text + "!"; }
    void fail() { throw std::runtime_error("counter failed"); }
    int failWithResult() { throw std::runtime_error("no result"); }
    // Takes pointers because a Gate holds a mutex and cannot be copied. Both gates must live until
    // the call returns.
    void block(Gate* started, Gate* release) {
        started->open();
        release->wait();
    }
    int value;
};

} // namespace

TEST(Actor, InvokeAndAskThroughOwnScheduler) {
    ManualScheduler scheduler;
    Actor<Counter> actor(scheduler, 5);
    actor.invoke(&Counter::add, 2);
    ActorRef<Counter> ref = actor.self();
    ref.invoke(&Counter::add, 3);
    auto future = ref.ask(&Counter::get);
    auto echo = ref.ask(&Counter::echo, std::string("hi"));
    // Must come before the futures are read: this thread is the only one that runs the messages,
    // so get() would otherwise wait forever. The sum is 5 + 2 + 3 = 10.
    scheduler.runAll();
    EXPECT_EQ(future.get(), 10);
    EXPECT_EQ(echo.get(), "hi!");
}

TEST(Actor, ReferenceOutlivesActor) {
    ManualScheduler scheduler;
    auto actor = std::make_unique<Actor<Counter>>(scheduler, 0);
    ActorRef<Counter> ref = actor->self();
    actor.reset();
    // Clears requests left from the actor's lifetime, so that the count below speaks only of the
    // invoke.
    scheduler.runAll();

    ref.invoke(&Counter::add, 1); // dropped without notice
    EXPECT_EQ(scheduler.pending(), 0u);

    auto future = ref.ask(&Counter::get);
    // The answer must be there without any draining, since no mailbox is left that could deliver
    // it.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    try {
        future.get();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Actor has gone away");
    }
}

TEST(Actor, AskIntoClosedMailboxBreaksThePromise) {
    ManualScheduler scheduler;
    auto mailbox = std::make_shared<Mailbox>(scheduler);
    struct Plain {
        int get() { return 1; }
    } plain;
    // A reference can be built from any object and a mailbox, without an Actor. That lets the test
    // close the mailbox while the object and the mailbox both still exist.
    ActorRef<Plain> ref(plain, mailbox);
    mailbox->close();
    // The closed mailbox destroys the message, and with it the promise it carries. A promise
    // destroyed without a value reports broken_promise, unlike the runtime_error of an actor that
    // is gone.
    auto future = ref.ask(&Plain::get);
    try {
        future.get();
        FAIL() << "expected a future error";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

TEST(Actor, ExceptionsDoNotEscapeMessages) {
    std::vector<std::string> errors;
    Log::setObserver(std::make_unique<CapturingObserver>(errors));
    ManualScheduler scheduler;
    Actor<Counter> actor(scheduler, 0);
    auto ref = actor.self();
    ref.invoke(&Counter::fail);
    ref.invoke(&Counter::add, 4);
    auto failed = ref.ask(&Counter::failWithResult);
    auto value = ref.ask(&Counter::get);
    scheduler.runAll();
    // The observer writes into errors, so it is removed before the vector is examined.
    Log::removeObserver();

    EXPECT_EQ(value.get(), 4); // the mailbox kept running
    // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
    // type.
    EXPECT_THROW(
        {
            try {
                failed.get();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "no result");
                throw;
            }
        },
        std::runtime_error);
    ASSERT_EQ(errors.size(), 1u); // logged once, the ask's error went to its caller
    EXPECT_NE(errors[0].find("counter failed"), std::string::npos);
}

TEST(Actor, DestroyFromAnotherThreadWaitsForRunningMessage) {
    ThreadPool pool(2);
    auto actor = std::make_unique<Actor<Counter>>(pool, 0);
    Gate started, release;
    actor->invoke(&Counter::block, &started, &release);
    started.wait();
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        // If this returned early, the running block() would go on using a Counter that no longer
        // exists.
        actor.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(50ms); // nothing may unblock the destruction within the period
    EXPECT_FALSE(destroyed);
    release.open();
    destroyer.join();
    EXPECT_TRUE(destroyed);
}

namespace {

// Posts from many threads; checks that receives never overlap and that the
// messages of each sender arrive in sending order.
class OrderChecker {
public:
    // Starts each sender at -1, so that the first expected number is 0.
    OrderChecker(ActorRef<OrderChecker>, int senders) : last(std::size_t(senders), -1) {}
    void take(int sender, int seq) {
        // The counter is atomic so that an overlap would be noticed reliably. The plain members
        // rely on the rule under test, that one mailbox runs one message at a time.
        if (++inside != 1) {
            overlaps++;
        }
        // If 6 arrives from a sender whose last number was 4, then 4 + 1 differs from 6 and one
        // disorder is counted. Checking goes on from 6, so a single gap is not counted again for
        // each later message.
        if (last[std::size_t(sender)] + 1 != seq) {
            outOfOrder++;
        }
        last[std::size_t(sender)] = seq;
        ++received;
        --inside;
    }
    int total() { return received; }
    int overlapCount() { return overlaps; }
    int disorderCount() { return outOfOrder; }
    std::vector<int> last;
    std::atomic<int> inside{0};
    int overlaps = 0;
    int outOfOrder = 0;
    int received = 0;
};

} // namespace

TEST(ThreadPool, ManySendersOneMailbox) {
    constexpr int senders = 4;
    constexpr int perSender = 500;
    ThreadPool pool(4);
    Actor<OrderChecker> actor(pool, senders);
    auto ref = actor.self();
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([ref, s] {
            for (int i = 0; i < perSender; ++i) {
                ref.invoke(&OrderChecker::take, s, i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The senders have been joined, so the questions queue behind all 4 * 500 = 2000 messages, and
    // each answer covers the complete run.
    EXPECT_EQ(ref.ask(&OrderChecker::total).get(), senders * perSender);
    EXPECT_EQ(ref.ask(&OrderChecker::overlapCount).get(), 0);
    EXPECT_EQ(ref.ask(&OrderChecker::disorderCount).get(), 0);
}

// What a worker frees last goes back to the top of its arena, which keeps
// it (as the tile workers ask) and which the release's walk of the arenas
// does not reach: the worker gives it back itself once it is idle.
TEST(ThreadPool, IdleWorkerGivesBackWhatItsArenaKeeps) {
    if (!navgl::canGiveFreedMemoryBack()) GTEST_SKIP() << "this allocator keeps what it is given back";
    constexpr long MiB = 1 << 20;
    // Raises the limits before the worker allocates anything, so that the freed blocks stay in its
    // arena until the release is asked for.
    navgl::keepFreedMemory(32 * MiB, 8 * MiB);
    ThreadPool pool(1);
    auto mailbox = std::make_shared<Mailbox>(pool);
    std::vector<int> unused;
    const char* begin = nullptr;
    const char* end = nullptr;
    std::promise<void> freed;
    // Both the allocation and the freeing happen in a message, because the memory must come from
    // the worker's arena and not from the test thread's. The promise also hands begin and end over
    // to the test thread.
    mailbox->push(std::make_unique<Probe>(unused, 0, nullptr, [&] {
        qovtest::ArenaBlocks blocks;
        begin = blocks.begin();
        end = blocks.end();
        blocks.freeNewestFirst();
        freed.set_value();
    }));
    ASSERT_EQ(freed.get_future().wait_for(5s), std::future_status::ready);
    ASSERT_LT(begin, end) << "the blocks are not one run";
    // Taken before the release to show that the pages really were in memory; otherwise a count of
    // zero afterwards would prove nothing.
    const std::size_t before = qovtest::residentPages(begin, end);
    navgl::giveFreedMemoryBack();
    // The worker is woken by the release and trims on its own thread.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::size_t after = qovtest::residentPages(begin, end);
    while (after > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        after = qovtest::residentPages(begin, end);
    }
    // The limits are not tied to this pool, so they are lowered again before the final checks.
    navgl::keepFreedMemory(128 * 1024, 128 * 1024);
    EXPECT_GT(before, 0u) << "the freed blocks were never in memory";
    EXPECT_EQ(after, 0u) << "of " << before << " pages freed";
}

TEST(ThreadPool, BusyMailboxDoesNotStarveAnother) {
    ThreadPool pool(1);
    auto blocker = std::make_shared<Mailbox>(pool);
    auto busy = std::make_shared<Mailbox>(pool);
    auto single = std::make_shared<Mailbox>(pool);
    std::vector<int> log; // written only on the single worker
    std::vector<int> unused;
    Gate started, release;
    // Occupies the only worker until both mailboxes have requests waiting; otherwise busy could be
    // partly drained before single is even filled.
    blocker->push(std::make_unique<Probe>(unused, 0, nullptr, [&] {
        started.open();
        release.wait();
    }));
    started.wait();
    for (int i = 0; i < 100; ++i) {
        busy->push(std::make_unique<Probe>(log, 1));
    }
    single->push(std::make_unique<Probe>(log, 2));
    std::promise<void> done;
    // Queued behind the 100 messages of busy. It logs to unused, so the log holds 100 + 1 = 101
    // entries when the promise is set, provided single had its turn by then.
    busy->push(std::make_unique<Probe>(unused, 0, nullptr, [&] { done.set_value(); }));
    release.open();
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    ASSERT_EQ(log.size(), 101u);
    const auto position = std::find(log.begin(), log.end(), 2) - log.begin();
    // busy runs one message and queues again behind single, which puts the 2 at index 1. Were busy
    // drained in a single turn, the 2 would come after a hundred ones.
    EXPECT_LE(position, 1);
}

TEST(ThreadPool, DestructionWaitsForRunningMessage) {
    auto pool = std::make_unique<ThreadPool>(2);
    auto mailbox = std::make_shared<Mailbox>(*pool);
    std::vector<int> unused;
    Gate started;
    std::atomic<bool> finished{false};
    mailbox->push(std::make_unique<Probe>(unused, 0, nullptr, [&] {
        started.open();
        std::this_thread::sleep_for(50ms); // paced: the message runs a while
        finished = true;
    }));
    started.wait();
    // The test has not waited for the message to end, so only the pool's destructor can make the
    // flag true by the next line.
    pool.reset();
    EXPECT_TRUE(finished);
}

TEST(ThreadPool, MailboxDestroyedBeforeWorkerTookIt) {
    ThreadPool pool(1);
    auto blocker = std::make_shared<Mailbox>(pool);
    std::vector<int> log, unused;
    Gate started, release;
    blocker->push(std::make_unique<Probe>(unused, 0, nullptr, [&] {
        started.open();
        release.wait();
    }));
    started.wait();
    {
        // This mailbox dies while its request waits behind the blocked worker. The request of the
        // next mailbox comes later in the same order, so once that one has run, this one has been
        // taken and has found nothing.
        auto gone = std::make_shared<Mailbox>(pool);
        gone->push(std::make_unique<Probe>(log, 1));
    }
    auto after = std::make_shared<Mailbox>(pool);
    std::promise<void> done;
    after->push(std::make_unique<Probe>(unused, 0, nullptr, [&] { done.set_value(); }));
    release.open();
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(log.empty());
}

TEST(ThreadPool, WorkersHaveNoCurrentScheduler) {
    ThreadPool pool(1);
    Actor<Counter> actor(pool, 0);
    std::promise<Scheduler*> seen;
    auto mailbox = std::make_shared<Mailbox>(pool);
    std::vector<int> unused;
    mailbox->push(std::make_unique<Probe>(unused, 0, nullptr,
                                          [&] { seen.set_value(Scheduler::GetCurrent()); }));
    // get() waits for the worker, and the pointer it returns was read on that worker's thread, not
    // on this one.
    EXPECT_EQ(seen.get_future().get(), nullptr);
}

namespace {

std::string currentThreadName() {
    // Linux limits a thread name to 16 bytes including the closing zero, which leaves 15 for the
    // text.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Holds every message until `expected` of them run at once, so that each
// runs on a worker of its own.
class NameReader {
public:
    NameReader(ActorRef<NameReader>, std::shared_ptr<std::atomic<int>> running_, int expected_)
        : running(std::move(running_)), expected(expected_) {}
    std::string read() {
        ++*running;
        // The time limit keeps a pool with too few workers from hanging the test. The messages
        // then finish one after another, and a repeated name fails the comparison.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (*running < expected && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return currentThreadName();
    }
    std::shared_ptr<std::atomic<int>> running;
    int expected;
};

class ThreadNameReader {
public:
    explicit ThreadNameReader(ActorRef<ThreadNameReader>) : name(currentThreadName()) {}
    std::string get() { return currentThreadName(); }
    std::string name;
};

} // namespace

TEST(ThreadNames, WorkersAndOwnThreadsCarryTheirNames) {
    ThreadPool pool(4);
    auto running = std::make_shared<std::atomic<int>>(0);
    std::vector<std::unique_ptr<Actor<NameReader>>> readers;
    std::vector<std::future<std::string>> names;
    // Each reader is an actor with its own mailbox. Four messages in one mailbox would run one by
    // one, and the count could not reach 4 while the first still waited.
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<Actor<NameReader>>(pool, running, 4));
        names.push_back(readers.back()->self().ask(&NameReader::read));
    }
    std::vector<std::string> got;
    for (auto& n : names) got.push_back(n.get());
    // Which worker takes which reader is not fixed, so the names are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Worker 1", "Worker 2", "Worker 3", "Worker 4"}));

    // A thread of its own keeps its name; a long one is cut to 15 bytes,
    // never inside a UTF-8 character.
    const std::pair<std::string, std::string> cases[] = {
        {"AssetFileSource", "AssetFileSource"},
        {"DefaultFileSource", "DefaultFileSour"},
        {"Tile worker \xc3\xa9\xc3\xa9", "Tile worker \xc3\xa9"},
    };
    // The first name is exactly 15 bytes and stays whole, while the second has 17 and loses two.
    // In the third, 12 bytes of text and one two-byte character make 14; the next character would
    // end at 16, so it is dropped entirely.
    for (const auto& c : cases) {
        util::Thread<ThreadNameReader> thread(c.first);
        EXPECT_EQ(thread.actor().ask(&ThreadNameReader::get).get(), c.second) << c.first;
    }
}
