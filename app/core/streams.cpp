/*
 * Turns C stdio and zlib file calls into ones that throw QovException, and builds the binary and
 * line streams on top of them. Numbers are stored little-endian, and each reader mirrors a writer.
 * Input goes through a block buffer that refill loads, and EOFException travels up from the
 * wrappers to end the loops. Output opened for writing goes to a temporary file that takes the
 * target's name when close succeeds, so close is part of a successful save. A failed open, write
 * or close leaves its errno in a thread-local, from which failed() words the message.
 */
#include "app/core/streams.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {

namespace {

// Serves as the size of the input buffer, the limit from which readByteArray bypasses that buffer,
// and the step in which readString grows.
constexpr size_t kBlockSize = 64 * 1024;

// The errno of the last failed open, write or close on this thread, taken
// before anything else can change it.
thread_local int lastFileErrno = 0;

void noteFileError() { lastFileErrno = errno; }

QString gzErrorText(gzFile file) {
    int code = 0;
    const char* text = gzerror(file, &code);
    return QString::fromUtf8(text ? text : "");
}

// zlib takes one byte count as an unsigned int.
unsigned gzByteCount(size_t size, size_t count, const char* wrapper) {
    // The limit is INT_MAX and not the unsigned maximum, because gzread and gzwrite return their
    // counts as int. Dividing avoids an overflow in the product: with size 4, a count of 536870911
    // passes and 536870912 throws.
    if (size != 0 && count > static_cast<size_t>(INT_MAX) / size) {
        throw QovException(QStringLiteral("Byte count too large in %1").arg(QLatin1String(wrapper)));
    }
    return static_cast<unsigned>(size * count);
}

// Works on bytes at any alignment and on hosts of either byte order: 2A 01 gives 0x012A, which is
// 298.
template <typename T>
T fromLittle(const unsigned char* bytes) {
    return qFromLittleEndian<T>(bytes);
}

} // namespace

// An empty result means that the error has no wording of its own; failed() then throws the
// original exception unchanged.
QString fileWriteProblem(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("The disk is full");
    case EROFS: return QStringLiteral("The storage is read-only");
    case EACCES:
    case EPERM: return QStringLiteral("The storage cannot be written (no permission)");
    default: return QString();
    }
}

FILE* wrapper_fopen(const char* path, const char* mode) {
    if (!path) throw QovException(QStringLiteral("filename is NULL in wrapper_fopen"));
    if (!mode) throw QovException(QStringLiteral("mode is NULL in wrapper_fopen"));
    FILE* file = std::fopen(path, mode);
    if (!file) noteFileError();
    if (!file) throw QovException(QStringLiteral("Error opening file ") + QString::fromUtf8(path));
    if (std::ferror(file)) {
        std::fclose(file);
        throw QovException(QStringLiteral("FileIO Error in wrapper_fopen"));
    }
    return file;
}

// Returns whole items, not bytes. A short read that got something is returned normally, and the
// end is thrown by the next call that gets nothing.
size_t wrapper_fread(void* buffer, size_t size, size_t count, FILE* file) {
    if (!file) throw QovException(QStringLiteral("File pointer is NULL in wrapper_fread"));
    const size_t n = std::fread(buffer, size, count, file);
    if (std::ferror(file)) throw QovException(QStringLiteral("FileIO Error in wrapper_fread"));
    if (n == 0 && std::feof(file)) throw EOFException(QStringLiteral("End of file"));
    return n;
}

size_t wrapper_fwrite(const void* data, size_t size, size_t count, FILE* file) {
    if (!file) throw QovException(QStringLiteral("File pointer is NULL in wrapper_fwrite"));
    const size_t n = std::fwrite(data, size, count, file);
    if (std::ferror(file)) noteFileError();
    if (std::ferror(file)) throw QovException(QStringLiteral("FileIO Error in wrapper_fwrite."));
    return n;
}

int wrapper_fclose(FILE* file) {
    if (!file) throw QovException(QStringLiteral("File pointer is NULL in wrapper_fclose"));
    // fclose writes out what stdio still holds, so a full disk may show up here for the first
    // time, after successful writes.
    const int result = std::fclose(file);
    if (result != 0) noteFileError();
    if (result != 0) throw QovException(QStringLiteral("FileIO Error in wrapper_fclose"));
    return result;
}

