#pragma once

// The interface of every resource provider, and the handle of a pending
// request: destroying the handle cancels the request, after which its
// callback is never called.

#include "engine/base/export.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/util/async_request.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace navgl {

class QOV_EXPORT FileSource {
public:
    using Callback = std::function<void(Response)>;

    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    virtual ~FileSource();

    // The callback runs on the calling thread, once or several times. It may
    // destroy its own request.
    virtual std::unique_ptr<AsyncRequest> request(const Resource&, Callback) = 0;

    // Sees an answer read from a local tile store or tile folder with data
    // (Response::local, no error, redirect or empty answer) on the thread
    // that read it, before the callback's thread gets the same answer; it
    // must be quick and must not throw. It may still run for a request its
    // owner has just dropped, whose callback then never runs.
    using LocalAnswerHandOff = std::function<void(const Response&)>;
    // As request(), with `handOff` seeing the local answers first. A source
    // that answers nothing from such stores ignores it.
    virtual std::unique_ptr<AsyncRequest> requestWithLocalHandOff(const Resource& resource, LocalAnswerHandOff handOff,
                                                                  Callback callback) {
        (void)handOff;
        return request(resource, std::move(callback));
    }

    // Whether requests with the loading method CacheOnly can be answered.
    virtual bool supportsCacheOnlyRequests() const { return false; }
};

} // namespace navgl
