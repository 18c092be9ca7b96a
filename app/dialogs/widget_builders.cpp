/*
 * Supplies the building blocks of the dialogs: styled labels and buttons, swatches drawn for the
 * screen's pixel ratio, window fitting, rows that stack when narrow, and the frame of a settings
 * page. The swatch functions go through one drawing helper that works in logical coordinates, and
 * a watcher calls for a redraw when the ratio changes. WrappingRowLayout takes its heights and its
 * placement from the same line calculation, so that what it asks for and what it fills agree. The
 * settings page builder collects rows in a column and finally moves it into a scroll area above
 * the Save and Cancel buttons. Lookup functions at the end turn forecast and lake temperature type
 * numbers into names.
 */
#include "app/dialogs/widget_builders.hpp"

#include "app/core/forecast_type.hpp"
#include "app/core/guarded_call.hpp"

#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qov {

// Cleans up watched layouts that never reached a window. One that has a parent belongs to that
// parent and is left alone, and one already deleted reads as null through its QPointer.
UnadoptedLayouts::~UnadoptedLayouts() {
    for (const QPointer<QLayout>& layout : layouts) {
        if (!layout || layout->parent()) continue;
        // The widgets of the layout and of its inner layouts that no window
        // holds; the layout goes first, as its items still name them.
        std::vector<QPointer<QWidget>> widgets;
        // Goes down through nested layouts. A widget with a parent is skipped, as that parent
        // deletes it.
        std::function<void(QLayout*)> collect = [&](QLayout* l) {
            for (int i = 0; i < l->count(); ++i) {
                QLayoutItem* item = l->itemAt(i);
                if (QWidget* w = item->widget(); w && !w->parentWidget()) widgets.emplace_back(w);
                if (QLayout* inner = item->layout()) collect(inner);
            }
        };
        collect(layout);
        delete layout.data();
        // Deleting a layout leaves its widgets alive, so they are deleted here. Each pointer is
        // tested again because an earlier deletion may have taken the widget along.
        for (const QPointer<QWidget>& w : widgets)
            if (w && !w->parentWidget()) delete w.data();
    }
}


// Border and radius are rounded up to whole pixels: a borderWidth of 1.2 gives a border of 2 and a
// radius of 3. The two colours are pasted into the style sheet as given, so they must be valid
// style sheet colours. The text is shown literally, even if it looks like markup.
QLabel* createStyledLabel(const QString& text, QWidget* parent, double borderWidth, int fontSizePx,
                          const QString& background, const QString& textColour) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    const int border = static_cast<int>(std::ceil(borderWidth));
    const int radius = static_cast<int>(std::ceil(2.0 * borderWidth));
    label->setStyleSheet(QStringLiteral("QLabel { border:") + QString::number(border) +
                         QStringLiteral("px solid #000000;border-radius:") + QString::number(radius) +
                         QStringLiteral("px;background-color : ") + background + QStringLiteral("; color : ") +
                         textColour + QStringLiteral(";font-weight:bold; font-size:") +
                         QString::number(fontSizePx) + QStringLiteral("px; }"));
    return label;
}

// At scale 1.5 the icon is 60 pixels a side, the border 2 and the radius 3. The icon's side is cut
// to an integer, while border and radius are rounded up and so do not vanish at small positive
// scales.
QPushButton* createIconButton(const QIcon& icon, double scale, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(icon);
    button->setText(QString());
    const int side = static_cast<int>(40 * scale);
    button->setIconSize(QSize(side, side));
    button->setStyleSheet(QStringLiteral("border:") + QString::number(static_cast<int>(std::ceil(scale))) +
                          QStringLiteral("px solid #000000;border-radius:") +
                          QString::number(static_cast<int>(std::ceil(2 * scale))) +
                          QStringLiteral("px;background-color:#FFFFFF;"));
    // Makes the button appear in a parent that is already on screen; without a parent it opens as
    // a window of its own.
    button->show();
    return button;
}

// Alpha sits in the top byte but is QColor's last argument: 0x80FF0000 becomes red 255, green 0,
// blue 0, alpha 128.
QColor colorFromArgb(uint32_t argb) {
    return QColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                  static_cast<int>(argb & 0xFF), static_cast<int>((argb >> 24) & 0xFF));
}

