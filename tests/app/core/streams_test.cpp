/*
 * Checks the byte streams in plain and gzip form: typed values, strings and lines are written,
 * read back and compared, in places byte by byte on the disk. The binary format carries no type
 * marks, so a reader has to ask for the values in the order they were written. An output stream
 * opened with "w" leaves the target file alone until close(), which is what the failure tests
 * depend on. Errors arrive as exceptions whose texts are compared here, so rewording a message
 * means changing these tests too.
 */
#include "app/core/streams.hpp"
#include "exception_message.hpp"
#include "tests/support/file_size_limit.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qov;

namespace {

// Binary mode and the stream buffer iterator deliver the bytes as they are, with no whitespace
// skipped, which the exact comparisons need.
std::string readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The parameter selects gzip when true. Each test gets a fresh temporary folder, so counting the
// files in it tells whether a stream left something behind.
class StreamFiles : public ::testing::TestWithParam<bool> {
protected:
    QTemporaryDir dir;
    std::string file(const char* name) const { return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString(); }
};

} // namespace

// Every typed value written, then read back in the same order, plain and gzip.
TEST_P(StreamFiles, EveryTypedValueRoundTrips) {
    const bool gz = GetParam();
    const std::string path = file("values.bin");
    const QString strings[3] = {QStringLiteral("plain"), QString::fromUtf8("Île d'Yeu – Größe"), QString()};
    {
        FileOutputStream out(path, gz);
        out.open("w");
        for (char c = 'a'; c <= 'j'; ++c) out.writeByte(c);
        // Includes a zero byte and bytes above 0x7f, which would be cut off or altered by code
        // that treats the array as text.
        const char raw[5] = {0, 1, '\x7f', '\x80', '\xff'};
        out.writeByteArray(raw, 5);
        for (int i = 0; i < 10; ++i) out.writeShort(i * 3000 - 15000);
        // Calculated in 64 bits because 9 * 400,000,000 is 3,600,000,000 and exceeds an int. After
        // the subtraction the values run from -2,000,000,000 to 1,600,000,000 and fit again.
        for (int i = 0; i < 10; ++i) out.writeInt(static_cast<int>(int64_t(i) * 400000000 - 2000000000));
        for (int i = 0; i < 10; ++i) out.writeLong(-i * 7);
        // The shift moves the set bit up to position 54, past the low 32 bits from i = 6 on, and
        // odd steps add the sign bit. A reader that dropped the upper half would fail.
        for (int i = 0; i < 10; ++i) out.writeLongLong(int64_t(1) << (i * 6) | (i % 2 ? INT64_MIN : 0));
        for (int i = 0; i < 10; ++i) out.writeFloat(i * 1.25f - 3.5f);
        for (int i = 0; i < 10; ++i) out.writeDouble(i * -123.456789e10);
        out.writeBoolean(true);
        out.writeBoolean(false);
        for (const QString& s : strings) out.writeString(s);
        out.close();
    }
    FileInputStream in(path, gz);
    in.open("r");
    for (char c = 'a'; c <= 'j'; ++c) EXPECT_EQ(in.readByte(), c);
    char raw[5];
    ASSERT_EQ(in.readByteArray(raw, 5), 5);
    // The length is given explicitly, since the literal starts with a zero byte and would
    // otherwise make an empty string.
    EXPECT_EQ(std::string(raw, 5), std::string("\0\1\x7f\x80\xff", 5));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.readShort(), i * 3000 - 15000);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.readInt(), static_cast<int>(int64_t(i) * 400000000 - 2000000000));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.readLong(), -i * 7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.readLongLong(), int64_t(1) << (i * 6) | (i % 2 ? INT64_MIN : 0));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.readFloat(), i * 1.25f - 3.5f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.readDouble(), i * -123.456789e10);
    EXPECT_TRUE(in.readBoolean());
    EXPECT_FALSE(in.readBoolean());
    // A null string is stored like an empty one, with a count of 0, so the difference is lost and
    // it is expected back as empty text.
    for (const QString& s : strings) EXPECT_EQ(in.readString(), s.isNull() ? QStringLiteral("") : s);
    EXPECT_EQ(qov::test::exceptionMessage([&] { in.readInt(); }), QStringLiteral("End of file"));
    char more[4];
    // At the end of the data the two ways of reading differ: a typed read such as readInt()
    // throws, while readByteArray() returns -1.
    EXPECT_EQ(in.readByteArray(more, 4), -1);
}

