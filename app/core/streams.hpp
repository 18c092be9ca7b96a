#pragma once

// The lowest file layer of the application: checked wrappers over stdio and
// zlib's gzip file functions that turn every failure into a QovException,
// typed binary streams over plain or gzip files, a byte stream over a copied
// memory buffer, and the line reader and writer of the text files.
//
// Binary values are little-endian with no padding or header; a string is a
// 32-bit signed byte count followed by that many UTF-8 bytes. `readLong` and
// `writeLong` move 32 bits, `readLongLong` and `writeLongLong` 64.

#include "app/core/qov_exception.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

struct gzFile_s;

namespace qov {

// Checked wrappers. Each failure throws QovException with a text that names
// the wrapper; the reads throw EOFException "End of file" when nothing could
// be read because the data had ended.
QOV_EXPORT FILE* wrapper_fopen(const char* path, const char* mode);
QOV_EXPORT size_t wrapper_fread(void* buffer, size_t size, size_t count, FILE* file);
QOV_EXPORT size_t wrapper_fwrite(const void* data, size_t size, size_t count, FILE* file);
// Throws "FileIO Error in wrapper_fclose" when the final flush fails (a full
// disk), after the handle is released.
QOV_EXPORT int wrapper_fclose(FILE* file);
QOV_EXPORT gzFile_s* wrapper_gzopen(const char* path, const char* mode);
QOV_EXPORT int wrapper_gzread(void* buffer, size_t size, size_t count, gzFile_s* file);
// Throws "FileIO Error in wrapper_gzwrite " + zlib's text when zlib could not
// take the bytes.
QOV_EXPORT int wrapper_gzwrite(const void* data, size_t size, size_t count, gzFile_s* file);
// Throws "FileIO Error in wrapper_gzclose " + zlib's text when the last
// compressed bytes could not be written; the handle is released either way.
QOV_EXPORT void wrapper_gzclose(gzFile_s* file);

// Dispatchers: the gzip wrapper when gz is true, the plain one otherwise.
QOV_EXPORT void* wrapper_open(const char* path, const char* mode, bool gz);
QOV_EXPORT int64_t wrapper_read(void* buffer, size_t size, size_t count, void* handle, bool gz);
QOV_EXPORT int64_t wrapper_write(const void* data, size_t size, size_t count, void* handle, bool gz);
QOV_EXPORT void wrapper_close(void* handle, bool gz);

class QOV_EXPORT ByteInputStream {
public:
    virtual ~ByteInputStream();
    // One byte; EOFException when the data has ended.
    virtual char readByte() = 0;
    // The bytes up to the next line feed, each byte one character (ISO 8859-1),
    // one carriage return before the line feed dropped. At the end of the data
    // the bytes read so far come back with lineEnded false; the result is a
    // null text exactly when no byte was left. Never throws EOFException.
    virtual QString readLine(bool* lineEnded = nullptr);
    // The same line decoded as UTF-8, for text files the system wrote.
    QString readUtf8Line(bool* lineEnded = nullptr);
    // The raw bytes of the next line; false when no byte was left.
    bool readLineBytes(QByteArray& line, bool* lineEnded = nullptr);

protected:
    // Streams that hold bytes in memory hand them to the line reader in runs;
    // the default has none, so every byte goes through readByte.
    virtual std::pair<const char*, size_t> bufferedBytes() { return {nullptr, 0}; }
    virtual void consumeBuffered(size_t) {}
};

class QOV_EXPORT InputStream : public ByteInputStream {
public:
    virtual void* open(const char* mode) = 0;
    // True only for the byte 1.
    virtual bool readBoolean() = 0;
    // Up to count bytes; the number read, or -1 when the data has ended.
    virtual int64_t readByteArray(char* buffer, int64_t count) = 0;
    virtual int16_t readShort() = 0;
    virtual int32_t readInt() = 0;
    virtual int32_t readLong() = 0;
    virtual int64_t readLongLong() = 0;
    virtual float readFloat() = 0;
    virtual double readDouble() = 0;
    // Throws QovException for a negative or implausibly large byte count and
    // EOFException when the data ends inside the text.
    virtual QString readString() = 0;
    virtual void close() = 0;
};

class QOV_EXPORT ByteOutputStream {
public:
    virtual ~ByteOutputStream();
    virtual void writeByte(int value) = 0;
};

class QOV_EXPORT OutputStream : public ByteOutputStream {
public:
    virtual void* open(const char* mode) = 0;
    virtual void writeBoolean(bool value) = 0;
    virtual int64_t writeByteArray(const char* data, int64_t count) = 0;
    virtual int64_t writeShort(int value) = 0;
    virtual int64_t writeInt(int value) = 0;
    virtual int64_t writeLong(int value) = 0;
    virtual int64_t writeLongLong(int64_t value) = 0;
    virtual int64_t writeFloat(float value) = 0;
    virtual int64_t writeDouble(double value) = 0;
    virtual void writeString(const QString& text) = 0;
    virtual void close() = 0;
};

// Reads a plain or gzip file (zlib's reader also takes an uncompressed file).
// Bytes are read ahead in blocks of 64 KiB; a value cut short by the end of
// the file throws EOFException "End of file" in both forms.
class QOV_EXPORT FileInputStream final : public InputStream {
public:
    FileInputStream(std::string pathUtf8, bool gz);
    FileInputStream(const QString& path, bool gz);
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    char readByte() override;
    void* open(const char* mode) override;
    bool readBoolean() override;
    int64_t readByteArray(char* buffer, int64_t count) override;
    int16_t readShort() override;
    int32_t readInt() override;
    int32_t readLong() override;
    int64_t readLongLong() override;
    float readFloat() override;
    double readDouble() override;
    QString readString() override;
    void close() override;

