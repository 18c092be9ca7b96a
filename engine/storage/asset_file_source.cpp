#include "engine/storage/asset_file_source.hpp"

#include "engine/base/freed_memory.hpp"
#include "engine/storage/file_source_request.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/storage/url.hpp"
#include "engine/util/io.hpp"
#include "engine/util/thread.hpp"

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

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

namespace {

// A file opened through Qt's file layer, as readLocalFile reads it, given
// in pieces up to the whole-file cap.
class FilePieces final : public LocalFilePieces {
public:
    FilePieces(const std::string& path, const std::function<bool()>& stopped_)
        : file(QString::fromStdString(path)), stopped(stopped_) {}

    bool open() {
        if (!file.open(QIODevice::ReadOnly)) return false;
        told = file.size();
        return told >= 0 && told <= util::kWholeFileMaxBytes;
    }

    std::size_t read(char* into, std::size_t capacity) override {
        if (broken || capacity == 0) return 0;
        if (stopped && stopped()) {
            broken = true;
            return 0;
        }
        const qint64 got = file.read(into, qint64(std::min<std::size_t>(capacity, std::size_t(1) << 30)));
        if (got < 0 || (got == 0 && file.error() != QFileDevice::NoError)) {
            broken = true;
            return 0;
        }
        total += got;
        if (total > util::kWholeFileMaxBytes) {
            broken = true;
            return 0;
        }
        return std::size_t(got);
    }

    std::size_t size() const override { return std::size_t(told); }
    bool failed() const override { return broken; }

private:
    QFile file;
    const std::function<bool()>& stopped;
    qint64 told = 0;
    qint64 total = 0;
    bool broken = false;
};

} // namespace

bool readLocalFileInPieces(const std::string& path, LocalFileReader& reader,
                           const std::function<bool()>& stopped) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    FilePieces file(path, stopped);
    if (!file.open()) return false;
    return reader.read(file) && !file.failed();
}

namespace {

const char kAssetPrefix[] = "asset://";
const std::size_t kAssetPrefixLength = sizeof(kAssetPrefix) - 1;

// The path an asset URL names before any check: relative to the root, or an
// absolute path when the URL's ninth character is a slash.
std::string rawAssetPath(const std::string& root, const std::string& url) {
    if (url.size() <= kAssetPrefixLength) return std::string();
    const std::string rest = util::percentDecode(url.substr(kAssetPrefixLength));
    return url[kAssetPrefixLength] != '/' ? root + "/" + rest : rest;
}

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue; // the empty element of a trailing slash
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

} // namespace

std::optional<std::string> resolveAssetPath(const std::string& root, const std::string& url) {
    const std::string raw = rawAssetPath(root, url);
    if (raw.empty() || raw.find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(root.empty() ? std::string("/") : root, ec);
    if (ec) return std::nullopt;
    const auto path = std::filesystem::weakly_canonical(raw, ec);
    if (ec || !isWithin(path, base)) return std::nullopt;
    return path.string();
}

bool assetURLLeavesFolder(const std::string& url) {
    if (url.compare(0, kAssetPrefixLength, kAssetPrefix) != 0 || url.size() <= kAssetPrefixLength) return false;
    const std::string rest = util::percentDecode(url.substr(kAssetPrefixLength));
    if (url[kAssetPrefixLength] == '/' || rest.find('\0') != std::string::npos) return true;
    int depth = 0;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("/?#", start);
        if (end == std::string::npos) end = rest.size();
        const std::string segment = rest.substr(start, end - start);
        if (segment == "..") {
            if (--depth < 0) return true;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        if (end == rest.size() || rest[end] != '/') break;
        start = end + 1;
    }
    return false;
}

} // namespace storage

namespace {

const char kFilePrefix[] = "file://";
const std::size_t kFilePrefixLength = sizeof(kFilePrefix) - 1;

void answer(const ActorRef<FileSourceRequest>& req, const std::string& path) {
    req.invoke(&FileSourceRequest::setResponse, storage::readLocalFile(path));
}

// A reader that takes the file leaves the answer without data. Reading in
// pieces stops once the request's handle is gone (its mailbox with it), and
// the whole text is then not read either: nobody would get it.
void answer(const ActorRef<FileSourceRequest>& req, const std::string& path,
            const std::shared_ptr<LocalFileReader>& reader) {
    if (reader) {
        const std::function<bool()> cancelled = [&req] { return req.expired(); };
        if (storage::readLocalFileInPieces(path, *reader, cancelled)) {
            req.invoke(&FileSourceRequest::setResponse, Response());
            return;
        }
        if (cancelled()) return;
    }
    answer(req, path);
}

} // namespace

class AssetFileSource::Impl {
public:
    Impl(ActorRef<Impl>, std::string root_) : root(std::move(root_)) {}

    // Only files inside the root are served: a path that leads out of it
    // (through "..", an absolute path or a symbolic link) is not found.
    void request(const std::string& url, ActorRef<FileSourceRequest> req) {
        const auto path = storage::resolveAssetPath(root, url);
        if (!path) {
            Response response;
            response.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound);
            req.invoke(&FileSourceRequest::setResponse, std::move(response));
            return;
        }
        answer(req, *path);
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

    // The features of a document read in pieces here are freed on the
    // threads that cut its tiles, into this thread's arena, whose free top
    // only this thread can give back.
    void giveFreedMemoryBack() { giveThisThreadsFreedMemoryBack(); }

    void request(const std::string& url, std::shared_ptr<LocalFileReader> reader, ActorRef<FileSourceRequest> req) {
        answer(req,
               url.size() > kFilePrefixLength ? util::percentDecode(url.substr(kFilePrefixLength)) : std::string(),
               reader);
    }
};

LocalFileSource::LocalFileSource() : impl(std::make_unique<util::Thread<Impl>>("LocalFileSource")) {
    releaseWaker = std::make_unique<FreedMemoryWaker>(
        [actor = impl->actor()]() mutable { actor.invoke(&Impl::giveFreedMemoryBack); });
}

LocalFileSource::~LocalFileSource() {
    // No wake reaches the thread once it is going.
    releaseWaker.reset();
}

std::unique_ptr<AsyncRequest> LocalFileSource::request(const Resource& resource, Callback callback) {
    auto req = std::make_unique<FileSourceRequest>(std::move(callback));
    impl->actor().invoke(&Impl::request, resource.url, resource.localFileReader, req->actor());
    return req;
}

bool LocalFileSource::acceptsURL(const std::string& url) {
    return url.compare(0, kFilePrefixLength, kFilePrefix) == 0;
}

} // namespace navgl