gzFile_s* wrapper_gzopen(const char* path, const char* mode) {
    if (!path) throw QovException(QStringLiteral("filename is NULL in wrapper_gzopen"));
    if (!mode) throw QovException(QStringLiteral("mode is NULL in wrapper_gzopen"));
    gzFile file = gzopen(path, mode);
    if (!file) noteFileError();
    if (!file) throw QovException(QStringLiteral("Error opening file ") + QString::fromUtf8(path));
    return file;
}

// Returns bytes, unlike wrapper_fread, which returns items. Zero comes back for a request of zero
// bytes, or when zlib gives nothing and reports neither damage nor the end.
int wrapper_gzread(void* buffer, size_t size, size_t count, gzFile_s* file) {
    if (!file) throw QovException(QStringLiteral("File pointer is NULL in wrapper_gzread"));
    const unsigned len = gzByteCount(size, count, "wrapper_gzread");
    const int n = gzread(file, buffer, len);
    if (n < 0) throw QovException(QStringLiteral("FileIO Error in wrapper_gzread ") + gzErrorText(file));
    if (n == 0 && len > 0) {
        // zlib reports a file cut short inside the compressed data as
        // Z_BUF_ERROR and then only returns no more bytes: that is damage,
        // not the end of the data.
        int code = Z_OK;
        gzerror(file, &code);
        if (code == Z_BUF_ERROR) throw QovException(QStringLiteral("FileIO Error in wrapper_gzread ") + gzErrorText(file));
        if (gzeof(file)) throw EOFException(QStringLiteral("End of file"));
    }
    return n;
}

int wrapper_gzwrite(const void* data, size_t size, size_t count, gzFile_s* file) {
    if (!file) throw QovException(QStringLiteral("File pointer is NULL in wrapper_gzwrite"));
    const unsigned len = gzByteCount(size, count, "wrapper_gzwrite");
    // gzwrite returns 0 both for an error and for an empty request, so the empty one is answered
    // before the call.
    if (len == 0) return 0;
    const int n = gzwrite(file, data, len);
    if (n <= 0) noteFileError();
    if (n <= 0) throw QovException(QStringLiteral("FileIO Error in wrapper_gzwrite ") + gzErrorText(file));
    return n;
}

void wrapper_gzclose(gzFile_s* file) {
    if (!file) throw QovException(QStringLiteral("File pointer is NULL in wrapper_gzclose"));
    const int result = gzclose(file);
    if (result == Z_ERRNO) noteFileError();
    // Z_BUF_ERROR only says that reading stopped inside a compressed stream.
    if (result != Z_OK && result != Z_BUF_ERROR) {
        throw QovException(QStringLiteral("FileIO Error in wrapper_gzclose ") +
                           QString::fromUtf8(zError(result)));
    }
}

// The handle carries no mark of its kind: the same gz value must go to the read, write and close
// calls, which cast the pointer by it.
void* wrapper_open(const char* path, const char* mode, bool gz) {
    if (gz) return wrapper_gzopen(path, mode);
    return wrapper_fopen(path, mode);
}

// The result counts bytes with gz and items without. The two agree when size is 1, which is how
// the input stream calls it.
int64_t wrapper_read(void* buffer, size_t size, size_t count, void* handle, bool gz) {
    if (gz) return wrapper_gzread(buffer, size, count, static_cast<gzFile>(handle));
    return static_cast<int64_t>(wrapper_fread(buffer, size, count, static_cast<FILE*>(handle)));
}

int64_t wrapper_write(const void* data, size_t size, size_t count, void* handle, bool gz) {
    if (gz) return wrapper_gzwrite(data, size, count, static_cast<gzFile>(handle));
    return static_cast<int64_t>(wrapper_fwrite(data, size, count, static_cast<FILE*>(handle)));
}

void wrapper_close(void* handle, bool gz) {
    if (gz) {
        wrapper_gzclose(static_cast<gzFile>(handle));
    } else {
        wrapper_fclose(static_cast<FILE*>(handle));
    }
}

// ---------------------------------------------------------------------------

ByteInputStream::~ByteInputStream() = default;

