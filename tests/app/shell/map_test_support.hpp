#pragma once

// A shown MapWindow on a real map for the shell's GL tests: a temporary
// folder for the file source's cache (never a chart store), the shipped
// assets, and helpers that load a style and wait for its frame.

#include "app/shell/map_window.hpp"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace maptest {

// The process's QApplication, made on first use.
void app();

QString assetsFolder();

// A style of one background layer.
QString backgroundStyle(const QString& colour);

class MapHarness {
public:
    explicit MapHarness(int width = 400, int height = 300);
    ~MapHarness();

    qov::MapWindow& window() { return *window_; }
    QNavMap& map() { return *window_->map; }
    bool hasMap() const { return window_ && window_->map; }
    const QTemporaryDir& folder() const { return folder_; }

    // Loads the style text and waits until it has loaded and its tiles are
    // in; false on time-out.
    bool loadStyle(const QString& json, int timeoutMs = 20000);
    // The demo chart in the day style, its store copied into the folder.
    bool loadDemoChart(int timeoutMs = 60000);
    // Waits until the map has every tile it needs.
    bool waitUntilLoaded(int timeoutMs = 20000);
    // Draws a frame and reads the window's framebuffer.
    QImage grab();
    // The same once the picture has settled: drawn until a frame asks for no
    // other (fades and transitions over); a null image on time-out, so that
    // a picture still changing is never compared.
    QImage grabSettled(int timeoutMs = 10000);
    // Saves under the test output folder.
    bool save(const QImage& image, const std::string& name) const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<qov::MapWindow> window_;
};

} // namespace maptest