// The callback draws in logical units whatever the ratio: a 20 x 20 icon at 1.5 gets an image of
// 30 x 30 pixels, yet its right edge is still at 20. A ratio that is not finite counts as 1.
QPixmap drawIconAtRatio(const QSize& logical, qreal pixelRatio, const QColor& background,
                        const std::function<void(QPainter&)>& draw) {
    // QPainter scales by the image's ratio only from 1 up.
    const qreal ratio = std::isfinite(pixelRatio) ? std::clamp(pixelRatio, 1.0, 8.0) : 1.0;
    QImage image(qRound(logical.width() * ratio), qRound(logical.height() * ratio), QImage::Format_ARGB32);
    // An empty size gives a null image, and the callback is then not run.
    if (image.isNull()) return QPixmap();
    image.fill(background);
    // Set before the painter opens, as the painter takes its scale from the image when it begins.
    image.setDevicePixelRatio(ratio);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        draw(painter);
    }
    return QPixmap::fromImage(image);
}

// Climbs from the widget's window to the windows that own it and takes the first with a native
// handle. With none, or a null widget, the primary screen answers, and without a screen the ratio
// is 1.
qreal iconPixelRatio(const QWidget* widget) {
    // A window not yet shown has no screen of its own (Qt then answers the
    // largest ratio of all screens): the window it opens over is asked.
    for (const QWidget* top = widget ? widget->window() : nullptr; top;
         top = top->parentWidget() ? top->parentWidget()->window() : nullptr)
        if (top->windowHandle()) return top->devicePixelRatioF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

namespace {

// Calls redraw when the widget's pixel ratio differs from the one last drawn at. It is a child of
// the widget, so it lives exactly as long as the pointer it watches is needed.
class IconPixelRatioWatch : public QObject {
public:
    IconPixelRatioWatch(QWidget* widget, qreal drawnAt, std::function<void(qreal)> redraw)
        : QObject(widget), watched(widget), ratio(drawnAt), redraw(std::move(redraw)) {
        widget->installEventFilter(this);
    }

    // Show counts as well as a screen change, because the ratio found before the window was shown
    // may have been that of another window or screen. The result is false throughout, so the
    // widget still receives its events.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched && (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal)) {
            check();
            // Once the window has settled on its new screen as well.
            if (event->type() == QEvent::ScreenChangeInternal)
                QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void check() {
        callGuarded("Icons at the screen's pixel ratio", [this] {
            const qreal now = iconPixelRatio(watched);
            if (now == ratio) return;
            // Noted before the redraw, so that events raised during it find the ratio unchanged
            // and do not start another.
            ratio = now;
            redraw(now);
        });
    }

    QWidget* watched;
    qreal ratio;
    std::function<void(qreal)> redraw;
};

} // namespace

// drawnAt must be the ratio the present icons were drawn at, since a wrong value hides a needed
// redraw. Nothing is drawn at once; a null widget or an empty callback installs nothing.
void followIconPixelRatio(QWidget* widget, qreal drawnAt, std::function<void(qreal)> redraw) {
    if (widget && redraw) new IconPixelRatioWatch(widget, drawnAt, std::move(redraw));
}

// The ground fills the whole square, transparent where there is no colour, and the pattern is
// tiled over the top patternHeight only. A null pattern leaves the plain ground.
void createFillSwatch(bool hasColour, uint32_t argb, const QImage& pattern, int size, int patternHeight,
                      QPixmap& out, qreal pixelRatio) {
    out = drawIconAtRatio(QSize(size, size), pixelRatio, hasColour ? colorFromArgb(argb) : QColor(Qt::transparent),
                          [&](QPainter& painter) {
                              if (pattern.isNull()) return;
                              painter.setRenderHint(QPainter::Antialiasing);
                              painter.setBrush(QBrush(pattern));
                              painter.setPen(Qt::NoPen);
                              painter.drawRect(0, 0, size, patternHeight);
                          });
}

void createLineSwatch(uint32_t background, int size, int height, uint32_t pen, float penWidth, bool dashed,
                      float dashLength, float gapLength, QPixmap& out, qreal pixelRatio) {
    out = drawIconAtRatio(QSize(size, size), pixelRatio, colorFromArgb(background), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen p(colorFromArgb(pen));
        // Fractions are cut off: 1.7 draws as 1, and anything under 1 becomes 0, which Qt draws as
        // a line one device pixel wide.
        p.setWidth(static_cast<int>(penWidth));
        if (dashed) {
            // A length of exactly 1 is drawn as 2. Qt measures dashes in pen widths, so lengths 1
            // and 3 with a pen of 2 give dashes of 4 and gaps of 6.
            const qreal dash = dashLength == 1.0f ? 2.0 : dashLength;
            const qreal gap = gapLength == 1.0f ? 2.0 : gapLength;
            p.setDashPattern({dash, gap});
        }
        painter.setPen(p);
        // The line lies at half of height, not of size: in a swatch of size 40 with height 20 it
        // runs at 10.
        painter.drawLine(0, height / 2, size - 1, height / 2);
    });
}