// Appends whole runs from the buffer up to the line feed and falls back to readByte when the
// buffer is empty. "a\r\nb" gives "a" with lineEnded true, then "b" with lineEnded false, and the
// third call returns false.
bool ByteInputStream::readLineBytes(QByteArray& line, bool* lineEnded) {
    if (lineEnded) *lineEnded = false;
    line.clear();
    bool gotAny = false;
    for (;;) {
        const auto run = bufferedBytes();
        if (run.second > 0) {
            gotAny = true;
            const void* lf = std::memchr(run.first, '\n', run.second);
            const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - run.first) : run.second;
            line.append(run.first, static_cast<int>(take));
            if (lf) {
                // The line feed is consumed as well, though it is not part of the line.
                consumeBuffered(take + 1);
                break;
            }
            consumeBuffered(take);
            continue;
        }
        // An empty run need not be the end: for a file, readByte loads the next block and hands
        // out its first byte, and the following pass takes the rest as a run.
        char c;
        try {
            c = readByte();
        } catch (const EOFException&) {
            return gotAny;
        }
        gotAny = true;
        if (c == '\n') break;
        line.append(c);
    }
    if (lineEnded) *lineEnded = true;
    // Reached only after a line feed, so a carriage return at the end of an unterminated last line
    // is kept.
    if (line.endsWith('\r')) line.chop(1);
    return true;
}

