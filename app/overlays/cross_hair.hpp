#pragma once

// The centre of the map: a small circle with four ticks that takes no input,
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

    // 2 x outer tick + 2 x radius + 10 on each side: 26 x 26 as built.
    QSize preferredSize() const;
    int innerTickLength() const { return innerTick; }
    int outerTickLength() const { return longTicks ? longOuterTick : shortOuterTick; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int penWidth = 2;
    int radius = 6;
    int innerTick = 2;
    int shortOuterTick = 2;
    int longOuterTick = 40;
    bool longTicks = false;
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
