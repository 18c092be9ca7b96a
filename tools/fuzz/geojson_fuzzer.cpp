// libFuzzer target over the GeoJSON reader and what reads its result.
//
// The input is one document, read through the public entry point. Where the
// direct reader takes the text, the document reader must give the same value
// (the direct reader is only a faster way to the same result), and so must
// the direct reader fed in pieces, as a local file is read (short reads and
// a small buffer, so that every token may be cut). A document that reads is
// cut into a few tiles, its points are clustered, and it is written out again
// and read back to the same document.

#include "engine/base/json.hpp"
#include "engine/geojson/cluster.hpp"
#include "engine/geojson/direct_reader.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/geojson_json.hpp"
#include "engine/geojson/tiler.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

using namespace navgl;

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

// The number starting at `at` (as the writer writes them), its end in `end`.
bool numberAt(const std::string& text, std::size_t at, double& value, std::size_t& end) {
    if (at >= text.size() || !(text[at] == '-' || (text[at] >= '0' && text[at] <= '9'))) return false;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec != std::errc()) return false;
    end = std::size_t(result.ptr - text.data());
    return true;
}

// The same text, but that numbers may differ in their last few binary digits.
bool sameButForLastDigits(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    bool inString = false;
    while (i < a.size() && j < b.size()) {
        double x = 0;
        double y = 0;
        std::size_t endA = 0;
        std::size_t endB = 0;
        if (!inString && numberAt(a, i, x, endA) && numberAt(b, j, y, endB)) {
            const double gap = std::fabs(x - y);
            if (gap > 1e-14 * std::max(std::fabs(x), std::fabs(y)) && gap > 1e-300) return false;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return false;
        if (a[i] == '"') inString = !inString;
        if (a[i] == '\\' && inString && i + 1 < a.size() && j + 1 < b.size()) {
            if (a[i + 1] != b[j + 1]) return false;
            ++i;
            ++j;
        }
        ++i;
        ++j;
    }
    return i == a.size() && j == b.size();
}

// A few tiles at the zooms a map asks for first.
template <typename Cutter>
void cutSomeTiles(Cutter& cutter) {
    static const uint32_t tiles[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {2, 1, 2}, {4, 15, 0}, {7, 64, 63}};
    for (const auto& t : tiles) (void)cutter.getTile(uint8_t(t[0]), t[1], t[2]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<GeoJSON> parsed = geojson::parse(text, error);

    // Read in pieces: at most `step` bytes a read into a buffer of a few bytes
    // (one byte for odd sizes), the size told or not.
    std::size_t at = 0;
    const std::size_t step = 1 + size % 7;
    const geojson::TextPieces pieces = [&](char* into, std::size_t capacity) {
        const std::size_t n = std::min({capacity, step, size - at});
        std::copy_n(text.data() + at, n, into);
        at += n;
        return n;
    };
    if (const std::optional<GeoJSON> piecewise =
            geojson::parsePieces(pieces, size % 3 == 0 ? 0 : size, size % 2 == 1 ? 1 : 5 + size % 11)) {
        if (!parsed) fault("the piece reader takes what the reader refuses:", std::string(text));
        if (geojson::stringify(*piecewise) != geojson::stringify(*parsed)) {
            fault("the piece reader and the reader differ:", geojson::stringify(*piecewise));
        }
    }

    if (!parsed) {
        if (error.empty()) fault("a document was refused without a message");
        return 0;
    }

    // The direct reader and the document reader agree.
    if (const std::optional<GeoJSON> direct = geojson::detail::readDirect(text)) {
        rapidjson::Document doc;
        if (std::optional<std::string> failure = parseJSON(doc, text)) fault("direct read of bad JSON:", *failure);
        std::string convertError;
        const std::optional<GeoJSON> converted = geojson::toGeoJSON(doc, convertError);
        if (!converted) fault("direct read of bad GeoJSON:", convertError);
        if (geojson::stringify(*converted) != geojson::stringify(*direct)) {
            fault("direct and document readers differ:", geojson::stringify(*direct));
        }
    }

    // What is written reads back to the same document. The reader takes a
    // number to within a few units in the last place of the nearest double
    // (the JSON reader's default precision), so numbers compare to that.
    const std::string written = geojson::stringify(*parsed);
    std::string againError;
    const std::optional<GeoJSON> again = geojson::parse(written, againError);
    if (!again) fault("written document does not read:", written + " " + againError);
    if (!sameButForLastDigits(geojson::stringify(*again), written)) {
        fault("written document reads differently:", written);
    }

    geojson::TilerOptions tilerOptions;
    tilerOptions.maxZoom = 8;
    tilerOptions.indexMaxZoom = 2;
    tilerOptions.lineMetrics = size % 2 == 1;
    geojson::GeoJSONTiler tiler(*parsed, tilerOptions);
    cutSomeTiles(tiler);
    const geojson::GeoJSONTileCutter cutter(GeoJSON(*parsed), tilerOptions);
    cutSomeTiles(cutter);

    if (const auto* collection = std::get_if<FeatureCollection>(&parsed->base())) {
        geojson::ClusterOptions clusterOptions;
        clusterOptions.maxZoom = 8;
        const geojson::PointClusterIndex clusters(*collection, clusterOptions);
        cutSomeTiles(clusters);
    }
    return 0;
}
