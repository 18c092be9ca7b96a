#include "engine/storage/asset_file_source.hpp"

#include "engine/storage/file_source_request.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/storage/url.hpp"
#include "engine/util/io.hpp"
#include "engine/util/thread.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace navgl {

namespace storage {

Response readLocalFile(const std::string& path) {
    Response response;
    struct stat info {};
    const int rc = ::stat(path.c_str(), &info);
    if ((rc != 0 && errno == ENOENT) || (rc == 0 && S_ISDIR(info.st_mode))) {
        response.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound);
        return response;
    }
    try {
        response.data = std::make_shared<const std::string>(util::read_file(path));
    } catch (...) {
        response.error = std::make_unique<Response::Error>(Response::Error::Reason::Other,
                                                           exceptionText(std::current_exception()));
    }
    return response;
}

} // namespace storage

namespace {

const char kAssetPrefix[] = "asset://";
const std::size_t kAssetPrefixLength = sizeof(kAssetPrefix) - 1;
const char kFilePrefix[] = "file://";
const std::size_t kFilePrefixLength = sizeof(kFilePrefix) - 1;

void answer(const ActorRef<FileSourceRequest>& req, const std::string& path) {
    req.invoke(&FileSourceRequest::setResponse, storage::readLocalFile(path));
}

} // namespace

class AssetFileSource::Impl {
public:
    Impl(ActorRef<Impl>, std::string root_) : root(std::move(root_)) {}

    void request(const std::string& url, ActorRef<FileSourceRequest> req) {
        std::string path;
        if (url.size() > kAssetPrefixLength && url[kAssetPrefixLength] != '/') {
            path = root + "/" + util::percentDecode(url.substr(kAssetPrefixLength));
        } else if (url.size() > kAssetPrefixLength) {
            path = util::percentDecode(url.substr(kAssetPrefixLength));
        }
        answer(req, path);
    }

private:
    std::string root;
};

AssetFileSource::AssetFileSource(const std::string& root)
    : impl(std::make_unique<util::Thread<Impl>>("AssetFileSource", root)) {}

AssetFileSource::~AssetFileSource() = default;

std::unique_ptr<AsyncRequest> AssetFileSource::request(const Resource& resource, Callback callback) {
    auto req = std::make_unique<FileSourceRequest>(std::move(callback));
    impl->actor().invoke(&Impl::request, resource.url, req->actor());
    return req;
}

class LocalFileSource::Impl {
public:
    explicit Impl(ActorRef<Impl>) {}

    void request(const std::string& url, ActorRef<FileSourceRequest> req) {
        answer(req, url.size() > kFilePrefixLength ? util::percentDecode(url.substr(kFilePrefixLength))
                                                   : std::string());
    }
};

LocalFileSource::LocalFileSource() : impl(std::make_unique<util::Thread<Impl>>("LocalFileSource")) {}

LocalFileSource::~LocalFileSource() = default;

std::unique_ptr<AsyncRequest> LocalFileSource::request(const Resource& resource, Callback callback) {
    auto req = std::make_unique<FileSourceRequest>(std::move(callback));
    impl->actor().invoke(&Impl::request, resource.url, req->actor());
    return req;
}

bool LocalFileSource::acceptsURL(const std::string& url) {
    return url.compare(0, kFilePrefixLength, kFilePrefix) == 0;
}

} // namespace navgl
