#include "engine/storage/batched_writes_vfs.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace navgl {
namespace storage {

namespace {

// Pages held back before they go out, in order of their place in the file.
constexpr std::size_t kHeldPages = 1024;
// The default VFS takes at most 128 KiB less a byte in one write.
constexpr std::size_t kPieceBytes = std::size_t(1) << 16;

sqlite3_vfs* lower = nullptr;

// SQLite writes the pages of a store it builds roughly in the order of
// their place in the file, and writes some again; they are held back and
// go out in runs of neighbouring pages.
struct HeldPages {
    std::size_t pageBytes = 0; // the size of the first write; 0: none yet
    std::vector<char> slots;
    std::vector<char> run;
    std::unordered_map<sqlite3_int64, std::size_t> slotOf; // offset -> slot
};

// Starts writing out to the disk what went to the file, on a thread of its
// own beside the writer, so that the sync at the end finds most of it there
// already: the file opened again (SQLite's own descriptor is its own), and
// the span of the file written since the last start.
class WriteOut {
public:
    explicit WriteOut(const char* name) : fd(::open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {
        if (fd < 0) return;
        try {
            helper = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Without a thread, the writer starts each span itself.
        }
    }
    ~WriteOut() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_one();
        if (helper.joinable()) helper.join();
        if (fd >= 0) ::close(fd);
    }
    WriteOut(const WriteOut&) = delete;
    WriteOut& operator=(const WriteOut&) = delete;

    void written(sqlite3_int64 offset, std::size_t bytes) {
        if (fd < 0) return;
        const sqlite3_int64 end = offset + sqlite3_int64(bytes);
        if (!helper.joinable()) {
            start(offset, end);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            from = pending ? std::min(from, offset) : offset;
            to = pending ? std::max(to, end) : end;
            pending = true;
        }
        wake.notify_one();
    }

private:
    void start(sqlite3_int64 begin, sqlite3_int64 end) const {
#ifdef __linux__
        ::sync_file_range(fd, begin, end - begin, SYNC_FILE_RANGE_WRITE);
#else
        (void)begin;
        (void)end;
#endif
    }
    void run() noexcept {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || pending; });
            if (!pending) return;
            const sqlite3_int64 begin = from, end = to;
            pending = false;
            lock.unlock();
            start(begin, end);
            lock.lock();
        }
    }

    const int fd;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool pending = false;
    sqlite3_int64 from = 0, to = 0;
    std::thread helper;
};

// The file as SQLite holds it; the lower VFS's file follows it in the same
// allocation.
struct BatchedFile {
    sqlite3_file base;
    sqlite3_file* real;
    HeldPages* held;     // null: writes go straight through
    WriteOut* writeOut;  // null: none
};

void startWriteOut(BatchedFile* f, sqlite3_int64 offset, std::size_t bytes) {
    if (f->writeOut) f->writeOut->written(offset, bytes);
}

int writeThrough(BatchedFile* f, const char* bytes, std::size_t amount, sqlite3_int64 offset) {
    for (std::size_t done = 0; done < amount;) {
        const std::size_t piece = std::min(amount - done, kPieceBytes);
        const int rc = f->real->pMethods->xWrite(f->real, bytes + done, int(piece), offset + sqlite3_int64(done));
        if (rc != SQLITE_OK) return rc;
        done += piece;
    }
    return SQLITE_OK;
}

// Writes out every page held, neighbours together.
int flush(BatchedFile* f) {
    HeldPages* h = f->held;
    if (!h || h->slotOf.empty()) return SQLITE_OK;
    std::vector<std::pair<sqlite3_int64, std::size_t>> order(h->slotOf.begin(), h->slotOf.end());
    h->slotOf.clear();
    std::sort(order.begin(), order.end());
    const std::size_t page = h->pageBytes;
    std::size_t inRun = 0;
    sqlite3_int64 runStart = 0;
    for (const auto& [offset, slot] : order) {
        if (inRun > 0 && (offset != runStart + sqlite3_int64(inRun) || inRun + page > h->run.size())) {
            const int rc = writeThrough(f, h->run.data(), inRun, runStart);
            if (rc != SQLITE_OK) return rc;
            startWriteOut(f, runStart, inRun);
            inRun = 0;
        }
        if (inRun == 0) runStart = offset;
        std::memcpy(h->run.data() + inRun, h->slots.data() + slot * page, page);
        inRun += page;
    }
    if (inRun == 0) return SQLITE_OK;
    const int rc = writeThrough(f, h->run.data(), inRun, runStart);
    if (rc == SQLITE_OK) startWriteOut(f, runStart, inRun);
    return rc;
}

