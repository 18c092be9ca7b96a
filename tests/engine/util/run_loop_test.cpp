#include "engine/util/actor.hpp"
#include "engine/util/async_task.hpp"
#include "engine/util/log.hpp"
#include "engine/util/network_status.hpp"
#include "engine/util/run_loop.hpp"
#include "engine/util/thread.hpp"
#include "engine/util/thread_pool.hpp"
#include "engine/util/timer.hpp"
#include "tests/support/wait.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace navgl;
using namespace navgl::util;
using namespace std::chrono_literals;

namespace {

using qovtest::runFor;
using qovtest::waitFor;

// Runs the loop until what was sent to asynchronous tasks before this call
// has run: a task sent now runs after them.
void runSentTasks() {
    bool reached = false;
    AsyncTask marker([&] { reached = true; });
    marker.send();
    EXPECT_TRUE(waitFor([&] { return reached; }));
}

} // namespace

TEST(RunLoop, IsTheThreadsCurrentSchedulerWhileItLives) {
    std::thread([] {
        EXPECT_EQ(Scheduler::GetCurrent(), nullptr);
        {
            RunLoop loop(RunLoop::Type::New);
            EXPECT_EQ(Scheduler::GetCurrent(), &loop);
            EXPECT_EQ(RunLoop::Get(), &loop);
        }
        EXPECT_EQ(Scheduler::GetCurrent(), nullptr);
    }).join();
}

TEST(RunLoop, ItemsFromSeveralThreadsRunOnItsThreadInPostingOrder) {
    constexpr int posters = 4;
    constexpr int perPoster = 200;
    std::promise<RunLoop*> ready;
    std::thread::id loopThread;
    std::vector<std::vector<int>> seen(posters);
    std::atomic<bool> wrongThread{false};

    std::thread owner([&] {
        RunLoop loop(RunLoop::Type::New);
        loopThread = std::this_thread::get_id();
        ready.set_value(&loop);
        loop.run();
    });
    RunLoop* loop = ready.get_future().get();

    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perPoster; ++i) {
                loop->invoke([&, p, i] {
                    if (std::this_thread::get_id() != loopThread) {
                        wrongThread = true;
                    }
                    seen[std::size_t(p)].push_back(i);
                });
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    loop->stop(); // runs after everything posted before it
    owner.join();

    EXPECT_FALSE(wrongThread);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), std::size_t(perPoster));
        for (int i = 0; i < perPoster; ++i) {
            EXPECT_EQ(list[std::size_t(i)], i);
        }
    }
}

TEST(RunLoop, StopRunsEarlierItemsFirst) {
    std::vector<int> ran;
    std::thread([&] {
        RunLoop loop(RunLoop::Type::New);
        for (int i = 1; i <= 3; ++i) {
            loop.invoke([&ran, i] { ran.push_back(i); });
        }
        loop.stop();
        loop.run();
    }).join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, ItemPostedByItemRunsInALaterStep) {
    RunLoop loop;
    std::vector<std::string> order;
    loop.invoke([&] {
        loop.invoke([&] { order.push_back("inner"); });
        order.push_back("outer done");
    });
    EXPECT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"outer done", "inner"}));
}

// A turn takes what arrives while it runs: another thread's answer to a
// request the turn made, and what the turn posted itself, run before Qt's loop
// goes on. One pass over the posted events (the turn's own wake-up) shows it.
TEST(RunLoop, ItemsArrivingDuringATurnRunInThatTurn) {
    RunLoop loop;
    std::vector<std::string> order;
    loop.invoke([&] {
        std::thread([&] { loop.invoke([&] { order.push_back("answer from another thread"); }); }).join();
        loop.invoke([&] { order.push_back("own follow-up"); });
        order.push_back("request");
    });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"request", "answer from another thread", "own follow-up"}));
}

// An item that posts itself again each time it runs neither stops Qt's loop
// (a timer still fires) nor stops running.
TEST(RunLoop, ItemThatKeepsPostingItselfLeavesQtsLoopFree) {
    RunLoop loop;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        loop.invoke(again);
    };
    loop.invoke(again);
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    EXPECT_TRUE(waitFor([&] { return timerFired; }));
    const int runsWhenFired = runs;
    EXPECT_GT(runsWhenFired, 0);
    EXPECT_TRUE(waitFor([&] { return runs > runsWhenFired; }));
}

