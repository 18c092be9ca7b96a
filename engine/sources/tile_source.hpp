#pragma once

// Vector and raster tile sources. Their description (a tileset) is written
// inline or loaded as TileJSON from a URL, with one retry from a fallback URL
// and descriptions scrambled with a key.

#include "engine/sources/source.hpp"
#include "engine/storage/file_source.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace navgl {
namespace style {

using URLOrTileset = std::variant<std::string, Tileset>;

class QOV_EXPORT VectorSource : public Source {
public:
    class QOV_EXPORT Impl : public Source::Impl {
    public:
        explicit Impl(std::string id);
        Impl(const Impl& other, Tileset tileset);
        std::optional<std::string> getAttribution() const override;
        std::optional<Tileset> getTileset() const override;

        std::optional<Tileset> tileset;
    };

    VectorSource(std::string id, URLOrTileset urlOrTileset);
    ~VectorSource() override;

    std::optional<std::string> getURL() const;
    const URLOrTileset& getURLOrTileset() const { return urlOrTileset; }

    void overrideURL(const std::string& url, const std::string& fallbackURL, SharedKeyBytes key) override;
    void setDescriptionKey(SharedKeyBytes key) override;
    void loadDescription(FileSource&) override;

    const Impl& impl() const;

private:
    void loadFromUrl(FileSource&, const std::string& url, const std::string& fallbackURL, SharedKeyBytes key);
    void handleResponse(Response, FileSource&, const std::string& url, const std::string& fallbackURL,
                        SharedKeyBytes key);

    URLOrTileset urlOrTileset;
    std::string fallbackURL;
    SharedKeyBytes descriptionKey;
    std::unique_ptr<AsyncRequest> req;
};

class QOV_EXPORT RasterSource : public Source {
public:
    class QOV_EXPORT Impl : public Source::Impl {
    public:
        Impl(std::string id, uint16_t tileSize);
        Impl(const Impl& other, Tileset tileset);
        std::optional<std::string> getAttribution() const override;
        std::optional<Tileset> getTileset() const override;

        uint16_t tileSize;
        std::optional<Tileset> tileset;
    };

    RasterSource(std::string id, URLOrTileset urlOrTileset, uint16_t tileSize);
    ~RasterSource() override;

    std::optional<std::string> getURL() const;
    const URLOrTileset& getURLOrTileset() const { return urlOrTileset; }
    uint16_t getTileSize() const;

    void overrideURL(const std::string& url, const std::string& fallbackURL, SharedKeyBytes key) override;
    void setDescriptionKey(SharedKeyBytes key) override;
    void loadDescription(FileSource&) override;

    const Impl& impl() const;

private:
    void loadFromUrl(FileSource&, const std::string& url, const std::string& fallbackURL, SharedKeyBytes key);
    void handleResponse(Response, FileSource&, const std::string& url, const std::string& fallbackURL,
                        SharedKeyBytes key);

    URLOrTileset urlOrTileset;
    std::unique_ptr<AsyncRequest> req;
    std::string fallbackURL;
    SharedKeyBytes descriptionKey;
};

} // namespace style
} // namespace navgl
