/*
 * Puts the lake temperature sources and layers into the map style and runs the band of controls
 * above them. The controller's start launches the fetch, and a success builds the
 * LakeTempsOverlay, which points the style at the local descriptions; a failure goes back to the
 * host as a toggle. The overlay's four id strings record what it has added: an empty one means
 * absent, which makes repeated adds harmless and lets the overlay be taken out and put back when
 * the style changes.
 */
#include "app/weather/lake_temps_overlay.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/weather/forecast_layers.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "app/weather/lake_temp_json.hpp"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QPixmap>
#include <QPushButton>
#include <QVariantList>


namespace qov::weather {

namespace {

// The layer ids are fixed, so two overlays on one style would claim the same layers.
const QString kRasterLayer = QStringLiteral("qov_lake_temp_raster_layer");
const QString kVectorLayer = QStringLiteral("qov_lake_temp_vector_layer");

} // namespace

LakeTempsOverlay::LakeTempsOverlay(WeatherStyleTarget& style, bool showText, std::function<QString(int)> localCopy)
    : style(style), localCopy(std::move(localCopy)), showText(showText) {
    // The parameter hides the member and has been moved from, so this-> is needed to test and set
    // the stored function.
    if (!this->localCopy) this->localCopy = [](int kind) { return AppOptions::instance().lakeTempJsonPath(kind); };
}

LakeTempsOverlay::~LakeTempsOverlay() {
    traceText("LakeTempsOverlay::~LakeTempsOverlay()");
    // This calls into the style, which is held by reference and therefore has to outlive the
    // overlay.
    removeAll();
}

void LakeTempsOverlay::addRaster() {
    if (rasterSourceId.isEmpty()) {
        const QString id = lakeTempSourceId(0);
        QVariantMap params;
        params[QStringLiteral("type")] = QStringLiteral("raster");
        // The map reads the description from disk, so the local copy has to be there before the
        // source is added; the controller adds the overlay only after a successful fetch.
        params[QStringLiteral("url")] = QStringLiteral("file://") + QDir::toNativeSeparators(localCopy(0));
        params[QStringLiteral("tileSize")] = 256;
        style.addSource(id, params, nullptr, weatherDescriptionKey(), 2);
        // Recorded after addSource returns, so if that throws the id stays empty and the next call
        // tries again.
        rasterSourceId = id;
    }
    if (rasterLayerId.isEmpty()) {
        QVariantMap params;
        params[QStringLiteral("id")] = kRasterLayer;
        params[QStringLiteral("type")] = QStringLiteral("raster");
        params[QStringLiteral("source")] = lakeTempSourceId(0);
        style.addLayer(params);
        rasterLayerId = kRasterLayer;
    }
}

void LakeTempsOverlay::addVector() {
    if (vectorSourceId.isEmpty()) {
        const QString id = lakeTempSourceId(1);
        QVariantMap params;
        params[QStringLiteral("type")] = QStringLiteral("vector");
        params[QStringLiteral("url")] = QStringLiteral("file://") + QDir::toNativeSeparators(localCopy(1));
        style.addSource(id, params, weatherTileKey(), weatherDescriptionKey(), 2);
        vectorSourceId = id;
    }
    // Source and layer are tested separately, so after removeLayers alone a new call restores the
    // layer on the source that is still there.
    if (vectorLayerId.isEmpty()) {
        const QString& id = kVectorLayer;
        QVariantMap params;
        params[QStringLiteral("id")] = id;
        params[QStringLiteral("type")] = QStringLiteral("symbol");
        params[QStringLiteral("source")] = lakeTempSourceId(1);
        // This has to match the name of a layer inside the vector tiles; otherwise the symbol
        // layer finds no features.
        params[QStringLiteral("source-layer")] = QStringLiteral("temp_e");
        style.addLayer(params);
        // Set before the properties, so a layer whose styling throws halfway is still known to
        // removeLayers.
        vectorLayerId = id;
        style.setLayoutProperty(id, QStringLiteral("text-format"), QStringLiteral("{tempe}t"));
        style.setLayoutProperty(id, QStringLiteral("disable-intl-vert-char"), true);
        style.setPaintProperty(id, QStringLiteral("text-halo-width"), 1);
        style.setPaintProperty(id, QStringLiteral("text-color"), QStringLiteral("#FFFFFF"));
        style.setLayoutProperty(id, QStringLiteral("text-font"), QVariantList{QStringLiteral("osb")});
        style.setLayoutProperty(id, QStringLiteral("text-size"), 12);
        style.setPaintProperty(id, QStringLiteral("text-halo-color"), QStringLiteral("#000000"));
        // Taken from showText, so a layer rebuilt after a style change keeps the last choice made
        // through setTextVisible.
        style.setLayoutProperty(id, QStringLiteral("visibility"),
                                showText ? QStringLiteral("visible") : QStringLiteral("none"));
    }
}

void LakeTempsOverlay::addAll() {
    addRaster();
    addVector();
}

void LakeTempsOverlay::removeLayers() {
    if (!rasterLayerId.isEmpty()) style.removeLayer(rasterLayerId);
    rasterLayerId.clear();
    if (!vectorLayerId.isEmpty()) style.removeLayer(vectorLayerId);
    vectorLayerId.clear();
}

void LakeTempsOverlay::removeSources() {
    // The source may already have gone from the style, hence the question first. The id is cleared
    // in either case, or a later addRaster would take the source for present.
    if (!rasterSourceId.isEmpty() && style.sourceExists(rasterSourceId)) style.removeSource(rasterSourceId);
    rasterSourceId.clear();
    if (!vectorSourceId.isEmpty() && style.sourceExists(vectorSourceId)) style.removeSource(vectorSourceId);
    vectorSourceId.clear();
}

void LakeTempsOverlay::removeAll() {
    // Layers go first because they refer to the sources, and a source still in use by a layer
    // should not be pulled away.
    removeLayers();
    removeSources();
}

void LakeTempsOverlay::setTextVisible(bool on) {
    if (!vectorLayerId.isEmpty())
        style.setLayoutProperty(vectorLayerId, QStringLiteral("visibility"),
                                on ? QStringLiteral("visible") : QStringLiteral("none"));
    // Kept even when there is no layer yet; addVector applies it when it creates one.
    showText = on;
}

// ---- LakeTempsOverlayViewController

LakeTempsOverlayViewController::LakeTempsOverlayViewController(WeatherOverlayHost* host) : host(host) {
    buildControls();
}

LakeTempsOverlayViewController::~LakeTempsOverlayViewController() {
    traceText("LakeTempsOverlayViewController::~LakeTempsOverlayViewController()");
    if (util) {
        // The fetcher, the button and the box have the host's widget as parent, and a Qt parent
        // deletes its children. That widget must therefore outlive this controller, or these
        // deletes would hit objects already gone.
        util->setParent(nullptr);
        delete util;
    }
    // The overlay's destructor takes its layers and sources out of the host's style, so the host
    // must still be alive here.
    lake.reset();
    delete closeBtn;
    delete checkBox;
}

void LakeTempsOverlayViewController::buildControls() {
    QWidget* parent = host->hostWidget();
    closeBtn = new QPushButton(parent);
    const QImage image = readAssetImage(host->assetFolder(), nautImageAsset(QStringLiteral("close_screen")));
    // Without the image the button merely lacks its icon and still closes the overlay.
    if (!image.isNull()) closeBtn->setIcon(QIcon(QPixmap::fromImage(image)));
    closeBtn->setIconSize(QSize(40, 40));
    closeBtn->setStyleSheet(QStringLiteral("border:1px solid #000000;border-radius:2px;background-color:#FFFFFF;"));
    closeBtn->show();
    connect(closeBtn, &QPushButton::clicked, this, [this] { callGuarded("LakeTempsOverlayViewController::closeOverlay", [this] { closeOverlay(); }); });

    checkBox = new QCheckBox(QStringLiteral("Show Temperature Text"), parent);
    checkBox->setChecked(false);
    checkBox->setStyleSheet(QStringLiteral("QCheckBox { border:1px solid #000000;border-radius:2px;background-color : "
                                           "#FFFFFF; color : #000000; font-size:16pt; }"));
    checkBox->show();
    boxWidth = QFontMetrics(checkBox->font()).boundingRect(checkBox->text()).width() + 60;
    connect(checkBox, &QCheckBox::stateChanged, this, [this](int) {
        callGuarded("LakeTempsOverlayViewController::setTextVisible", [this] {
            if (lake) lake->setTextVisible(checkBox->isChecked());
        });
    });
}

void LakeTempsOverlayViewController::start() {
    // The fetcher is made once and reused by later starts. Connecting again on each start would
    // deliver every answer several times.
    if (!util) {
        util = new GetLakeTempJsonUtil(host->hostWidget());
        WeatherOverlayHost* reporter = host;
        // Replaces the default message box, so fetch errors are reported by the host.
        util->showError = [reporter](const QString& title, const QString& text) { reporter->reportError(title, text); };
        connect(util, &GetLakeTempJsonUtil::lakeTempTileSetFetched, this,
                &LakeTempsOverlayViewController::lakeTempTileSetFetched);
    }
    util->execute();
}

void LakeTempsOverlayViewController::closeOverlay() { host->toggleLakeTempsOverlay(); }

void LakeTempsOverlayViewController::lakeTempTileSetFetched(bool succ) {
    callGuarded("LakeTempsOverlayViewController::lakeTempTileSetFetched", [&] {
        if (succ) {
            // A repeated success keeps the overlay that is already on the map.
            if (!lake) {
                lake = std::make_unique<LakeTempsOverlay>(host->weatherStyle(), false, localCopy);
                lake->addAll();
            }
        } else {
            host->toggleLakeTempsOverlay();
        }
    });
}

std::pair<bool, int> LakeTempsOverlayViewController::layoutBand(const QRect& r, int y) {
    const int w = boxWidth;
    // Centres box, gap and button: 4 + 40 is 44, less 1 because QRect::right() is left + width -
    // 1. For a map from 0 to 999 and a box 200 wide, x is (999 - 200 - 0 - 43) / 2 = 378; the
    // button starts at 582 and ends at 621, leaving 378 pixels on either side.
    const int x = (r.right() - w - r.left() - 43) / 2;
    checkBox->setGeometry(x, y, w, 40);
    closeBtn->setGeometry(x + w + 4, y, 40, 40);
    return {true, 40};
}

void LakeTempsOverlayViewController::onStyleChanged(bool styleLoaded) {
    callGuarded("LakeTempsOverlayViewController::onStyleChanged", [&] {
        if (!lake) return;
        // On unloading, removeAll also clears the ids. Without that, addAll would find them set
        // after the next load and add nothing to the new style.
        if (styleLoaded) lake->addAll();
        else lake->removeAll();
    });
}

} // namespace qov::weather