// A null string means the end of the data, while a blank line is empty but not null. LineReader
// tells the two apart by isNull, so this difference must be kept.
QString ByteInputStream::readLine(bool* lineEnded) {
    QByteArray bytes;
    if (!readLineBytes(bytes, lineEnded)) return QString();
    if (bytes.isEmpty()) return QStringLiteral("");
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// Follows the same null and empty convention as readLine. Decoding waits until the line is
// complete, so a character split between two blocks is still decoded whole.
QString ByteInputStream::readUtf8Line(bool* lineEnded) {
    QByteArray bytes;
    if (!readLineBytes(bytes, lineEnded)) return QString();
    if (bytes.isEmpty()) return QStringLiteral("");
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

ByteOutputStream::~ByteOutputStream() = default;

// ---------------------------------------------------------------------------

FileInputStream::FileInputStream(std::string pathUtf8, bool gz) : path(std::move(pathUtf8)), gz(gz) {}

FileInputStream::FileInputStream(const QString& path, bool gz) : FileInputStream(path.toUtf8().toStdString(), gz) {}

FileInputStream::~FileInputStream() {
    if (handle) {
        // An exception must not leave a destructor; code that wants to know of a failed close has
        // to call close() itself.
        try {
            wrapper_close(handle, gz);
        } catch (...) {
        }
        handle = nullptr;
    }
}

// The previous handle is overwritten, not closed, so a stream that is still open needs close()
// first.
void* FileInputStream::open(const char* mode) {
    handle = wrapper_open(path.c_str(), mode, gz);
    position = end = 0;
    ended = false;
    return handle;
}

void FileInputStream::close() {
    void* h = handle;
    // Cleared before the close, which may throw: the destructor then does not close the same
    // handle a second time.
    handle = nullptr;
    position = end = 0;
    ended = false;
    wrapper_close(h, gz);
}

// Drops what the buffer held, so callers come here only when position has reached end. Once the
// end was seen, further calls return false without touching the file, until open or close resets
// the flag.
bool FileInputStream::refill() {
    if (ended && handle) return false;
    if (!buffer) buffer.reset(new char[kBlockSize]);
    position = end = 0;
    try {
        end = static_cast<size_t>(wrapper_read(buffer.get(), 1, kBlockSize, handle, gz));
    } catch (const EOFException&) {
        ended = true;
        return false;
    }
    return end > 0;
}

// The pointer is good until the next refill, which overwrites the block.
std::pair<const char*, size_t> FileInputStream::bufferedBytes() {
    return {buffer.get() + position, end - position};
}

// Nothing is checked here: count must not exceed the length that bufferedBytes last returned.
void FileInputStream::consumeBuffered(size_t count) { position += count; }

char FileInputStream::readByte() {
    if (position < end) return buffer[position++];
    if (!refill()) throw EOFException(QStringLiteral("End of file"));
    return buffer[position++];
}

// Delivers all the bytes or throws; on a short file the bytes before the end have already been
// copied and consumed.
void FileInputStream::readExact(void* out, size_t count) {
    char* dst = static_cast<char*>(out);
    while (count > 0) {
        if (position == end && !refill()) throw EOFException(QStringLiteral("End of file"));
        const size_t take = std::min(count, end - position);
        std::memcpy(dst, buffer.get() + position, take);
        position += take;
        dst += take;
        count -= take;
    }
}

// Returns the bytes read, which may be fewer than asked for at the end of the file, and -1 when
// there were none at all. A count of zero or less gives 0, so 0 does not signal the end.
int64_t FileInputStream::readByteArray(char* out, int64_t count) {
    if (count <= 0) return 0;
    int64_t done = 0;
    while (done < count) {
        if (position == end) {
            const int64_t left = count - done;
            // With 10 bytes buffered and 100000 wanted, the 10 are copied first and the other
            // 99990 are read directly. A remainder below 65536 goes through refill, which may read
            // ahead for later calls.
            if (left >= static_cast<int64_t>(kBlockSize) && !ended) {
                // Large reads go straight into the caller's buffer.
                int64_t n = 0;
                try {
                    n = wrapper_read(out + done, 1, static_cast<size_t>(std::min<int64_t>(left, INT_MAX)), handle, gz);
                } catch (const EOFException&) {
                    // Remembered so that the next call does not read again; the bytes gathered so
                    // far are still returned.
                    ended = true;
                    break;
                }
                if (n == 0) break;
                done += n;
                continue;
            }
            if (!refill()) break;
        }
        const size_t take = static_cast<size_t>(std::min<int64_t>(count - done, static_cast<int64_t>(end - position)));
        std::memcpy(out + done, buffer.get() + position, take);
        position += take;
        done += static_cast<int64_t>(take);
    }
    return done == 0 ? -1 : done;
}

bool FileInputStream::readBoolean() { return readByte() == 1; }

int16_t FileInputStream::readShort() {
    unsigned char b[2];
    readExact(b, sizeof b);
    return fromLittle<int16_t>(b);
}

int32_t FileInputStream::readInt() {
    unsigned char b[4];
    readExact(b, sizeof b);
    return fromLittle<int32_t>(b);
}

// Four bytes wide, whatever the size of long on the platform; writeLong matches it.
int32_t FileInputStream::readLong() { return readInt(); }

int64_t FileInputStream::readLongLong() {
    unsigned char b[8];
    readExact(b, sizeof b);
    return fromLittle<int64_t>(b);
}

// The bit pattern travels as an integer and is copied with memcpy, so the value comes back
// exactly: 00 00 80 3F reads as 1.0.
float FileInputStream::readFloat() {
    const uint32_t bits = static_cast<uint32_t>(readInt());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double FileInputStream::readDouble() {
    const uint64_t bits = static_cast<uint64_t>(readLongLong());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The length in front counts UTF-8 bytes, not characters. All of them are consumed even when the
// text stops at an earlier zero byte, so the stream stands at the next field afterwards.
QString FileInputStream::readString() {
    const int32_t count = readInt();
    if (count < 0 || count > kMaxStringBytes) {
        throw QovException(QStringLiteral("Invalid string length in readString: %1").arg(count));
    }
    // Grows with the bytes actually read, so a damaged count cannot claim
    // memory that the file does not back.
    QByteArray bytes;
    int32_t done = 0;
    while (done < count) {
        // A count of 100000 is read as 65536 and then 34464 bytes; a file that ends sooner throws
        // from readExact before the next step is allocated.
        const int32_t step = std::min<int32_t>(count - done, static_cast<int32_t>(kBlockSize));
        bytes.resize(done + step);
        readExact(bytes.data() + done, static_cast<size_t>(step));
        done += step;
    }
    return QString::fromUtf8(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), static_cast<uint>(bytes.size()))));
}

// ---------------------------------------------------------------------------

FileOutputStream::FileOutputStream(std::string pathUtf8, bool gz) : path(std::move(pathUtf8)), gz(gz) {}

FileOutputStream::FileOutputStream(const QString& path, bool gz) : FileOutputStream(path.toUtf8().toStdString(), gz) {}

FileOutputStream::~FileOutputStream() {
    if (!handle) return;
    // More exceptions in flight than at open means that the stream is being unwound by a failure,
    // with its content probably incomplete, so it must not replace the target. Comparing with the
    // count at open lets a stream that was opened during another unwinding still be saved.
    if (std::uncaught_exceptions() > exceptionsAtOpen) {
        discard();
        return;
    }
    try {
        close();
    } catch (...) {
        // Never closed by its writer: the file keeps what it held before.
        warningLine() << "The file " << path << " was not written: " << currentExceptionText();
    }
}

// Gives up a write without throwing. The target stays untouched in "w" mode; in other modes there
// is no temporary file, and what was written to the target remains.
void FileOutputStream::discard() {
    void* h = handle;
    handle = nullptr;
    try {
        wrapper_close(h, gz);
    } catch (...) {
    }
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
}

void* FileOutputStream::open(const char* mode) {
    exceptionsAtOpen = std::uncaught_exceptions();
    // Modes such as "a" need the existing content, so they work on the target directly and get no
    // protection from a temporary file.
    if (!mode || mode[0] != 'w') {
        handle = wrapper_open(path.c_str(), mode, gz);
        return handle;
    }
    // Placed beside the target, so that the rename in close() stays within one folder.
    std::string temp = path + ".XXXXXX";
    // mkstemp creates the file under a name not yet in use and readable by the owner alone, which
    // is why the mode is widened to 0644 below.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        noteFileError();
        failed(QovException(QStringLiteral("Error opening file ") + QString::fromUtf8(path.c_str())));
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    try {
        handle = wrapper_open(temp.c_str(), mode, gz);
    } catch (const QovException&) {
        const int error = lastFileErrno;
        ::unlink(temp.c_str());
        lastFileErrno = error;
        failed(QovException(QStringLiteral("Error opening file ") + QString::fromUtf8(path.c_str())));
    }
    // Set only once the file is open: a filled tempPath tells close() and discard() that there is
    // a file to rename or remove.
    tempPath = temp;
    return handle;
}

// Closing comes before the rename, because it flushes the last data: if that fails, the temporary
// file goes and the target keeps its old content.
void FileOutputStream::close() {
    void* h = handle;
    handle = nullptr;
    try {
        wrapper_close(h, gz);
    } catch (const QovException& e) {
        const int error = lastFileErrno;
        if (!tempPath.empty()) {
            ::unlink(tempPath.c_str());
            tempPath.clear();
        }
        lastFileErrno = error;
        failed(e);
    }
    if (!tempPath.empty()) {
        const std::string temp = tempPath;
        tempPath.clear();
        // rename puts the new file in place of the old one in a single step, so a reader opening
        // the path finds one or the other, not a mixture.
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            noteFileError();
            const int error = lastFileErrno;
            ::unlink(temp.c_str());
            lastFileErrno = error;
            failed(QovException(QStringLiteral("Error replacing file ") + QString::fromUtf8(path.c_str())));
        }
    }
}

