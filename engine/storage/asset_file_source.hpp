#pragma once

// File sources for files on the local disk: "asset://" URLs from the
// application's assets folder and "file://" URLs from any path. Each runs
// on a thread of its own, so reading never blocks the caller. A "file://"
// request that carries a local file reader has the file handed to that
// reader in pieces on the same thread (readLocalFileInPieces), and that
// thread gives back what its arena keeps after each release of freed memory
// (`giveFreedMemoryBack`).

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace navgl {
class FreedMemoryWaker;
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
    // After each release of freed memory the thread gives back the free top
    // of its own arena, where a document read in pieces left its features.
    std::unique_ptr<FreedMemoryWaker> releaseWaker;
};

namespace storage {
// The answer for one local path: the file's bytes, or NotFound for a
// missing path or a folder, or Other with the reader's message.
QOV_EXPORT Response readLocalFile(const std::string& path);

// Hands the file at `path` to `reader` in pieces, through the same file
// layer and under the same cap as readLocalFile. true when the reader took
// the whole file; false when the file is missing, a folder, cannot be opened
// or read to its end, or the reader declined: readLocalFile then gives the
// answer (the text, or the error of reading it). `stopped`, when given, is
// asked before each piece: once it says true the file gives no more pieces
// and counts as failed, so a reader whose answer nobody waits for ends soon.
QOV_EXPORT bool readLocalFileInPieces(const std::string& path, LocalFileReader& reader,
                                      const std::function<bool()>& stopped = {});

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
