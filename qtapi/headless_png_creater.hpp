#pragma once

// Map pictures without a window: a creater owns its own file source, tile
// workers, offscreen frontend and still-mode map, loads a (scrambled) style
// on request and turns a centre, a zoom and an image size into PNG bytes,
// optionally rendering a margin around the picture that is cut away again,
// optionally returning one quarter of it.
//
// GUI thread of a Qt application only: the offscreen GL context is a hidden
// Qt GL widget, and `render` processes the thread's events while it waits.

#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QNavMapSettings;

class QOV_EXPORT HeadlessPngCreater {
public:
    HeadlessPngCreater() = default;
    HeadlessPngCreater(const HeadlessPngCreater&) = default;
    HeadlessPngCreater& operator=(const HeadlessPngCreater&) { return *this; }
    virtual ~HeadlessPngCreater();

    // Renders the view centred on (latitude, longitude) at the zoom into
    // *png and tells in *ok whether it did. Width, height and margin are
    // logical pixels; the picture is rendered (width + margin) by
    // (height + margin) and the middle width by height kept. Column and
    // row (0 or 1 each; 0 the left or top half) return one quarter; -1 in
    // either returns the whole picture. On failure *ok is false and *png
    // keeps what it held; only an invalid coordinate throws
    // (std::domain_error), with *ok already false.
    virtual void render(double latitude, double longitude, double zoom, uint32_t width, uint32_t height,
                        std::string* png, bool* ok, uint32_t margin = 0, int32_t column = -1,
                        int32_t row = -1) = 0;
    // Starts loading the style at the address; its document arrives
    // scrambled. Returns at once: the next render waits for it.
    virtual void loadStyle(const QString& url) = 0;

    // A creater of 512 x 512 logical pixels on the settings' cache database
    // and assets; no style loaded yet.
    static std::unique_ptr<HeadlessPngCreater> createNauticalPngCreater(QNavMapSettings& settings,
                                                                        double pixelRatio);
};

// A development check of the whole path: renders the nautical chart style
// at one harbour view (512 x 512, ratio 1) into "out.png" in the working
// folder, with the assets of QOV_APP_ASSETS_DIR and the chart sources' keys
// given. Returns 0 when the picture was written, 1 (with a line on stderr
// or stdout saying why) when it was not.
QOV_EXPORT int try_headless_exper(const std::string& tileKeyBytes, const std::string& descriptionKeyBytes);
