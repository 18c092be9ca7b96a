/*
 * Collects a new waypoint in one of two dialogs and passes it to a PoiInfoEnteredListener.
 * PoiInfoEntry has the user type the position in one of three notations and converts the typed
 * text when the notation changes; PoiEntryPrefilled shows a given position and asks only for name
 * and icon. Both share the set-up, button and icon helpers, and in both the save method checks the
 * input, closes the dialog and only then calls the listener. Refused input leaves the dialog open
 * with its text intact.
 */
#include "app/overlays/waypoint_entry_dialogs.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

namespace qov {

namespace {

// Works on a copy, so family and size carry over and the source font is unchanged.
QFont boldFont(const QFont& from) {
    QFont font = from;
    font.setWeight(75);
    return font;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(boldFont(label->font()));
    return label;
}

// Common set-up: no help button, title, minimum size a fraction of the
// parent's, window-modal, deleted on close, size grip.
void setUpDialog(QDialog& dialog, const QString& title, double widthFraction, double heightFraction) {
    removeContextHelpButton(&dialog);
    dialog.setWindowTitle(title);
    // For a parent of 1000 by 800 pixels, the fractions 0.75 and 0.5 give a minimum of 750 by 400.
    if (QWidget* parent = dialog.parentWidget())
        dialog.setMinimumSize(static_cast<int>(parent->width() * widthFraction),
                              static_cast<int>(parent->height() * heightFraction));
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog has to be created with new, since Qt deletes it after close().
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setSizeGripEnabled(true);
}

// Save does not close the dialog by itself; the callback does so once it has accepted the input.
// Cancel closes it without calling the listener.
QDialogButtonBox* addButtons(QDialog& dialog, QVBoxLayout& column, const std::function<void()>& save) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    // The lambda holds its own copy of save, because the caller's argument is a temporary that is
    // gone when the button is pressed. Exceptions are caught and logged here, since Qt does not
    // support throwing out of a slot into its event loop.
    QObject::connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, &dialog, [save] {
        try {
            save();
        } catch (const std::exception& e) {
            warningLine() << "waypoint entry save: " << e.what();
        } catch (...) {
            warningLine() << "waypoint entry save: unknown error";
        }
    });
    QObject::connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, &dialog, &QDialog::close);
    column.addWidget(buttons);
    return buttons;
}

void emptyNameBox(QWidget* parent) {
    showMessageBox(QStringLiteral("Empty name"), QStringLiteral("Please enter a valid name."), QStringLiteral("Ok"),
                   parent, true);
}

} // namespace

PoiInfoEnteredListener::~PoiInfoEnteredListener() = default;

// The widgets are made without a parent; they get one when the dialog adds this layout to its
// grid.
CoordinateEntryRow::CoordinateEntryRow(bool isLatitude, const QLabel& fontSource) {
    const QFont bold = boldFont(fontSource.font());
    auto label = [&bold](const QString& text) {
        auto* l = new QLabel(text);
        l->setFont(bold);
        return l;
    };
    degrees = new QLineEdit;
    degreeLabel = label(degreeSign());
    minutes = new QLineEdit;
    minuteLabel = label(QStringLiteral("'"));
    seconds = new QLineEdit;
    secondLabel = label(QStringLiteral("\""));
    hemisphere = new QGroupBox(tr(""));
    // The first button is the positive side (N or E) and the second the negative one (S or W);
    // reading and writing a row rely on this order. A latitude row starts at N, a longitude row at
    // W.
    first = new QRadioButton(isLatitude ? QStringLiteral("N") : QStringLiteral("E"));
    second = new QRadioButton(isLatitude ? QStringLiteral("S") : QStringLiteral("W"));
    first->setFont(bold);
    second->setFont(bold);
    // The group box becomes the parent of its two buttons, so they exclude each other while the
    // choice in the other row stays independent.
    auto* sides = new QHBoxLayout(hemisphere);
    sides->addWidget(first);
    sides->addWidget(second);
    (isLatitude ? first : second)->setChecked(true);
    addWidget(degrees, 0, 0);
    addWidget(degreeLabel, 0, 1);
    addWidget(minutes, 0, 2);
    addWidget(minuteLabel, 0, 3);
    addWidget(seconds, 0, 4);
    addWidget(secondLabel, 0, 5);
    addWidget(hemisphere, 0, 6);
}

