#pragma once

// The dialog in which the user sets up one NMEA connection of the settings:
// the GPS input (kind 0), the AIS and instrument input (kind 1) or the
// autopilot output (kind 2), as a serial port with its baud rate, a TCP or
// UDP link, or no connection. Saving stores the connection through the
// settings object, writes the options file and runs the follow-up action.
//
// The follow-up action runs through `GpsSettingsEnvironment::runFollowUp`,
// which the main window fills with its actions; the serial ports and the
// error boxes come from the environment too, so tests can list ports of their
// own and see the messages.

#include "engine/base/export.hpp"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QTableWidget;

namespace qov {
// The role a connection has (app/core/nmea_connection.hpp).
enum NmeaConnectionKind : int32_t;
} // namespace qov

namespace nmea {

// Follow-up actions run on the main window after a save that kept a connection.
enum GpsSettingsFollowUp {
    FollowUpNone = 0,
    FollowUpToggleAis = 1,
    FollowUpMyLocation = 2,
    FollowUpAutoFollow = 3,
    FollowUpRecord = 4,
    FollowUpAnchorAlarm = 5,
};

// Whether `text` names a serial device: an absolute path under /dev without
// "." or ".." steps (/dev/ttyUSB0, /dev/serial/by-id/...), or COM1 to COM256.
QOV_EXPORT bool isSerialDevicePath(const QString& text);

// One listed serial port.
struct SerialPortRow {
    QString systemLocation;
    QString description;
    QString manufacturer;
};

struct QOV_EXPORT GpsSettingsEnvironment {
    // The available serial ports in the system's order.
    std::function<std::vector<SerialPortRow>()> listSerialPorts;
    // A modal error box: title, message, the single button "Ok".
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showError;
    // Runs a follow-up action (never called with FollowUpNone).
    std::function<void(int followUp)> runFollowUp;
    // The serial-port module's list, QMessageBox and no follow-up runner.
    static GpsSettingsEnvironment standard();
};

class QOV_EXPORT GpsSettingsItem : public QDialog {
    Q_OBJECT
public:
    // The parent must not be null (the minimum size is taken from it).
    GpsSettingsItem(QWidget* parent, qov::NmeaConnectionKind kind, int followUp,
                    GpsSettingsEnvironment environment = GpsSettingsEnvironment::standard());

    // Validates the entries, stores them, writes the options file and
    // closes; on a refused entry shows the error and stays open.
    void onSave();

    // Widgets, for the tests.
    QComboBox* providerBox() const { return provider_; }
    QTableWidget* portTable() const { return portTable_; }
    QWidget* serialPanel() const { return serialPanel_; }
    QWidget* networkPanel() const { return networkPanel_; }
    QRadioButton* tcpButton() const { return tcp_; }
    QRadioButton* udpButton() const { return udp_; }
    QLineEdit* hostEdit() const { return hostEdit_; }
    QLineEdit* portEdit() const { return portEdit_; }
    QLineEdit* lostMinutesEdit() const { return lostEdit_; }
    QLineEdit* talkerEdit() const { return talkerEdit_; }
    const std::vector<QCheckBox*>& sentenceBoxes() const { return sentenceBoxes_; }
    QCheckBox* rawSpeedBox() const { return rawSpeed_; }
    QPushButton* acceptButton() const { return acceptButton_; }
    // A device path typed in (a port not plugged in yet, or not listed).
    QLineEdit* devicePathEdit() const { return devicePathEdit_; }
    QLineEdit* deviceBaudEdit() const { return deviceBaudEdit_; }

public slots:
    void providerSelectionChanged(int index);
    void networkConnectionTypeChanged(bool checked);

private:
    QHBoxLayout* makeLabeledEdit(const QString& label, const QString& text, QLineEdit*& edit, QLabel*& labelOut);
    void makeProviderRow(QVBoxLayout* layout);
    void makeSerialPanel(QVBoxLayout* layout);
    void makeNetworkPanel(QVBoxLayout* layout);
    void makeButtonBox(QVBoxLayout* layout);
    void fillSerialPortTable();
    bool saveSerialConnection();
    bool saveSerialPort(const QString& port, const QString& baudText);
    bool saveNetworkConnection();
    bool saveAisLostMinutes();
    void saveRawSpeed();
    bool saveAutoPilotOptions();
    void deleteConnection();
    void setConnection(int type, const QString& name, int number);
    void finish(bool deleted);
    void error(const QString& text);
    QString deviceWord() const;

    qov::NmeaConnectionKind kind_;
    int followUp_;
    GpsSettingsEnvironment env_;
    QComboBox* provider_ = nullptr;
    QWidget* serialPanel_ = nullptr;
    QTableWidget* portTable_ = nullptr;
    QWidget* networkPanel_ = nullptr;
    QRadioButton* tcp_ = nullptr;
    QRadioButton* udp_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QLabel* hostLabel_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLineEdit* lostEdit_ = nullptr;
    QLabel* lostLabel_ = nullptr;
    std::vector<SerialPortRow> ports_;
    QLineEdit* devicePathEdit_ = nullptr;
    QLabel* devicePathLabel_ = nullptr;
    QLineEdit* deviceBaudEdit_ = nullptr;
    QLabel* deviceBaudLabel_ = nullptr;
    QLineEdit* talkerEdit_ = nullptr;
    QLabel* talkerLabel_ = nullptr;
    std::vector<QCheckBox*> sentenceBoxes_;
    QCheckBox* rawSpeed_ = nullptr;
    QPushButton* acceptButton_ = nullptr;
};

// A talker id the outgoing sentences can carry: two of A-Z and 0-9.
QOV_EXPORT bool isValidTalkerId(const QString& text);

// When no GPS connection is set up: the error box titled "GPS Error", then a
// GPS settings dialog (kind 0) shown without waiting; true. Otherwise false.
QOV_EXPORT bool promptGpsSettingsIfProviderMissing(QWidget* parent, int followUp,
                                                   GpsSettingsEnvironment environment = GpsSettingsEnvironment::standard());

} // namespace nmea
