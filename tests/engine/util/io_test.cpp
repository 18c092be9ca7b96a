/*
 * Exercises the file helpers on real files: whole reads and writes, deletion, folder creation, and
 * the way failures are reported. The fixture gives each test a temporary folder, and most paths
 * are built inside it. The central rule is that a write replaces the target whole or leaves the
 * old content, so the failure tests first store old content, then make the write fail through a
 * file size limit or a full disk, and read the target back.
 */
#include "engine/util/io.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/small_disk.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace navgl::util;

namespace {

// googletest makes a new object for each test, so no test sees the files of another, and the
// folder goes with its contents when the object is destroyed.
class FileIO : public testing::Test {
protected:
    std::string path(const std::string& name) const {
        return (dir.path() + "/").toStdString() + name;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileIO, BytesRoundTrip) {
    // The length is given because the text holds a zero byte; the 10 takes in the literal's
    // closing zero as well. The mixed line ends would show any text-mode translation.
    const std::string data("a\r\nb\n\0c\x1a\r", 10);
    write_file(path("bytes.bin"), data);
    EXPECT_EQ(readFile(path("bytes.bin")), data);
    EXPECT_EQ(read_file(path("bytes.bin")), data);

    write_file(path("bytes.bin"), "short"); // replaces, no stale tail
    EXPECT_EQ(readFile(path("bytes.bin")), std::string("short"));
}

TEST_F(FileIO, EmptyFileIsPresent) {
    write_file(path("empty"), "");
    auto content = readFile(path("empty"));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, "");
    EXPECT_EQ(read_file(path("empty")), "");
}

// The helpers report a missing path in different ways: readFile by an empty optional, read_file
// and write_file by a runtime_error naming the path, deleteFile by an IOException that carries the
// error number.
TEST_F(FileIO, MissingFiles) {
    const std::string missing = path("nope.txt");
    EXPECT_EQ(readFile(missing), std::nullopt);
    try {
        read_file(missing);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read file " + missing);
    }
    try {
        deleteFile(missing);
        FAIL();
    } catch (const IOException& e) {
        EXPECT_EQ(e.code, ENOENT);
        EXPECT_STREQ(e.what(), "failed to unlink file");
    }
    const std::string inMissingFolder = path("no/such/folder/file.bin");
    try {
        write_file(inMissingFolder, "x");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open file " + inMissingFolder);
    }
}

// A write never goes through what stands at the path when it is no regular
// file: a link (to a file outside, to a device, dangling) or a pipe is kept
// aside under its own name and a new file is written; what it pointed at
// keeps its bytes. A folder at the path fails the write and stays.
TEST_F(FileIO, WritesNeverGoThroughALinkOrADevice) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    write_file(victim.toStdString(), "theirs");
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a link to a file outside", [&](const QString& at) { return QFile::link(victim, at); }},
        {"a link to /dev/null", [](const QString& at) { return QFile::link(QStringLiteral("/dev/null"), at); }},
        {"a dangling link", [&](const QString& at) { return QFile::link(outside.filePath(QStringLiteral("none")), at); }},
        {"a pipe", [](const QString& at) { return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString at = dir.filePath(QStringLiteral("file%1").arg(n++));
        ASSERT_TRUE(c.make(at));
        const QString kind = nonRegularEntryKind(at);
        EXPECT_FALSE(kind.isEmpty());
        write_file(at.toStdString(), "ours");
        EXPECT_EQ(readFile(at.toStdString()), std::string("ours"));
        EXPECT_TRUE(nonRegularEntryKind(at).isEmpty()) << "a regular file stands there now";
        // QDir::System is needed for the pipe, the device link and the dangling link, which a
        // listing of ordinary files and folders passes over.
        const QStringList aside = QDir(dir.path()).entryList({QFileInfo(at).fileName() + ".damaged-*"},
                                                             QDir::AllEntries | QDir::System | QDir::Hidden);
        EXPECT_EQ(aside.size(), 1) << aside.join('|').toStdString();
    }
    EXPECT_EQ(readFile(victim.toStdString()), std::string("theirs"));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const std::string folder = path("folder");
    EXPECT_THROW(write_file(folder, "x"), std::runtime_error);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
}

TEST_F(FileIO, DeleteRemoves) {
    write_file(path("gone"), "x");
    deleteFile(path("gone"));
    EXPECT_EQ(readFile(path("gone")), std::nullopt);
}

TEST_F(FileIO, WriteFailureIsReportedAndKeepsOldContent) {
    const std::string target = path("cache.bin");
    write_file(target, "old content");

    bool threw = false;
    {
        // The write is 1 MiB against a limit of 1024 bytes. The limit ends with the block, so the
        // target is read back without it.
        const qov::test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active);
        try {
            write_file(target, std::string(1024 * 1024, 'x'));
        } catch (const std::runtime_error& e) {
            threw = true;
            const std::string text = e.what();
            // Which step meets the limit depends on buffering, so both messages are accepted.
            EXPECT_TRUE(text == "Failed to write file " + target ||
                        text == "Failed to close file " + target)
                << text;
        }
    }

