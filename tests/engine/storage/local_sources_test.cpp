#include "engine/base/freed_memory.hpp"
#include "engine/storage/asset_file_source.hpp"
#include "engine/storage/default_file_source.hpp"

#include "fakes.hpp"
#include "temp_dir.hpp"
#include "tests/support/resident_pages.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace navgl;
using namespace navgl::test;
using Reason = Response::Error::Reason;

namespace {

void writeFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

struct Answer {
    std::optional<Response> response;
    std::thread::id thread;
    int calls = 0;
};

class LocalSources : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(tmp.file("assets/styles/nautical-v6.json"), "{\"version\":8}");
        writeFile(tmp.file("assets/my style.json"), "spaced");
        writeFile(tmp.file("files/a+b"), "plus");
        writeFile(tmp.file("files/empty"), "");
        std::filesystem::create_directories(tmp.file("files/folder"));
    }

    TempDir tmp;
};

// Requests `urls` from `source` on a thread of its own with its own run loop
// and returns the answers with the thread each arrived on.
std::vector<Answer> requestOnOwnThread(FileSource& source, const std::vector<std::string>& urls,
                                       std::thread::id& requester) {
    std::vector<Answer> answers(urls.size());
    std::thread thread([&] {
        util::RunLoop loop(util::RunLoop::Type::New);
        requester = std::this_thread::get_id();
        std::vector<std::unique_ptr<AsyncRequest>> requests;
        for (std::size_t i = 0; i < urls.size(); ++i) {
            requests.push_back(source.request(Resource::style(urls[i]), [&answers, i](Response r) {
                answers[i].response = std::move(r);
                answers[i].thread = std::this_thread::get_id();
                ++answers[i].calls;
            }));
        }
        qovtest::waitFor([&] {
            for (const auto& a : answers) {
                if (!a.response) return false;
            }
            return true;
        });
        qovtest::runFor(std::chrono::milliseconds(20)); // nothing more may come
    });
    thread.join();
    return answers;
}

} // namespace

TEST_F(LocalSources, AssetAndLocalAnswerOnTheRequestingThread) {
    const std::string root = tmp.file("assets");
    struct Case {
        std::string url;
        bool asset;
        std::optional<std::string> data;
        Reason reason;
    } cases[] = {
        { "asset://styles/nautical-v6.json", true, "{\"version\":8}", Reason::Success },
        { "asset://my%20style.json", true, "spaced", Reason::Success },
        { "asset://" + tmp.file("assets/my%20style.json"), true, "spaced", Reason::Success },
        { "asset://styles/missing.json", true, std::nullopt, Reason::NotFound },
        { "asset://styles", true, std::nullopt, Reason::NotFound },
        { "asset://", true, std::nullopt, Reason::NotFound },
        { "file://" + tmp.file("files/a%2Bb"), false, "plus", Reason::Success },
        { "file://" + tmp.file("files/empty"), false, "", Reason::Success },
        { "file://" + tmp.file("files/folder"), false, std::nullopt, Reason::NotFound },
        { "file://" + tmp.file("files/none"), false, std::nullopt, Reason::NotFound },
    };

    AssetFileSource asset(root);
    LocalFileSource local;
    auto net = std::make_shared<FakeNetwork>();
    DefaultFileSource viaDefault(":memory:", root, 0,
                                 { [net] { return std::make_unique<FakeOnlineFileSource>(net); }, {}, {} });

    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> assetURLs, localURLs, allURLs;
        for (const auto& c : cases) {
            (c.asset ? assetURLs : localURLs).push_back(c.url);
            allURLs.push_back(c.url);
        }
        std::thread::id requester;
        std::vector<Answer> answers;
        if (pass == 0) {
            answers = requestOnOwnThread(asset, assetURLs, requester);
            const auto more = requestOnOwnThread(local, localURLs, requester);
            answers.insert(answers.end(), more.begin(), more.end());
        } else {
            answers = requestOnOwnThread(viaDefault, allURLs, requester);
        }
        ASSERT_EQ(std::size(cases), answers.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const Case& c = cases[i];
            const Answer& a = answers[i];
            ASSERT_TRUE(a.response) << c.url;
            EXPECT_EQ(1, a.calls) << c.url;
            EXPECT_EQ(requester, a.thread) << c.url;
            if (c.data) {
                EXPECT_FALSE(a.response->error) << c.url;
                ASSERT_TRUE(a.response->data) << c.url;
                EXPECT_EQ(*c.data, *a.response->data) << c.url;
            } else {
                ASSERT_TRUE(a.response->error) << c.url;
                EXPECT_EQ(c.reason, a.response->error->reason) << c.url;
                EXPECT_EQ("", a.response->error->message) << c.url;
                EXPECT_FALSE(a.response->data);
            }
            EXPECT_FALSE(a.response->modified);
            EXPECT_FALSE(a.response->etag);
            EXPECT_FALSE(a.response->tileRedirect);
        }
    }
    EXPECT_EQ(0u, net->callCount()) << "asset and file URLs never go online";
}

