#pragma once

// The builders that make every window look alike (bold label rows, lines,
// styled labels, icon swatches, kinetic scrolling, no context-help button)
// and the fixed names of the weather prediction types and lake-temperature
// layers. Widgets are made without a parent unless one is given.

#include "engine/base/export.hpp"

#include <QBoxLayout>
#include <QColor>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractItemView;
class QDialog;
class QDialogButtonBox;
class QFont;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QListWidget;
class QListWidgetItem;
class QIcon;
class QPushButton;
class QSize;
class QVBoxLayout;
class QWidget;

namespace qov {

// Frees the layouts a builder made, with their widgets, when no dialog took
// them over by the time the builder goes: a builder whose rows were never
// put in a window leaves nothing behind. A layout a dialog adopted (it has a
// parent) is the dialog's, and one already deleted is passed over.
class QOV_EXPORT UnadoptedLayouts {
public:
    UnadoptedLayouts() = default;
    UnadoptedLayouts(const UnadoptedLayouts&) = delete;
    UnadoptedLayouts& operator=(const UnadoptedLayouts&) = delete;
    ~UnadoptedLayouts();
    void watch(QLayout* layout) { layouts.push_back(layout); }

private:
    std::vector<QPointer<QLayout>> layouts;
};

// A row of an entry: a label and its controls side by side where the width
// holds them all at their least sizes, else stacked, the row's stretches
// dropped: the label on a line of its own, the controls under it on one
// line where they fit there at their own widths (the ones that grow sharing
// the rest), else each on a line of its own (a control that grows takes the
// whole width, another its own width). Its least width is that of its
// widest item, so a page of such rows fits a narrow or scaled screen
// without scrolling sideways.
class QOV_EXPORT WrappingRowLayout : public QHBoxLayout {
public:
    WrappingRowLayout() = default;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    void setGeometry(const QRect& rect) override;
    // Whether the items stand side by side at this width (margins included).
    bool sideBySideAt(int width) const;

private:
    // The shown items other than stretches, in order.
    std::vector<QLayoutItem*> stackedItems() const;
    int stackedHeight(int innerWidth) const;
};

struct LabeledButtonRow {
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* layout = nullptr;
};

struct LabeledEditRow {
    QLineEdit* edit = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* layout = nullptr;
};

// A bold label in a frame, its text shown as written (never read as markup:
// it shows names from files and feeds, "<b>Pier</b>" among them).
QOV_EXPORT QLabel* createStyledLabel(const QString& text, QWidget* parent, double borderWidth, int fontSizePx,
                                     const QString& background, const QString& textColour);
// A square icon button of the map's tool columns: the icon 40 px times
// `scale`, a black border of ceil(scale) px with corners of ceil(2 scale) px on
// white, shown.
QOV_EXPORT QPushButton* createIconButton(const QIcon& icon, double scale, QWidget* parent);
QOV_EXPORT QColor colorFromArgb(uint32_t argb);
// A picture drawn in code, `logical` pixels large, for a screen of
// `pixelRatio` device pixels per logical pixel: an image of the logical size
// times the ratio (rounded) filled with `background`, then painted by `draw`
// in logical coordinates. The pixmap carries the ratio, so it shows at its
// logical size with every device pixel drawn; at ratio 1 it is the picture
// painted straight into an image of the logical size. A ratio that is no
// number, below 1 or above 8 counts as 1 or 8.
QOV_EXPORT QPixmap drawIconAtRatio(const QSize& logical, qreal pixelRatio, const QColor& background,
                                   const std::function<void(QPainter&)>& draw);
// The ratio to draw icons at for `widget`: its window's once it has one on
// a screen, else that of the window it opens over, else the primary
// screen's.
QOV_EXPORT qreal iconPixelRatio(const QWidget* widget);
// Keeps what `widget` draws in code at its window's device pixel ratio:
// calls `redraw` with the new ratio (guarded) when the widget is shown on,
// or its window moves to, a screen whose ratio is not the one last drawn at
// (`drawnAt` to begin with). The watch goes with the widget.
QOV_EXPORT void followIconPixelRatio(QWidget* widget, qreal drawnAt, std::function<void(qreal)> redraw);

// Samples of an area fill, a line and a circle, `size` (or width by height)
// logical pixels, drawn for `pixelRatio` (drawIconAtRatio). The fill sample
// is a square filled with the colour (transparent without one) and, when
// `pattern` is not null, its top `patternHeight` rows painted over with the
// pattern tiled from the top left corner.
QOV_EXPORT void createFillSwatch(bool hasColour, uint32_t argb, const QImage& pattern, int size, int patternHeight,
                                 QPixmap& out, qreal pixelRatio);
QOV_EXPORT void createLineSwatch(uint32_t background, int size, int height, uint32_t pen, float penWidth,
                                 bool dashed, float dashLength, float gapLength, QPixmap& out, qreal pixelRatio);
QOV_EXPORT void createCircleSwatch(int width, int height, uint32_t pen, uint32_t fill, float penWidth,
                                   QPixmap& out, qreal pixelRatio);
QOV_EXPORT QFrame* createHorizontalLine();
QOV_EXPORT void removeContextHelpButton(QWidget* widget);
// A screen of its own over `parent` (none: no least size): at least three
// quarters of the parent's size, window-modal, resizable, deleted when
// closed, without a context-help button.
QOV_EXPORT void setUpScreenDialog(QDialog* dialog, const QWidget* parent);
// Shrinks a top-level window that would not fit the screen it opens on (its
// available area, less the window manager's frame once there is one) to
// that area, never below the window's least size, and moves it just as far
// as needed to lie on it. A child widget is left alone.
QOV_EXPORT void fitToScreen(QWidget& window);
// The largest pixel size from `largestPx` down to `smallestPx` at which
// `text`, in `font` (its family and weight), fits `box`: wrapped at word
// breaks to the box's width, or on one line when `wrapWords` is false;
// `smallestPx` when none does.
QOV_EXPORT int fittingPixelSize(const QString& text, const QFont& font, const QSize& box, int largestPx,
                                int smallestPx, bool wrapWords = true);
QOV_EXPORT void enableKineticScrolling(QWidget* widget);
QOV_EXPORT void enableKineticScrollingForItemView(QAbstractItemView* view);
// A bold label and a button, no stretch.
QOV_EXPORT LabeledButtonRow createLabelAndButtonRow(const QString& label, const QString& buttonText);
// A bold label, a stretch and a line edit holding the text.
QOV_EXPORT LabeledEditRow createLabelAndLineEditRow(const QString& label, const QString& text);
// A label's own font at bold weight.
QOV_EXPORT void makeLabelBold(QLabel* label);
// Appends a row of a chart list: the text in bold 12 pt, centred
// vertically, `index` (the row's entry) as its Qt::UserRole data.
QOV_EXPORT QListWidgetItem* addBoldListRow(QListWidget* list, const QString& text, int index);

// How the entries of a settings page scroll: by touch (enableKineticScrolling
// on the scroll area), or also by dragging with the left mouse button on its
// viewport.
enum class PageScrolling { Touch, MouseDrag };

struct SettingsPageButtons {
    QDialogButtonBox* box = nullptr;
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
};

// The frame every settings page shares. The constructor readies the dialog:
// no context-help button, the title, window-modal, deleted on close, a size
// grip. The caller fills entries(), then finish() sets that column on a plain
// widget in a resizable scroll area and gives the dialog a vertical layout of
// the scroll area over a box of the standard Save and Cancel buttons, whose
// clicks the caller connects. A column never finished is freed with its
// widgets when the builder goes.
class QOV_EXPORT SettingsPageBuilder {
public:
    SettingsPageBuilder(QDialog* dialog, const QString& title);
    SettingsPageBuilder(const SettingsPageBuilder&) = delete;
    SettingsPageBuilder& operator=(const SettingsPageBuilder&) = delete;
    ~SettingsPageBuilder();
    QVBoxLayout* entries() const { return column; }
    SettingsPageButtons finish(PageScrolling scrolling = PageScrolling::Touch);

private:
    QDialog* dialog;
    QVBoxLayout* column;
    UnadoptedLayouts unadopted;
};

// Prediction types: 0 wind, 1 wave, 2 precipitation, 3 pressure (MSL),
// 4 air temperature, 5 gust; other values give empty names.
QOV_EXPORT QString predictionTypeSourceId(int type);
QOV_EXPORT QString predictionTypeTilesetFile(int type);
QOV_EXPORT QString predictionTypeStyleLayerId(int type);
QOV_EXPORT QString predictionTypeColourMap(int type);
QOV_EXPORT QString predictionTypeDisplayName(int type);
QOV_EXPORT QString predictionTypeCode(int type);
QOV_EXPORT bool isPptgPredictionType(int type);
QOV_EXPORT int pptgBandIndex(int type);
QOV_EXPORT std::vector<int> allPredictionTypes();
// Lake-temperature kinds: 0 raster, 1 vector.
QOV_EXPORT QString lakeTempSourceId(int kind);
QOV_EXPORT QString lakeTempTilesetFile(int kind);

} // namespace qov
