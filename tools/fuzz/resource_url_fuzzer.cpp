// libFuzzer target over the URL texts that a style, a TileJSON reply, a
// map list or an offline region names, as the file sources read them: the
// URL and path splitters, the rewriting of "mapsvc://" URLs (sources,
// styles, sprites, glyphs, tiles, chart tiles) and their canonical tile
// form, the filling of tile and glyph URL templates, percent-encoding, and
// the file an "asset://" URL names in an assets folder (which holds a file,
// a folder and a symbolic link that leads out of it).
//
// Input: the URL text, which is also used as a tile and a glyph template.
//
// Besides the sanitizers it checks: every segment of a split lies within
// the text, in order (scheme, domain, path, query), the path's directory,
// file name and extension within the path and one after the other; a
// rewritten "mapsvc://" URL starts with the API's address and any other URL
// comes back unchanged; a canonical tile URL keeps no access token; a
// percent-encoded text holds only unreserved characters and "%xx", and
// decodes back to itself; an asset URL resolves to nothing or to a path
// inside the assets folder.

#include "engine/storage/asset_file_source.hpp"
#include "engine/storage/map_service.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/url.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using qovfuzz::fault;
using Segment = std::pair<std::size_t, std::size_t>;

const char kBase[] = "https://api.example.test";
const char kToken[] = "tok";

bool within(const Segment& s, std::size_t from, std::size_t to) {
    return s.first >= from && s.first <= to && s.second <= to - s.first;
}

std::size_t endOf(const Segment& s) { return s.first + s.second; }

