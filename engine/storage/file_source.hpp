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

    // Whether requests with the loading method CacheOnly can be answered.
    virtual bool supportsCacheOnlyRequests() const { return false; }
};

} // namespace navgl
