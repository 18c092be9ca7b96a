/*
 * Rewrites URLs by template: most normalize functions pair a required domain with an API path, and
 * a shared helper checks the URL and has transformURL fill in the tokens. URLs of another scheme
 * come back unchanged, so a caller may pass in any URL. Canonicalizing goes the other way: it
 * drops the server address and the access token from a listed tile URL, after which
 * normalizeTileURL can add them again. Nothing is kept between calls.
 */
#include "engine/storage/map_service.hpp"

#include "engine/storage/storage_log.hpp"
#include "engine/storage/url.hpp"

#include <stdexcept>

namespace navgl {
namespace util {

namespace {

const char kPrefix[] = "mapsvc://";
// sizeof also counts the terminating zero, so one is taken off: 9 characters, not 10.
constexpr std::size_t kPrefixLength = sizeof(kPrefix) - 1;

bool domainIs(const std::string& text, const URL& url, const char* word) {
    return text.compare(url.domain.first, url.domain.second, word) == 0;
}

// A null `domain` accepts every domain, and then `error` is never used, which is why
// normalizeSourceURL may pass null for both. A wrong domain is logged and the URL returned
// unchanged; nothing is thrown.
std::string normalize(const std::string& url, const char* domain, const std::string& tpl,
                      const char* error) {
    if (!isMapServiceURL(url)) {
        return url;
    }
    const URL split(url);
    if (domain && !domainIs(url, split, domain)) {
        storage::logError(error);
        return url;
    }
    return transformURL(tpl, url, split);
}

} // namespace

bool isMapServiceURL(const std::string& url) {
    // compare stops at the end of a URL shorter than the prefix and reports it as different, so
    // short and empty strings need no check of their own.
    return url.compare(0, kPrefixLength, kPrefix) == 0;
}

std::string normalizeSourceURL(const std::string& baseURL, const std::string& url,
                               const std::string& accessToken) {
    // Tested before the token, so that a plain URL passes even without one.
    if (!isMapServiceURL(url)) {
        return url;
    }
    if (accessToken.empty()) {
        throw std::runtime_error(
            "You must provide a map-service API access token for map-service tile sources");
    }
    return normalize(url, nullptr,
                     baseURL + "/v4/{domain}.json?access_token=" + accessToken + "&secure", nullptr);
}

std::string normalizeStyleURL(const std::string& baseURL, const std::string& url,
                              const std::string& accessToken) {
    return normalize(url, "styles", baseURL + "/styles/v1{path}?access_token=" + accessToken,
                     "Invalid style URL");
}

std::string normalizeSpriteURL(const std::string& baseURL, const std::string& url,
                               const std::string& accessToken) {
    return normalize(url, "sprites",
                     baseURL + "/styles/v1{directory}{filename}/sprite{extension}?access_token=" +
                         accessToken,
                     "Invalid sprite URL");
}

std::string normalizeGlyphsURL(const std::string& baseURL, const std::string& url,
                               const std::string& accessToken) {
    return normalize(url, "fonts", baseURL + "/fonts/v1{path}?access_token=" + accessToken,
                     "Invalid glyph URL");
}

std::string normalizeTileURL(const std::string& baseURL, const std::string& url,
                             const std::string& accessToken) {
    return normalize(url, "tiles", baseURL + "/v4{path}?access_token=" + accessToken,
                     "Invalid tile URL");
}

bool isChartTileURL(const std::string& url) {
    if (!isMapServiceURL(url)) return false;
    const URL split(url);
    return domainIs(url, split, "charts");
}

std::string normalizeChartTileURL(const std::string& urlTemplate, const std::string& url) {
    if (!isChartTileURL(url)) return url;
    return transformURL(urlTemplate, url, URL(url));
}

std::string canonicalizeTileURL(const std::string& url, uint8_t sourceType, uint16_t tileSize) {
    const URL split(url);
    const Path path(url, split.path.first, split.path.second);

    // The path must start with "/v4/" and have a file name and an extension longer than its dot.
    // Any other URL is returned whole, query and token included.
    if (url.compare(split.path.first, std::min<std::size_t>(split.path.second, 4), "/v4/") != 0 ||
        split.path.second < 4 || path.filename.second == 0 || path.extension.second <= 1) {
        return url;
    }

    std::string result = "mapsvc://tiles/";
    if (path.directory.second > 4) {
        result.append(url, path.directory.first + 4, path.directory.second - 4);
    }
    result.append(url, path.filename.first, path.filename.second);
    if (sourceType == 1) {
        result += tileSize == 512 ? "@2x" : "{ratio}";
    }
    result.append(url, path.extension.first, path.extension.second);

    if (split.query.second > 1) {
        const std::size_t end = split.query.first + split.query.second;
        std::size_t pos = split.query.first + 1;
        bool first = true;
        while (pos <= end) {
            std::size_t amp = url.find('&', pos);
            if (amp == std::string::npos || amp > end) amp = end;
            const std::string parameter = url.substr(pos, amp - pos);
            // `first` changes only when a parameter is kept, so the new query starts with "?" even
            // if the token stood first.
            if (parameter.compare(0, 13, "access_token=") != 0) {
                result += first ? '?' : '&';
                result += parameter;
                first = false;
            }
            pos = amp + 1;
        }
    }
    return result;
}

void canonicalizeTileURLs(std::vector<std::string>& tiles, const std::string& sourceURL,
                          uint8_t sourceType, uint16_t tileSize) {
    if (!isMapServiceURL(sourceURL)) {
        return;
    }
    for (auto& tile : tiles) {
        tile = canonicalizeTileURL(tile, sourceType, tileSize);
    }
}

} // namespace util
} // namespace navgl