// The bytes on disk: little-endian, 4-byte longs, strings with a count, a
// boolean byte of 2 reading false.
TEST_P(StreamFiles, BinaryLayoutIsLittleEndianWithoutPadding) {
    const bool gz = GetParam();
    const std::string path = file("layout.bin");
    {
        FileOutputStream out(path, gz);
        out.open("w");
        out.writeLong(0x01020304);
        out.writeShort(-2);
        out.writeString(QString::fromUtf8("é"));
        out.writeString(QString());
        out.writeByte(2);
        out.close();
    }
    std::string bytes = readRaw(path);
    // The gzip file is unpacked with zlib directly, so the comparison below applies to both forms
    // and does not rely on the input stream being tested.
    if (gz) {
        gzFile f = gzopen(path.c_str(), "r");
        char buf[64];
        const int n = gzread(f, buf, sizeof buf);
        gzclose(f);
        bytes.assign(buf, static_cast<size_t>(n));
    }
    // In order: the long takes 4 bytes, lowest first; -2 is fe ff; the count 2 takes 4 bytes and
    // is followed by the two UTF-8 bytes of "é"; the null string is a count of 0; the last byte is
    // 2. That makes 4 + 2 + 6 + 4 + 1 = 17. The count is in bytes, not characters.
    EXPECT_EQ(bytes, std::string("\x04\x03\x02\x01\xfe\xff\x02\0\0\0\xc3\xa9\0\0\0\0\x02", 17));
    FileInputStream in(path, gz);
    in.open("r");
    EXPECT_EQ(in.readLong(), 0x01020304);
    EXPECT_EQ(in.readShort(), -2);
    EXPECT_EQ(in.readString(), QString::fromUtf8("é"));
    EXPECT_EQ(in.readString(), QStringLiteral(""));
    EXPECT_FALSE(in.readBoolean());
}

TEST_P(StreamFiles, OpenFailuresAndClosedStreamsThrowTheirMessages) {
    const bool gz = GetParam();
    // The folder "missing" does not exist, so opening fails for the writer too, which could
    // otherwise have created the file.
    const std::string missing = file("missing/nothing.bin");
    FileInputStream in(missing, gz);
    EXPECT_EQ(qov::test::exceptionMessage([&] { in.open("r"); }), QStringLiteral("Error opening file ") + QString::fromStdString(missing));
    const QString readNull = gz ? QStringLiteral("File pointer is NULL in wrapper_gzread")
                                : QStringLiteral("File pointer is NULL in wrapper_fread");
    // After a failed open the stream stays closed, and each later call, close() included, throws
    // with the name of the wrapper it went through.
    EXPECT_EQ(qov::test::exceptionMessage([&] { in.readInt(); }), readNull);
    EXPECT_EQ(qov::test::exceptionMessage([&] { in.readLine(); }), readNull);
    EXPECT_EQ(qov::test::exceptionMessage([&] { in.close(); }),
              gz ? QStringLiteral("File pointer is NULL in wrapper_gzclose") : QStringLiteral("File pointer is NULL in wrapper_fclose"));

    FileOutputStream out(missing, gz);
    EXPECT_EQ(qov::test::exceptionMessage([&] { out.open("w"); }), QStringLiteral("Error opening file ") + QString::fromStdString(missing));
    EXPECT_EQ(qov::test::exceptionMessage([&] { out.writeInt(1); }),
              gz ? QStringLiteral("File pointer is NULL in wrapper_gzwrite") : QStringLiteral("File pointer is NULL in wrapper_fwrite"));
}

// A damaged count neither allocates nor crashes: negative and huge counts
// throw, a count beyond the data ends with EOF.
TEST_P(StreamFiles, DamagedStringCountsAreRefused) {
    const bool gz = GetParam();
    // The file holds the count followed by just three bytes. A million is still accepted as a
    // length and fails when the data runs out, whereas the negative counts and 2147483647 are
    // refused by their value.
    struct Case {
        int32_t count;
        const char* message;
    } cases[] = {
        {-1, "Invalid string length in readString: -1"},
        {INT32_MIN, "Invalid string length in readString: -2147483648"},
        {0x7fffffff, "Invalid string length in readString: 2147483647"},
        {1000000, "End of file"},
    };
    for (const Case& c : cases) {
        const std::string path = file("count.bin");
        {
            FileOutputStream out(path, gz);
            out.open("w");
            out.writeInt(c.count);
            out.writeByteArray("abc", 3);
            out.close();
        }
        FileInputStream in(path, gz);
        in.open("r");
        EXPECT_EQ(qov::test::exceptionMessage([&] { in.readString(); }), QLatin1String(c.message)) << c.count;
    }
}

