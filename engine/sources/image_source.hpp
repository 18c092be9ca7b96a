#pragma once

// An image source: one picture stretched between four geographic corners,
// given as pixels or loaded from a URL.

#include "engine/base/latlng.hpp"
#include "engine/sources/source.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/util/image.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace navgl {
namespace style {

using ImageCorners = std::array<LatLng, 4>;

class QOV_EXPORT ImageSource : public Source {
public:
    class QOV_EXPORT Impl : public Source::Impl {
    public:
        Impl(std::string id, ImageCorners coordinates);
        // The same image between new corners.
        Impl(const Impl& other, ImageCorners coordinates);
        // A new image between the same corners.
        Impl(const Impl& other, PremultipliedImage image);
        ~Impl() override;

        std::optional<std::string> getAttribution() const override;
        std::shared_ptr<const PremultipliedImage> getImage() const { return image; }
        ImageCorners getCoordinates() const { return coordinates; }

    private:
        ImageCorners coordinates;
        std::shared_ptr<const PremultipliedImage> image;
    };

    ImageSource(std::string id, ImageCorners coordinates);
    ~ImageSource() override;

    void setURL(const std::string& url);
    std::optional<std::string> getURL() const { return url; }
    void setImage(PremultipliedImage image);
    void setCoordinates(const ImageCorners& coordinates);
    ImageCorners getCoordinates() const { return impl().getCoordinates(); }

    void loadDescription(FileSource&) override;

    const Impl& impl() const;

private:
    void handleResponse(Response response);

    std::optional<std::string> url;
    std::unique_ptr<AsyncRequest> req;
};

} // namespace style
} // namespace navgl