TEST_F(LocalSources, UnreadableFileIsAnOtherError) {
    // A path through a file (not a folder) fails with another reason than
    // "no such file"; reading it then fails with the reader's message.
    const std::string through = tmp.file("files/a+b") + "/x";
    const Response r2 = storage::readLocalFile(through);
    ASSERT_TRUE(r2.error);
    EXPECT_EQ(Reason::Other, r2.error->reason);
    EXPECT_EQ("Cannot read file " + through, r2.error->message);
}

TEST_F(LocalSources, SchemeTestIsCaseSensitive) {
    EXPECT_TRUE(LocalFileSource::acceptsURL("file:///x"));
    EXPECT_FALSE(LocalFileSource::acceptsURL("FILE://x"));
    EXPECT_FALSE(LocalFileSource::acceptsURL("file:/x"));
}

TEST_F(LocalSources, DestroyedRequestGetsNoCallback) {
    AssetFileSource asset(tmp.file("assets"));
    util::RunLoop loop(util::RunLoop::Type::New);
    int calls = 0;
    for (int i = 0; i < 20; ++i) {
        auto req = asset.request(Resource::style("asset://styles/nautical-v6.json"), [&](Response) { ++calls; });
        req.reset();
    }
    // A callback that destroys its own handle completes, and nothing else
    // reaches it.
    std::unique_ptr<AsyncRequest> self;
    int selfCalls = 0;
    self = asset.request(Resource::style("asset://styles/nautical-v6.json"), [&](Response) {
        ++selfCalls;
        self.reset();
    });
    qovtest::waitFor([&] { return selfCalls > 0; });
    qovtest::runFor(std::chrono::milliseconds(50)); // nothing may reach the handle within the period
    EXPECT_EQ(0, calls);
    EXPECT_EQ(1, selfCalls);
    EXPECT_FALSE(self);
}

TEST_F(LocalSources, AssetPathsThatLeaveTheRootAreNotFound) {
    // Files beside the root, a folder whose name begins like the root's, and
    // links from inside the root to both sides.
    writeFile(tmp.file("secret"), "secret");
    writeFile(tmp.file("assets2/x"), "beside");
    writeFile(tmp.file("assets/sub/inner.json"), "inner");
    std::filesystem::create_symlink(tmp.file("secret"), tmp.file("assets/link-out"));
    std::filesystem::create_directory_symlink(tmp.path(), tmp.file("assets/dir-out"));
    std::filesystem::create_symlink(tmp.file("assets/sub/inner.json"), tmp.file("assets/link-in"));
    const std::string root = tmp.file("assets");
    struct Case {
        std::string url;
        std::optional<std::string> data;
    } cases[] = {
        { "asset://../secret", std::nullopt },
        { "asset://%2e%2e/secret", std::nullopt },
        { "asset://%2E%2E%2Fsecret", std::nullopt },
        { "asset://sub/../../secret", std::nullopt },
        { "asset://missing/../../secret", std::nullopt },
        { "asset://../assets2/x", std::nullopt },
        { "asset://../../../../../../../../etc/passwd", std::nullopt },
        { "asset://" + tmp.file("secret"), std::nullopt },
        { "asset:///etc/passwd", std::nullopt },
        { "asset://link-out", std::nullopt },
        { "asset://dir-out/secret", std::nullopt },
        { "asset://sub%00/../../secret", std::nullopt },
        { "asset://sub/../sub/./inner.json", "inner" },
        { "asset://link-in", "inner" },
        { "asset://dir-out/assets/sub/inner.json", "inner" },
        { "asset://" + root + "/sub/inner.json", "inner" },
    };
    AssetFileSource asset(root + "/");
    std::vector<std::string> urls;
    for (const auto& c : cases) urls.push_back(c.url);
    std::thread::id requester;
    const auto answers = requestOnOwnThread(asset, urls, requester);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const Case& c = cases[i];
        const Response& r = *answers[i].response;
        if (c.data) {
            ASSERT_TRUE(r.data) << c.url;
            EXPECT_EQ(*c.data, *r.data) << c.url;
        } else {
            ASSERT_TRUE(r.error) << c.url;
            EXPECT_EQ(Reason::NotFound, r.error->reason) << c.url;
            EXPECT_EQ("", r.error->message) << c.url;
            EXPECT_FALSE(r.data) << c.url;
        }
    }
}