TEST(RunLoop, DefaultLoopStopExitsApplicationLoop) {
    RunLoop loop;
    bool ran = false;
    loop.invoke([&] { ran = true; });
    loop.stop();
    loop.run(); // QCoreApplication::exec, left by the stop item
    EXPECT_TRUE(ran);
}

TEST(RunLoop, CancelledItemNeverRuns) {
    RunLoop loop;
    bool ran = false;
    auto request = loop.invokeCancellable([&] { ran = true; });
    request.reset();
    bool after = false;
    loop.invoke([&] { after = true; });
    EXPECT_TRUE(waitFor([&] { return after; }));
    EXPECT_FALSE(ran);
}

TEST(RunLoop, CancelFromAnotherThreadWaitsForRunningItem) {
    std::promise<RunLoop*> ready;
    std::promise<void> started;
    std::atomic<bool> finished{false};
    std::thread owner([&] {
        RunLoop loop(RunLoop::Type::New);
        ready.set_value(&loop);
        loop.run();
    });
    RunLoop* loop = ready.get_future().get();
    auto request = loop->invokeCancellable([&] {
        started.set_value();
        std::this_thread::sleep_for(50ms); // paced: the item runs a while
        finished = true;
    });
    started.get_future().wait();
    request.reset(); // blocks until the item has returned
    EXPECT_TRUE(finished);
    loop->stop();
    owner.join();
}

TEST(RunLoop, ItemMayCancelItself) {
    RunLoop loop;
    std::unique_ptr<AsyncRequest> request;
    bool ran = false;
    request = loop.invokeCancellable([&] {
        ran = true;
        request.reset(); // same thread, re-entrant: no deadlock
    });
    EXPECT_TRUE(waitFor([&] { return ran; }));
    EXPECT_EQ(request, nullptr);
}

TEST(RunLoop, DestroyedLoopReleasesQueuedItemsUnrun) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    std::thread([&] {
        {
            RunLoop loop(RunLoop::Type::New);
            loop.invoke([&ran, token] { ran = true; });
        }
        EXPECT_EQ(Scheduler::GetCurrent(), nullptr);
    }).join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(RunLoop, ReadWriteWatchReportsEachDirection) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    RunLoop loop;
    std::vector<RunLoop::Event> events;
    loop.addWatch(fds[0], RunLoop::Event::ReadWrite,
                  [&](int fd, RunLoop::Event event) {
                      EXPECT_EQ(fd, fds[0]);
                      events.push_back(event);
                      if (event == RunLoop::Event::Read) {
                          char c;
                          EXPECT_EQ(::read(fd, &c, 1), 1);
                      }
                  });
    // A fresh socket is writable at once.
    EXPECT_TRUE(waitFor([&] {
        return std::count(events.begin(), events.end(), RunLoop::Event::Write) > 0;
    }));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(waitFor([&] {
        return std::count(events.begin(), events.end(), RunLoop::Event::Read) > 0;
    }));
    loop.removeWatch(fds[0]);
    loop.removeWatch(12345); // never watched: nothing happens
    events.clear();
    // A second socket, written after the first, is reported once the loop
    // has looked at the first one's data too.
    int later[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, later), 0);
    bool laterRead = false;
    loop.addWatch(later[0], RunLoop::Event::Read, [&](int, RunLoop::Event) { laterRead = true; });
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    ASSERT_EQ(::write(later[1], "z", 1), 1);
    EXPECT_TRUE(waitFor([&] { return laterRead; }));
    runFor(30ms); // nothing may be reported again within the period
    EXPECT_TRUE(events.empty());
    loop.removeWatch(later[0]);
    for (int fd : {fds[0], fds[1], later[0], later[1]}) ::close(fd);
}

TEST(RunLoop, HasNoNativeHandle) {
    try {
        RunLoop::getLoopHandle();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Should not be used in Qt.");
    }
}