    EXPECT_TRUE(threw);
    EXPECT_EQ(readFile(target), std::string("old content"));
}

// A write that fits in QSaveFile's buffer fails only when the buffer is
// flushed; the old file must stay whole then, and the failure be said, both
// where a file size limit stops the write and where the disk is full.
TEST_F(FileIO, AWriteThatCannotReachTheDiskKeepsTheOldFile) {
    // Puts both ways of writing under one signature, so the same loops can test them: true when
    // the data was written, false when a failure was reported.
    struct Writer {
        const char* name;
        std::function<bool(const std::string&, const std::string&)> write;
    };
    const Writer writers[] = {
        {"write_file",
         [](const std::string& file, const std::string& data) {
             try {
                 write_file(file, data);
                 return true;
             } catch (const std::runtime_error&) {
                 return false;
             }
         }},
        {"commitWhole",
         [](const std::string& file, const std::string& data) {
             QSaveFile save(QString::fromStdString(file));
             // A short count or -1 from write ends the chain before commitWhole, and QSaveFile
             // then drops its temporary file when destroyed, leaving the target alone.
             return save.open(QIODevice::WriteOnly) && save.write(data.data(), qint64(data.size())) == qint64(data.size()) &&
                    commitWhole(save);
         }},
    };
    // 100 bytes can stay buffered until the flush; 200 KiB (204800 bytes) can meet the limit
    // sooner, during the write.
    const std::string sizes[] = {std::string(100, 's'), std::string(200 * 1024, 'l')};

    // No byte may be written: the flush of the buffered bytes fails with EFBIG.
    for (const Writer& w : writers) {
        for (const std::string& data : sizes) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(data.size()) + " bytes, size limit");
            const std::string target = path("limited.txt");
            write_file(target, "old content");
            bool written = true;
            {
                const qov::test::FileSizeLimit limit(0);
                ASSERT_TRUE(limit.active);
                written = w.write(target, data);
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(readFile(target), std::string("old content"));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"limited.txt"}) << "no temporary file left";
        }
    }

    qovtest::SmallDisk disk(256);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    for (const Writer& w : writers) {
        for (const std::string& data : sizes) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(data.size()) + " bytes, full disk");
            const std::string target = (disk.path() + "/kept.txt").toStdString();
            // The old content goes in while there is room; were the disk filled first, this
            // preparing write would fail itself.
            write_file(target, "old content");
            disk.fill();
            EXPECT_FALSE(w.write(target, data));
            EXPECT_EQ(readFile(target), std::string("old content"));
            // Writing again shows that lack of room was the cause and that the failed attempt left
            // nothing in the way.
            disk.free();
            EXPECT_TRUE(w.write(target, data)) << "the same write works once there is room";
            EXPECT_EQ(readFile(target), data);
        }
    }
}