TEST(AssetURLs, TextCheckFindsURLsThatLeaveTheFolder) {
    const std::pair<const char*, bool> cases[] = {
        { "asset://sprites/s", false },
        { "asset://a/../b/c", false },
        { "asset://./fonts/{fontstack}/{range}.pbf", false },
        { "asset://", false },
        { "https://example.com/../x", false },
        { "asset://../x", true },
        { "asset://a/../../x", true },
        { "asset://%2e%2e/x", true },
        { "asset://a/%2E%2E/%2e%2e/x", true },
        { "asset:///etc/passwd", true },
        { "asset://%2fetc/passwd", false }, // root + "//etc/passwd"
        { "asset://..", true },
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, storage::assetURLLeavesFolder(c.first)) << c.first;
}

// The answer reaches its callback as the data's only holder, so a reader of a
// large file (a GeoJSON document) can let the text go as soon as it has read
// it, before the answer's message is done.
TEST_F(LocalSources, AnswerDataIsHeldByTheCallbackAlone) {
    AssetFileSource asset(tmp.file("assets"));
    LocalFileSource local;
    util::RunLoop loop(util::RunLoop::Type::New);
    struct Case {
        FileSource& source;
        std::string url;
        std::string bytes;
    };
    const Case cases[] = {
        {asset, "asset://styles/nautical-v6.json", "{\"version\":8}"},
        {local, "file://" + tmp.file("files/a%2Bb"), "plus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        long holders = -1;
        std::string bytes;
        bool answered = false;
        auto req = c.source.request(Resource::source(c.url), [&](Response r) {
            if (r.data) {
                holders = r.data.use_count();
                bytes = *r.data;
            }
            answered = true;
        });
        ASSERT_TRUE(qovtest::waitFor([&] { return answered; }));
        EXPECT_EQ(holders, 1);
        EXPECT_EQ(bytes, c.bytes);
    }
}

namespace {

// Takes (or declines) a local file in pieces of at most `piece` bytes and
// keeps what it was given, with the thread it was asked on.
struct PieceRecorder : LocalFileReader {
    explicit PieceRecorder(bool takes_, std::size_t piece_ = 3) : takes(takes_), piece(piece_) {}

    bool read(LocalFilePieces& file) override {
        thread = std::this_thread::get_id();
        told = file.size();
        ++asked;
        std::vector<char> buffer(piece);
        while (const std::size_t got = file.read(buffer.data(), buffer.size())) bytes.append(buffer.data(), got);
        return takes && !file.failed();
    }

    const bool takes;
    const std::size_t piece;
    std::string bytes;
    std::size_t told = 0;
    int asked = 0;
    std::thread::id thread;
};

} // namespace

// A request that carries a local file reader has the file handed to it in
// pieces on the file source's thread; the answer then carries no data, or,
// when the reader declines, the whole text as without it. A file that is not
// there (or no longer), a folder and a path that cannot be read never reach
// the reader and answer as always.
TEST_F(LocalSources, LocalFileReaderTakesTheFileInPieces) {
    writeFile(tmp.file("files/doc.json"), "{\"type\":\"Point\",\"coordinates\":[1,2]}");
    writeFile(tmp.file("files/gone.json"), "{}");
    std::filesystem::remove(tmp.file("files/gone.json"));
    LocalFileSource local;
    util::RunLoop loop(util::RunLoop::Type::New);
    struct Case {
        std::string path;
        bool takes;
        int asked;                     // times the reader was asked
        std::optional<Reason> reason;  // the answer's error, none for a good answer
        std::string message;           // its message
        bool data;                     // whether the answer carries the text
    };
    const std::string through = tmp.file("files/a+b") + "/x";
    const Case cases[] = {
        {tmp.file("files/doc.json"), true, 1, std::nullopt, "", false},
        {tmp.file("files/doc.json"), false, 1, std::nullopt, "", true},
        {tmp.file("files/empty"), true, 1, std::nullopt, "", false},
        {tmp.file("files/gone.json"), true, 0, Reason::NotFound, "", false},
        {tmp.file("files/folder"), true, 0, Reason::NotFound, "", false},
        {through, true, 0, Reason::Other, "Cannot read file " + through, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.takes ? " taken" : " declined"));
        auto reader = std::make_shared<PieceRecorder>(c.takes);
        Resource resource = Resource::source("file://" + c.path);
        resource.localFileReader = reader;
        std::optional<Response> answer;
        auto req = local.request(resource, [&](Response r) { answer = std::move(r); });
        ASSERT_TRUE(qovtest::waitFor([&] { return bool(answer); }));
        EXPECT_EQ(reader->asked, c.asked);
        ASSERT_EQ(bool(answer->error), bool(c.reason));
        if (c.reason) {
            EXPECT_EQ(answer->error->reason, *c.reason);
            EXPECT_EQ(answer->error->message, c.message);
        }
        EXPECT_EQ(bool(answer->data), c.data);
        if (c.asked) {
            std::ifstream in(c.path, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(reader->bytes, content);
            EXPECT_EQ(reader->told, content.size());
            EXPECT_NE(reader->thread, std::this_thread::get_id());
            if (answer->data) {
                EXPECT_EQ(*answer->data, content);
            }
        }
    }
}

namespace {

// Frees on the file source's thread, last block first, what it allocated
// there, so that the freed run ends at the top of that thread's arena.
struct AllocatingReader : LocalFileReader {
    bool read(LocalFilePieces&) override {
        qovtest::ArenaBlocks blocks;
        // Less at the start what the thread allocates after the reading
        // (the answer's message).
        begin = blocks.begin(16);
        end = blocks.end();
        return true;
    }

    const char* begin = nullptr;
    const char* end = nullptr;
};

} // namespace

// The features of a document read on the local file thread are freed where
// its tiles are cut, into that thread's arena, whose top keeps them (as the
// map's threads ask) and which the release's walk of the arenas does not
// reach: the thread gives it back itself after each release.
TEST_F(LocalSources, LocalFileThreadGivesBackWhatItsArenaKeeps) {
    if (!canGiveFreedMemoryBack()) GTEST_SKIP() << "this allocator keeps what it is given back";
    constexpr long MiB = 1 << 20;
    keepFreedMemory(32 * MiB, 8 * MiB);
    LocalFileSource local;
    util::RunLoop loop(util::RunLoop::Type::New);
    auto reader = std::make_shared<AllocatingReader>();
    Resource resource = Resource::source("file://" + tmp.file("files/a%2Bb"));
    resource.localFileReader = reader;
    bool answered = false;
    auto req = local.request(resource, [&](Response) { answered = true; });
    ASSERT_TRUE(qovtest::waitFor([&] { return answered; }));
    const char* begin = reader->begin;
    const char* end = reader->end;
    ASSERT_LT(begin, end) << "the blocks are not one run";
    const std::size_t before = qovtest::residentPages(begin, end);
    giveFreedMemoryBack();
    const bool given = qovtest::waitFor([&] { return qovtest::residentPages(begin, end) == 0; });
    const std::size_t after = qovtest::residentPages(begin, end);
    keepFreedMemory(128 * 1024, 128 * 1024);
    EXPECT_GT(before, 0u) << "the freed blocks were never in memory";
    EXPECT_TRUE(given) << after << " of " << before << " pages kept";
}

namespace {

// Takes a local file in pieces; after the first piece it waits until the
// test has dropped the request's handle, then reads on for as long as the
// file gives pieces, and says when it ends.
struct CancelledMidFile : LocalFileReader {
    static constexpr std::size_t piece = 4096;

    bool read(LocalFilePieces& file) override {
        std::vector<char> buffer(piece);
        bytes += file.read(buffer.data(), buffer.size());
        firstPiece.set_value();
        handleGone.wait_for(std::chrono::seconds(20));
        while (const std::size_t got = file.read(buffer.data(), buffer.size())) bytes += got;
        failed = file.failed();
        ended.set_value();
        return !failed;
    }

    std::promise<void> firstPiece;
    std::shared_future<void> handleGone;
    std::promise<void> ended;
    std::size_t bytes = 0;
    bool failed = false;
};

} // namespace

// A request whose handle is dropped while its file is read in pieces gets
// no more pieces: the reader ends soon after, with far less than the whole
// file and the file counted as failed, so it declines; no answer comes, and
// the source's thread goes on to the next request.
TEST_F(LocalSources, CancelledRequestStopsReadingInPieces) {
    const std::size_t size = 256 * CancelledMidFile::piece;
    writeFile(tmp.file("files/large.json"), std::string(size, ' '));
    LocalFileSource local;
    util::RunLoop loop(util::RunLoop::Type::New);
    auto reader = std::make_shared<CancelledMidFile>();
    std::promise<void> dropped;
    reader->handleGone = dropped.get_future().share();
    std::future<void> firstPiece = reader->firstPiece.get_future();
    std::future<void> ended = reader->ended.get_future();
    Resource resource = Resource::source("file://" + tmp.file("files/large.json"));
    resource.localFileReader = reader;
    bool answered = false;
    auto req = local.request(resource, [&](Response) { answered = true; });
    ASSERT_EQ(firstPiece.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    req.reset();
    dropped.set_value();
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(reader->failed);
    EXPECT_LE(reader->bytes, 2 * CancelledMidFile::piece) << "of " << size;

    std::optional<Response> next;
    auto again = local.request(Resource::source("file://" + tmp.file("files/a+b")), [&](Response r) {
        next = std::move(r);
    });
    ASSERT_TRUE(qovtest::waitFor([&] { return bool(next); }));
    ASSERT_TRUE(next->data);
    EXPECT_EQ(*next->data, "plus");
    EXPECT_FALSE(answered);
}
