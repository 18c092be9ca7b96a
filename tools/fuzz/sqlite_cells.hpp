#pragma once

// A cell of a database row as a fuzz input gives it: the bytes stored as
// text, as a blob, as the integer or the real number of their first eight
// bytes (little-endian), or a null, by `kind` 0 to 4.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace qovfuzz {

inline void bindCell(sqlite3_stmt* statement, int index, int kind, const std::string& bytes) {
    switch (kind) {
    case 0:
        sqlite3_bind_text(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    case 1:
        sqlite3_bind_blob(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    case 2: {
        int64_t v = 0;
        std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
        sqlite3_bind_int64(statement, index, v);
        break;
    }
    case 3: {
        double v = 0;
        std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
        sqlite3_bind_double(statement, index, v);
        break;
    }
    default:
        sqlite3_bind_null(statement, index);
    }
}

} // namespace qovfuzz