TEST_F(FileIO, MakePathAndReadWholeFile) {
    const std::string nested = path("a/b/c");
    EXPECT_TRUE(makePath(nested));
    EXPECT_TRUE(makePath(nested)) << "an existing folder is fine";
    EXPECT_FALSE(makePath(""));
    write_file(path("plain"), "x");
    EXPECT_FALSE(makePath(path("plain/sub"))) << "a file is in the way";

    struct Case {
        std::string name;
        std::string file;
        bool ok;
        std::string bytes;
    };
    write_file(path("zeros"), std::string("a\0b", 3));
    write_file(path("empty"), "");
    const Case cases[] = {
        {"bytes with a zero", path("zeros"), true, std::string("a\0b", 3)},
        {"empty file", path("empty"), true, ""},
        {"missing file", path("missing"), false, ""},
        // Opens, but every read fails: never reported as a whole (empty) file.
        {"folder", nested, false, ""},
    };
    for (const Case& c : cases) {
        // Set to the opposite of the expected answer, so a read that leaves ok untouched fails the
        // check.
        bool ok = !c.ok;
        EXPECT_EQ(readWholeFile(c.file, ok), c.bytes) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    EXPECT_THROW(read_file(nested), std::runtime_error);

    // A relative path is made from the current folder, not from the root.
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. The checks up to the restore are EXPECTs,
    // which do not return early, so a failed one cannot leave later tests in a folder that has
    // been removed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_TRUE(makePath("rel/ative"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/rel/ative").isDir());
    QDir::setCurrent(before);
}

// Both whole-file reads fill one buffer of the told size and grow it only for
// what a file gives beyond that: the bytes and the cap hold at every edge,
// for a regular file and for a pipe that tells no size.
TEST_F(FileIO, WholeFileReadsKeepBytesAndCapAtEveryEdge) {
    // With the default action the late write would end the whole test process; ignored, it becomes
    // a failed write in the thread, which then finishes.
    std::signal(SIGPIPE, SIG_IGN); // a refused pipe closes on its writer
    auto pattern = [](std::size_t size) {
        std::string bytes(size, '\0');
        // The i / 7 term breaks the 256-byte period of the product, so lost or exchanged pieces
        // show: byte 0 is 0, while byte 1048576, one MiB on, is 149796 & 0xff = 36.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i * 131 + i / 7);
        return bytes;
    };
    // The cap is inclusive: 4096 bytes under a cap of 4096 are read, 4097 are refused.
    struct Case {
        const char* name;
        bool pipe;
        std::size_t size;
        std::int64_t cap;
        WholeFileRead result;
    };
    constexpr std::size_t MiB = std::size_t(1) << 20;
    const Case cases[] = {
        {"file one under the cap", false, 4096 - 1, 4096, WholeFileRead::Read},
        {"file at the cap", false, 4096, 4096, WholeFileRead::Read},
        {"file one over the cap", false, 4096 + 1, 4096, WholeFileRead::TooLarge},
        {"file of several pieces", false, 3 * MiB + 17, 8 * MiB, WholeFileRead::Read},
        {"pipe of several pieces", true, 2 * MiB + (MiB >> 1) + 3, 8 * MiB, WholeFileRead::Read},
        {"pipe at the cap", true, 70000, 70000, WholeFileRead::Read},
        {"pipe one over the cap", true, 70001, 70000, WholeFileRead::TooLarge},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = path("whole-" + std::to_string(n++));
        const std::string bytes = pattern(c.size);
        std::thread writer;
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
            // Opening a pipe for writing waits for a reader, and 70000 bytes are more than the
            // 65536 that Linux buffers by default, so the writer needs a thread of its own beside
            // the read.
            writer = std::thread([name, bytes] {
                std::ofstream out(name, std::ios::binary);
                out.write(bytes.data(), std::streamsize(bytes.size()));
            });
        } else {
            write_file(name, bytes);
        }
        // Starts filled, so a refused read passes only if it clears the buffer.
        QByteArray read("stale");
        // An EXPECT, since an early return would destroy a joinable thread and terminate the
        // program. The read comes before the join because the writer finishes only once its bytes
        // are taken or the pipe is closed.
        EXPECT_EQ(readWholeFileWithin(QString::fromStdString(name), c.cap, read), c.result);
        if (writer.joinable()) writer.join();
        if (c.result == WholeFileRead::Read) {
            EXPECT_TRUE(read == QByteArray::fromStdString(bytes));
        } else {
            EXPECT_TRUE(read.isEmpty());
        }
        // A pipe gives its bytes once, and opening it again would wait for a writer that has gone,
        // so only files are read a second time.
        if (!c.pipe && c.result == WholeFileRead::Read) {
            bool ok = false;
            EXPECT_TRUE(readWholeFile(name, ok) == bytes);
            EXPECT_TRUE(ok);
        }
    }
}