// Throws on both paths, so callers need no return after it. The stored errno is cleared first, so
// that it does not colour a later, unrelated failure.
void FileOutputStream::failed(const QovException& error) const {
    const QString words = fileWriteProblem(lastFileErrno);
    lastFileErrno = 0;
    if (words.isEmpty()) throw error;
    throw QovException(words + QStringLiteral(": ") + QString::fromUtf8(path.c_str()) +
                       QStringLiteral(" could not be saved."));
}

int64_t FileOutputStream::put(const void* data, size_t size, size_t count) {
    try {
        return wrapper_write(data, size, count, handle, gz);
    } catch (const QovException& e) {
        failed(e);
    }
}

void FileOutputStream::writeByte(int value) {
    // Only the low eight bits are kept: 300 is written as 44.
    const char c = static_cast<char>(value);
    put(&c, 1, 1);
}

void FileOutputStream::writeBoolean(bool value) { writeByte(value ? 1 : 0); }

int64_t FileOutputStream::writeByteArray(const char* data, int64_t count) {
    if (count <= 0) return 0;
    return put(data, 1, static_cast<size_t>(count));
}

// Keeps the low 16 bits, so 70000 is stored as 4464. The result is what put() passes on: 1 item
// for a plain file, 2 bytes for gz.
int64_t FileOutputStream::writeShort(int value) {
    unsigned char b[2];
    qToLittleEndian<int16_t>(static_cast<int16_t>(value), b);
    return put(b, 2, 1);
}

int64_t FileOutputStream::writeInt(int value) {
    unsigned char b[4];
    qToLittleEndian<int32_t>(value, b);
    return put(b, 4, 1);
}

int64_t FileOutputStream::writeLong(int value) { return writeInt(value); }

int64_t FileOutputStream::writeLongLong(int64_t value) {
    unsigned char b[8];
    qToLittleEndian<int64_t>(value, b);
    return put(b, 8, 1);
}

int64_t FileOutputStream::writeFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return writeInt(static_cast<int>(bits));
}