TEST_P(StreamFiles, ReplacesTheTargetOnlyWhenClosed) {
    const bool gz = GetParam();
    const std::string path = file("keep.bin");
    writeRaw(path, "old content");
    {
        FileOutputStream out(path, gz);
        out.open("w");
        out.writeInt(42);
        // The new value has been written to the stream, but the target must still show the old
        // bytes: a reader never meets a half-written file.
        EXPECT_EQ(readRaw(path), "old content");
        out.close();
    }
    FileInputStream in(path, gz);
    in.open("r");
    EXPECT_EQ(in.readInt(), 42);

    // A stream left by an exception keeps the previous file and no temporary.
    const std::string kept = file("kept.bin");
    writeRaw(kept, "previous");
    try {
        FileOutputStream out(kept, gz);
        out.open("w");
        out.writeInt(7);
        // The exception destroys the stream without close(), and that must discard the new data
        // instead of putting it in place.
        throw std::runtime_error("serialising failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readRaw(kept), "previous");
    // The two are keep.bin and kept.bin; a temporary left by either stream would be a third.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
}

// A write the disk refuses throws, and the previous file stays.
TEST_P(StreamFiles, RefusedWriteIsReportedAndKeepsThePreviousFile) {
    const bool gz = GetParam();
    const std::string path = file("big.bin");
    writeRaw(path, "previous");
    std::string block(1 << 20, 'x');
    uint32_t x = 2463534242u; // incompressible, so gzip output outgrows the limit too
    for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    QString message;
    {
        // Four blocks of 1 MiB are far more than the 64 KiB allowed. The limit ends with this
        // block, before the checks that read the file.
        qov::test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active);
        // The stream lives inside the lambda, so the exception has destroyed it, and its temporary
        // with it, before the folder is listed. close() is inside as well because buffered data
        // may meet the limit only there.
        message = qov::test::exceptionMessage([&] {
            FileOutputStream out(path, gz);
            out.open("w");
            for (int i = 0; i < 4; ++i) out.writeByteArray(block.data(), static_cast<int64_t>(block.size()));
            out.close();
        });
    }
    // Just the start is compared, as the wrapper named after it depends on the form and on the
    // call that failed.
    EXPECT_TRUE(message.startsWith(QStringLiteral("FileIO Error in wrapper_"))) << message.toStdString();
    EXPECT_EQ(readRaw(path), "previous");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(PlainAndGzip, StreamFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gzip" : "Plain"; });

// ----- Lines

struct LineCase {
    const char* name;
    // A std::string and not a C string, so that a case can hold a zero byte in the middle.
    std::string bytes;
    std::vector<std::pair<QString, bool>> lines; // text, lineEnded; then a null text
};

class LineTable : public ::testing::TestWithParam<LineCase> {};

// The same bytes go through memory, a plain file and a gzip file, all read through the common base
// class. A difference between the sources in how they split lines shows up as a failure of one of
// them.
TEST_P(LineTable, ByteArrayAndFilesGiveTheSameLines) {
    const LineCase& c = GetParam();
    QTemporaryDir dir;
    const std::string plain = (dir.path() + "/lines.txt").toStdString();
    const std::string gz = (dir.path() + "/lines.txt.gz").toStdString();
    writeRaw(plain, c.bytes);
    {
        gzFile f = gzopen(gz.c_str(), "w");
        gzwrite(f, c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        gzclose(f);
    }
    ByteArrayInputStream memory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    FileInputStream plainFile(plain, false);
    plainFile.open("r");
    FileInputStream gzFileStream(gz, true);
    gzFileStream.open("r");
    for (ByteInputStream* stream : std::initializer_list<ByteInputStream*>{&memory, &plainFile, &gzFileStream}) {
        for (const auto& expected : c.lines) {
            // Starts with the opposite of the expected value, so a readLine() that forgets to set
            // the flag fails.
            bool ended = !expected.second;
            const QString line = stream->readLine(&ended);
            // An empty line must not be null, because null is the sign for the end; callers
            // looping until null would otherwise stop at the first blank line.
            EXPECT_FALSE(line.isNull());
            EXPECT_EQ(line, expected.first);
            EXPECT_EQ(ended, expected.second);
        }
        bool ended = true;
        EXPECT_TRUE(stream->readLine(&ended).isNull());
        EXPECT_FALSE(ended);
        // Asking again after the end must give null once more, and the flag argument may be left
        // out.
        EXPECT_TRUE(stream->readLine().isNull());
    }
}

// A carriage return is dropped just when it stands directly before the newline, and then only one:
// "a\r\r\n" gives "a\r", and "a\r" without a newline keeps it. Bytes become characters one to one,
// so the two UTF-8 bytes of "é" come out as two characters. The line of 70,000 exceeds 64 KiB and
// must still arrive in one piece.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LineTable,
    ::testing::Values(
        LineCase{"CrLf", "a\r\nb\n", {{"a", true}, {"b", true}}},
        LineCase{"EmptyLines", "\n\n", {{"", true}, {"", true}}},
        LineCase{"LastLineWithoutFeed", "a\nxy", {{"a", true}, {"xy", false}}},
        LineCase{"CarriageReturnAtEndKept", "a\r", {{QStringLiteral("a\r"), false}}},
        LineCase{"OnlyOneCrDropped", "a\r\r\n", {{QStringLiteral("a\r"), true}}},
        LineCase{"BytesAreLatin1", "\xc3\xa9\n", {{QString(QChar(0xC3)) + QChar(0xA9), true}}},
        LineCase{"ZeroByteKept", std::string("a\0b\n", 4), {{QString(QLatin1String("a\0b", 3)), true}}},
        LineCase{"Nothing", "", {}},
        LineCase{"LongerThanABlock", std::string(70000, 'x') + "\nz", {{QString(70000, 'x'), true}, {"z", false}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ByteArrayInputStream, EndsWithItsOwnMessageEveryTime) {
    ByteArrayInputStream in("xyz", 3);
    EXPECT_EQ(in.readByte(), 'x');
    EXPECT_EQ(in.readByte(), 'y');
    EXPECT_EQ(in.readByte(), 'z');
    // Runs twice because the end must be reported again on a repeated read, not just once.
    for (int i = 0; i < 2; ++i) {
        try {
            in.readByte();
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << "no exception";
        } catch (const EOFException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("End of ByteArrayInputStream"));
        }
    }
}

// What LineWriter writes, LineReader reads back unchanged, non-ASCII included.
TEST(LineReaderWriter, Utf8TextRoundTripsThroughGzip) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/names.txt.gz";
    // The empty name in the middle matters: LineReader signals the end through its return value,
    // so an empty line must not end the loop. The other names need UTF-8, which the plain
    // readLine() of the streams does not decode.
    const QStringList names = {QString::fromUtf8("Île d'Yeu"), QStringLiteral(""), QString::fromUtf8("Ærøskøbing ⚓")};
    {
        FileOutputStream out(path, true);
        out.open("w");
        LineWriter writer(&out);
        for (const QString& n : names) writer.writeLine(n);
        // The writer only holds a pointer to the stream, so the stream has to be closed here;
        // without that the file would not be put in place.
        out.close();
    }
    FileInputStream in(path, true);
    in.open("r");
    LineReader reader(&in);
    QString line;
    QStringList read;
    while (reader.readLine(line)) read << line;
    EXPECT_EQ(read, names);
}

// A gzip file cut short reports zlib's error instead of ending quietly.
TEST(GzipInput, TruncatedFileIsAnError) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/cut.gz").toStdString();
    std::string text;
    // The multiplication and remainder scatter the numbers, for example 7919 for i = 1 and 5831
    // for i = 2, so the text does not shrink to almost nothing and half the file still holds many
    // lines.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    {
        gzFile f = gzopen(path.c_str(), "w");
        gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
        gzclose(f);
    }
    const std::string whole = readRaw(path);
    // The first half keeps the gzip header, so opening succeeds and the error has to come up while
    // reading.
    writeRaw(path, whole.substr(0, whole.size() / 2));
    FileInputStream in(path, true);
    in.open("r");
    const QString message = qov::test::exceptionMessage([&] {
        while (!in.readLine().isNull()) {
        }
    });
    // A loop that ended with a null line would have thrown nothing, and the message would lack
    // this beginning.
    EXPECT_TRUE(message.startsWith(QStringLiteral("FileIO Error in wrapper_gzread "))) << message.toStdString();
}

// A write that the disk refuses is reported, not lost quietly.
TEST(GzipOutput, FullDiskIsReported) {
    // /dev/full is a Linux device that opens normally and answers each write with "no space left";
    // systems without it skip the test.
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    for (bool gz : {false, true}) {
        const QString message = qov::test::exceptionMessage([&] {
            FileOutputStream out(std::string("/dev/full"), gz);
            // Append mode is used because "w" leaves the target alone until close(), and here the
            // writes have to reach the device itself.
            out.open("a");
            std::string block(1 << 20, 'x');
            // 4 MiB is written so that the data does not simply rest in a buffer; close() is
            // inside the lambda to catch an error that appears only on flushing.
            for (int i = 0; i < 4; ++i) out.writeByteArray(block.data(), static_cast<int64_t>(block.size()));
            out.close();
        });
        // Said in words, with the file.
        EXPECT_EQ(message, QStringLiteral("The disk is full: /dev/full could not be saved.")) << gz;
    }
}
