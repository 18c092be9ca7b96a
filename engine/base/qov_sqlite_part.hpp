#pragma once

// One downloaded chart part: a SQLite file of its own, with its own table
// and column names, to be copied into the tile store of a chart source.

#include <memory>
#include <string>
#include <vector>

namespace navglh {

struct QovSqlitePart {
    std::string fromDbPath;
    std::string fromTableName;
    std::string zColumn;
    std::string xColumn;
    std::string yColumn;
    std::string dataColumn;
    std::string toDbPath;
    std::string toTableName;
};

using QovSqlitePartList = std::vector<std::shared_ptr<QovSqlitePart>>;

} // namespace navglh
