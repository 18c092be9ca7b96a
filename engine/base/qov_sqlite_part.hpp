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
    // The chart whose tiles these are (its key; empty: no chart, nothing
    // recorded), and the part's name in words.
    std::string chart;
    std::string name;
    // Whether the copy checks the part whole (every tile decodes, as
    // navgl::tileStoreProblem says) while it copies, and whether its tiles
    // are vector tiles (else images). A part that fails refuses the whole
    // copy: no part's tiles are kept, a store the copy created is removed,
    // and the error says "refused: <name> is not a sound chart store: <why>"
    // ("refused: <name> cannot be checked now: <why>" for a part that another
    // program kept locked all the while).
    bool checkWhole = false;
    bool vectorTiles = true;
};

// A copy of parts that would replace tiles another chart put into a store
// (other bytes at the same position) is refused before any tile moves; its
// error then begins with this text, and the words after it name the part,
// the chart and the tiles ("v.db would replace 1604 tiles of the chart K
// (the first at 8/135/81)").
inline constexpr const char kTileCopyRefused[] = "refused: ";

using QovSqlitePartList = std::vector<std::shared_ptr<QovSqlitePart>>;

} // namespace navglh
