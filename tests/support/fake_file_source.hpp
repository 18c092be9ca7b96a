#pragma once

// A file source for engine tests: it records every request in the order it
// came and keeps it pending until the test answers it, by its place in that
// order or by its URL, with data, fixture files, errors or special answers.
// Like the engine's file sources it calls a copy of the callback, so a
// callback may destroy its own request; a request its owner drops is marked
// cancelled and its callback (with what it captured) is released at once.

#include "engine/storage/file_source.hpp"

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace navgl {
namespace test {

class FakeFileSource : public FileSource {
public:
    struct Pending {
        Resource resource;
        Callback callback;
        bool cancelled = false;
        // What a request with a hand-off gave for local answers; the test
        // calls it as the source's own thread would.
        LocalAnswerHandOff handOff;
    };

    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        if (throwFor && throwFor(resource)) throw std::runtime_error("refused: " + resource.url);
        auto pending = std::make_shared<Pending>(Pending{resource, std::move(callback), false, nullptr});
        requests.push_back(pending);
        return std::make_unique<Request>(pending);
    }
    std::unique_ptr<AsyncRequest> requestWithLocalHandOff(const Resource& resource, LocalAnswerHandOff handOff,
                                                          Callback callback) override {
        auto request = this->request(resource, std::move(callback));
        requests.back()->handOff = std::move(handOff);
        return request;
    }
    bool supportsCacheOnlyRequests() const override { return cacheOnlyRequests; }

    // Answers request i if it is still wanted; false when its owner dropped it.
    bool respond(std::size_t i, const Response& response) {
        const auto pending = requests.at(i);
        if (pending->cancelled) return false;
        Callback copy = pending->callback;
        copy(response);
        return true;
    }
    // Answers request i, which must still be wanted: answering a dropped
    // request is a fault of the test.
    void answer(std::size_t i, const Response& response) {
        if (!respond(i, response)) throw std::logic_error("answer to a cancelled request");
    }
    // Answers the first pending request for `url` (it stays pending unless
    // its owner drops it); false when none is pending.
    bool respond(const std::string& url, const Response& response) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (!requests[i]->cancelled && requests[i]->resource.url == url) return respond(i, response);
        }
        return false;
    }
    bool isPending(const std::string& url) const {
        for (const auto& pending : requests) {
            if (!pending->cancelled && pending->resource.url == url) return true;
        }
        return false;
    }

    static Response data(const std::string& bytes) {
        Response r;
        r.data = std::make_shared<const std::string>(bytes);
        return r;
    }
#ifdef QOV_TEST_DATA_DIR
    // A file of tests/data/<folder>.
    static Response fixture(const std::string& name, const std::string& folder = "sources") {
        std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/" + folder + "/" + name, std::ios::binary);
        if (!in) throw std::runtime_error("missing test file " + folder + "/" + name);
        return data(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
#endif
    static Response error(const std::string& message) {
        Response r;
        r.error = std::make_unique<Response::Error>(Response::Error::Reason::Other, message);
        return r;
    }
    static Response noContent() {
        Response r;
        r.noContent = true;
        return r;
    }
    static Response notModified() {
        Response r;
        r.notModified = true;
        return r;
    }

    // Every request so far, answered, pending or cancelled.
    std::vector<std::shared_ptr<Pending>> requests;
    // Requests it refuses by throwing, as a failing source would.
    std::function<bool(const Resource&)> throwFor;
    // What supportsCacheOnlyRequests says.
    bool cacheOnlyRequests = false;

private:
    class Request : public AsyncRequest {
    public:
        explicit Request(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
        ~Request() override {
            pending->cancelled = true;
            pending->callback = nullptr; // what the callback captured is gone
        }

    private:
        std::shared_ptr<Pending> pending;
    };
};

inline Response dataResponse(const std::string& bytes) { return FakeFileSource::data(bytes); }

inline Response dataResponse(std::shared_ptr<const std::string> bytes) {
    Response response;
    response.data = std::move(bytes);
    return response;
}

} // namespace test
} // namespace navgl
