#pragma once

// A SQLite VFS over the default one whose database files gather page
// writes that follow each other into large writes. SQLite writes a page
// (4 KiB) a call; a tile store built in a file of its own takes tens of
// thousands of them, and the file system spends more on the calls and on
// flushing the small writes than on the bytes. A read, a sync, a size
// query, a truncation, a file control or the close writes out what is
// gathered first, so SQLite sees the file as it wrote it; a failed write
// is said by the call that writes it out (the sync of a commit, say).
// Journals and other files go straight through.

namespace navgl {
namespace storage {

// The VFS's name for sqlite3_open_v2; registered on first use, never as
// the default.
const char* batchedWritesVfs();

} // namespace storage
} // namespace navgl