    // The longest text readString accepts, in bytes.
    static constexpr int32_t kMaxStringBytes = 64 * 1024 * 1024;

protected:
    std::pair<const char*, size_t> bufferedBytes() override;
    void consumeBuffered(size_t count) override;

private:
    bool refill();
    void readExact(void* out, size_t count);

    std::string path;
    bool gz;
    void* handle = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t position = 0;
    size_t end = 0;
    bool ended = false;
};

// Writes a plain or gzip file. A file opened with a "w" mode is written to a
// temporary file beside it that replaces the target only when `close`
// succeeds, so a failed or interrupted write keeps the previous file. The
// destructor closes (and so commits) an open stream, except while an
// exception unwinds the stack: then the previous file stays.
// The words for an errno of a file that could not be written: "The disk is
// full" (no space or quota left), "The storage is read-only" and the like;
// empty for other errors.
QOV_EXPORT QString fileWriteProblem(int errorNumber);

// Writes ("w") go to a temporary file beside the target that replaces it on
// close. A write that fails because the disk is full or read-only throws
// "<words>: <path> could not be saved."
class QOV_EXPORT FileOutputStream final : public OutputStream {
public:
    FileOutputStream(std::string pathUtf8, bool gz);
    FileOutputStream(const QString& path, bool gz);
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    void writeByte(int value) override;
    void* open(const char* mode) override;
    void writeBoolean(bool value) override;
    int64_t writeByteArray(const char* data, int64_t count) override;
    int64_t writeShort(int value) override;
    int64_t writeInt(int value) override;
    int64_t writeLong(int value) override;
    int64_t writeLongLong(int64_t value) override;
    int64_t writeFloat(float value) override;
    int64_t writeDouble(double value) override;
    void writeString(const QString& text) override;
    void close() override;

private:
    void discard();
    int64_t put(const void* data, size_t size, size_t count);
    // Throws the error, in words when the disk is full or read-only.
    [[noreturn]] void failed(const QovException& error) const;

    std::string path;
    std::string tempPath;
    bool gz;
    void* handle = nullptr;
    int exceptionsAtOpen = 0;
};

class QOV_EXPORT ByteArrayInputStream final : public ByteInputStream {
public:
    ByteArrayInputStream(const char* data, uint32_t count);
    explicit ByteArrayInputStream(const QByteArray& data);

    // EOFException "End of ByteArrayInputStream" once every byte was read.
    char readByte() override;

protected:
    std::pair<const char*, size_t> bufferedBytes() override;
    void consumeBuffered(size_t count) override;

private:
    QByteArray data;
    uint32_t position = 0;
};

// The data of a gzip file read into memory, as FileInputStream reads the
// file: gzip members one after another (bytes after the last one ignored),
// or bytes that are no gzip data as they are. Damaged: the data ends early
// or fails its check, and `out` holds what came before the damage.
// TooLarge: more than maxBytes would come out; `out` is empty, and no more
// than maxBytes were ever held.
enum class GzipBytesRead { Whole, Damaged, TooLarge };
QOV_EXPORT GzipBytesRead gunzipBytesWithin(const QByteArray& data, int64_t maxBytes, QByteArray& out);

enum class LineEncoding { Utf8, Latin1 };

// Reads lines from a stream it does not own: UTF-8 text by default (what
// LineWriter writes), or one character per byte for received data.
class QOV_EXPORT LineReader {
public:
    explicit LineReader(ByteInputStream* stream, LineEncoding encoding = LineEncoding::Utf8)
        : stream(stream), encoding(encoding) {}

    QString readLine(bool* lineEnded = nullptr);
    // False at the end of the data (text is then null).
    bool readLine(QString& text, bool* lineEnded = nullptr);

private:
    ByteInputStream* stream;
    LineEncoding encoding;
};

// The UTF-8 bytes of the text and one line feed.
QOV_EXPORT void writeLine(OutputStream& stream, const QString& text);

class QOV_EXPORT LineWriter {
public:
    explicit LineWriter(OutputStream* stream) : stream(stream) {}
    void writeLine(const QString& text) { qov::writeLine(*stream, text); }

private:
    OutputStream* stream;
};

} // namespace qov