TEST(RunLoop, DrainsMailboxes) {
    RunLoop loop;
    struct Recorder {
        Recorder(ActorRef<Recorder>, std::vector<int>& out_) : out(out_) {}
        void add(int v) { out.push_back(v); }
        std::vector<int>& out;
    };
    std::vector<int> out;
    Actor<Recorder> actor(loop, out);
    for (int i = 0; i < 5; ++i) {
        actor.self().invoke(&Recorder::add, i);
    }
    EXPECT_TRUE(waitFor([&] { return out.size() == 5; }));
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AsyncTask, SendsBeforeRunCoalesce) {
    RunLoop loop;
    int runs = 0;
    AsyncTask task([&] { ++runs; });
    std::thread([&] {
        for (int i = 0; i < 5; ++i) {
            task.send();
        }
    }).join();
    EXPECT_TRUE(waitFor([&] { return runs > 0; }));
    runSentTasks();
    runFor(30ms); // nothing may run again within the period
    EXPECT_EQ(runs, 1);
}

TEST(AsyncTask, SendFromInsideRunsOnceMore) {
    RunLoop loop;
    int runs = 0;
    std::unique_ptr<AsyncTask> task;
    task = std::make_unique<AsyncTask>([&] {
        if (++runs == 1) {
            task->send();
            task->send();
        }
    });
    task->send();
    EXPECT_TRUE(waitFor([&] { return runs >= 2; }));
    runSentTasks();
    runFor(30ms); // nothing may run again within the period
    EXPECT_EQ(runs, 2);
}

TEST(AsyncTask, DestroyedTaskDropsPendingRun) {
    RunLoop loop;
    int runs = 0;
    auto task = std::make_unique<AsyncTask>([&] { ++runs; });
    task->send();
    task.reset();
    runSentTasks();
    runFor(20ms); // nothing may run within the period
    EXPECT_EQ(runs, 0);
}

TEST(Timer, TimeoutsAndRepeats) {
    RunLoop loop;
    Timer timer;

    // Zero fires on the next pass; a negative timeout the same.
    for (Duration timeout : {Duration::zero(), Duration(-5000000000LL), Duration(-1)}) {
        int fired = 0;
        timer.start(timeout, Duration::zero(), [&] { ++fired; });
        EXPECT_TRUE(waitFor([&] { return fired == 1; }, 1000ms)) << timeout.count();
        runFor(10ms); // nothing may fire again within the period
        EXPECT_EQ(fired, 1) << "one-shot fired again";
    }

    // Repeating: first after the timeout, then every interval, until stop.
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 first = 0;
    timer.start(100ms, 50ms, [&] {
        if (++fired == 1) {
            first = clock.elapsed();
        }
    });
    EXPECT_TRUE(waitFor([&] { return fired >= 3; }, 3000ms));
    EXPECT_GE(first, 95);
    timer.stop();
    const int atStop = fired;
    runFor(120ms); // nothing may fire after the stop within the period
    EXPECT_EQ(fired, atStop);
}

TEST(Timer, NeverAndHugeTimeoutsDoNotFire) {
    RunLoop loop;
    Timer timer;
    int fired = 0;
    // "Never" leaves the timer unarmed; 30 days is beyond what the event loop
    // holds and is capped instead of wrapping into a negative count.
    for (Duration timeout : {Duration::max(), Duration(std::chrono::hours(24 * 30)),
                             Duration(std::chrono::hours(24 * 365 * 200))}) {
        timer.start(timeout, Duration::zero(), [&] { ++fired; });
        runFor(30ms); // nothing may fire within the period
    }
    EXPECT_EQ(fired, 0);
}

TEST(Timer, RestartReplacesCallbackAndCountdown) {
    RunLoop loop;
    Timer timer;
    int first = 0, second = 0;
    timer.start(40ms, Duration::zero(), [&] { ++first; });
    runFor(20ms); // paced: a restart halfway through the first countdown
    timer.start(40ms, Duration::zero(), [&] { ++second; });
    runFor(30ms); // past the first deadline, before the second
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(waitFor([&] { return second == 1; }, 2000ms));
    EXPECT_EQ(first, 0);
}

