/*
 * Turns a map view and the main window's geometry into one XML element and back, and supplies a
 * starting view for a chart region. Writing and reading walk the same name tables by index, so
 * those tables fix the order of the numbers. Reading fills a copy, checks the view first and the
 * window second, and assigns the copy last: a bad view throws and changes nothing, while bad
 * window attributes cost only the window.
 */
#include "app/core/map_state.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/xml_expat.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/core/file_utils.hpp"

#include <QDomDocument>

#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace qov {

namespace {

// Same order as values in toXmlText and fields in fromXmlText; the first two are written as
// degrees, so latitude and longitude must stay in front.
const QString kAttributeNames[5] = {QStringLiteral("lat"), QStringLiteral("lon"), QStringLiteral("z"),
                                    QStringLiteral("dir"), QStringLiteral("pitch")};

// Both tables must hold this many entries in the same order: a missing one would compile and leave
// a centre of 0 at the end.
constexpr int kRegionCount = 43;
// Chart region centres by region code - 1.
const float kRegionLatitudes[kRegionCount] = {
    45.31f,    -36.842f,  54.66f,    43.65f,   25.77f,   48.85f,   41.9f,    29.95f,   -33.86f, 20.72f, 1.29f,
    51.9f,     59.33f,    35.9f,     43.3f,    38.72f,   37.98f,   60.17f,   48.3161f, 53.55f,  48.3161f, 55.68f,
    63.43f,    -37.8516f, -27.47f,   -31.95f,  20.72f,   35.9f,    18.47f,   21.3f,    61.22f,  47.6f,  32.72f,
    42.36f,    40.7f,     36.85f,    -22.9f,   -34.6f,   -33.92f,  25.2f,    35.45f,   47.1712f, 64.9011f};
const float kRegionLongitudes[kRegionCount] = {
    -80.45f,   174.7629f, -4.17f,    -79.38f,  -80.19f,  -123.3f,  -87.6f,   -90.07f,  151.21f, 58.97f, 103.85f,
    4.5f,      18.07f,    14.34f,    5.37f,    -9.14f,   23.73f,   24.94f,   15.4114f, 9.99f,   15.4114f, 12.57f,
    10.39f,    144.8997f, 153.03f,   115.86f,  58.97f,   14.34f,   -66.1f,   -157.86f, -149.9f, -122.33f, -117.16f,
    -71.06f,   -74.0f,    -76.29f,   -43.17f,  -58.38f,  18.42f,   55.27f,   139.64f,  -94.3941f, 45.8027f};

// Position, size, then state: windowOf and toXmlText index their numbers in this order.
const QString kWindowAttributeNames[5] = {QStringLiteral("wx"), QStringLiteral("wy"), QStringLiteral("ww"),
                                          QStringLiteral("wh"), QStringLiteral("wst")};

// Bounds are included; NaN and the infinities fail.
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Latitude and longitude to a hundred-thousandth of a degree (1.1 m or
// less) wherever the view is, without trailing zeros: "37.812", "179.99951".
QString degreesText(double degrees) {
    if (!std::isfinite(degrees)) return QString::number(degrees, 'g', 6);
    // Five fixed decimals always leave a point, so chopping zeros cannot eat into the whole part:
    // 10 goes "10.00000", "10.", "10".
    QString text = QString::number(degrees, 'f', 5);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    // A tiny negative such as -0.000001 rounds to "-0.00000" and is chopped to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

QString PersistentMapState::toXmlText() const {
    const double values[5] = {latitude, longitude, zoom, bearing, pitch};
    QString text = QStringLiteral("<pers_state ");
    for (int i = 0; i < 5; ++i) {
        // Six significant digits would shorten a longitude of -122.48312 to -122.483, so the two
        // coordinates go through degreesText.
        const QString value = i < 2 ? degreesText(values[i]) : QString::number(values[i], 'g', 6);
        text += QLatin1Char(' ') + kAttributeNames[i] + QStringLiteral("=\"") + value + QLatin1Char('"');
    }
    if (window) {
        const QRect& r = window->normal;
        // Full screen wins when both flags are set, so such a window reads back with maximized
        // false.
        const int state = window->fullScreen ? 2 : window->maximized ? 1 : 0;
        const int numbers[5] = {r.x(), r.y(), r.width(), r.height(), state};
        for (int i = 0; i < 5; ++i)
            text += QLatin1Char(' ') + kWindowAttributeNames[i] + QStringLiteral("=\"") + QString::number(numbers[i]) +
                    QLatin1Char('"');
        // Escaped because a quote, ampersand or angle bracket in the name would break the
        // attribute.
        if (!window->screen.isEmpty())
            text += QStringLiteral(" wsn=\"") + window->screen.toHtmlEscaped() + QLatin1Char('"');
    }
    text += QStringLiteral(" ></pers_state>");
    return text;
}

bool KeptWindowGeometry::isUsable() const {
    constexpr int kMost = 100000;
    return std::abs(normal.x()) <= kMost && std::abs(normal.y()) <= kMost && normal.width() >= 1 &&
           normal.width() <= kMost && normal.height() >= 1 && normal.height() <= kMost &&
           screen.size() <= kMostScreenNameLength;
}

namespace {

// The window's five attributes: none there gives nothing and no problem.
std::optional<KeptWindowGeometry> windowOf(const QDomElement& root, QString& problem) {
    // An empty attribute counts as absent. With several bad numbers the last one is the problem
    // reported.
    int numbers[5] = {};
    int present = 0;
    for (int i = 0; i < 5; ++i) {
        const QString value = xmlAttributeValue(root, kWindowAttributeNames[i]);
        if (value.isEmpty()) continue;
        ++present;
        bool ok = false;
        numbers[i] = value.toInt(&ok); // C locale: digits and a leading minus only
        if (!ok) problem = kWindowAttributeNames[i] + QStringLiteral(" is not a whole number: ") + value;
    }
    // A number that cannot be read is reported ahead of missing attributes; with none present,
    // problem stays empty and the caller writes no warning.
    if (present == 0 || !problem.isEmpty()) return std::nullopt;
    if (present != 5) {
        problem = QStringLiteral("wx, wy, ww, wh and wst are not all there");
        return std::nullopt;
    }
    KeptWindowGeometry kept;
    kept.normal = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    kept.maximized = numbers[4] == 1;
    kept.fullScreen = numbers[4] == 2;
    kept.screen = xmlAttributeValue(root, QStringLiteral("wsn"));
    // The state needs its own test: 3 would set neither flag and pass isUsable as a normal window.
    if (numbers[4] < 0 || numbers[4] > 2 || !kept.isUsable()) {
        // Tells the length of an overlong screen name, not the name itself, which keeps the
        // warning short.
        problem = QStringLiteral("out of range: ") + QString::number(numbers[0]) + QLatin1Char(',') +
                  QString::number(numbers[1]) + QLatin1Char(' ') + QString::number(numbers[2]) + QLatin1Char('x') +
                  QString::number(numbers[3]) + QStringLiteral(" state ") + QString::number(numbers[4]) +
                  (kept.screen.size() > KeptWindowGeometry::kMostScreenNameLength
                       ? QStringLiteral(", a screen name of ") + QString::number(kept.screen.size()) +
                             QStringLiteral(" characters")
                       : QString());
        return std::nullopt;
    }
    return kept;
}

} // namespace

bool PersistentMapState::isUsable() const {
    return within(latitude, -90, 90) && within(longitude, -180, 180) && within(zoom, 0, 25) &&
           within(bearing, -360, 360) && within(pitch, 0, 85);
}

void PersistentMapState::fromXmlText(const QString& text) {
    if (text.isEmpty()) return;
    // One element: a deeper file is damaged, refused before the document
    // reader could run out of stack on it.
    QDomDocument document;
    if (!xmlTextProblem(text.toUtf8(), 4).isEmpty() || !document.setContent(text)) {
        warningTextAsIs("Failed to parse persistentmap state");
        return;
    }
    const QDomElement root = document.documentElement();
    // Starts from the present values, so an attribute that is absent or empty keeps what this
    // object had. A throw further down loses only the copy.
    PersistentMapState next = *this;
    double* fields[5] = {&next.latitude, &next.longitude, &next.zoom, &next.bearing, &next.pitch};
    for (int i = 0; i < 5; ++i) {
        const QString value = xmlAttributeValue(root, kAttributeNames[i]);
        if (!value.isEmpty()) *fields[i] = stringToDouble(value);
    }
    // Tested once all five are in, so the message shows the whole refused view.
    if (!next.isUsable()) {
        throw QovException(QStringLiteral("Saved map state out of range:") + next.toXmlText());
    }
    QString windowProblem;
    // Replaced only by a usable set; otherwise the copy still carries the earlier window.
    if (std::optional<KeptWindowGeometry> kept = windowOf(root, windowProblem)) next.window = kept;
    if (!windowProblem.isEmpty())
        warningLine() << "Saved window geometry ignored: " << windowProblem.toStdString();
    *this = next;
}

// Codes start at 1, the tables at 0: code 1 gives 45.31, -80.45 and code 43 the last pair, while 0
// and 44 get the fallback.
std::pair<float, float> defaultRegionCentre(int regionCode) {
    if (regionCode >= 1 && regionCode <= kRegionCount) {
        return {kRegionLatitudes[regionCode - 1], kRegionLongitudes[regionCode - 1]};
    }
    return {37.812f, -122.48f};
}

// Leaves window empty. The centres widen from float to double, and the small error this shows is
// rounded off in the text: 45.31f is written "45.31".
PersistentMapStateSharedPtr makeDefaultPersistentMapState(int regionCode) {
    auto state = std::make_shared<PersistentMapState>();
    const auto centre = defaultRegionCentre(regionCode);
    state->latitude = centre.first;
    state->longitude = centre.second;
    state->zoom = 5.49;
    state->bearing = 0;
    state->pitch = 0;
    return state;
}

} // namespace qov