// Entries keep the order of wayPointIconList, because selectedIconName turns the box index back
// into a name by that same order. Entry 0 has a title but no picture.
QComboBox* makeWayPointIconBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    const std::vector<WayPointIconChoice> choices = wayPointIconList();
    const qreal ratio = iconPixelRatio(parent);
    for (std::size_t i = 0; i < choices.size(); ++i)
        box->addItem(i == 0 ? QIcon() : wayPointIcon(choices[i].name, ratio), choices[i].title);
    // The lambda keeps its own copy of the choices, as the local list is gone when the ratio
    // changes. It starts at 1 to leave the entry without a picture alone.
    followIconPixelRatio(box, ratio, [box, choices](qreal now) {
        for (int i = 1; i < box->count() && std::size_t(i) < choices.size(); ++i)
            box->setItemIcon(i, wayPointIcon(choices[std::size_t(i)].name, now));
    });
    return box;
}

// Also returns an empty name when nothing is selected, where the index is -1.
QString selectedIconName(const QComboBox& box) {
    const std::vector<WayPointIconChoice> choices = wayPointIconList();
    const int index = box.currentIndex();
    // The first entry is the default icon, stored as no icon name.
    if (index <= 0 || index >= static_cast<int>(choices.size())) return QString();
    return choices[static_cast<std::size_t>(index)].name;
}

// ----- PoiInfoEntry

PoiInfoEntry::PoiInfoEntry(QWidget* parent, PoiInfoEnteredListener* listener)
    : QDialog(parent),
      listener(listener),
      listenerObject(dynamic_cast<QObject*>(listener)),
      listenerIsObject(dynamic_cast<QObject*>(listener) != nullptr) {
    setUpDialog(*this, QStringLiteral("Enter Longitude Latitude"), 0.75, 0.5);
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);

    QLabel* typeLabel = boldLabel(QStringLiteral("Coordinate Type"), this);
    typeBox = new QComboBox(this);
    // The index in this box is used as the coordinate type throughout: 0 is decimal degrees, 1 is
    // degrees, minutes and seconds, 2 is degrees and minutes.
    for (int t = 0; t < coordinateTypeCount(); ++t) typeBox->addItem(coordinateTypeName(t));
    const int current = AppOptions::instance().coordinateType();
    // Set before the signal is connected, so the starting choice triggers no conversion while the
    // rows do not exist yet. A stored type outside 0 to 2 leaves the box at its first entry.
    if (current >= 0 && current <= 2) typeBox->setCurrentIndex(current);
    connect(typeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int type) {
        // The order matters: shownType still names the notation of the text in the fields, and
        // updateCoordinateFields overwrites it with the new one.
        convertEntries(shownType, type);
        updateCoordinateFields();
    });
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(typeBox, 0, 1);

    QLabel* latitudeLabel = boldLabel(QStringLiteral("Latitude"), this);
    latitude = new CoordinateEntryRow(true, *latitudeLabel);
    grid->addWidget(latitudeLabel, 1, 0);
    grid->addLayout(latitude, 1, 1);
    QLabel* longitudeLabel = boldLabel(QStringLiteral("Longitude"), this);
    longitude = new CoordinateEntryRow(false, *longitudeLabel);
    grid->addWidget(longitudeLabel, 2, 0);
    grid->addLayout(longitude, 2, 1);

    grid->addWidget(boldLabel(QStringLiteral("Name"), this), 3, 0);
    name = new QLineEdit(this);
    grid->addWidget(name, 3, 1);
    grid->addWidget(boldLabel(QStringLiteral("Icon"), this), 4, 0);
    icons = makeWayPointIconBox(this);
    grid->addWidget(icons, 4, 1);

    addButtons(*this, *column, [this] { save(); });
    // Needed once by hand, since no change signal has run yet; it hides the unused fields and sets
    // shownType for the first conversion.
    updateCoordinateFields();
}

// Each row is converted on its own through a number, so one unreadable row does not hold back the
// other. Changing 12.5 from type 0 to type 2 gives 12 degrees and 30 minutes.
void PoiInfoEntry::convertEntries(int fromType, int toType) {
    if (fromType < 0 || fromType > 2 || toType < 0 || toType > 2 || fromType == toType) return;
    for (auto [row, isLatitude] : {std::pair{latitude, true}, std::pair{longitude, false}}) {
        double value = 0;
        QString error;
        // A row left empty or half typed stays as it is.
        if (parseCoordinate(*row, fromType, isLatitude, value, error)) writeCoordinate(*row, toType, value);
    }
}

