// libFuzzer target over the GeoJSON reader and what reads its result.
//
// The input is one document, read through the public entry point. Where the
// direct reader takes the text, the document reader must give the same value
// (the direct reader is only a faster way to the same result). A document
// that reads is cut into a few tiles, its points are clustered, and it is
// written out again and read back to the same text.

#include "engine/base/json.hpp"
#include "engine/geojson/cluster.hpp"
#include "engine/geojson/direct_reader.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/geojson_json.hpp"
#include "engine/geojson/tiler.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace navgl;

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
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

    // What is written reads back to the same text.
    const std::string written = geojson::stringify(*parsed);
    std::string againError;
    const std::optional<GeoJSON> again = geojson::parse(written, againError);
    if (!again) fault("written document does not read:", written + " " + againError);
    if (geojson::stringify(*again) != written) fault("written document reads differently:", written);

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
