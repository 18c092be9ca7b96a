#pragma once

// A SQLite VFS over the default one for a store built in a file of its
// own. SQLite writes a page (4 KiB) a call, in the order pages leave its
// cache, and writes some of them again; a store of 100 MB takes tens of
// thousands of such writes. Here the main database file holds back up to
// 1024 pages and writes them out in runs of neighbouring pages, and a
// thread beside the writer starts the disk's writing of each run, so that
// the one sync at the end finds most of the file written. A whole page
// read comes from what is held, or else from the file; any other read, a
// write that is not a whole page, a sync, a size query, a truncation, a
// file control (but SQLite's size hint), an unlock or the close writes out
// what is held first, so SQLite sees the file as it wrote it, and a failed
// write is said by the call that writes it out (the sync of a commit, say).
// Journals and other files go straight through.

namespace navgl {
namespace storage {

// The VFS's name for sqlite3_open_v2; registered on first use, never as
// the default.
const char* batchedWritesVfs();

} // namespace storage
} // namespace navgl
