#pragma once

// The lake temperature overlay: lakes coloured by their surface temperature
// from a raster source and, when asked, temperature labels from a vector
// source; a band over the map with a "Show Temperature Text" check box and
// a close button. GUI thread only.

#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <memory>

class QCheckBox;
class QPushButton;

namespace qov::weather {

class GetLakeTempJsonUtil;
class WeatherOverlayHost;
class WeatherStyleTarget;

class QOV_EXPORT LakeTempsOverlay {
public:
    // localCopy(kind): the local description of kind 0 (raster) or 1 (vector);
    // null uses the settings' paths.
    LakeTempsOverlay(WeatherStyleTarget& style, bool showText, std::function<QString(int kind)> localCopy = {});
    virtual ~LakeTempsOverlay();
    LakeTempsOverlay(const LakeTempsOverlay&) = delete;
    LakeTempsOverlay& operator=(const LakeTempsOverlay&) = delete;

    void addAll();
    void removeAll();
    void setTextVisible(bool on);
    void addRaster();
    void addVector();
    void removeLayers();
    void removeSources();

    QString vectorLayer() const { return vectorLayerId; }

private:
    WeatherStyleTarget& style;
    std::function<QString(int)> localCopy;
    QString vectorSourceId;
    QString vectorLayerId;
    QString rasterSourceId;
    QString rasterLayerId;
    bool showText;
};

class QOV_EXPORT LakeTempsOverlayViewController : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    explicit LakeTempsOverlayViewController(WeatherOverlayHost* host);
    ~LakeTempsOverlayViewController() override;

    void start();
    void closeOverlay();
    std::pair<bool, int> layoutBand(const QRect& mapRect, int top) override;
    void onStyleChanged(bool styleLoaded) override;

    LakeTempsOverlay* overlay() const { return lake.get(); }
    GetLakeTempJsonUtil* fetcher() const { return util; }
    QCheckBox* textCheckBox() const { return checkBox; }
    QPushButton* closeButton() const { return closeBtn; }
    void setCheckBoxWidth(int w) { boxWidth = w; }
    // Tests: the local descriptions (kind 0 raster, 1 vector).
    std::function<QString(int kind)> localCopy;

public slots:
    void lakeTempTileSetFetched(bool succ);

private:
    void buildControls();

    WeatherOverlayHost* host;
    GetLakeTempJsonUtil* util = nullptr;
    std::unique_ptr<LakeTempsOverlay> lake;
    QPushButton* closeBtn = nullptr;
    QCheckBox* checkBox = nullptr;
    int boxWidth = 0;
};

} // namespace qov::weather