void createCircleSwatch(int width, int height, uint32_t pen, uint32_t fill, float penWidth, QPixmap& out,
                        qreal pixelRatio) {
    out = drawIconAtRatio(QSize(width, height), pixelRatio, Qt::transparent, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QBrush(colorFromArgb(fill), Qt::SolidPattern));
        QPen p(colorFromArgb(pen));
        p.setWidth(static_cast<int>(penWidth));
        painter.setPen(p);
        // Half the stroke falls outside the radius. With width 20 and pen 2 the radius is 8 and
        // the stroke reaches 9, which leaves a margin of 1. Height only centres the circle, so a
        // height below the width can cut it off.
        const double r = width * 0.5 - penWidth;
        painter.drawEllipse(QRectF(width * 0.5 - r, height * 0.5 - r, 2 * r, 2 * r));
    });
}

QFrame* createHorizontalLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Changing the flags hides a widget that is already visible, so this belongs before show().
void removeContextHelpButton(QWidget* widget) {
    if (widget) widget->setWindowFlags(widget->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// For dialogs created with new, as closing deletes them. A parent of 1000 x 800 gives a minimum of
// 750 x 600.
void setUpScreenDialog(QDialog* dialog, const QWidget* parent) {
    if (!dialog) return;
    removeContextHelpButton(dialog);
    if (parent) dialog->setMinimumSize(parent->width() * 3 / 4, parent->height() * 3 / 4);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSizeGripEnabled(true);
}

// Shrinks a top-level window that is too large for its screen's free area, then moves it inside.
// Child widgets and a session without a screen are left as they are.
void fitToScreen(QWidget& window) {
    if (!window.isWindow()) return;
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is known only once the window manager has framed the window.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    // The room is for the content, hence less the frame. It never falls below the window's minimum
    // size, so a window with a large minimum may still stick out.
    const QSize room = (area.size() - frame).expandedTo(window.minimumSize());
    if (window.width() > room.width() || window.height() > room.height()) window.resize(window.size().boundedTo(room));
    // Computed from the size just requested, as the frame geometry may not have caught up with the
    // resize yet.
    const QRect outer(window.frameGeometry().topLeft(), window.size() + frame);
    QPoint at = outer.topLeft();
    // QRect::right() is the last pixel inside, hence the + 1: in an area 1920 wide, a window 800
    // wide at 1500 moves to 1120. The left edge is applied last, so a window that is too wide
    // keeps its left side visible, as the top edge does below.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    if (at != outer.topLeft()) window.move(at);
}

// Tries sizes downwards and returns the first whose text fits the box. With 20 and 8 it measures
// 20 to 9; 8 is returned unmeasured, so text may overflow at the smallest size. The smallest is
// also the answer when largestPx is not above it.
int fittingPixelSize(const QString& text, const QFont& font, const QSize& box, int largestPx, int smallestPx,
                     bool wrapWords) {
    const int width = std::max(box.width(), 1);
    const int flags = wrapWords ? Qt::AlignCenter | Qt::TextWordWrap : Qt::AlignCenter;
    for (int px = largestPx; px > smallestPx; --px) {
        QFont f = font;
        f.setPixelSize(px);
        // The rectangle is far taller than a real box so that wrapped text can show its full
        // height, which is then compared with the box.
        const QRect needed = QFontMetrics(f).boundingRect(QRect(0, 0, width, 100000), flags, text);
        if (needed.height() <= box.height() && needed.width() <= width) return px;
    }
    return smallestPx;
}

void enableKineticScrolling(QWidget* widget) {
    if (widget) QScroller::grabGesture(widget, QScroller::TouchGesture);
}

void enableKineticScrollingForItemView(QAbstractItemView* view) {
    if (!view) return;
    QScroller::grabGesture(view, QScroller::TouchGesture);
    // Without this the view could jump by whole rows under the finger.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void makeLabelBold(QLabel* label) {
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
}

// The index is kept in UserRole, so it stays with the row if the list is reordered. The list owns
// the returned item.
QListWidgetItem* addBoldListRow(QListWidget* list, const QString& text, int index) {
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, index);
    QFont font = item->font();
    font.setWeight(75);
    font.setPointSize(12);
    item->setFont(font);
    item->setTextAlignment(Qt::AlignVCenter);
    list->addItem(item);
    return item;
}

// Leaves out hidden widgets and stretches, which would otherwise take up a line and its spacing
// when the row is stacked.
std::vector<QLayoutItem*> WrappingRowLayout::stackedItems() const {
    std::vector<QLayoutItem*> items;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        if (item && !item->isEmpty() && !item->spacerItem()) items.push_back(item);
    }
    return items;
}

