/*
 * Turns what the route assistance service reports into label texts, a time button and a drawn
 * route, all widgets of the window's host widget. The constructor pulls the service's present
 * state once and then registers; from then on the service pushes changes through
 * onAssistanceUpdate and onCrossTrack. New texts pass through setTexts and new times through
 * updateEtaButton, which reads the shared secondsToEnd and clockMode. Both setTexts and layoutBand
 * end in fitTexts, since either a new text or a new size can change the font that fits.
 */
#include "app/overlays/route_assistance_banner.hpp"

#include "app/core/units.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/host/window_host.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/trackmanager/track_manager.hpp"

#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>

#include <algorithm>

namespace qov {

namespace {
// The labels' own size (createStyledLabel) and the smallest still read.
constexpr int kLabelFontPx = 14, kSmallestFontPx = 8;
// The label's frame (1 px) and a pixel of air inside it.
constexpr int kLabelInset = 2;
} // namespace

RouteAssistanceUI::RouteAssistanceUI(WindowHost* window, TrackManager& tracks)
    : window(window), tracks(tracks),
      first(createStyledLabel(QString(), window->hostWidget(),
                                   1, 14, QStringLiteral("#FFFFFF"), QStringLiteral("#800517"))),
      second(createStyledLabel(QString(), window->hostWidget(),
                                   1, 14, QStringLiteral("#FFFFFF"), QStringLiteral("#800517"))),
      crossTrack(createStyledLabel(QString(), window->hostWidget(),
                                   1, 12, QStringLiteral("#FFFFFF"), QStringLiteral("#800517"))),
      eta(new QPushButton(QStringLiteral("ETA:Unknown"), window->hostWidget())) {
    first->setWordWrap(true);
    second->setWordWrap(true);
    QFont font = eta->font();
    font.setWeight(75);
    eta->setFont(font);
    eta->setFocusPolicy(Qt::NoFocus); // keys stay with the window and its map
    connect(eta, &QPushButton::clicked, this, [this] { toggleEtaMode(); });
    first->show();
    second->show();
    eta->show();

    // Both a service and a route are needed for a drawing. Without them followed and drawing stay
    // null, which is why the methods below test drawing before using it.
    RouteAssistanceService* service = tracks.routeAssistanceService();
    if (service && service->route()) {
        followed = service->route();
        EditableRoute& route = followed->editableRoute();
        // A route without edge distances has no leg data, and the drawing is told so.
        const bool hasLegData = !route.edgeDistances().empty();
        // The drawing gets a plain pointer into the route, so followed has to hold the route for
        // as long as the drawing exists.
        drawing = std::make_shared<AddEditableRouteToMap>(window, &route, hasLegData, true, true);
        drawing->drawAll(2);
    }
    // Hidden until there is text: onCrossTrack shows the label again only for a text that is not
    // empty.
    crossTrack->hide();
    if (service) {
        onCrossTrack(service->crossTrackText());
        setTexts(service->title(), service->detail());
        secondsToEnd = service->timeToEnd();
    } else {
        setTexts(QString(), QString());
    }
    updateEtaButton();
    // Registering comes last, so the service is handed a banner whose labels, drawing and time are
    // already filled in.
    if (service) service->setRouteAssistanceUI(this);
}

// The widgets are deleted through plain pointers although the host widget is their parent, so the
// banner has to be destroyed before the host widget is. The drawing goes before followed because
// it was built on a pointer into that route.
RouteAssistanceUI::~RouteAssistanceUI() {
    delete first;
    delete second;
    delete crossTrack;
    delete eta;
    drawing.reset();
    followed.reset();
    RouteAssistanceService* service = tracks.routeAssistanceService();
    if (service && service->running()) service->setRouteAssistanceUI(nullptr);
}

std::shared_ptr<navglh::Polyline> RouteAssistanceUI::routeLine() const {
    return drawing ? drawing->routeLine() : nullptr;
}

// The point index is not used: the drawing is told to update its active waypoint without it.
void RouteAssistanceUI::onAssistanceUpdate(int, const QString& firstText, const QString& secondText,
                                           long long seconds) {
    setTexts(firstText, secondText);
    secondsToEnd = seconds;
    updateEtaButton();
    if (drawing) drawing->updateActiveWayPoint();
}

void RouteAssistanceUI::onCrossTrack(const QString& text) {
    crossTrack->setText(text);
    crossTrack->setVisible(!text.isEmpty());
}

// An empty text becomes a placeholder, each label on its own, so one can show "--|--" while the
// other shows real text.
void RouteAssistanceUI::setTexts(const QString& firstText, const QString& secondText) {
    const QString none = QStringLiteral("--|--");
    first->setText(firstText.isEmpty() ? none : firstText);
    second->setText(secondText.isEmpty() ? none : secondText);
    fitTexts();
}

void RouteAssistanceUI::fitTexts() {
    // A detail with both bearings and a long name takes more than the two
    // lines the band has room for at 14 px: the font gives way, never the
    // end of the text.
    static const QRegularExpression size(QStringLiteral("font-size:\\s*\\d+px"));
    for (QLabel* label : {first, second}) {
        QFont font = label->font();
        font.setBold(true);
        // The room for the text is the label less the inset on both sides: a label of 160 by 32
        // leaves 156 by 28.
        const QSize inner(label->width() - 2 * kLabelInset, label->height() - 2 * kLabelInset);
        const int px = fittingPixelSize(label->text(), font, inner, kLabelFontPx, kSmallestFontPx);
        QString sheet = label->styleSheet();
        sheet.replace(size, QStringLiteral("font-size:") + QString::number(px) + QStringLiteral("px"));
        // The sheet is set only when the size really changed, which spares Qt a restyling on each
        // update with texts that fit as before.
        if (sheet != label->styleSheet()) label->setStyleSheet(sheet);
    }
}

void RouteAssistanceUI::followSettings() {
    if (drawing) drawing->drawRouteLine();
    if (RouteAssistanceService* service = tracks.routeAssistanceService()) service->followSettings();
}

void RouteAssistanceUI::setSecondsToEnd(long long seconds) {
    secondsToEnd = seconds;
    updateEtaButton();
}

// Negative values are states, not times: kArrivedTimeToEnd means arrived and other negatives mean
// unknown. Zero and above are formatted as remaining time or clock time, as clockMode says.
void RouteAssistanceUI::updateEtaButton() {
    if (!eta) return;
    if (secondsToEnd < 0) {
        eta->setText(secondsToEnd == kArrivedTimeToEnd ? QStringLiteral("Arrived!!") : QStringLiteral("ETA: unknown"));
        return;
    }
    eta->setText(formatEta(secondsToEnd, clockMode));
}

// The mode flips even while the time is unknown or the end is reached; the button then keeps its
// text and the new mode shows with the next real time.
void RouteAssistanceUI::toggleEtaMode() {
    clockMode = !clockMode;
    updateEtaButton();
}

namespace {
// The cross-track line: this far below the band, this high.
constexpr int kCrossTrackGap = 2, kCrossTrackHeight = 22;
} // namespace

int RouteAssistanceUI::overhangBelowBand() const { return kCrossTrackGap + kCrossTrackHeight; }

// Places the three widgets side by side at height y and the cross-track line under the middle one.
// The returned height of 32 leaves that line out; overhangBelowBand reports its 24 pixels.
std::pair<bool, int> RouteAssistanceUI::layoutBand(const QRect& mapRect, int y) {
    const int width = mapRect.right() - mapRect.left() + 1;
    const int c = width / 2;
    // 160 + 5 + 224 + 5 + 160 pixels centred; a map too narrow for that
    // (4 pixels kept free at each edge) gets the same band shrunk to fit.
    constexpr int fullSpan = 554, margin = 4;
    const int room = std::max(width - 2 * margin, 0);
    // The full band needs a map at least 562 pixels wide. At 562, c is 281, so the widgets start
    // at 4, 169 and 398 and the last ends 4 pixels before the edge.
    if (room >= fullSpan) {
        first->setGeometry(c - 277, y, 160, 32);
        second->setGeometry(c - 112, y, 224, 32);
        // Below the band, over the chart: it does not push the controls.
        crossTrack->setGeometry(c - 112, y + 32 + kCrossTrackGap, 224, kCrossTrackHeight);
        eta->setGeometry(c + 117, y, 160, 32);
        fitTexts();
        return {true, 32};
    }
    // Multiplying before dividing keeps the integer scale from collapsing to zero. For a map 300
    // wide, room is 292 and left is 4: the first label is 84 wide, the second starts at 90 with
    // 118, and the button starts at 211.
    const auto scaled = [room](int pixels) { return pixels * room / fullSpan; };
    const int left = c - room / 2;
    const int secondX = left + scaled(165), etaX = left + scaled(394);
    first->setGeometry(left, y, scaled(160), 32);
    second->setGeometry(secondX, y, scaled(224), 32);
    crossTrack->setGeometry(secondX, y + 32 + kCrossTrackGap, scaled(224), kCrossTrackHeight);
    // The button takes what is left up to the band's right edge, so rounding down in the scaled
    // values never leaves a ragged end; in the 300 pixel example it is 85 wide.
    eta->setGeometry(etaX, y, left + room - etaX, 32);
    fitTexts();
    return {true, 32};
}

} // namespace qov