TEST(Timer, CallbackMayDestroyItsTimer) {
    RunLoop loop;
    auto timer = std::make_unique<Timer>();
    bool fired = false;
    timer->start(Duration::zero(), 10ms, [&] {
        fired = true;
        timer.reset();
    });
    EXPECT_TRUE(waitFor([&] { return fired; }));
    runFor(30ms); // nothing may fire on the destroyed timer within the period
    EXPECT_EQ(timer, nullptr);
}

namespace {

struct ThreadProbe {
    struct Record {
        std::mutex mutex;
        std::vector<std::string> events;
        std::thread::id constructedOn, destroyedOn;
        void add(std::string e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(e));
        }
        std::vector<std::string> get() {
            std::lock_guard<std::mutex> lock(mutex);
            return events;
        }
    };

    ThreadProbe(ActorRef<ThreadProbe> self_, Record* record_) : self(self_), record(record_) {
        record->constructedOn = std::this_thread::get_id();
        self.invoke(&ThreadProbe::note, std::string("from constructor"));
    }
    ~ThreadProbe() { record->destroyedOn = std::this_thread::get_id(); }

    void note(std::string text) { record->add(std::move(text)); }
    void chain(std::string text) {
        self.invoke(&ThreadProbe::note, text + " (posted inside)");
        record->add(text);
    }
    int answer(int x) { return x * 2; }

    ActorRef<ThreadProbe> self;
    Record* record;
};

struct Failing {
    Failing(ActorRef<Failing>) { throw std::runtime_error("cannot start"); }
};

} // namespace

TEST(Thread, RunsObjectOnItsOwnThreadInOrder) {
    ThreadProbe::Record record;
    auto thread = std::make_unique<Thread<ThreadProbe>>("Probe", &record);
    auto ref = thread->actor();
    ref.invoke(&ThreadProbe::note, std::string("first"));
    ref.invoke(&ThreadProbe::chain, std::string("second"));
    ref.invoke(&ThreadProbe::note, std::string("third"));
    EXPECT_EQ(ref.ask(&ThreadProbe::answer, 21).get(), 42);
    // Posted after the message posted from inside `chain`: runs after it.
    EXPECT_EQ(ref.ask(&ThreadProbe::answer, 1).get(), 2);
    thread.reset();

    EXPECT_EQ(record.get(), (std::vector<std::string>{"from constructor", "first", "second",
                                                      "third", "second (posted inside)"}));
    EXPECT_NE(record.constructedOn, std::this_thread::get_id());
    EXPECT_EQ(record.constructedOn, record.destroyedOn);

    ref.invoke(&ThreadProbe::note, std::string("late")); // dropped
    auto late = ref.ask(&ThreadProbe::answer, 1);
    try {
        late.get();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Actor has gone away");
    }
    EXPECT_EQ(record.get().size(), 5u);
}

TEST(Thread, PauseHoldsMessagesUntilResume) {
    ThreadProbe::Record record;
    Thread<ThreadProbe> thread("Probe", &record);
    auto ref = thread.actor();
    ref.ask(&ThreadProbe::answer, 0).get(); // the mailbox is empty again
    ref.invoke(&ThreadProbe::note, std::string("before"));
    thread.pause();
    // Everything queued before the pause has run.
    EXPECT_EQ(record.get(), (std::vector<std::string>{"from constructor", "before"}));
    ref.invoke(&ThreadProbe::note, std::string("while paused 1"));
    ref.invoke(&ThreadProbe::note, std::string("while paused 2"));
    std::this_thread::sleep_for(20ms); // nothing may run while paused within the period
    EXPECT_EQ(record.get().size(), 2u);
    thread.resume();
    EXPECT_EQ(ref.ask(&ThreadProbe::answer, 0).get(), 0);
    EXPECT_EQ(record.get(), (std::vector<std::string>{"from constructor", "before",
                                                      "while paused 1", "while paused 2"}));
}

TEST(Thread, DestroyWhilePaused) {
    ThreadProbe::Record record;
    auto thread = std::make_unique<Thread<ThreadProbe>>("Probe", &record);
    thread->actor().invoke(&ThreadProbe::note, std::string("queued"));
    thread->pause();
    thread->actor().invoke(&ThreadProbe::note, std::string("after pause"));
    thread.reset(); // resumes first, then shuts down
    EXPECT_EQ(record.constructedOn, record.destroyedOn);
}

