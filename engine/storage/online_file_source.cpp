#include "engine/storage/online_file_source.hpp"

#include "engine/storage/file_source_request.hpp"

namespace navgl {

const char* const defaultMapServiceAPIBaseURL = "https://api.mapsvc.invalid";

OnlineFileSourceBase::~OnlineFileSourceBase() = default;
OfflineResourceCache::~OfflineResourceCache() = default;

std::unique_ptr<AsyncRequest> UnavailableOnlineFileSource::request(const Resource&, Callback callback) {
    auto req = std::make_unique<FileSourceRequest>(std::move(callback));
    Response response;
    response.error = std::make_unique<Response::Error>(Response::Error::Reason::Connection,
                                                       "Online file source is not available");
    req->actor().invoke(&FileSourceRequest::setResponse, std::move(response));
    return req;
}

} // namespace navgl