int bfClose(sqlite3_file* file) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    const int flushed = flush(f);
    const int closed = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    // After SQLite's own descriptor: closing a descriptor of a file lets go
    // of the process's locks on it.
    delete f->writeOut;
    f->writeOut = nullptr;
    delete f->held;
    f->held = nullptr;
    return flushed != SQLITE_OK ? flushed : closed;
}

int bfRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    if (HeldPages* h = f->held; h && h->pageBytes > 0 && std::size_t(amount) == h->pageBytes && offset % amount == 0) {
        // A whole page is held or is in the file.
        const auto found = h->slotOf.find(offset);
        if (found == h->slotOf.end()) return f->real->pMethods->xRead(f->real, out, amount, offset);
        std::memcpy(out, h->slots.data() + found->second * h->pageBytes, h->pageBytes);
        return SQLITE_OK;
    }
    const int rc = flush(f);
    if (rc != SQLITE_OK) return rc;
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int bfWrite(sqlite3_file* file, const void* in, int amount, sqlite3_int64 offset) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    HeldPages* h = f->held;
    if (h && h->pageBytes == 0 && amount > 0 && std::size_t(amount) <= kPieceBytes) {
        try {
            h->slots.resize(kHeldPages * std::size_t(amount));
            h->run.resize(kPieceBytes);
            h->slotOf.reserve(kHeldPages);
            h->pageBytes = std::size_t(amount);
        } catch (const std::bad_alloc&) {
            h->slots.clear();
        }
    }
    // Only whole pages at their place are held; anything else goes out
    // after what is held.
    if (!h || h->pageBytes == 0 || std::size_t(amount) != h->pageBytes || offset % amount != 0) {
        const int rc = flush(f);
        if (rc != SQLITE_OK) return rc;
        return f->real->pMethods->xWrite(f->real, in, amount, offset);
    }
    auto found = h->slotOf.find(offset);
    if (found == h->slotOf.end()) {
        if (h->slotOf.size() == kHeldPages) {
            const int rc = flush(f);
            if (rc != SQLITE_OK) return rc;
        }
        found = h->slotOf.emplace(offset, h->slotOf.size()).first;
    }
    std::memcpy(h->slots.data() + found->second * h->pageBytes, in, h->pageBytes);
    return SQLITE_OK;
}

int bfTruncate(sqlite3_file* file, sqlite3_int64 size) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xTruncate(f->real, size);
}

int bfSync(sqlite3_file* file, int flags) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xSync(f->real, flags);
}

int bfFileSize(sqlite3_file* file, sqlite3_int64* size) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xFileSize(f->real, size);
}

int bfLock(sqlite3_file* file, int level) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    return f->real->pMethods->xLock(f->real, level);
}

int bfUnlock(sqlite3_file* file, int level) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    const int rc = flush(f);
    const int unlocked = f->real->pMethods->xUnlock(f->real, level);
    return rc != SQLITE_OK ? rc : unlocked;
}

int bfCheckReservedLock(sqlite3_file* file, int* out) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int bfFileControl(sqlite3_file* file, int op, void* arg) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    // SQLite hints at the size with every page written past the end; the
    // hint may grow the file and never changes what was written.
    const int rc = op == SQLITE_FCNTL_SIZE_HINT ? SQLITE_OK : flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xFileControl(f->real, op, arg);
}

int bfSectorSize(sqlite3_file* file) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    return f->real->pMethods->xSectorSize(f->real);
}

int bfDeviceCharacteristics(sqlite3_file* file) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