namespace {

int itemHeightAt(const QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

int preferredWidth(const QLayoutItem* item) { return std::max(item->sizeHint().width(), item->minimumSize().width()); }

// One line of a stacked row: its items and the width each takes.
struct StackedLine {
    std::vector<std::pair<QLayoutItem*, int>> items;
    int height = 0;
};

// The lines of a stacked row at the inner width: the first item (the label)
// alone, then the others on one line where they fit there at their
// preferred widths (the ones that grow sharing what is left), else each on
// a line of its own. An item alone takes the whole width when it grows,
// else its preferred width, at most the whole.
std::vector<StackedLine> stackedLines(const std::vector<QLayoutItem*>& items, int innerWidth, int spacing) {
    std::vector<StackedLine> lines;
    const auto alone = [&](QLayoutItem* item) {
        const int width = (item->expandingDirections() & Qt::Horizontal)
                              ? innerWidth
                              : std::min(innerWidth, preferredWidth(item));
        lines.push_back({{{item, width}}, itemHeightAt(item, width)});
    };
    if (items.empty()) return lines;
    alone(items.front());
    const std::vector<QLayoutItem*> rest(items.begin() + 1, items.end());
    // Starts with the gaps between the items. With no items left it goes negative, which does no
    // harm, as the shared line needs at least two.
    int wanted = spacing * (int(rest.size()) - 1);
    int growing = 0;
    for (const QLayoutItem* item : rest) {
        wanted += preferredWidth(item);
        if (item->expandingDirections() & Qt::Horizontal) ++growing;
    }
    if (rest.size() > 1 && wanted <= innerWidth) {
        StackedLine line;
        int left = innerWidth - wanted;
        for (QLayoutItem* item : rest) {
            int width = preferredWidth(item);
            if (growing > 0 && (item->expandingDirections() & Qt::Horizontal)) {
                // Dividing by the growing items still to come uses up the remainder: 115 left for
                // two items gives 57, then 58. At inner width 300 and spacing 6, items preferring
                // 100 and 79 thus become 157 and 137, which fill the line exactly.
                const int share = left / growing--;
                width += share;
                left -= share;
            }
            line.items.push_back({item, width});
            line.height = std::max(line.height, itemHeightAt(item, width));
        }
        lines.push_back(std::move(line));
    } else {
        for (QLayoutItem* item : rest) alone(item);
    }
    return lines;
}

} // namespace

// Takes the outer width, margins included. The qualified call matters: this class's own
// minimumSize() calls back here and would recurse without end.
bool WrappingRowLayout::sideBySideAt(int width) const { return width >= QHBoxLayout::minimumSize().width(); }

// Expects the width without margins. Spacing is added between lines only, and no visible items
// give 0.
int WrappingRowLayout::stackedHeight(int innerWidth) const {
    const std::vector<StackedLine> lines = stackedLines(stackedItems(), innerWidth, spacing());
    int height = 0;
    for (const StackedLine& line : lines) height += line.height;
    if (lines.size() > 1) height += spacing() * int(lines.size() - 1);
    return height;
}

// Reports the stacked form's minimum so that a window can become narrower than the full row. With
// minimum widths of 80 and 120, spacing 6 and margins of 10 each side, the row needs 226 but the
// stack only 140. A lone item usually needs no stacking and gets the ordinary minimum.
QSize WrappingRowLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    int width = 0;
    for (const QLayoutItem* item : stackedItems()) width = std::max(width, item->minimumSize().width());
    const int extra = margins.left() + margins.right();
    if (sideBySideAt(width + extra)) return QHBoxLayout::minimumSize();
    return {width + extra, stackedHeight(width) + margins.top() + margins.bottom()};
}

