#pragma once

// The two dialogs that collect a new waypoint and hand it to a listener:
// PoiInfoEntry ("Enter Longitude Latitude") for a position typed in one of
// three notations with a name and an icon, and PoiEntryPrefilled ("Enter
// WayPoint Name") for a known position (under the pointer, or a GPS fix with
// its altitude) that asks only for a name and an icon.
//
// Both are window-modal, delete themselves when closed and are shown, not
// run: the result arrives through the listener, at most once, after the
// dialog has closed. A listener that is a Qt object and is gone by then is
// not called. Numbers that are not finite ("nan", "inf") are refused like
// any other bad coordinate. GUI thread only.

#include "engine/base/export.hpp"

#include <QDialog>
#include <QGridLayout>
#include <QPointer>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qov {

class QOV_EXPORT PoiInfoEnteredListener {
public:
    virtual ~PoiInfoEnteredListener();
    // Altitude NaN when there is none; an empty icon name is the default icon.
    virtual void onPoiInfoEntered(double longitude, double latitude, double altitude, QString name,
                                  QString iconName) = 0;
};

// One coordinate as degrees, minutes, seconds and a hemisphere choice.
class QOV_EXPORT CoordinateEntryRow : public QGridLayout {
    Q_OBJECT
public:
    // N/S for a latitude (N checked), E/W for a longitude (W checked); the
    // labels and buttons take the bold font of `fontSource`.
    CoordinateEntryRow(bool isLatitude, const QLabel& fontSource);

    QLineEdit* degrees;
    QLabel* degreeLabel;
    QLineEdit* minutes;
    QLabel* minuteLabel;
    QLineEdit* seconds;
    QLabel* secondLabel;
    QGroupBox* hemisphere;
    QRadioButton* first;  // N or E
    QRadioButton* second; // S or W
};

// The icon chooser of both dialogs: one entry per waypoint icon, the
// default first.
QOV_EXPORT QComboBox* makeWayPointIconBox(QWidget* parent);
// The image name of the chosen icon; empty for the default icon or when
// nothing is chosen.
QOV_EXPORT QString selectedIconName(const QComboBox& box);

class QOV_EXPORT PoiInfoEntry : public QDialog {
    Q_OBJECT
public:
    PoiInfoEntry(QWidget* parent, PoiInfoEnteredListener* listener);

    // Shows the fields of the chosen notation.
    void updateCoordinateFields();
    // Parses one row in notation t; shows the error box and returns false
    // when the text is not a coordinate.
    bool readCoordinate(CoordinateEntryRow& row, int type, bool isLatitude, double& value);
    // The same without the box; the parser's message in `error`.
    static bool parseCoordinate(const CoordinateEntryRow& row, int type, bool isLatitude, double& value,
                                QString& error);
    // Writes `value` into the row in notation t (hemisphere by its sign).
    static void writeCoordinate(CoordinateEntryRow& row, int type, double value);
    void save();

    QComboBox* coordinateTypeBox() const { return typeBox; }
    CoordinateEntryRow* latitudeRow() const { return latitude; }
    CoordinateEntryRow* longitudeRow() const { return longitude; }
    QLineEdit* nameEdit() const { return name; }
    QComboBox* iconBox() const { return icons; }

private:
    // A new notation takes over what was typed in the old one, converted.
    void convertEntries(int fromType, int toType);

    QComboBox* typeBox;
    int shownType = -1;
    CoordinateEntryRow* latitude;
    CoordinateEntryRow* longitude;
    QLineEdit* name;
    QComboBox* icons;
    PoiInfoEnteredListener* listener;
    QPointer<QObject> listenerObject;
    bool listenerIsObject;
};

class QOV_EXPORT PoiEntryPrefilled : public QDialog {
    Q_OBJECT
public:
    PoiEntryPrefilled(QWidget* parent, double longitude, double latitude, double altitude,
                      PoiInfoEnteredListener* listener);

    void save();

    QLineEdit* nameEdit() const { return name; }
    QComboBox* iconBox() const { return icons; }
    // The value labels, top to bottom (latitude, longitude, altitude if any).
    QList<QLabel*> valueLabels() const { return values; }

private:
    double lon;
    double lat;
    double alt;
    PoiInfoEnteredListener* listener;
    QPointer<QObject> listenerObject;
    bool listenerIsObject;
    QLineEdit* name;
    QComboBox* icons;
    QList<QLabel*> values;
};

} // namespace qov
