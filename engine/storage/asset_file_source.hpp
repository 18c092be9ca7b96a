#pragma once

// File sources for files on the local disk: "asset://" URLs from the
// application's assets folder and "file://" URLs from any path. Each runs
// on a thread of its own, so reading never blocks the caller.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"

#include <memory>
#include <optional>
#include <string>

namespace navgl {
namespace util {
template <class> class Thread;
} // namespace util

class QOV_EXPORT AssetFileSource final : public FileSource {
public:
    explicit AssetFileSource(const std::string& root);
    ~AssetFileSource() override;

    std::unique_ptr<AsyncRequest> request(const Resource&, Callback) override;
    bool supportsCacheOnlyRequests() const override { return false; }

    class Impl;

private:
    std::unique_ptr<util::Thread<Impl>> impl;
};

class QOV_EXPORT LocalFileSource final : public FileSource {
public:
    LocalFileSource();
    ~LocalFileSource() override;

    std::unique_ptr<AsyncRequest> request(const Resource&, Callback) override;
    bool supportsCacheOnlyRequests() const override { return false; }

    // true for URLs that begin with "file://" (case-sensitive).
    static bool acceptsURL(const std::string& url);

    class Impl;

private:
    std::unique_ptr<util::Thread<Impl>> impl;
};

namespace storage {
// The answer for one local path: the file's bytes, or NotFound for a
// missing path or a folder, or Other with the reader's message.
QOV_EXPORT Response readLocalFile(const std::string& path);

// The file an "asset://" URL names under `root`, resolved canonically
// (symbolic links followed, "." and ".." removed), or nothing when that file
// lies outside the root.
QOV_EXPORT std::optional<std::string> resolveAssetPath(const std::string& root, const std::string& url);

// true for an "asset://" URL that can name a file outside the assets folder
// whatever the folder is: an absolute path, or ".." segments that climb
// above it. Looks at the text only (no file is touched).
QOV_EXPORT bool assetURLLeavesFolder(const std::string& url);
} // namespace storage

} // namespace navgl