// Must choose between row and stack just as setGeometry does, or the space reserved would not
// match the items placed in it.
int WrappingRowLayout::heightForWidth(int width) const {
    if (sideBySideAt(width)) {
        return QHBoxLayout::hasHeightForWidth() ? QHBoxLayout::heightForWidth(width) : QHBoxLayout::sizeHint().height();
    }
    const QMargins margins = contentsMargins();
    return stackedHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    if (sideBySideAt(rect.width())) {
        QHBoxLayout::setGeometry(rect);
        return;
    }
    // Records the rectangle without QHBoxLayout's version, which would put the items side by side.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    int y = inner.top();
    for (const StackedLine& line : stackedLines(stackedItems(), inner.width(), spacing())) {
        int x = inner.left();
        for (const auto& [item, width] : line.items) {
            // Items sharing a line all get the height of its tallest one.
            item->setGeometry(QRect(x, y, width, line.height));
            x += width + spacing();
        }
        y += line.height + spacing();
    }
}

// The layout and its widgets have no parent yet; they belong to the caller until the layout is put
// into a window.
LabeledButtonRow createLabelAndButtonRow(const QString& label, const QString& buttonText) {
    LabeledButtonRow row;
    row.layout = new WrappingRowLayout;
    row.label = new QLabel(label);
    makeLabelBold(row.label);
    row.button = new QPushButton(buttonText);
    row.layout->addWidget(row.label);
    row.layout->addWidget(row.button);
    return row;
}

LabeledEditRow createLabelAndLineEditRow(const QString& label, const QString& text) {
    LabeledEditRow row;
    row.layout = new WrappingRowLayout;
    row.label = new QLabel(label);
    makeLabelBold(row.label);
    row.edit = new QLineEdit(text);
    row.layout->addWidget(row.label);
    // Pushes the edit to the right while the row is side by side; the stacked form ignores it.
    row.layout->addStretch();
    row.layout->addWidget(row.edit);
    return row;
}

// The page must not be null and, as it is deleted on close, has to come from new. The column is
// watched from the start, so if finish() is never reached it is deleted with the builder, along
// with its rows.
SettingsPageBuilder::SettingsPageBuilder(QDialog* page, const QString& title)
    : dialog(page), column(new QVBoxLayout) {
    unadopted.watch(column);
    removeContextHelpButton(dialog);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSizeGripEnabled(true);
}

SettingsPageBuilder::~SettingsPageBuilder() = default;

