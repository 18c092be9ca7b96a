/*
 * Keeps a process-wide online flag, true at start, and a set of unowned tasks that are sent when
 * Set turns the flag from offline to online or Reachable is called while online.
 */
#include "engine/util/network_status.hpp"

#include "engine/util/async_task.hpp"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace navgl {

namespace {

std::atomic<bool> online{true};

std::mutex& subscriberMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<util::AsyncTask*>& subscribers() {
    static std::unordered_set<util::AsyncTask*> set;
    return set;
}

// Both exist before any engine code can subscribe.
const bool statusStorageReady = [] {
    subscriberMutex();
    subscribers();
    return true;
}();

} // namespace

NetworkStatus::Status NetworkStatus::Get() {
    (void)statusStorageReady;
    return online ? Status::Online : Status::Offline;
}

void NetworkStatus::Set(Status status) {
    if (status == Status::Online) {
        // exchange returns the old value, so setting Online again wakes nobody.
        if (!online.exchange(true)) {
            Reachable();
        }
    } else {
        online = false;
    }
}

void NetworkStatus::Reachable() {
    if (!online) {
        return;
    }
    // Held while sending, so once Unsubscribe returns no send from here can still be using that
    // task.
    std::lock_guard<std::mutex> lock(subscriberMutex());
    for (auto* subscriber : subscribers()) {
        subscriber->send();
    }
}

void NetworkStatus::Subscribe(util::AsyncTask* async) {
    std::lock_guard<std::mutex> lock(subscriberMutex());
    // A set: subscribing twice still gives one send, and one Unsubscribe ends it.
    subscribers().insert(async);
}

void NetworkStatus::Unsubscribe(util::AsyncTask* async) {
    std::lock_guard<std::mutex> lock(subscriberMutex());
    subscribers().erase(async);
}

} // namespace navgl
