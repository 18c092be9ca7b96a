/*
 * Stands in for the network and the offline database with plain structs that a test fills and
 * inspects. The struct is held by shared pointer from both sides: the test sets answers in it, and
 * the fake made for the file source reads them and records what it was asked. A request is
 * answered at once if its URL has an entry in automatic, so that entry must be there before the
 * request is made; otherwise it waits for answer(). Both structs carry a mutex for their fields,
 * since the two sides run on different threads.
 */
#pragma once

// Test doubles of the default file source's network side and offline
// database.

#include "engine/storage/file_source_request.hpp"
#include "engine/storage/map_service.hpp"
#include "engine/storage/online_file_source.hpp"
#include "engine/util/run_loop.hpp"
#include "tests/support/wait.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace navgl {
namespace test {

// Shared between the test and the fake that lives on the file-source thread.
struct FakeNetwork {
    // The call does not own its request: ref is only the way to send an answer to it, while the
    // request belongs to the Held handed to the caller.
    struct Call {
        Resource resource;
        ActorRef<FileSourceRequest> ref;
    };

    // Guards every field below. The methods lock it themselves and it is not recursive, so a test
    // that holds it to set a field must let go before calling one of them.
    std::mutex mutex;
    std::vector<Call> calls;
    // Calls whose request its owner has destroyed.
    std::size_t dropped = 0;
    // Answered at once when set; otherwise held until answer().
    std::map<std::string, Response> automatic;
    // Read only for requests of kind Source. The online flag is merely recorded; request() does
    // not look at it.
    std::string accessToken;
    bool online = true;

    std::size_t callCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    std::size_t droppedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return dropped;
    }
    // Returns a copy, because a new call may move the vector's elements once the lock is released.
    // Calls are never removed, so an index stays valid; one not yet reached throws
    // std::out_of_range.
    Resource resource(std::size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.at(i).resource;
    }
    // Answers a held call from any thread.
    void answer(std::size_t i, const Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.at(i).ref.invoke(&FileSourceRequest::setResponse, response);
    }
};

class FakeOnlineFileSource final : public OnlineFileSourceBase {
public:
    explicit FakeOnlineFileSource(std::shared_ptr<FakeNetwork> net_) : net(std::move(net_)) {}

    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        if (resource.kind == Resource::Source) {
            std::string token;
            {
                // The lock ends with this block because the same mutex is taken again further
                // down; holding it until then would deadlock.
                std::lock_guard<std::mutex> lock(net->mutex);
                token = net->accessToken;
            }
            // Throws for a map-service URL without a token.
            util::normalizeSourceURL("https://api.test", resource.url, token);
        }
        auto req = std::make_unique<FileSourceRequest>(std::move(callback));
        std::lock_guard<std::mutex> lock(net->mutex);
        net->calls.push_back({ resource, req->actor() });
        auto it = net->automatic.find(resource.url);
        // The entry stays in the map, so repeated requests for one URL get the same answer.
        if (it != net->automatic.end()) {
            req->actor().invoke(&FileSourceRequest::setResponse, it->second);
        }
        return std::make_unique<Held>(std::move(req), net);
    }
    void setAPIBaseURL(const std::string&) override {}
    void setAccessToken(const std::string& token) override {
        std::lock_guard<std::mutex> lock(net->mutex);
        net->accessToken = token;
    }
    void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&) override {}
    void setOnlineStatus(bool status) override {
        std::lock_guard<std::mutex> lock(net->mutex);
        net->online = status;
    }

private:
    // A call's request; counts its destruction.
    class Held final : public AsyncRequest {
    public:
        Held(std::unique_ptr<FileSourceRequest> r, std::shared_ptr<FakeNetwork> n)
            : request(std::move(r)), net(std::move(n)) {}
        ~Held() override {
            // The request goes first, outside the lock, and is counted afterwards: a test that
            // sees the count rise knows the request is already gone.
            request.reset();
            std::lock_guard<std::mutex> lock(net->mutex);
            ++net->dropped;
        }

    private:
        std::unique_ptr<FileSourceRequest> request;
        std::shared_ptr<FakeNetwork> net;
    };

    std::shared_ptr<FakeNetwork> net;
};

struct FakeDatabase {
    std::mutex mutex;
    // Keyed by URL alone, so two resources that differ in anything else share one entry.
    std::map<std::string, Response> stored;
    std::vector<std::string> puts;
};

class FakeOfflineCache final : public OfflineResourceCache {
public:
    explicit FakeOfflineCache(std::shared_ptr<FakeDatabase> db_) : db(std::move(db_)) {}
    std::optional<Response> get(const Resource& resource) override {
        std::lock_guard<std::mutex> lock(db->mutex);
        auto it = db->stored.find(resource.url);
        if (it == db->stored.end()) return std::nullopt;
        return it->second;
    }
    std::pair<bool, uint64_t> put(const Resource& resource, const Response& response) override {
        std::lock_guard<std::mutex> lock(db->mutex);
        db->puts.push_back(resource.url);
        // Must be worked out before the assignment below, which creates the entry. A first put of
        // 5 bytes returns true and 5, and a second one for the same URL false and 5.
        const bool inserted = db->stored.count(resource.url) == 0;
        db->stored[resource.url] = response;
        return { inserted, response.data ? response.data->size() : 0 };
    }

private:
    std::shared_ptr<FakeDatabase> db;
};

} // namespace test
} // namespace navgl