void PoiInfoEntry::writeCoordinate(CoordinateEntryRow& row, int type, double value) {
    if (!std::isfinite(value) || type < 0 || type > 2) return;
    // The side buttons carry the sign for types 1 and 2. Type 0 hides them and keeps a minus sign
    // in the degree text, where parseCoordinate reads it.
    const bool negative = value < 0;
    (negative ? row.second : row.first)->setChecked(true);
    // Trailing zeros of the decimals are left out.
    auto number = [](double v, int decimals) {
        // For example 12.5 with six decimals becomes "12.500000" and then "12.5", and 10 becomes
        // "10" because the bare point is dropped too.
        QString text = QString::number(v, 'f', decimals);
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0'))) text.chop(1);
            if (text.endsWith(QLatin1Char('.'))) text.chop(1);
        }
        return text;
    };
    if (type == 0) {
        row.degrees->setText(number(value, 6));
        row.minutes->clear();
        row.seconds->clear();
        return;
    }
    // Degrees and minutes to 1/10000 of a minute, or degrees, minutes and
    // seconds to 1/100 of a second, rounded as a whole.
    const bool withSeconds = type == 1;
    const int decimals = withSeconds ? 2 : 4;
    const std::optional<SexagesimalParts> parts = splitDegrees(value, withSeconds, decimals);
    if (!parts) return;
    // The last field comes as a whole number of its smallest step: 305000 units at four decimals
    // are 30.5 minutes, and 1234 units at two decimals are 12.34 seconds.
    const double lastField = double(parts->lastFieldUnits) / std::pow(10.0, decimals);
    row.degrees->setText(QString::number(parts->degrees));
    if (withSeconds) {
        row.minutes->setText(QString::number(parts->minutes));
        row.seconds->setText(number(lastField, decimals));
    } else {
        row.minutes->setText(number(lastField, decimals));
        row.seconds->clear();
    }
}

// Type 0 shows the degree field alone, type 2 adds minutes and the side buttons, and type 1 shows
// everything. An index of -1, meaning no selection, changes nothing.
void PoiInfoEntry::updateCoordinateFields() {
    const int t = typeBox->currentIndex();
    if (t < 0 || t > 2) return;
    shownType = t;
    for (CoordinateEntryRow* row : {latitude, longitude}) {
        row->degrees->setVisible(true);
        row->degreeLabel->setVisible(true);
        row->minutes->setVisible(t != 0);
        row->minuteLabel->setVisible(t != 0);
        row->seconds->setVisible(t == 1);
        row->secondLabel->setVisible(t == 1);
        row->hemisphere->setVisible(t != 0);
    }
}

// Adds a message box to parseCoordinate, for use on saving; convertEntries calls parseCoordinate
// directly and so stays silent about half typed rows.
bool PoiInfoEntry::readCoordinate(CoordinateEntryRow& row, int type, bool isLatitude, double& value) {
    if (type < 0 || type > 2) return false;
    QString text;
    if (parseCoordinate(row, type, isLatitude, value, text)) return true;
    showMessageBox(QStringLiteral("Error Parsing Coordinates"), text, QStringLiteral("Ok"), parentWidget(), true);
    return false;
}

// Writes value only on success and text only when parsing fails, so a caller's value survives a
// refused row. Only the fields that belong to the type are read, and an exception from the text
// conversion ends here as false.
bool PoiInfoEntry::parseCoordinate(const CoordinateEntryRow& row, int type, bool isLatitude, double& value,
                                   QString& text) {
    if (type < 0 || type > 2) return false;
    // For types 1 and 2 the side goes to the conversion as 0 for N or E and 1 for S or W; type 0
    // ignores it.
    const int southOrWest = row.first->isChecked() ? 0 : 1;
    const QString prefix = type == 0 ? QStringLiteral("Error Parsing Degree:") : QStringLiteral("Error Parsing Coordinates:");
    try {
        double v = 0;
        if (type == 0) v = degreeStringToDouble(row.degrees->text(), isLatitude);
        else if (type == 1)
            v = degreeMinuteSecondStringToDouble(row.degrees->text(), row.minutes->text(), row.seconds->text(),
                                                 southOrWest, isLatitude);
        else v = degreeMinuteStringToDouble(row.degrees->text(), row.minutes->text(), southOrWest, isLatitude);
        // "nan" and "inf" read as numbers and pass every range test.
        if (!std::isfinite(v)) throw QovException(QStringLiteral("Coordinates must be finite numbers."));
        value = v;
        return true;
    } catch (const QovException& e) {
        // A number refused for its decimal comma comes with the way to type it.
        text = prefix + e.message() + decimalCommaAdviceForRefusal(e.message());
    } catch (...) {
        text = prefix;
    }
    return false;
}