TEST(Thread, ConstructorFailureReachesOwner) {
    EXPECT_THROW(Thread<Failing>("Failing"), std::runtime_error);
}

TEST(Thread, AskRoundTripBetweenPoolAndThread) {
    // A pool actor asks a thread actor and waits for the answer.
    ThreadProbe::Record record;
    Thread<ThreadProbe> thread("Probe", &record);
    ThreadPool pool(2);
    struct Asker {
        Asker(ActorRef<Asker>, ActorRef<ThreadProbe> target_) : target(target_) {}
        int run(int x) { return target.ask(&ThreadProbe::answer, x).get() + 1; }
        ActorRef<ThreadProbe> target;
    };
    Actor<Asker> asker(pool, thread.actor());
    EXPECT_EQ(asker.self().ask(&Asker::run, 10).get(), 21);
}

TEST(NetworkStatus, WakesSubscribersWhenOnlineAgain) {
    EXPECT_EQ(NetworkStatus::Get(), NetworkStatus::Status::Online);
    RunLoop loop;
    int runs = 0;
    AsyncTask task([&] { ++runs; });
    NetworkStatus::Subscribe(&task);

    NetworkStatus::Set(NetworkStatus::Status::Online); // already online: nobody woken
    runSentTasks();
    runFor(20ms); // nothing may be woken within the period
    EXPECT_EQ(runs, 0);

    NetworkStatus::Set(NetworkStatus::Status::Offline);
    EXPECT_EQ(NetworkStatus::Get(), NetworkStatus::Status::Offline);
    NetworkStatus::Reachable(); // offline: nobody woken
    runSentTasks();
    runFor(20ms); // nothing may be woken within the period
    EXPECT_EQ(runs, 0);

    NetworkStatus::Set(NetworkStatus::Status::Online);
    EXPECT_TRUE(waitFor([&] { return runs > 0; }));
    runSentTasks();
    runFor(20ms); // nothing may run again within the period
    EXPECT_EQ(runs, 1);

    // Reachable while online wakes again; a burst gives one run.
    NetworkStatus::Reachable();
    NetworkStatus::Reachable();
    NetworkStatus::Reachable();
    EXPECT_TRUE(waitFor([&] { return runs > 1; }));
    runSentTasks();
    runFor(20ms); // nothing may run again within the period
    EXPECT_EQ(runs, 2);

    NetworkStatus::Unsubscribe(&task);
    NetworkStatus::Reachable();
    runSentTasks();
    runFor(20ms); // nothing may be woken within the period
    EXPECT_EQ(runs, 2);
}

namespace {

class ErrorCounter : public Log::Observer {
public:
    explicit ErrorCounter(std::atomic<int>& count_) : count(count_) {}
    bool onRecord(EventSeverity severity, Event, int64_t, const std::string&) override {
        if (severity == EventSeverity::Error) {
            ++count;
        }
        return true;
    }

private:
    std::atomic<int>& count;
};

} // namespace

// A caller about to draw takes what is queued at once, in order and with
// what those items queue in turn, without a turn of the event loop; the
// loop's own turn then finds nothing left to run.
TEST(RunLoop, RunQueuedTakesWhatWaitsWithoutATurnOfTheLoop) {
    RunLoop loop;
    std::vector<int> ran;
    loop.invoke([&] { ran.push_back(1); });
    loop.invoke([&] {
        ran.push_back(2);
        loop.invoke([&] { ran.push_back(3); });
    });
    loop.runQueued();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    runSentTasks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, ThrowingCallbacksAreLoggedAndTheLoopGoesOn) {
    std::atomic<int> errors{0};
    Log::setObserver(std::make_unique<ErrorCounter>(errors));
    RunLoop loop;
    bool after = false;
    loop.invoke([] { throw std::runtime_error("work item failed"); });
    AsyncTask task([] { throw std::logic_error("task failed"); });
    task.send();
    Timer timer;
    timer.start(Duration::zero(), Duration::zero(), [] { throw 42; });
    loop.invoke([&] { after = true; });
    EXPECT_TRUE(waitFor([&] { return after && errors == 3; }));
    Log::removeObserver();
    EXPECT_EQ(errors, 3);
}
