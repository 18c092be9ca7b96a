// vt_dump and GDAL's ogrinfo (Debian gdal-bin) read the same GDAL-made tiles;
// they must agree on layer names, feature counts, attributes and coordinates.
// ogrinfo reports a tile without georeference in the layer's own units with
// y pointing north: x = ours × extent / 8192, y = extent − ours × extent / 8192.
// Skipped where ogrinfo is not installed.

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns what the command writes to standard output, or an empty string if no pipe can be opened.
// The exit status is not passed on, so callers notice a failed command through its output.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    // Appending by count matters because the buffer is not zero-terminated and the last read is
    // usually short; a count of 0 ends the loop.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

struct OgrFeature {
    std::map<std::string, std::pair<std::string, std::string>> fields; // name -> (type, text)
    // x and y alternate in one flat list, without ring or part boundaries.
    std::vector<double> coordinates;
};

// Layer name -> features, from `ogrinfo -al -q`.
std::map<std::string, std::vector<OgrFeature>> readOgrinfo(const std::string& text) {
    std::map<std::string, std::vector<OgrFeature>> layers;
    // Null until the first layer heading, so lines before it are ignored. Pointing into the map is
    // sound because inserting into a std::map does not move its other elements.
    std::vector<OgrFeature>* layer = nullptr;
    // The type may hold one inner pair of parentheses, as in "Integer(Boolean)", which is what the
    // optional closing one in the second group allows for.
    const std::regex field(R"(^  (\S+) \(([^)]*\)?)\) = (.*)$)");
    const std::regex geometry(R"(^  (POINT|MULTIPOINT|LINESTRING|MULTILINESTRING|POLYGON|MULTIPOLYGON) )");
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)");
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("Layer name: ", 0) == 0) {
            // 12 is the length of "Layer name: ". A name that occurs twice continues the same
            // list.
            layer = &layers[line.substr(12)];
        } else if (layer && line.rfind("OGRFeature(", 0) == 0) {
            layer->emplace_back();
        } else if (layer && !layer->empty() && std::regex_search(line, m, geometry)) {
            // Takes every number on the line in order, so "LINESTRING (1 2,3 4)" adds 1, 2, 3, 4.
            for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) {
                layer->back().coordinates.push_back(std::stod(it->str()));
            }
        } else if (layer && !layer->empty() && std::regex_match(line, m, field)) {
            // The match refers into line, so its parts must be copied to strings before the next
            // getline overwrites it.
            layer->back().fields[m[1]] = {m[2], m[3]};
        }
    }
    return layers;
}

// Returns void because the ASSERT macros leave the function with a plain return. They end only
// this comparison, and the caller goes on to the next tile.
void compareTile(const std::string& file) {
    const std::string path = std::string(QOV_TEST_DATA_DIR) + "/tiledata/" + file;
    rapidjson::Document ours;
    // Single quotes keep spaces in the path together in the shell; the path itself must not
    // contain one.
    const std::string dump = run(std::string(VT_DUMP_PROGRAM) + " '" + path + "'");
    // Empty output is a parse error too, so a dump program that fails to start stops here, before
    // "layers" is looked up.
    ASSERT_FALSE(ours.Parse(dump.c_str()).HasParseError()) << dump.substr(0, 200);
    const auto theirs = readOgrinfo(run("ogrinfo -al -q '" + path + "' 2>/dev/null"));

    ASSERT_EQ(ours["layers"].Size(), theirs.size());
    size_t compared = 0;
    for (const auto& layer : ours["layers"].GetArray()) {
        const std::string name = layer["name"].GetString();
        ASSERT_TRUE(theirs.count(name)) << name;
        const auto& features = theirs.at(name);
        const double extent = layer["extent"].GetDouble();
        // Features are paired by position below, so the counts must agree before features[i] is
        // read.
        ASSERT_EQ(layer["features"].Size(), features.size()) << name;
        for (rapidjson::SizeType i = 0; i < layer["features"].Size(); ++i) {
            const auto& f = layer["features"][i];
            const auto& g = features[i];
            SCOPED_TRACE(name + " feature " + std::to_string(i));
            // Attributes: every property of ours is a field of theirs.
            ASSERT_EQ(f["properties"].MemberCount(), g.fields.size());
            // Together with the equal counts above, finding each of our keys among theirs rules
            // out extra fields on their side.
            for (const auto& p : f["properties"].GetObject()) {
                const std::string key = p.name.GetString();
                ASSERT_TRUE(g.fields.count(key)) << key;
                const auto& [type, text] = g.fields.at(key);
                if (p.value.IsString()) {
                    EXPECT_EQ(text, p.value.GetString()) << key;
                } else if (p.value.IsBool()) {
                    EXPECT_EQ(text, p.value.GetBool() ? "1" : "0") << key;
                } else if (p.value.IsInt64()) {
                    // Tried before the unsigned branch, which is left with values above the
                    // int64_t maximum.
                    EXPECT_EQ(text, std::to_string(p.value.GetInt64())) << key;
                } else if (p.value.IsUint64()) {
                    EXPECT_EQ(text, std::to_string(p.value.GetUint64())) << key;
                } else {
                    const double v = p.value.GetDouble();
                    // The tolerance is relative above 1 and absolute below: 2500 may differ by
                    // 0.0025, 0.5 by 0.000001.
                    EXPECT_NEAR(std::stod(text), v, 1e-6 * std::max(1.0, std::abs(v))) << key << " " << type;
                }
            }
            // Coordinates, point by point in order.
            std::vector<double> mine;
            for (const auto& ring : f["geometry"].GetArray()) {
                for (const auto& p : ring.GetArray()) {
                    // With an extent of 4096, our (2048, 1024) becomes x = 1024 and y = 4096 - 512
                    // = 3584.
                    mine.push_back(p[0].GetDouble() * extent / 8192);
                    mine.push_back(extent - p[1].GetDouble() * extent / 8192);
                }
            }
            ASSERT_EQ(mine.size(), g.coordinates.size());
            // Exact equality works for such extents because scaling by 4096 / 8192 only halves the
            // value, which a double holds without rounding.
            for (size_t k = 0; k < mine.size(); ++k) EXPECT_EQ(mine[k], g.coordinates[k]) << k;
            ++compared;
        }
    }
    // Without this, tiles with no features on either side would pass with nothing checked.
    EXPECT_GT(compared, 0u);
}

// The shell reports a missing program with a nonzero status, so 0 means that ogrinfo was found and
// ran.
bool haveOgrinfo() { return std::system("ogrinfo --version >/dev/null 2>&1") == 0; }

} // namespace

TEST(OgrCrosscheck, VtDumpAgreesWithOgrinfo) {
    if (!haveOgrinfo()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    for (const char* file : {"charts_4096.mvt", "charts_8192.mvt", "dense.mvt"}) {
        SCOPED_TRACE(file);
        compareTile(file);
    }
}