// Checks latitude, longitude and name in that order and stops at the first one refused, so the
// user sees one message at a time.
void PoiInfoEntry::save() {
    const int t = typeBox->currentIndex();
    double lat = 0, lon = 0;
    if (!readCoordinate(*latitude, t, true, lat)) return;
    if (!readCoordinate(*longitude, t, false, lon)) return;
    warningFormatted("User entered:%f,%f", lat, lon);
    const QString text = name->text();
    if (text.isEmpty()) {
        emptyNameBox(parentWidget());
        return;
    }
    const QString icon = selectedIconName(*icons);
    // If the listener was a QObject and its tracked pointer is now null, it has been destroyed and
    // must not be called. A listener that is not a QObject cannot be tracked and has to outlive
    // the dialog.
    PoiInfoEnteredListener* target = listenerIsObject && !listenerObject ? nullptr : listener;
    close();
    // Longitude goes first here, unlike the order of reading above. This dialog has no altitude
    // field, so NaN is passed for unknown.
    if (target) target->onPoiInfoEntered(lon, lat, std::numeric_limits<double>::quiet_NaN(), text, icon);
}

// ----- PoiEntryPrefilled

PoiEntryPrefilled::PoiEntryPrefilled(QWidget* parent, double longitude, double latitude, double altitude,
                                     PoiInfoEnteredListener* listener)
    : QDialog(parent),
      lon(longitude),
      lat(latitude),
      alt(altitude),
      listener(listener),
      listenerObject(dynamic_cast<QObject*>(listener)),
      listenerIsObject(dynamic_cast<QObject*>(listener) != nullptr) {
    setUpDialog(*this, QStringLiteral("Enter WayPoint Name"), 0.5, 0.3);
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    const AppOptions& options = AppOptions::instance();
    // Counts the grid rows, since the altitude row is optional: the name lands in row 3 with an
    // altitude and in row 2 without one.
    int row = 0;
    auto addValue = [&](const QString& label, const QString& value) {
        grid->addWidget(boldLabel(label, this), row, 0);
        QLabel* shown = boldLabel(value, this);
        values << shown;
        grid->addWidget(shown, row, 1);
        ++row;
    };
    // The formatted texts are for display only; save passes on the numbers given to the
    // constructor, so rounding on screen does not change the stored point.
    addValue(QStringLiteral("Latitude"), options.formatLatitude(latitude));
    addValue(QStringLiteral("Longitude"), options.formatLongitude(longitude));
    if (!std::isnan(altitude)) addValue(QStringLiteral("Altitude"), options.formatElevationValue(altitude));
    grid->addWidget(boldLabel(QStringLiteral("Name"), this), row, 0);
    name = new QLineEdit(this);
    grid->addWidget(name, row++, 1);
    grid->addWidget(boldLabel(QStringLiteral("Icon"), this), row, 0);
    icons = makeWayPointIconBox(this);
    grid->addWidget(icons, row, 1);
    column->addStretch();
    addButtons(*this, *column, [this] { save(); });
}

void PoiEntryPrefilled::save() {
    const QString text = name->text();
    if (text.isEmpty()) {
        emptyNameBox(parentWidget());
        return;
    }
    const QString icon = selectedIconName(*icons);
    PoiInfoEnteredListener* target = listenerIsObject && !listenerObject ? nullptr : listener;
    // Everything the listener needs is copied to locals first, so no member is read after close()
    // has scheduled the dialog for deletion.
    const double longitude = lon, latitude = lat, altitude = alt;
    close();
    if (target) target->onPoiInfoEntered(longitude, latitude, altitude, text, icon);
}

} // namespace qov
