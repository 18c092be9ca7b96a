/*
 * Works out which tiles an offline region needs and converts the region's definition to and from
 * JSON. The zoom range of a definition is turned into whole tile zooms for one source, then the
 * bounds are laid on a Mercator grid of 2^z by 2^z tiles for each level. Listing and counting
 * share the zoom clipping and the grid step, so a count needs no list. The encoder and decoder
 * depend on each other: the decoder accepts only numbers with a fraction or an exponent, which is
 * how the encoder writes them.
 */
#include "engine/storage/offline.hpp"

#include "engine/base/json.hpp"
#include "engine/base/latlng.hpp"
#include "engine/base/number_format.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace navgl {

OfflineRegionObserver::~OfflineRegionObserver() = default;

namespace {

constexpr double pi = 3.14159265358979323846;

// Mercator position in a world of `size` units, y growing southward.
double projectX(double lon, double size) { return (lon + 180.0) / 360.0 * size; }

double projectY(double lat, double size) {
    // The projection runs to infinity at the poles, so latitudes past the limit are pulled back to
    // it. Latitude 0 gives size / 2.
    const double clamped = std::max(-LATITUDE_MAX, std::min(LATITUDE_MAX, lat));
    return (180.0 - 180.0 / pi * std::log(std::tan(pi / 4.0 + clamped * pi / 360.0))) / 360.0 * size;
}

// A double in the shortest form that reads back, always with a fraction or
// an exponent.
std::string jsonDouble(double v) {
    // The decoder insists on IsDouble, and RapidJSON reads a bare "5" as an integer, so 5 has to
    // be written as "5.0". Texts such as "0.5" or "1e21" pass unchanged.
    std::string text = util::formatDouble(v);
    if (text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

[[noreturn]] void malformed() { throw std::runtime_error("Malformed offline region definition"); }

} // namespace

namespace offline {

// Zoom is reckoned for tiles of 512 pixels, and each halving of the tile size adds one level: 256
// pixels give log2(512 / 256) = 1. Camera zoom 10.6 then becomes 11.6, which is 12 for raster and
// 11 for vector. The result can be negative or outside the source's range; zoomLevels clips it,
// and also turns away a tile size of 0 before the division here.
double coveringZoomLevel(double zoom, uint8_t sourceType, uint16_t tileSize) {
    const float ratio = 512.0f / float(tileSize);
    const float log2 = std::log(ratio) / std::log(2.0f);
    const double z = zoom + double(log2);
    if (sourceType == offline_source_type::Raster || sourceType == offline_source_type::Video) {
        return std::round(z);
    }
    return std::floor(z);
}

namespace {

// The tiles of zoom z (2^z a side) that a box touches: columns x0 to x1
// (exclusive, counted from the column of the box's west edge brought into
// the world, so they may run past the last column and wrap) and rows y0 to
// y1, with the box's centre on the same grid; whole numbers. A box of a
// world's width or more touches each column once. False when it touches
// none.
struct BoxOnGrid {
    double x0, x1, y0, y1;
    double cx, cy;
};

// When this returns false, `out` may be unset or half filled, so callers must not read it.
bool boxOnGrid(const LatLngBounds& bounds, int32_t z, BoxOnGrid& out) {
    double south = bounds.south(), north = bounds.north();
    const double west = bounds.west(), east = bounds.east();
    // Bounds that lie wholly beyond the Mercator limits touch no row; bounds that only reach past
    // them are cut to the limits below.
    if (south > north || west > east || north < -LATITUDE_MAX || south > LATITUDE_MAX) {
        return false;
    }
    south = std::max(south, -LATITUDE_MAX);
    north = std::min(north, LATITUDE_MAX);

    const double size = std::ldexp(1.0, z);
    const double top = projectY(north, size), bottom = projectY(south, size);
    // Rows grow southward, so the north edge has the smaller value. A box without height covers
    // nothing.
    if (!(bottom > top)) {
        return false;
    }
    // Rounding can put an edge of the world just outside the grid; the two limits keep row -1 and
    // row 2^z from appearing.
    out.y0 = std::max(0.0, std::floor(top));
    out.y1 = std::min(size, std::ceil(bottom));
    // The mean latitude is projected, not the middle of the two rows. Mercator stretches toward
    // the poles, so the two differ, and tileCover orders its tiles by this centre.
    out.cy = projectY((south + north) / 2.0, size);
    // Longitudes are not wrapped: the box may lie worlds away, or span many.
    auto inWorld = [size](double x) {
        // fmod keeps the sign of x, so a position west of the world needs one world added: -1 in a
        // world of 4 stays -1, then becomes 3.
        const double w = std::fmod(x, size);
        return w < 0 ? w + size : w;
    };
    const double left = projectX(west, size), right = projectX(east, size);
    const double centre = projectX((west + east) / 2.0, size);
    if (std::isfinite(left) && right - left < size) {
        const double start = inWorld(left);
        out.x0 = std::floor(start);
        out.x1 = std::ceil(start + (right - left));
        out.cx = start + (centre - left);
    } else {
        out.x0 = 0;
        out.x1 = size;
        // Infinite longitudes leave no usable centre, so the middle of the world serves instead.
        out.cx = std::isfinite(centre) ? inWorld(centre) : size / 2;
    }
    return out.x1 > out.x0 && out.y1 > out.y0;
}

} // namespace

std::vector<OfflineTileID> tileCover(const LatLngBounds& bounds, int32_t z) {
    std::vector<OfflineTileID> out;
    BoxOnGrid box;
    // Zoom 32 is the last one whose columns and rows, up to 2^32 - 1, fit the 32-bit fields of
    // OfflineTileID.
    if (z < 0 || z > 32 || !boxOnGrid(bounds, z, box)) {
        return out;
    }
    const int64_t n = int64_t(1) << z;

    struct Candidate {
        int64_t x, y;
        double d;
    };
    std::vector<Candidate> candidates;
    for (int64_t y = int64_t(box.y0); y < int64_t(box.y1); ++y) {
        for (int64_t x = int64_t(box.x0); x < int64_t(box.x1); ++x) {
            // Adding 0.5 measures from the middle of the tile. The columns are not wrapped yet, so
            // distances stay right across the antimeridian.
            const double dx = double(x) + 0.5 - box.cx, dy = double(y) + 0.5 - box.cy;
            candidates.push_back({ x, y, dx * dx + dy * dy });
        }
    }
    // Equal distances are common on a grid; comparing column and row as well makes the order the
    // same on every run.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.d != b.d) return a.d < b.d;
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
    out.reserve(candidates.size());
    for (const auto& c : candidates) {
        // Columns past the last one wrap here: longitudes 170 to 190 at zoom 2 give columns 3 and
        // 4, and column 4 becomes 0.
        out.push_back({ uint8_t(z), uint32_t(c.x % n), uint32_t(c.y) });
    }
    return out;
}

uint64_t tileCount(const LatLngBounds& bounds, uint8_t zoom, uint16_t tileSize) {
    BoxOnGrid box;
    // `zoom` is already a tile zoom, so tileSize matters here only when it is 0.
    if (zoom > 62 || tileSize == 0 || !boxOnGrid(bounds, zoom, box)) {
        return 0;
    }
    const double count = (box.x1 - box.x0) * (box.y1 - box.y0);
    // Converting a double of 2^64 (about 1.845e19) or more to uint64_t is undefined, so the count
    // is capped a little below that. The whole world at zoom 62 would be 2^124 tiles.
    return count >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : uint64_t(count);
}

} // namespace offline

OfflineTilePyramidRegionDefinition::OfflineTilePyramidRegionDefinition(std::string styleURL_, LatLngBounds bounds_,
                                                                       double minZoom_, double maxZoom_,
                                                                       float pixelRatio_)
    : styleURL(std::move(styleURL_)), bounds(bounds_), minZoom(minZoom_), maxZoom(maxZoom_), pixelRatio(pixelRatio_) {
    // NaN makes every comparison false and would slip past the range tests, so it needs the tests
    // at the end.
    if (minZoom < 0 || maxZoom < 0 || minZoom > maxZoom || pixelRatio < 0 || !std::isfinite(minZoom) ||
        std::isnan(maxZoom) || !std::isfinite(pixelRatio)) {
        throw std::invalid_argument("Invalid offline region definition");
    }
}

// Numbers are compared exactly, without tolerance. Two infinite maxZoom values are equal.
bool operator==(const OfflineTilePyramidRegionDefinition& a, const OfflineTilePyramidRegionDefinition& b) {
    return a.styleURL == b.styleURL && a.bounds == b.bounds && a.minZoom == b.minZoom && a.maxZoom == b.maxZoom &&
           a.pixelRatio == b.pixelRatio;
}

namespace {

// The whole zoom levels of the definition for a source, clipped to the
// source's range; empty when none.
bool zoomLevels(const OfflineTilePyramidRegionDefinition& d, uint8_t type, uint16_t tileSize, uint8_t rangeMin,
                uint8_t rangeMax, int& lower, int& upper) {
    if (tileSize == 0) {
        return false;
    }
    // Zooms 3 to 10.6 for a vector source of 256-pixel tiles with range 0 to 10 give lo = 4 and hi
    // = min(11, 10) = 10. A region that starts above the source's last level ends with lo greater
    // than hi and has no levels.
    const double lo = std::max(offline::coveringZoomLevel(d.minZoom, type, tileSize), double(rangeMin));
    const double hi = std::isinf(d.maxZoom)
                          ? double(rangeMax)
                          : std::min(offline::coveringZoomLevel(d.maxZoom, type, tileSize), double(rangeMax));
    // hi is at most 255, so the loop over the levels always ends.
    if (!(lo <= hi) || hi < 0) {
        return false;
    }
    lower = int(lo);
    upper = int(hi);
    return true;
}

} // namespace

std::vector<OfflineTileID> OfflineTilePyramidRegionDefinition::tileCover(uint8_t type, uint16_t tileSize,
                                                                          uint8_t rangeMin, uint8_t rangeMax) const {
    std::vector<OfflineTileID> out;
    int lower = 0, upper = -1;
    if (!zoomLevels(*this, type, tileSize, rangeMin, rangeMax, lower, upper)) {
        return out;
    }
    for (int z = lower; z <= upper && z <= 32; ++z) {
        auto level = offline::tileCover(bounds, z);
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

uint32_t OfflineTilePyramidRegionDefinition::tileCount(uint8_t type, uint16_t tileSize, uint8_t rangeMin,
                                                       uint8_t rangeMax) const {
    // The cap is applied in 64 bits before the cast; casting first would turn 2^32 into 0.
    return uint32_t(std::min<uint64_t>(wholeTileCount(type, tileSize, rangeMin, rangeMax),
                                       std::numeric_limits<uint32_t>::max()));
}

uint64_t OfflineTilePyramidRegionDefinition::wholeTileCount(uint8_t type, uint16_t tileSize, uint8_t rangeMin,
                                                            uint8_t rangeMax) const {
    int lower = 0, upper = -1;
    if (!zoomLevels(*this, type, tileSize, rangeMin, rangeMax, lower, upper)) {
        return 0;
    }
    uint64_t sum = 0;
    // The limit of 32 is the same as in tileCover, so both go through the same levels.
    for (int z = lower; z <= upper && z <= 32; ++z) {
        const uint64_t level = offline::tileCount(bounds, uint8_t(z), tileSize);
        // Checked before adding, because unsigned overflow would wrap to a small count.
        if (level > std::numeric_limits<uint64_t>::max() - sum) {
            return std::numeric_limits<uint64_t>::max();
        }
        sum += level;
    }
    return sum;
}

std::string encodeOfflineRegionDefinition(const OfflineTilePyramidRegionDefinition& d) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto number = [&](double v) {
        const std::string text = jsonDouble(v);
        // RawValue copies the text without checking it, so jsonDouble has to deliver valid JSON.
        writer.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
    };
    writer.StartObject();
    writer.Key("style_url");
    writer.String(d.styleURL.c_str(), rapidjson::SizeType(d.styleURL.size()));
    writer.Key("bounds");
    writer.StartArray();
    number(d.bounds.south());
    number(d.bounds.west());
    number(d.bounds.north());
    number(d.bounds.east());
    writer.EndArray();
    writer.Key("min_zoom");
    number(d.minZoom);
    // JSON has no form for infinity. Leaving the key out stands for it, and the decoder reads a
    // missing key that way.
    if (std::isfinite(d.maxZoom)) {
        writer.Key("max_zoom");
        number(d.maxZoom);
    }
    writer.Key("pixel_ratio");
    // Widening a float to double is exact, so narrowing it again in the decoder gives the same
    // float.
    number(double(d.pixelRatio));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

OfflineTilePyramidRegionDefinition decodeOfflineRegionDefinition(const std::string& text) {
    rapidjson::Document doc;
    if (parseJSON(doc, text) || !doc.IsObject()) {
        malformed();
    }
    // The same text once more with each number as it is written, read to the
    // last bit: the numbers the text form writes (the shortest that read
    // back) then read back as written.
    rapidjson::Document written;
    // The iterative parser does not recurse, so deeply nested text cannot use up the call stack.
    written.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
    if (written.HasParseError() || !written.IsObject()) {
        malformed();
    }
    // With duplicate keys FindMember returns the first, and since both documents come from one
    // text, that is the same entry in both.
    auto member = [](const rapidjson::Document& d, const char* name) -> const rapidjson::Value* {
        auto it = d.FindMember(name);
        return it == d.MemberEnd() ? nullptr : &it->value;
    };
    const auto* style = member(doc, "style_url");
    const auto* bounds = member(doc, "bounds");
    const auto* minZoom = member(doc, "min_zoom");
    const auto* maxZoom = member(doc, "max_zoom");
    const auto* pixelRatio = member(doc, "pixel_ratio");
    // Types are checked on the first document, because in the second a number and a quoted number
    // look alike. An integer such as 5 is refused; only max_zoom may be absent.
    if (!style || !style->IsString() || !bounds || !bounds->IsArray() || bounds->Size() != 4 || !minZoom ||
        !minZoom->IsDouble() || (maxZoom && !maxZoom->IsDouble()) || !pixelRatio || !pixelRatio->IsDouble()) {
        malformed();
    }
    for (const auto& v : bounds->GetArray()) {
        if (!v.IsDouble()) {
            malformed();
        }
    }
    // A number the exact reading cannot hold (one too small for a double)
    // keeps the first reading's value.
    auto exact = [](const rapidjson::Value& number, const rapidjson::Value& read) {
        const auto v = util::parseDouble(std::string_view(number.GetString(), number.GetStringLength()));
        return v ? *v : read.GetDouble();
    };
    const auto& b = *bounds;
    // The members were checked in `doc`, and `written` holds the same text, so these lookups find
    // them.
    const auto& wb = *member(written, "bounds");
    const LatLng first(exact(wb[0], b[0]), exact(wb[1], b[1]));
    const LatLng second(exact(wb[2], b[2]), exact(wb[3], b[3]));
    // The constructor tests the ranges again, so text that is well formed but has min_zoom above
    // max_zoom still throws.
    return OfflineTilePyramidRegionDefinition(
        std::string(style->GetString(), style->GetStringLength()), LatLngBounds::hull(first, second),
        exact(*member(written, "min_zoom"), *minZoom),
        maxZoom ? exact(*member(written, "max_zoom"), *maxZoom) : std::numeric_limits<double>::infinity(),
        float(exact(*member(written, "pixel_ratio"), *pixelRatio)));
}

} // namespace navgl
