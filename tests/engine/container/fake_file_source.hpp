/*
 * Test double for the file source: a request is queued instead of fetched, and the test delivers
 * the answer by URL, synchronously on its own thread. The handle given to the requester owns the
 * queue entry while the queue only watches it, so dropping the handle cancels the request.
 */
#pragma once

#include "engine/storage/file_source.hpp"

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

namespace navgl {
namespace test {

// Keeps every request pending until the test answers it.
class FakeFileSource : public FileSource {
public:
    struct Pending {
        Resource resource;
        Callback callback;
    };

    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        // Refusal comes before anything is queued or counted, so a refused request leaves no trace
        // here.
        if (throwFor && throwFor(resource)) throw std::runtime_error("refused: " + resource.url);
        auto entry = std::make_shared<Pending>(Pending{resource, std::move(callback)});
        pending.push_back(entry);
        ++requests;
        return std::make_unique<Handle>(*this, entry);
    }

    // Answers the first pending request for `url` (the request stays pending
    // unless its owner drops it). False when none is pending.
    bool respond(const std::string& url, const Response& response) {
        for (auto& weak : pending) {
            if (auto entry = weak.lock()) {
                if (entry->resource.url == url) {
                    Callback callback = entry->callback;
                    // Return right after the call: the callback may drop its handle, which erases
                    // a node from the list being walked.
                    callback(response);
                    return true;
                }
            }
        }
        return false;
    }

    bool isPending(const std::string& url) const {
        for (const auto& weak : pending) {
            if (auto entry = weak.lock()) {
                if (entry->resource.url == url) return true;
            }
        }
        return false;
    }

    std::function<bool(const Resource&)> throwFor;
    int requests = 0;

private:
    struct Handle : AsyncRequest {
        Handle(FakeFileSource& s, std::shared_ptr<Pending> e) : source(s), entry(std::move(e)) {}
        // The entry is still alive here, so its own weak pointer locks and matches. The source
        // must outlive its handles.
        ~Handle() override { source.pending.remove_if([&](const std::weak_ptr<Pending>& w) { return w.lock() == entry; }); }
        FakeFileSource& source;
        std::shared_ptr<Pending> entry;
    };
    std::list<std::weak_ptr<Pending>> pending;
};

inline Response dataResponse(const std::string& text) {
    Response response;
    response.data = std::make_shared<const std::string>(text);
    return response;
}

} // namespace test
} // namespace navgl