// The assets folder, its canonical path, made once: a style file, a folder
// and a link to a folder beside it.
struct Assets {
    QTemporaryDir dir;
    std::string root;
    std::string canonical;
    Assets() {
        if (!dir.isValid()) fault("no scratch folder");
        const QString assets = dir.filePath(QStringLiteral("assets"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QFile style(assets + QStringLiteral("/styles/a.json"));
        if (!QDir().mkpath(assets + QStringLiteral("/styles")) || !QDir().mkpath(outside) ||
            !style.open(QIODevice::WriteOnly) || style.write("{}") != 2 ||
            !QFile::link(outside, assets + QStringLiteral("/out"))) {
            fault("cannot make the assets folder");
        }
        root = QFile::encodeName(assets).toStdString();
        std::error_code ec;
        canonical = std::filesystem::canonical(root, ec).string();
        if (ec) fault("no canonical assets folder");
    }
};

const Assets& assets() {
    static const Assets made;
    return made;
}

void checkSplit(const std::string& url) {
    const navgl::util::URL split(url);
    const std::size_t size = url.size();
    if (split.scheme.first != 0 || !within(split.scheme, 0, size) || !within(split.domain, 0, size) ||
        !within(split.path, 0, size) || !within(split.query, 0, size)) {
        fault("a URL segment leaves the text:", url);
    }
    if (endOf(split.scheme) > split.domain.first || endOf(split.domain) > split.path.first ||
        endOf(split.path) != split.query.first) {
        fault("URL segments out of order:", url);
    }
    const navgl::util::Path path(url, split.path.first, split.path.second);
    const std::size_t from = split.path.first, to = endOf(split.path);
    if (!within(path.directory, from, to) || !within(path.filename, from, to) || !within(path.extension, from, to) ||
        path.directory.first != from || endOf(path.directory) != path.filename.first ||
        endOf(path.filename) != path.extension.first || endOf(path.extension) != to) {
        fault("path segments out of place:", url);
    }
}

void checkRewrites(const std::string& url) {
    using namespace navgl::util;
    const bool service = isMapServiceURL(url);
    const auto check = [&](const std::string& out, const char* what) {
        if (service ? out.compare(0, sizeof kBase - 1, kBase) != 0 && out != url : out != url) {
            fault(what, url + " -> " + out);
        }
    };
    try {
        check(normalizeSourceURL(kBase, url, kToken), "source URL rewritten wrongly:");
    } catch (const std::runtime_error&) {
        fault("a source URL refused despite its token:", url);
    }
    check(normalizeStyleURL(kBase, url, kToken), "style URL rewritten wrongly:");
    check(normalizeSpriteURL(kBase, url, kToken), "sprite URL rewritten wrongly:");
    check(normalizeGlyphsURL(kBase, url, kToken), "glyph URL rewritten wrongly:");
    check(normalizeTileURL(kBase, url, kToken), "tile URL rewritten wrongly:");
    const std::string chart = normalizeChartTileURL(std::string(kBase) + "/charts{path}", url);
    if (!isChartTileURL(url) ? chart != url : chart.compare(0, sizeof kBase - 1, kBase) != 0) {
        fault("chart tile URL rewritten wrongly:", url + " -> " + chart);
    }
    if (service) {
        try {
            (void)normalizeSourceURL(kBase, url, std::string());
            fault("a map-service source URL taken without a token:", url);
        } catch (const std::runtime_error&) {
        }
    }
    for (const uint8_t type : {uint8_t(0), uint8_t(1)}) {
        for (const uint16_t tileSize : {uint16_t(256), uint16_t(512)}) {
            const std::string canonical = canonicalizeTileURL(url, type, tileSize);
            if (canonical == url) continue;
            if (canonical.compare(0, 15, "mapsvc://tiles/") != 0) fault("canonical tile URL of another form:", canonical);
            const std::size_t question = canonical.find('?');
            if (question == std::string::npos) continue;
            for (std::size_t at = question; at != std::string::npos; at = canonical.find('&', at + 1)) {
                if (canonical.compare(at + 1, 13, "access_token=") == 0) {
                    fault("canonical tile URL keeps the token:", url + " -> " + canonical);
                }
            }
        }
    }
}

void fillTemplates(const std::string& url) {
    using Scheme = navgl::Resource::TileScheme;
    struct Tile {
        int32_t x, y;
        int8_t z;
    };
    for (const Tile& t : {Tile{0, 0, 0}, Tile{271, 165, 9}, Tile{(1 << 22) - 1, 0, 22}, Tile{-1, -1, 31},
                          Tile{INT32_MAX, INT32_MIN, -1}, Tile{5, 7, 127}}) {
        for (const Scheme scheme : {Scheme::XYZ, Scheme::TMS}) {
            for (const float ratio : {1.0f, 2.0f}) (void)navgl::Resource::tile(url, ratio, t.x, t.y, t.z, scheme);
        }
    }
    (void)navgl::Resource::glyphs(url, {"Open Sans Regular", "Noto, Sans/%"}, {65280, 65535});
    (void)navgl::Resource::spriteImage(url, 2.0f);
    (void)navgl::Resource::spriteJSON(url, 1.0f);
}

void checkPercentCoding(const std::string& text) {
    const std::string encoded = navgl::util::percentEncode(text);
    static const std::string hex = "0123456789abcdef";
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) continue;
        if (c != '%' || i + 2 >= encoded.size() || hex.find(encoded[i + 1]) == std::string::npos ||
            hex.find(encoded[i + 2]) == std::string::npos) {
            fault("percent-encoded text holds a reserved character:", encoded);
        }
        i += 2;
    }
    if (navgl::util::percentDecode(encoded) != text) fault("percent coding does not read back:", text);
    (void)navgl::util::percentDecode(text);
}

void checkAssetPath(const std::string& url) {
    const Assets& folder = assets();
    for (const std::string& asset : {url, "asset://" + url}) {
        const std::optional<std::string> path = navgl::storage::resolveAssetPath(folder.root, asset);
        if (path && *path != folder.canonical && path->compare(0, folder.canonical.size() + 1, folder.canonical + "/") != 0) {
            fault("an asset URL resolves outside the assets folder:", asset + " -> " + *path);
        }
        (void)navgl::storage::assetURLLeavesFolder(asset);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0; // a URL, not a document
    const qovfuzz::QuietStderr quiet;
    const std::string url(reinterpret_cast<const char*>(data), size);
    checkSplit(url);
    checkRewrites(url);
    fillTemplates(url);
    checkPercentCoding(url);
    checkAssetPath(url);
    return 0;
}