int64_t FileOutputStream::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return writeLongLong(static_cast<int64_t>(bits));
}

// The byte count goes first, as readString expects: a text of the one letter "é" becomes 02 00 00
// 00 C3 A9. An empty text is just a zero count.
void FileOutputStream::writeString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    writeInt(bytes.size());
    if (!bytes.isEmpty()) writeByteArray(bytes.constData(), bytes.size());
}

// ---------------------------------------------------------------------------

namespace {

// The size is tested first, so input shorter than two bytes is never looked into and counts as not
// compressed.
bool startsGzipMember(const Bytef* data, uInt size) { return size >= 2 && data[0] == 0x1f && data[1] == 0x8b; }

} // namespace

// Input that is not gzip is passed through as it is, under the same limit; exactly maxBytes is
// still accepted. After TooLarge the output is empty, but after Damaged it may hold the bytes
// decoded before the fault, so callers must go by the result.
GzipBytesRead gunzipBytesWithin(const QByteArray& data, int64_t maxBytes, QByteArray& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const Bytef*>(data.constData());
    if (!startsGzipMember(bytes, uInt(data.size()))) {
        if (data.size() > maxBytes) return GzipBytesRead::TooLarge;
        out = data;
        return GzipBytesRead::Whole;
    }
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its own
    // format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return GzipBytesRead::Damaged;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = uInt(data.size());
    char buffer[65536];
    GzipBytesRead result = GzipBytesRead::Whole;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int code = inflate(&z, Z_NO_FLUSH);
        const int64_t got = int64_t(sizeof buffer - z.avail_out);
        // Checked before appending, so out never grows past the limit, however far the input would
        // expand. With a limit of 100000, a first block of 65536 is kept, and a second full one
        // would make 131072, so the result is TooLarge.
        if (int64_t(out.size()) + got > maxBytes) {
            out.clear();
            result = GzipBytesRead::TooLarge;
            break;
        }
        // Appended before the code is examined, since the call that reports the end of a member
        // can also deliver its last bytes.
        out.append(buffer, int(got));
        if (code == Z_STREAM_END) {
            // The next member, as zlib's file reader reads it; anything else
            // after a member is no data of the file.
            if (!startsGzipMember(z.next_in, z.avail_in)) break;
            // The reset keeps the input position, so decoding goes on at the next member and its
            // bytes follow those already in out.
            inflateReset(&z);
            continue;
        }
        // Nothing more to be had: the input ended inside the member, or
        // it is damaged.
        if ((code != Z_OK && code != Z_BUF_ERROR) || (code == Z_BUF_ERROR && z.avail_in == 0) ||
            (got == 0 && z.avail_in == 0)) {
            result = GzipBytesRead::Damaged;
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

// ---------------------------------------------------------------------------

ByteArrayInputStream::ByteArrayInputStream(const char* bytes, uint32_t count)
    : data(bytes, static_cast<int>(count)) {}

ByteArrayInputStream::ByteArrayInputStream(const QByteArray& bytes) : data(bytes) {}

// At the end position stays put, so further calls throw again.
char ByteArrayInputStream::readByte() {
    if (position < static_cast<uint32_t>(data.size())) return data.at(static_cast<int>(position++));
    throw EOFException(QStringLiteral("End of ByteArrayInputStream"));
}

// At the end the run has length zero, which sends readLineBytes to readByte and its EOFException.
std::pair<const char*, size_t> ByteArrayInputStream::bufferedBytes() {
    return {data.constData() + position, static_cast<size_t>(data.size()) - position};
}

void ByteArrayInputStream::consumeBuffered(size_t count) { position += static_cast<uint32_t>(count); }

// ---------------------------------------------------------------------------

QString LineReader::readLine(bool* lineEnded) {
    return encoding == LineEncoding::Utf8 ? stream->readUtf8Line(lineEnded) : stream->readLine(lineEnded);
}

// Returns false at the end of the data; a blank line gives true with an empty text.
bool LineReader::readLine(QString& text, bool* lineEnded) {
    text = readLine(lineEnded);
    return !text.isNull();
}

// Ends the line with a bare line feed on every platform. Text and line feed go out in one call,
// and a line feed inside the text would be read back as two lines.
void writeLine(OutputStream& stream, const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    stream.writeByteArray(bytes.constData(), bytes.size());
}

} // namespace qov