// Version 1: no shared memory (no WAL) and no memory-mapped pages, so every
// byte SQLite reads or writes passes through the calls above.
const sqlite3_io_methods batchedMethods = {
    1,        bfClose,  bfRead,         bfWrite,     bfTruncate,          bfSync,
    bfFileSize, bfLock, bfUnlock, bfCheckReservedLock, bfFileControl, bfSectorSize,
    bfDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int realOffset() {
    return int((sizeof(BatchedFile) + 15) & ~std::size_t(15));
}

int bvOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<BatchedFile*>(file);
    std::memset(f, 0, sizeof *f);
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    const int rc = lower->xOpen(lower, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes a file whose methods are set, even after a failed open.
        if (f->real->pMethods) f->real->pMethods->xClose(f->real);
        f->base.pMethods = nullptr;
        return rc;
    }
    if (flags & SQLITE_OPEN_MAIN_DB) {
        // Without room to hold pages, writes go straight through.
        f->held = new (std::nothrow) HeldPages;
        if (name) f->writeOut = new (std::nothrow) WriteOut(name);
    }
    f->base.pMethods = &batchedMethods;
    return SQLITE_OK;
}

int bvDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return lower->xDelete(lower, name, syncDir);
}
int bvAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return lower->xAccess(lower, name, flags, out);
}
int bvFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return lower->xFullPathname(lower, name, size, out);
}
void* bvDlOpen(sqlite3_vfs*, const char* name) {
    return lower->xDlOpen(lower, name);
}
void bvDlError(sqlite3_vfs*, int size, char* out) {
    lower->xDlError(lower, size, out);
}
void (*bvDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return lower->xDlSym(lower, handle, symbol);
}
void bvDlClose(sqlite3_vfs*, void* handle) {
    lower->xDlClose(lower, handle);
}
int bvRandomness(sqlite3_vfs*, int size, char* out) {
    return lower->xRandomness(lower, size, out);
}
int bvSleep(sqlite3_vfs*, int micros) {
    return lower->xSleep(lower, micros);
}
int bvCurrentTime(sqlite3_vfs*, double* out) {
    return lower->xCurrentTime(lower, out);
}
int bvGetLastError(sqlite3_vfs*, int size, char* out) {
    return lower->xGetLastError ? lower->xGetLastError(lower, size, out) : 0;
}
int bvCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    if (lower->iVersion >= 2 && lower->xCurrentTimeInt64) return lower->xCurrentTimeInt64(lower, out);
    double day = 0;
    const int rc = lower->xCurrentTime(lower, &day);
    *out = sqlite3_int64(day * 86400000.0);
    return rc;
}

sqlite3_vfs batchedVfs;

} // namespace

const char* batchedWritesVfs() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        lower = sqlite3_vfs_find(nullptr);
        if (!lower) return;
        batchedVfs.iVersion = 2;
        batchedVfs.szOsFile = realOffset() + lower->szOsFile;
        batchedVfs.mxPathname = lower->mxPathname;
        batchedVfs.zName = "qov-batched-writes";
        batchedVfs.xOpen = bvOpen;
        batchedVfs.xDelete = bvDelete;
        batchedVfs.xAccess = bvAccess;
        batchedVfs.xFullPathname = bvFullPathname;
        batchedVfs.xDlOpen = bvDlOpen;
        batchedVfs.xDlError = bvDlError;
        batchedVfs.xDlSym = bvDlSym;
        batchedVfs.xDlClose = bvDlClose;
        batchedVfs.xRandomness = bvRandomness;
        batchedVfs.xSleep = bvSleep;
        batchedVfs.xCurrentTime = bvCurrentTime;
        batchedVfs.xGetLastError = bvGetLastError;
        batchedVfs.xCurrentTimeInt64 = bvCurrentTimeInt64;
        if (sqlite3_vfs_register(&batchedVfs, 0) != SQLITE_OK) lower = nullptr;
    });
    // Without it (no default VFS to stand on), the default one serves.
    return lower ? batchedVfs.zName : nullptr;
}

} // namespace storage
} // namespace navgl
