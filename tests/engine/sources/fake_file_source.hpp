#pragma once

// A file source for tests: it records every request and answers only when a
// test tells it to, from fixture files, with errors or with special answers.
// Like the engine's file sources it calls a copy of the callback, so a
// callback may destroy its own request.

#include "engine/storage/file_source.hpp"
#include "engine/util/log.hpp"

#include <fstream>
#include <memory>
#include <sstream>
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
    };

    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        auto pending = std::make_shared<Pending>(Pending{resource, std::move(callback)});
        requests.push_back(pending);
        return std::make_unique<Request>(pending);
    }

    // Answers request i (if it is still wanted).
    void respond(size_t i, const Response& response) {
        auto pending = requests.at(i);
        if (pending->cancelled) return;
        Callback copy = pending->callback;
        copy(response);
    }

    static Response data(const std::string& bytes) {
        Response r;
        r.data = std::make_shared<const std::string>(bytes);
        return r;
    }
    static Response fixture(const std::string& name) {
        std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/sources/" + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return data(s.str());
    }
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

    std::vector<std::shared_ptr<Pending>> requests;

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

// Keeps the engine log's records for inspection while it lives.
class LogCapture {
public:
    struct Record {
        EventSeverity severity;
        Event event;
        std::string message;
    };

    LogCapture() { Log::setObserver(std::make_unique<Observer>(records)); }
    ~LogCapture() { Log::removeObserver(); }

    size_t count(const std::string& message) const {
        size_t n = 0;
        for (const auto& r : *records) n += r.message == message;
        return n;
    }
    const Record* find(const std::string& prefix) const {
        for (const auto& r : *records)
            if (r.message.compare(0, prefix.size(), prefix) == 0) return &r;
        return nullptr;
    }

    std::shared_ptr<std::vector<Record>> records = std::make_shared<std::vector<Record>>();

private:
    class Observer : public Log::Observer {
    public:
        explicit Observer(std::shared_ptr<std::vector<Record>> r) : records(std::move(r)) {}
        bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
            records->push_back({severity, event, msg});
            return true;
        }
        std::shared_ptr<std::vector<Record>> records;
    };
};

} // namespace test
} // namespace navgl