// Call once, after the last row has been added: it gives away the column and sets the dialog's
// layout. The buttons come back unconnected, so the caller has to wire up Save and Cancel.
SettingsPageButtons SettingsPageBuilder::finish(PageScrolling scrolling) {
    // The column is complete before the scroll area takes its widget, which
    // it sizes then.
    auto* content = new QWidget;
    // From here the column and its widgets have a parent, and the builder's clean-up leaves them
    // alone.
    content->setLayout(column);
    auto* scroll = new QScrollArea;
    if (scrolling == PageScrolling::MouseDrag)
        QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    else
        enableKineticScrolling(scroll);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    SettingsPageButtons buttons;
    buttons.box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons.save = buttons.box->button(QDialogButtonBox::Save);
    buttons.cancel = buttons.box->button(QDialogButtonBox::Cancel);

    auto* outer = new QVBoxLayout(dialog);
    outer->addWidget(scroll);
    outer->addWidget(buttons.box);
    return buttons;
}

namespace {

struct PredictionNames {
    const char* code;
    const char* display;
    const char* source;
    const char* tileset;
    const char* layer;
    const char* colourMap;
    int band;
};

// The row's position is the type number, so the order must not change. The last four types share
// one source and one tileset and differ by band: type 3, "pres", reads band 2. A band of -1 marks
// the types without one.
const PredictionNames kPredictions[] = {
    {"wind", "Wind", "wind_source_grib", "qov_predtiles.json", "wind_style_layer", "predcolmap", -1},
    {"wave", "Wave", "wave_source_grib", "qov_wavetiles.json", "wind_style_layer_wave", "predcolmap", -1},
    {"prec", "Precipitation", "pptg_source_grib", "qov_pptgtiles.json", "wind_style_layer_prec", "predcolmap_prec", 3},
    {"pres", "Pressure(MSL)", "pptg_source_grib", "qov_pptgtiles.json", "wind_style_layer_pres", "predcolmap_pres", 2},
    {"atmp", "Air Temperature", "pptg_source_grib", "qov_pptgtiles.json", "wind_style_layer_atmp", "predcolmap_temp", 0},
    {"gust", "Gust", "pptg_source_grib", "qov_pptgtiles.json", "wind_style_layer_gust", "predcolmap_gust", 1},
};

// The bound has to follow the table's length; a new row also needs its number in
// allPredictionTypes.
const PredictionNames* prediction(int type) { return type >= 0 && type < 6 ? &kPredictions[type] : nullptr; }

// An unknown type gives a null string, which callers can tell from a name with isNull().
template <typename F> QString predictionText(int type, F field) {
    const PredictionNames* p = prediction(type);
    return p ? QString::fromLatin1(field(*p)) : QString();
}

} // namespace

QString predictionTypeSourceId(int t) { return predictionText(t, [](const PredictionNames& p) { return p.source; }); }
QString predictionTypeTilesetFile(int t) { return predictionText(t, [](const PredictionNames& p) { return p.tileset; }); }
QString predictionTypeStyleLayerId(int t) { return predictionText(t, [](const PredictionNames& p) { return p.layer; }); }
QString predictionTypeColourMap(int t) { return predictionText(t, [](const PredictionNames& p) { return p.colourMap; }); }
QString predictionTypeDisplayName(int t) { return predictionText(t, [](const PredictionNames& p) { return p.display; }); }
QString predictionTypeCode(int t) { return predictionText(t, [](const PredictionNames& p) { return p.code; }); }
// Asks the shared forecast types and not the table above, so the two have to agree on a type.
bool isPptgPredictionType(int type) { return isPptgForecast(forecastTypeFromCode(type)); }
// The answer -1 covers both an unknown type and a known one without a band, such as wind.
int pptgBandIndex(int type) {
    const PredictionNames* p = prediction(type);
    return p ? p->band : -1;
}
std::vector<int> allPredictionTypes() { return {0, 1, 2, 3, 4, 5}; }

// The kind must be used alike here and in lakeTempTilesetFile, as 0 names the raster pair and 1
// the vector pair. Other kinds give a null string in both.
QString lakeTempSourceId(int kind) {
    if (kind == 0) return QStringLiteral("qov_lake_temp_raster");
    if (kind == 1) return QStringLiteral("qov_lake_temp_vector");
    return QString();
}

QString lakeTempTilesetFile(int kind) {
    if (kind == 0) return QStringLiteral("qov_ltraster.json");
    if (kind == 1) return QStringLiteral("qov_ltvector.json");
    return QString();
}

} // namespace qov
