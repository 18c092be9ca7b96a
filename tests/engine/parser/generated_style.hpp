/*
 * Builds the style by appending to one string: the root members and constants first, then the
 * sources, then the layers. The text depends on nothing but the layer count, so equal counts give
 * identical input and timings taken on it can be compared.
 */
#pragma once

// A generated style of the given number of layers over eight chart sources:
// fills, lines, symbols and circles in turn, with constants, filters and
// camera, source and composite functions, as the chart styles have them.

#include <string>

namespace navgl {
namespace test {

// With a count of 0 the layer loop adds nothing and the result is still well-formed, with an empty
// "layers" array.
inline std::string generatedStyle(int layers) {
    std::string s = R"({"version": 8, "name": "generated", "sprite": "asset://s", "glyphs": "asset://g",
  "constants": {"@c_DEPDW": "#FFFFFF", "@c_DEPMS": "#A7D9FB", "@w": 1.5, "@land": ["==", "$type", "Polygon"]},
  "sources": {)";
    for (int i = 0; i < 8; ++i) {
        // The comma goes before every entry but the first, since JSON allows none after the last.
        // The layer loop does the same.
        if (i) s += ",";
        s += "\"src" + std::to_string(i) + R"(": {"type": "vector", "url": "mapsvc://chart)" + std::to_string(i) +
             R"(", "sourcekey": "k", "mode": "hybrid_mode", "ek": ["1f", 2]})";
    }
    s += R"(}, "layers": [)";
    for (int i = 0; i < layers; ++i) {
        if (i) s += ",";
        // The id and the source name carry their own quotes, so they can be inserted as complete
        // JSON strings.
        const std::string id = "\"layer" + std::to_string(i) + "\"";
        // Because 4 divides 8, a source serves one layer type only: layer 10 is a symbol layer on
        // src2, and src0 and src4 get nothing but fills.
        const std::string source = "\"src" + std::to_string(i % 8) + "\"";
        switch (i % 4) {
        case 0:
            // "@land" stands here for a whole sub-filter, so constants are resolved inside filters
            // as well as in paint values.
            s += "{\"id\": " + id + R"(, "type": "fill", "source": )" + source +
                 R"(, "source-layer": "DEPARE", "filter": ["all", "@land", ["<", "DRVAL1", 5], ["in", "CAT", 1, 2, 3]],
                 "paint": {"fill-color": "@c_DEPMS", "fill-opacity": {"stops": [[5, 0.2], [12, 1]]}}})";
            break;
        case 1:
            s += "{\"id\": " + id + R"(, "type": "line", "source": )" + source +
                 R"(, "source-layer": "DEPCNT", "filter": ["==", "$type", "LineString"],
                 "layout": {"line-cap": "round", "priority": "{P}"},
                 "paint": {"line-color": "#7F7F7F", "line-width": {"base": 1.4, "stops": [[10, "@w"], [16, 3]]}}})";
            break;
        case 2:
            s += "{\"id\": " + id + R"(, "type": "symbol", "source": )" + source +
                 R"(, "source-layer": "SOUNDG", "minzoom": 10,
                 "layout": {"text-field": "{VALSOU}", "text-font": ["Noto Sans Regular"],
                            "text-size": {"property": "V", "stops": [[{"zoom": 10, "value": 0}, 10], [{"zoom": 16, "value": 0}, 14]]}},
                 "paint": {"text-color": {"property": "C", "type": "categorical", "stops": [["1", "#FF0000"]], "default": "#000"}}})";
            break;
        default:
            s += "{\"id\": " + id + R"(, "type": "circle", "source": )" + source +
                 R"(, "source-layer": "MARKS", "filter": ["any", ["has", "a"], ["!=", "$id", 3]],
                 "paint": {"circle-radius": {"property": "R", "type": "interval", "stops": [[0, 2], [10, 3]]}}})";
            break;
        }
    }
    s += "]}";
    return s;
}

} // namespace test
} // namespace navgl
