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

// A source whose tiles are described by a tileset: given inline, or loaded
// from a URL (with an optional fallback URL and key for scrambled texts).
class QOV_EXPORT TilesetSource : public Source {
public:
    ~TilesetSource() override;

    std::optional<std::string> getURL() const;
    const URLOrTileset& getURLOrTileset() const { return urlOrTileset; }

    void overrideURL(const std::string& url, const std::string& fallbackURL, SharedKeyBytes key) override;
    void setDescriptionKey(SharedKeyBytes key) override;
    void loadDescription(FileSource&) override;

protected:
    TilesetSource(Immutable<Source::Impl> impl, URLOrTileset urlOrTileset);

    // Makes a tileset read from `url` absolute and fills its defaults.
    virtual void canonicalize(Tileset& tileset, const std::string& url) const = 0;
    // Stores a new record that carries `tileset`.
    virtual void takeTileset(Tileset tileset) = 0;

private:
    void loadFromUrl(FileSource&, const std::string& url, const std::string& fallbackURL, SharedKeyBytes key);
    void handleResponse(Response, FileSource&, const std::string& url, const std::string& fallbackURL,
                        SharedKeyBytes key);

    URLOrTileset urlOrTileset;
    std::string fallbackURL;
    SharedKeyBytes descriptionKey;
    std::unique_ptr<AsyncRequest> req;
};

class QOV_EXPORT VectorSource : public TilesetSource {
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


    const Impl& impl() const;

private:
    void canonicalize(Tileset& tileset, const std::string& url) const override;
    void takeTileset(Tileset tileset) override;
};

class QOV_EXPORT RasterSource : public TilesetSource {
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

    uint16_t getTileSize() const;

    const Impl& impl() const;

private:
    void canonicalize(Tileset& tileset, const std::string& url) const override;
    void takeTileset(Tileset tileset) override;
};

} // namespace style
} // namespace navgl
