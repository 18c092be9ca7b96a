#pragma once

// The centre of the map: four ticks around an open centre, taking no input,
// and the position bar, a label at the top of the map with the latitude and
// longitude of the map centre, updated every frame. GUI thread only.

#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QSize>
#include <QWidget>

class QLabel;

namespace qov {

class MapWindow;

class QOV_EXPORT CrossHairView : public QWidget {
    Q_OBJECT
public:
    explicit CrossHairView(QWidget* parent);

    // 2 x (open radius + tick) + 2 on each side: 50 x 50.
    QSize preferredSize() const;
    // The centre left clear (a sounding's figure or a symbol fits) and the
    // length of each of the four ticks beyond it.
    int openCentreRadius() const { return openRadius; }
    int tickLengthPixels() const { return tickLength; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int penWidth = 2;
    int openRadius = 15;
    int tickLength = 9;
};

class QOV_EXPORT LatLonBarController : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    // The label is a child of `parent`; the text follows the centre of
    // `mapWidget`'s map.
    LatLonBarController(QWidget* parent, MapWindow* mapWidget);
    ~LatLonBarController() override;

    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    void onRenderFrame() override { updateText(); }
    void updateText();

    QLabel* label() const { return bar; }
    QSize labelSize() const { return QSize(labelWidth, labelHeight); }
    // How often the label's text was set.
    int textChanges() const { return changes; }

private:
    MapWindow* mapWidget;
    QLabel* bar;
    int labelWidth = 0;
    int labelHeight = 0;
    int changes = 0;
};

} // namespace qov
