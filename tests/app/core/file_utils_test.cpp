/*
 * Exercises the file helpers on a real disk, and the text helpers that parse numbers and clean
 * names. The FileUtils fixture gives each test a temporary folder whose "store" subfolder is the
 * storage root, so a test can put files beside the root and see that deletions and writes leave
 * them alone. Expected failures are compared by the message of the thrown QovException, and file
 * contents are read back with plain QFile. The TextHelpers and AssetFilePaths tests need no
 * storage root and do without the fixture.
 */
#include "app/core/streams.hpp"
#include "app/core/file_utils.hpp"
#include "tests/app/core/exception_message.hpp"
#include "app/core/storage_root.hpp"
#include "app/core/zip_limits.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace qov;

namespace {

// Reads without the helpers under test. A file that cannot be opened gives an empty array, just
// like an empty file, so compare with the bytes expected and do not use this to tell whether a
// file exists. It follows links.
QByteArray contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class FileUtils : public ::testing::Test {
protected:
    void SetUp() override {
        // The device context outlives a single test, so it is cleared before the new root is
        // prepared and again in TearDown.
        resetDeviceContextForTesting();
        // The root is one level below the temporary folder: what lies directly in dir.path() is
        // outside the storage, yet is still removed with the folder at the end.
        root = dir.path() + QStringLiteral("/store");
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a root that was not prepared.
        ASSERT_TRUE(prepareDeviceContext(root));
    }
    void TearDown() override { resetDeviceContextForTesting(); }
    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(FileUtils, WritesAndReadsWholeFiles) {
    const QString path = root + QStringLiteral("/names.txt");
    // Letters outside ASCII and a line feed, to show that text comes back unchanged.
    const QString text = QString::fromUtf8("Île d'Yeu\nÆrø");
    writeTextToFile(path, text);
    bool ok = false;
    EXPECT_EQ(readTextFile(path, &ok), text);
    EXPECT_TRUE(ok);
    // A missing file gives an empty text without an exception; only the flag tells it from an
    // empty file.
    EXPECT_EQ(readTextFile(root + QStringLiteral("/none"), &ok), QString());
    EXPECT_FALSE(ok);
    // Writing does not create missing folders: it throws, with the path in the message.
    EXPECT_EQ(qov::test::exceptionMessage([&] { writeBytesToFile(root + QStringLiteral("/no/such/folder/x"), "abc"); }),
              QStringLiteral("Error opening file:") + root + QStringLiteral("/no/such/folder/x"));
}

TEST_F(FileUtils, DeletionStaysInsideTheStorageRoot) {
    const QString outside = dir.path() + QStringLiteral("/outside.txt");
    writeBytesToFile(outside, "keep");
    testing::internal::CaptureStdout();
    EXPECT_EQ(qov::test::exceptionMessage([&] { deleteIOneFile(outside); }),
              QStringLiteral("Deleting file outside our storage is not permitted.") + outside);
    // The path is printed before the check refuses it, so the line appears for a refused deletion
    // too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "deleteIOneFile:" + outside.toStdString() + "\n");
    // The parent of the root counts as outside; deleting it would take the whole storage with it.
    EXPECT_EQ(qov::test::exceptionMessage([&] { deleteFolder(dir.path()); }),
              QStringLiteral("Deleting dir outside our storage is not permitted.") + dir.path());
    // Nothing stands at this target, and the copy is refused all the same: with overwrite, the
    // target must be a path that could be deleted. The next check shows that no file was made.
    EXPECT_EQ(qov::test::exceptionMessage([&] { copyFile(outside, dir.path() + QStringLiteral("/copy"), true); }),
              QStringLiteral("Deleting file outside our storage is not permitted.") + dir.path() + QStringLiteral("/copy"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/copy")));
    EXPECT_EQ(contents(outside), "keep");

    // Inside: a missing file is fine; folders go with their content.
    EXPECT_EQ(qov::test::exceptionMessage([&] { deleteIOneFile(root + QStringLiteral("/missing")); }), QStringLiteral("<no exception>"));
    makePath(root + QStringLiteral("/maps/a/b"));
    writeBytesToFile(root + QStringLiteral("/maps/a/b/c.db"), "x");
    writeBytesToFile(root + QStringLiteral("/maps/.hidden"), "x");
    writeBytesToFile(root + QStringLiteral("/maps/top.db"), "x");
    deleteFolderContents(root + QStringLiteral("/maps"));
    EXPECT_TRUE(QDir(root + QStringLiteral("/maps")).exists());
    // Hidden entries have to be asked for; without that flag a surviving ".hidden" would go
    // unnoticed.
    EXPECT_TRUE(QDir(root + QStringLiteral("/maps")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    deleteFolder(root + QStringLiteral("/maps"));
    EXPECT_FALSE(folderExists(root + QStringLiteral("/maps")));

    // The first copy makes the file and the second replaces it. The source may lie outside the
    // root, since it is only read.
    copyFile(outside, root + QStringLiteral("/copy"), true);
    copyFile(outside, root + QStringLiteral("/copy"), true);
    EXPECT_EQ(contents(root + QStringLiteral("/copy")), "keep");
}

// The quiet removal says what it did and prints nothing; what it refuses
// stays as it was.
TEST_F(FileUtils, QuietRemovalSaysWhatItDid) {
    const QString away = dir.path() + QStringLiteral("/outside.txt");
    writeBytesToFile(away, "keep");
    struct Case {
        const char* name;
        QString path;
        // Sets up the entry for one row and tells whether that worked, so that the ASSERT below
        // ends the test when a link or folder could not be made.
        std::function<bool(const QString& path)> make;
        FileRemoval result;
        // Whether something must still stand at the path afterwards: true for the folder and for
        // the file outside the root.
        bool entryStays;
    } cases[] = {
        {"nothing there", root + QStringLiteral("/missing"), [](const QString&) { return true; }, FileRemoval::Gone,
         false},
        {"a file", root + QStringLiteral("/mark"), [](const QString& p) { writeBytesToFile(p, "x"); return true; },
         FileRemoval::Gone, false},
        {"a link to a file outside", root + QStringLiteral("/link"),
         [&](const QString& p) { return QFile::link(away, p); }, FileRemoval::Gone, false},
        {"a folder", root + QStringLiteral("/folder"),
         [](const QString& p) { return makePath(p + QStringLiteral("/inside")); }, FileRemoval::Failed, true},
        {"a file outside the root", away, [](const QString&) { return true; }, FileRemoval::OutsideStorage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(c.path));
        // Capture starts only after the set-up, so that just the output of the removal itself is
        // judged.
        testing::internal::CaptureStdout();
        EXPECT_EQ(removeOneFile(c.path), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(diskEntryAt(c.path) != DiskEntry::None, c.entryStays);
    }
    EXPECT_EQ(contents(away), "keep");
    // A folder is refused with its content intact, not emptied on the way to the failure.
    EXPECT_TRUE(folderExists(root + QStringLiteral("/folder/inside")));
}

// A storage root whose folders and files are links to things outside it:
// every deletion removes the link alone, and what it points at stays byte
// for byte.
TEST_F(FileUtils, DeletionNeverFollowsALink) {
    const QString away = dir.path() + QStringLiteral("/other-disk");
    makePath(away + QStringLiteral("/work"));
    writeBytesToFile(away + QStringLiteral("/work/keep.bin"), "outside folder");
    writeBytesToFile(away + QStringLiteral("/file.bin"), "outside file");
    makePath(root + QStringLiteral("/maps"));
    struct Case {
        const char* name;
        QString link;    // made inside the root
        QString target;  // outside it
        std::function<void(const QString& link)> remove;
        // False only for the row that empties a folder link: there the link stays, and so does
        // everything in the folder it points at.
        bool linkGoes = true;
    } cases[] = {
        {"a folder link given with a trailing separator", root + QStringLiteral("/maps/tmp"), away + QStringLiteral("/work"),
         [](const QString& link) { deleteFolder(link + QLatin1Char('/')); }},
        {"a folder link given plainly", root + QStringLiteral("/maps/tmp"), away + QStringLiteral("/work"),
         [](const QString& link) { deleteFolder(link); }},
        {"a folder link emptied", root + QStringLiteral("/maps/tmp"), away + QStringLiteral("/work"),
         [](const QString& link) { deleteFolderContents(link + QLatin1Char('/')); }, false},
        {"a folder holding a link", root + QStringLiteral("/maps/held/tmp"), away + QStringLiteral("/work"),
         [this](const QString&) { deleteFolder(root + QStringLiteral("/maps/held/")); }},
        {"a file link", root + QStringLiteral("/maps/file.bin"), away + QStringLiteral("/file.bin"),
         [](const QString& link) { deleteIOneFile(link); }},
        {"a file link in a folder emptied", root + QStringLiteral("/maps/held/file.bin"), away + QStringLiteral("/file.bin"),
         [this](const QString&) { deleteFolderContents(root + QStringLiteral("/maps")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent folder is made anew for each row, because the rows with "held" delete it.
        makePath(QFileInfo(c.link).absolutePath());
        ASSERT_TRUE(QFile::link(c.target, c.link));
        // The printed lines are swallowed here and thrown away below; this test judges only the
        // disk.
        testing::internal::CaptureStdout();
        EXPECT_EQ(qov::test::exceptionMessage([&] { c.remove(c.link); }), QStringLiteral("<no exception>"));
        testing::internal::GetCapturedStdout();
        // isSymLink looks at the link itself, whereas an exists() check would follow it and answer
        // for the target.
        EXPECT_EQ(QFileInfo(c.link).isSymLink(), !c.linkGoes);
        EXPECT_EQ(contents(away + QStringLiteral("/work/keep.bin")), "outside folder");
        EXPECT_EQ(contents(away + QStringLiteral("/file.bin")), "outside file");
        // Several rows use the same link path, and QFile::link fails if something is already
        // there. The folder deletion after it also runs when "held" is not there, which must not
        // throw.
        QFile::remove(c.link);
        deleteFolder(root + QStringLiteral("/maps/held"));
    }
}

// Every atomic write looks at what stands at its path first: a link (to a
// file outside, to a device) or a pipe is kept aside and a new file is
// written; what the link pointed at is never written. A folder fails the
// write and stays.
TEST_F(FileUtils, WritesNeverGoThroughALink) {
    const QString outside = dir.path() + QStringLiteral("/outside.txt");
    writeBytesToFile(outside, "keep");
    struct Case {
        const char* name;
        // Puts the unusual entry at the path, and the write function then runs against it. The
        // pipe has no reader, so a helper that simply opened it for writing would wait there and
        // never return.
        std::function<bool(const QString& path)> make;
        std::function<void(const QString& path)> write;
    } cases[] = {
        {"writeBytesToFile over a link to a file outside", [&](const QString& p) { return QFile::link(outside, p); },
         [](const QString& p) { writeBytesToFile(p, "new"); }},
        {"a copy over a link", [&](const QString& p) { return QFile::link(outside, p); },
         [this](const QString& p) {
             writeBytesToFile(root + QStringLiteral("/source"), "new");
             copyFile(root + QStringLiteral("/source"), p, true);
         }},
        {"concatenation over a link", [&](const QString& p) { return QFile::link(outside, p); },
         [this](const QString& p) {
             writeBytesToFile(root + QStringLiteral("/source"), "new");
             concatenateFiles(p, {root + QStringLiteral("/source")});
         }},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         [](const QString& p) { writeBytesToFile(p, "new"); }},
        {"a dangling link", [this](const QString& p) { return QFile::link(root + QStringLiteral("/gone"), p); },
         [](const QString& p) { writeBytesToFile(p, "new"); }},
        {"a pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         [](const QString& p) { writeBytesToFile(p, "new"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each row, so that exactly one kept-aside entry can match it further down.
        const QString path = root + QStringLiteral("/target%1").arg(n++);
        ASSERT_TRUE(c.make(path));
        // Noted before the write, to be compared with the entry that was put aside. It is empty
        // for a regular file, which is what must stand at the path afterwards.
        const QString kind = nonRegularEntryKind(path);
        EXPECT_FALSE(kind.isEmpty());
        EXPECT_EQ(qov::test::exceptionMessage([&] { c.write(path); }), QStringLiteral("<no exception>"));
        EXPECT_EQ(nonRegularEntryKind(path), QString());
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(contents(outside), "keep");
        // The System filter is needed because QDir otherwise leaves out pipes and dangling links,
        // which are among the entries put aside here.
        const QStringList aside = QDir(root).entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")},
                                                       QDir::AllEntries | QDir::System | QDir::Hidden);
        // An ASSERT, since the next line reads aside[0]. That line checks that the entry was moved
        // as it was: a link is still a link and a pipe still a pipe.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(nonRegularEntryKind(root + QLatin1Char('/') + aside[0]), kind);
    }
    // The dangling link pointed here; writing through it would have created this file.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/gone")));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/zero")).exists() && !QFileInfo(QStringLiteral("/dev/zero")).isFile());
    // A folder in the file's place is never moved for it.
    makePath(root + QStringLiteral("/a-folder/inside"));
    EXPECT_EQ(qov::test::exceptionMessage([&] { writeBytesToFile(root + QStringLiteral("/a-folder"), "new"); }),
              QStringLiteral("Error opening file:") + root + QStringLiteral("/a-folder"));
    EXPECT_TRUE(folderExists(root + QStringLiteral("/a-folder/inside")));
}

// A copy over a file replaces it in one step: a failed copy keeps the old
// target whole and leaves no temporary file beside it.
TEST_F(FileUtils, CopyReplacesTheTargetOnlyWhenItSucceeds) {
    const QString target = root + QStringLiteral("/charts.db");
    const QString source = dir.path() + QStringLiteral("/new.db");
    // The 17 extra bytes make the size odd, so it is no multiple of an even chunk size and the
    // last read is a short one.
    const QByteArray big(3 * 1024 * 1024 + 17, 'n'); // several read chunks
    writeBytesToFile(source, big);
    makePath(root + QStringLiteral("/a-folder"));
    // The target must exist before the list is taken, because every row is compared with this
    // list.
    writeBytesToFile(target, "old");
    const QStringList filesBefore = QDir(root).entryList(QDir::Files | QDir::Hidden);
    struct Case {
        const char* name;
        QString from;
        bool overwrite;
        bool succeeds;
    } cases[] = {
        {"missing source", root + QStringLiteral("/missing.db"), true, false},
        {"a folder as source", root + QStringLiteral("/a-folder"), true, false},
        {"target present without overwrite", source, false, false},
        {"overwrite", source, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same old content, whatever the row before it did.
        writeBytesToFile(target, "old");
        const QString message = qov::test::exceptionMessage([&] { copyFile(c.from, target, c.overwrite); });
        if (c.succeeds) {
            EXPECT_EQ(QStringLiteral("<no exception>"), message);
            // Compared inside EXPECT_TRUE, so that a failure does not print three megabytes.
            EXPECT_TRUE(contents(target) == big);
        } else {
            // The three causes of failure share one message, built from source and target; the old
            // target must be whole after each.
            EXPECT_EQ(QStringLiteral("CopyFile failed:") + c.from + QStringLiteral("to") + target, message);
            EXPECT_EQ(contents(target), "old");
        }
        // The same names as at the start: a temporary file left in the root, hidden or not, would
        // show up here.
        EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }
    // A new target needs no overwrite.
    copyFile(source, root + QStringLiteral("/fresh.db"), false);
    EXPECT_TRUE(contents(root + QStringLiteral("/fresh.db")) == big);
}

TEST_F(FileUtils, ConcatenatesParts) {
    std::vector<QString> parts;
    for (int i = 0; i < 3; ++i) {
        parts.push_back(root + QStringLiteral("/part%1").arg(i));
        // Parts of 1, 2 and 3 bytes, "a", "bb" and "ccc", so that both their order and their
        // lengths show in the result "abbccc".
        writeBytesToFile(parts.back(), QByteArray(1 + i, static_cast<char>('a' + i)));
    }
    concatenateFiles(root + QStringLiteral("/all.zip"), parts);
    EXPECT_EQ(contents(root + QStringLiteral("/all.zip")), "abbccc");
    // The missing part comes last, after three that can be read. The failure must still leave the
    // earlier result whole, not a half-written file.
    parts.push_back(root + QStringLiteral("/missing"));
    EXPECT_EQ(qov::test::exceptionMessage([&] { concatenateFiles(root + QStringLiteral("/all.zip"), parts); }),
              QStringLiteral("Error opening file") + root + QStringLiteral("/missing"));
    EXPECT_EQ(contents(root + QStringLiteral("/all.zip")), "abbccc");
}

TEST_F(FileUtils, ScramblingIsItsOwnInverse) {
    const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QByteArray data("0123456789abcdefXYZ");
    const QByteArray original = data;
    xorScramble(data, key);
    EXPECT_NE(data, original);
    // The key repeats every 8 bytes, so byte 8 is combined with key[0] again: '8' with 1 gives
    // '9'. With 19 bytes the data also ends in the middle of the key.
    EXPECT_EQ(static_cast<unsigned char>(data[8]) ^ key[0], static_cast<unsigned char>(original[8]));
    xorScramble(data, key);
    EXPECT_EQ(data, original);

    const QString path = root + QStringLiteral("/id");
    writeScrambledTextFile(path, QString::fromUtf8("id é"));
    // The bytes on disk must differ from the plain UTF-8 text, or the round trip below would prove
    // nothing.
    EXPECT_NE(contents(path), QString::fromUtf8("id é").toUtf8());
    bool ok = false;
    EXPECT_EQ(readScrambledTextFile(path, &ok), QString::fromUtf8("id é"));
    EXPECT_TRUE(ok);
    QByteArray image("PNGDATA");
    // scrambleImageBytes changes the array in place, and readScrambledFile undoes it, so both have
    // to use the same key.
    scrambleImageBytes(image);
    writeBytesToFile(path, image);
    EXPECT_EQ(readScrambledFile(path, &ok), QByteArray("PNGDATA"));
    readScrambledFile(root + QStringLiteral("/none"), &ok);
    EXPECT_FALSE(ok);
}

TEST(TextHelpers, ParsersThrowTheirMessages) {
    EXPECT_EQ(stringToInt(QStringLiteral("-12")), -12);
    EXPECT_EQ(qov::test::exceptionMessage([] { stringToInt(QStringLiteral("12a")); }), QStringLiteral("stringToInt parse error:12a"));
    // A minus sign is refused; it must not wrap round to a large unsigned number.
    EXPECT_EQ(qov::test::exceptionMessage([] { stringToUnsignedInt(QStringLiteral("-1")); }),
              QStringLiteral("stringToUnsignedInt parse error:-1"));
    // Above 32767, the largest short, so it is refused and not cut down to 16 bits.
    EXPECT_EQ(qov::test::exceptionMessage([] { stringToShort(QStringLiteral("40000")); }), QStringLiteral("stringToShort parse error:40000"));
    EXPECT_EQ(qov::test::exceptionMessage([] { stringToDouble(QStringLiteral("1,5")); }), QStringLiteral("stringToDouble parse error:1,5"));
    // This is 2^53 + 1 with a minus sign, which a double cannot hold: a parser going through
    // double would return a number ending in 992. The next line is the largest 64-bit value.
    EXPECT_EQ(stringToLongLong(QStringLiteral("-9007199254740993")), -9007199254740993LL);
    EXPECT_EQ(stringToUnsignedLongLong(QStringLiteral("18446744073709551615")), UINT64_MAX);
    EXPECT_FLOAT_EQ(stringToFloat(QStringLiteral("2.5")), 2.5f);
}

// Numbers typed in the digits of the person's own script read as their ASCII
// twins; what is no number stays refused with the text as typed, and the
// strict parsers of files read ASCII only.
TEST(TextHelpers, TypedNumbersReadInTheDigitsOfAnyScript) {
    const struct {
        const char* name;
        QString typed;
        QString ascii;
    } read[] = {
        {"Arabic-Indic digits, Arabic decimal separator", QString::fromUtf8("\u0665\u0664\u066B\u0663\u0666"), "54.36"},
        {"Persian digits, minus sign", QString::fromUtf8("\u2212\u06F1\u06F0\u066B\u06F2\u06F5"), "-10.25"},
        {"Arabic letter mark before the sign", QString::fromUtf8("\u061C-\u0663"), "-3"},
        {"full-width digits, stop and minus", QString::fromUtf8("\uFF0D\uFF11\uFF12\uFF0E\uFF15"), "-12.5"},
        {"Devanagari digits", QString::fromUtf8("\u0967\u0968\u0969"), "123"},
        {"ASCII as it is", "  7.25e1 ", "  7.25e1 "},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.name);
        // The conversion changes digits, signs and separators and drops the letter mark, but keeps
        // the blanks of the last row. The typed parser accepts those blanks, so the expected value
        // is trimmed before it is read.
        EXPECT_EQ(asciiDigitsText(c.typed), c.ascii);
        EXPECT_DOUBLE_EQ(typedStringToDouble(c.typed), c.ascii.trimmed().toDouble());
    }
    EXPECT_EQ(typedStringToInt(QString::fromUtf8("\u06F1\u06F0\u06F1\u06F8\u06F6")), 10186);

    // Still no numbers: the thousands separator, a decimal comma, a
    // superscript (no decimal digit), an empty text.
    const struct {
        QString typed;
        QString message;
    } refused[] = {
        {QString::fromUtf8("\u0665\u066C\u0660\u0660\u0660"),
         QString::fromUtf8("stringToDouble parse error:\u0665\u066C\u0660\u0660\u0660")},
        {QString::fromUtf8("\u0665\u0664,\u0663"), QString::fromUtf8("stringToDouble parse error:\u0665\u0664,\u0663")},
        {QString::fromUtf8("5\u00B2"), QString::fromUtf8("stringToDouble parse error:5\u00B2")},
        {QString(), QStringLiteral("stringToDouble parse error:")},
    };
    // The message carries the text as it was typed, not its ASCII form.
    for (const auto& c : refused)
        EXPECT_EQ(qov::test::exceptionMessage([&] { typedStringToDouble(c.typed); }), c.message);
    // The advice shows the corrected number in ASCII digits, and starts with a blank so that it
    // can follow another sentence.
    EXPECT_EQ(decimalCommaAdvice(QString::fromUtf8("\u0665\u0664,\u0663")), QStringLiteral(" Type a point, not a comma: 54.3."));
    EXPECT_EQ(qov::test::exceptionMessage([] { typedStringToInt(QString::fromUtf8("\u0661.\u0665")); }),
              QString::fromUtf8("stringToInt parse error:\u0661.\u0665"));
    // A file's number is read as written: other digits are refused there.
    EXPECT_EQ(qov::test::exceptionMessage([] { stringToDouble(QString::fromUtf8("\u0665")); }),
              QString::fromUtf8("stringToDouble parse error:\u0665"));
}

TEST(TextHelpers, FormatAndCleanNames) {
    struct Compact {
        double x;
        const char* text;
    } compact[] = {{3.05, "3"}, {3.27, "3.3"}, {0.05, "0.05"}, {0.001, "0.001"}, {0.000001, "0"}, {0.5, "0.5"}, {0.00002, "0.00002"}};
    // From the size of 3, one decimal is kept and a trailing zero dropped: 3.05 is stored slightly
    // below its written value and becomes "3", while 3.27 becomes "3.3". Small values keep more
    // places, as 0.00002 does, but 0.000001 is shown as "0".
    for (const Compact& c : compact) EXPECT_EQ(formatCompactDecimal(c.x), QLatin1String(c.text)) << c.x;

    EXPECT_EQ(makeWaypointIdentifier16(QStringLiteral("Man_"), 1), QStringLiteral("Man"));
    // The text is cut to 16 characters first and cleaned afterwards: "0123456789abcd_f" loses its
    // underscore and 15 remain, so the letters after the cut do not move up.
    EXPECT_EQ(makeWaypointIdentifier16(QStringLiteral("0123456789abcd_fghijk"), 1), QStringLiteral("0123456789abcdf"));
    EXPECT_EQ(makeWaypointIdentifier16(QString(), 0), QStringLiteral("WP0"));
    EXPECT_EQ(makeWaypointIdentifier16(QStringLiteral("The Quick Brown Fox Jump"), 3), QStringLiteral("TheQuickBrown"));

    // Letters with a plain Latin form keep it; a name with none takes the
    // fallback; the identifier stays within its length.
    struct Name {
        const char* utf8;
        int maxLength;
        const char* id;
    } names[] = {
        {"\xc3\x86r\xc3\xb8", 16, "AEro"},                 // Ærø
        {"\xc3\x98", 16, "O"},                               // Ø
        {"Caf\xc3\xa9 Mar\xc3\xad" "a", 16, "CafeMaria"},      // Café María
        {"\xc3\x85lesund \xc3\x9f", 16, "Alesundss"},       // Ålesund ß
        {"\xd0\x91\xd0\xb0\xd0\xb9\xd0\xba\xd0\xb0\xd0\xbb", 16, "WP4"}, // Байкал
        {"\xe2\x9a\x93 !", 16, "WP4"},                        // ⚓ !
        {"\xc3\x86\xc3\x86\xc3\x86", 4, "AEAE"},          // ÆÆÆ
    };
    // The 4 is the number used in the fallback name, hence "WP4" for names with no Latin letters.
    // Three "Æ" would make six letters, and the limit of 4 leaves "AEAE".
    for (const Name& n : names)
        EXPECT_EQ(makeWaypointIdentifier(QString::fromUtf8(n.utf8), 4, n.maxLength), QLatin1String(n.id)) << n.utf8;

    // One batch never shares an identifier, the fallbacks included.
    const QStringList batch = {QStringLiteral("Harbour"), QString::fromUtf8("Harbour\xc3\xb8"),
                               QStringLiteral("Harbour"), QString::fromUtf8("\xd0\x91"), QStringLiteral("WP3"),
                               QStringLiteral("0123456789abcdef"), QStringLiteral("0123456789abcdef")};
    // A fallback uses the position in the list, so the Cyrillic name at 3 becomes "WP3". The real
    // "WP3" after it is then a repeat and gets a 2. A repeat that already fills 16 characters
    // gives up its last one for the number.
    EXPECT_EQ(makeWaypointIdentifiers(batch, 16),
              (QStringList{QStringLiteral("Harbour"), QStringLiteral("Harbouro"), QStringLiteral("Harbour2"),
                           QStringLiteral("WP3"), QStringLiteral("WP32"), QStringLiteral("0123456789abcdef"),
                           QStringLiteral("0123456789abcde2")}));
    // Each byte of the UTF-8 form counts: "é" has two bytes and gives two underscores, and the
    // hyphen gives the third.
    EXPECT_EQ(makeSafeFileName(QString::fromUtf8("a\xc3\xa9-b")), QStringLiteral("a___b"));
    EXPECT_EQ(makeSafeFileName(QStringLiteral("abcdefgh"), 5), QStringLiteral("abcde"));

    EXPECT_TRUE(isValidEmail(QStringLiteral("skipper@boat.org")));
    // Refused for an empty name before the sign; the next ones for a doubled dot, a host without a
    // dot and no sign at all.
    EXPECT_FALSE(isValidEmail(QStringLiteral("@boat.org")));
    EXPECT_FALSE(isValidEmail(QStringLiteral("skipper@boat..org")));
    EXPECT_FALSE(isValidEmail(QStringLiteral("skipper@boat")));
    EXPECT_FALSE(isValidEmail(QStringLiteral("skipper.boat.org")));

    // The trailing separator is ignored, so the folder name comes back and not an empty text.
    EXPECT_EQ(lastPathComponent(QStringLiteral("/a/b/charts/")), QStringLiteral("charts"));
    EXPECT_EQ(qov::test::exceptionMessage([] { lastPathComponent(QStringLiteral("charts")); }),
              QStringLiteral("fileinfo must have a separator/"));
    // Starts as true, so that the check below shows the function really clears it when there is no
    // separator.
    bool ok = true;
    EXPECT_EQ(lastPathComponentOrSelf(QStringLiteral("charts"), &ok), QStringLiteral("charts"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(joinPath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(joinPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));

    std::string s = "aaa";
    // The replacement contains the text searched for; the search has to go on behind what it
    // inserted, or it would never end.
    replaceAll(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    EXPECT_FALSE(isDeveloperMode());
    EXPECT_TRUE(isAutoRouteEnabled());
}

// Every image of the assets is found the one way: markers and buttons in the
// image folder, symbols in its "imak" folder, joined with one separator and
// never made absolute when no folder is set.
TEST(AssetFilePaths, JoinTheFolderAndTheImageFolders) {
    struct Case {
        const char* folder;
        QString relative;
        const char* path;
    } cases[] = {
        {"/opt/assets", qov::symbolIconAsset(QStringLiteral("tide")), "/opt/assets/styles/naut_images/imak/tide.png"},
        {"/opt/assets/", qov::symbolIconAsset(QStringLiteral("tide")), "/opt/assets/styles/naut_images/imak/tide.png"},
        {"/opt/assets", qov::nautImageAsset(QStringLiteral("ais_ship")), "/opt/assets/styles/naut_images/ais_ship.png"},
        {"", qov::nautImageAsset(QStringLiteral("myloc")), "styles/naut_images/myloc.png"},
        {"rel/assets", QStringLiteral("styles/anchoralarm.mp3"), "rel/assets/styles/anchoralarm.mp3"},
    };
    // A folder with or without a trailing separator gives the same path, and with no folder the
    // path stays relative instead of starting at the root of the disk.
    for (const Case& c : cases)
        EXPECT_EQ(QDir::toNativeSeparators(QString::fromLatin1(c.path)),
                  qov::assetFilePath(QString::fromLatin1(c.folder), c.relative))
            << c.folder;
    // The shipped symbols and markers the helpers name are there.
    for (const QString& relative : {qov::symbolIconAsset(QStringLiteral("actcurr")),
                                    qov::nautImageAsset(QStringLiteral("darkred_marker"))})
        EXPECT_TRUE(QFile::exists(qov::assetFilePath(QStringLiteral(QOV_SOURCE_DIR "/assets"), relative)))
            << relative.toStdString();
}

// A full disk says the amounts in the unit that tells them truthfully: a
// few bytes as bytes, a few thousand as KiB, more as MB (10^6 bytes); the
// need is rounded up and the free space down, so neither looks better than
// it is.
TEST(TextHelpers, DiskSpaceTextSaysAmountsInTheirUnit) {
    struct Row {
        qint64 needed;
        qint64 free;
        const char* text;
    };
    // The two amounts choose their units separately: 40100 bytes round up to 40 KiB beside 300
    // plain bytes. For 999999 bytes, 976.56 KiB becomes 977 needed but 976 free. Negative amounts
    // count as 0. The qint64 casts matter, as 3 shifted by 30 does not fit an int.
    const Row rows[] = {
        {12, 0, "12 bytes needed, 0 bytes free"},
        {1, 1, "1 byte needed, 1 byte free"},
        {1023, 1024, "1023 bytes needed, 1 KiB free"},
        {1025, 2047, "2 KiB needed, 1 KiB free"},
        {40100, 300, "40 KiB needed, 300 bytes free"},
        {999999, 999999, "977 KiB needed, 976 KiB free"},
        {1000000, 1000001, "1 MB needed, 1 MB free"},
        {2000001, 1999999, "3 MB needed, 1 MB free"},
        {qint64(68) << 20, qint64(3) << 30, "72 MB needed, 3221 MB free"},
        {-5, -1, "0 bytes needed, 0 bytes free"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(qov::diskSpaceText(r.needed, r.free).toStdString(),
                  std::string("not enough free disk space: ") + r.text);
    }
}
