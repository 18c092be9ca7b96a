/*
 * Lets the user edit one saved NMEA connection (GPS, AIS or auto pilot, by kind_) held in
 * AppOptions. The constructor fills the widgets from the saved values and then shows the panel
 * that fits the chosen provider. Save goes through onSave(), which checks and stores the entries
 * of that provider, writes the settings to file and ends in finish(). A step that refuses an entry
 * shows its message and returns false, which leaves the dialog open. Ports, error messages and the
 * follow-up action are reached through GpsSettingsEnvironment.
 */
#include "app/nmeaui/gps_settings_item.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScroller>
#include <QSerialPortInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>

namespace nmea {

namespace {

// These three lists are indexed by the connection kind, so their order must follow the values of
// qov::NmeaConnectionKind. The code that reads them checks for 0 to 2 first.
const char* const kTitles[] = {"Gps Settings", "AIS Settings", "Auto Pilot Settings"};
const char* const kProviderLabels[] = {"Gps Provider Type", "AIS Provider Type", "NMEA Output/Auto Pilot Type"};
const char* const kDeviceWords[] = {"GPS", "AIS", "AutoPilot"};

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The type codes, as this dialog stores them: -1 no connection, 0 serial (name is the device,
// number the baud rate), 1 TCP, 2 UDP without a host, 3 UDP with a host, used for the auto pilot.
// For 1 to 3 the number is the port.
qov::NmeaConnectionSummary savedConnection(qov::NmeaConnectionKind kind) { return qov::AppOptions::instance().connectionSummary(kind); }

} // namespace

// The environment for normal use. It sets no runFollowUp, and finish() runs a follow-up only where
// the caller has supplied one.
GpsSettingsEnvironment GpsSettingsEnvironment::standard() {
    GpsSettingsEnvironment env;
    env.listSerialPorts = [] {
        std::vector<SerialPortRow> rows;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            rows.push_back({info.systemLocation(), info.description(), info.manufacturer()});
        return rows;
    };
    env.showError = [](QWidget* parent, const QString& title, const QString& text) {
        qov::showMessageBox(title, text, QStringLiteral("Ok"), parent, true);
    };
    return env;
}

// Takes exactly two characters from A to Z and 0 to 9. "GP" passes; "gp", "G" and letters of other
// scripts do not.
bool isValidTalkerId(const QString& text) {
    if (text.size() != 2) return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))) return false;
    }
    return true;
}

GpsSettingsItem::GpsSettingsItem(QWidget* parent, qov::NmeaConnectionKind kind, int followUp, GpsSettingsEnvironment environment)
    : QDialog(parent), kind_(kind), followUp_(followUp), env_(std::move(environment)) {
    qov::setUpScreenDialog(this, parent);
    if (kind_ >= 0 && kind_ <= 2) setWindowTitle(QString::fromLatin1(kTitles[kind_]));

    // The entries stand on a page that scrolls, the buttons below it: on a
    // small or scaled screen, where the dialog is shorter than its entries,
    // they keep their size and the page scrolls to them, instead of being
    // squeezed shut.
    auto* outer = new QVBoxLayout(this);
    // Made without a parent, because scroll->setWidget() below takes ownership of the page.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    makeProviderRow(layout);
    makeSerialPanel(layout);
    makeNetworkPanel(layout);

    qov::AppOptions& options = qov::AppOptions::instance();
    if (kind_ == qov::kGpsConnection) {
        rawSpeed_ = new QCheckBox(QStringLiteral("Use raw speed from sensor"), this);
        rawSpeed_->setChecked(options.useRawSpeedFromSensor());
        layout->addWidget(rawSpeed_);
    } else if (kind_ == qov::kAisConnection) {
        layout->addLayout(makeLabeledEdit(QStringLiteral("Mark Target Lost after(Min)"),
                                          QString::number(options.aisTargetLostMinutes(), 'g', 6), lostEdit_, lostLabel_));
    } else if (kind_ == qov::kAutoPilotConnection) {
        auto* block = new QVBoxLayout();
        block->addLayout(makeLabeledEdit(QStringLiteral("Talker ID"), options.nmeaTalkerId(), talkerEdit_, talkerLabel_));
        // The position in sentenceBoxes_ is the sentence's option index. saveAutoPilotOptions()
        // relies on it, so the boxes must be added in this order and none left out.
        for (int i = 0; i < 5; ++i) {
            auto* box = new QCheckBox(QStringLiteral("Enable ") + qov::AppOptions::autoPilotSentenceName(i), this);
            box->setChecked(options.autoPilotSentenceEnabled(i));
            block->addWidget(box);
            sentenceBoxes_.push_back(box);
        }
        layout->addLayout(block);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    qov::enableKineticScrolling(scroll);
    outer->addWidget(scroll);
    makeButtonBox(outer);

    // The combo box and the radio buttons got their first values before their signals were
    // connected, so both handlers are called by hand once. Without this, both panels would show at
    // the start. It must come after all panels are made, since the handlers use their widgets.
    providerSelectionChanged(provider_->currentIndex());
    networkConnectionTypeChanged(tcp_->isChecked());
}

// Hands the new edit and label back through the reference parameters, for the caller to keep in
// its members. The returned row has no parent yet, so the caller must add it to a layout.
QHBoxLayout* GpsSettingsItem::makeLabeledEdit(const QString& label, const QString& text, QLineEdit*& edit,
                                              QLabel*& labelOut) {
    auto* row = new QHBoxLayout();
    labelOut = boldLabel(label, this);
    edit = new QLineEdit(text, this);
    row->addWidget(labelOut);
    row->addWidget(edit);
    return row;
}

void GpsSettingsItem::makeProviderRow(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    row->addWidget(boldLabel(kind_ >= 0 && kind_ <= 2 ? QString::fromLatin1(kProviderLabels[kind_]) : QString(), this));
    provider_ = new QComboBox(this);
    provider_->addItems({QStringLiteral("Serial Port NMEA"), QStringLiteral("TCP/UDP NMEA "),
                         QStringLiteral("Delete Existing Settings")});
    const int type = savedConnection(kind_).type;
    // Serial (type 0) keeps choice 0, and the network types 1 to 3 give choice 1. With nothing
    // saved, GPS starts on the serial port and the other kinds on the network. "Delete Existing
    // Settings" is never preselected.
    int choice = 0;
    if (type == 1 || type == 2 || type == 3) choice = 1;
    else if (type == -1) choice = kind_ == qov::kGpsConnection ? 0 : 1;
    provider_->setCurrentIndex(choice);
    connect(provider_, qOverload<int>(&QComboBox::currentIndexChanged), this, &GpsSettingsItem::providerSelectionChanged);
    row->addWidget(provider_);
    layout->addLayout(row);
}

void GpsSettingsItem::makeSerialPanel(QVBoxLayout* layout) {
    serialPanel_ = new QWidget(this);
    auto* panel = new QVBoxLayout(serialPanel_);
    panel->addWidget(boldLabel(QStringLiteral("Select serial port corresponding to your ") + deviceWord(), serialPanel_));
    portTable_ = new QTableWidget(serialPanel_);
    QScroller::grabGesture(portTable_->viewport(), QScroller::TouchGesture);
    portTable_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    panel->addWidget(portTable_);
    // Must run before the search below, because it fills ports_.
    fillSerialPortTable();
    // A port that is not plugged in yet (a USB receiver comes as
    // /dev/ttyACM0 or /dev/ttyUSB0) is typed in; a saved port that is not
    // listed now starts there.
    const qov::NmeaConnectionSummary saved = savedConnection(kind_);
    bool savedListed = false;
    for (const SerialPortRow& row : ports_) savedListed = savedListed || row.systemLocation == saved.name;
    // Only a saved serial port missing from the table is put in the field. With /dev/ttyUSB0 at
    // 4800 saved and the receiver unplugged, the path and 4800 appear here; once it is listed, its
    // row is ticked instead and this field stays empty with 9600.
    const bool typed = saved.type == 0 && !savedListed && !saved.name.isEmpty();
    auto* row = makeLabeledEdit(QStringLiteral("Or type the device path"), typed ? saved.name : QString(),
                                devicePathEdit_, devicePathLabel_);
    devicePathEdit_->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    row->addLayout(makeLabeledEdit(QStringLiteral("BaudRate"), QString::number(typed ? saved.number : 9600),
                                   deviceBaudEdit_, deviceBaudLabel_));
    // The four widgets were made with the dialog as parent. Inside the panel they are hidden and
    // shown together with it.
    for (QWidget* w : {static_cast<QWidget*>(devicePathEdit_), static_cast<QWidget*>(devicePathLabel_),
                       static_cast<QWidget*>(deviceBaudEdit_), static_cast<QWidget*>(deviceBaudLabel_)})
        w->setParent(serialPanel_);
    panel->addLayout(row);
    layout->addWidget(serialPanel_);
}

void GpsSettingsItem::makeNetworkPanel(QVBoxLayout* layout) {
    const qov::NmeaConnectionSummary saved = savedConnection(kind_);
    networkPanel_ = new QWidget(this);
    auto* panel = new QVBoxLayout(networkPanel_);
    auto* group = new QGroupBox(tr("LINK TYPE"), networkPanel_);
    auto* radios = new QHBoxLayout(group);
    tcp_ = new QRadioButton(tr("TCP"), group);
    udp_ = new QRadioButton(tr("UDP"), group);
    // Both UDP types select the same button; networkConnectionTypeChanged() decides from kind_
    // whether a host is asked for. With nothing saved, TCP is selected.
    const bool udp = saved.type == 2 || saved.type == 3;
    tcp_->setChecked(!udp);
    udp_->setChecked(udp);
    radios->addWidget(tcp_);
    radios->addWidget(udp_);
    connect(tcp_, &QRadioButton::toggled, this, &GpsSettingsItem::networkConnectionTypeChanged);
    connect(udp_, &QRadioButton::toggled, this, &GpsSettingsItem::networkConnectionTypeChanged);
    panel->addWidget(group);
    panel->addStretch();
    // Type 2 has no host, so the field starts empty for it. A stored number of -1 means no port
    // and is not shown.
    const QString host = saved.type == 1 || saved.type == 3 ? saved.name : QString();
    const QString port = (saved.type >= 1 && saved.type <= 3 && saved.number != -1) ? QString::number(saved.number)
                                                                                     : QString();
    panel->addLayout(makeLabeledEdit(QStringLiteral("Host"), host, hostEdit_, hostLabel_));
    panel->addLayout(makeLabeledEdit(QStringLiteral("Port"), port, portEdit_, portLabel_));
    // The rows were made with the dialog as parent; the panel owns them.
    for (QWidget* w : {static_cast<QWidget*>(hostLabel_), static_cast<QWidget*>(hostEdit_),
                       static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(portEdit_)})
        w->setParent(networkPanel_);
    layout->addWidget(networkPanel_);
}

void GpsSettingsItem::makeButtonBox(QVBoxLayout* layout) {
    auto* box = new QDialogButtonBox(this);
    if (followUp_ == FollowUpToggleAis)
        acceptButton_ = box->addButton(QStringLiteral("Start NMEA/AIS"), QDialogButtonBox::AcceptRole);
    else
        acceptButton_ = box->addButton(QDialogButtonBox::Save);
    box->addButton(QDialogButtonBox::Cancel);
    // The button's click is handled here and the box's accepted signal is not used, so pressing it
    // does not close the dialog by itself: finish() does that after a successful save. Exceptions
    // are caught because they must not pass through Qt's event handling.
    connect(acceptButton_, &QPushButton::clicked, this, [this] {
        try {
            onSave();
        } catch (const std::exception& e) {
            qov::warningFormatted("GpsSettingsItem save failed: %s", e.what());
        }
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(box);
}

// Rebuilds ports_ and the table together: row r shows ports_[r], and saveSerialConnection() looks
// the port up by that row. Keep the table unsorted, and filter only before a port enters ports_,
// or the wrong device would be saved.
void GpsSettingsItem::fillSerialPortTable() {
    const qov::NmeaConnectionSummary saved = savedConnection(kind_);
    const QString savedPort = saved.type == 0 ? saved.name : QString();
    // Only the row of the saved port shows the saved baud rate; the other rows start at 9600.
    const int savedBaud = saved.type == 0 ? saved.number : 9600;

    ports_.clear();
    const std::vector<SerialPortRow> available = env_.listSerialPorts ? env_.listSerialPorts() : std::vector<SerialPortRow>();
    for (SerialPortRow row : available) {
        if (row.description.isEmpty()) row.description = QStringLiteral("N/A");
        if (row.manufacturer.isEmpty()) row.manufacturer = QStringLiteral("N/A");
        // Leaves out the incoming Bluetooth port of macOS. Both the description and the path must
        // match, so another Bluetooth port stays in the list.
        if (row.description == QLatin1String("incoming port - Bluetooth-Incoming-Port") &&
            (row.systemLocation == QLatin1String("/dev/tty.Bluetooth-Incoming-Port") ||
             row.systemLocation == QLatin1String("/dev/cu.Bluetooth-Incoming-Port")))
            continue;
        ports_.push_back(row);
    }

    // This removes the header items too, so the labels and their bold font are set again below.
    // The column count has to be set before the labels, or there would be no columns to take them.
    portTable_->clear();
    portTable_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    portTable_->setRowCount(int(ports_.size()));
    portTable_->setColumnCount(5);
    portTable_->setHorizontalHeaderLabels({QStringLiteral("Enable"), QStringLiteral("Port Name"),
                                           QStringLiteral("Manufacturer"), QStringLiteral("Description"),
                                           QStringLiteral("BaudRate")});
    for (int c = 0; c < 5; ++c) {
        QTableWidgetItem* header = portTable_->horizontalHeaderItem(c);
        QFont f = header->font();
        f.setBold(true);
        header->setFont(f);
    }
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (int r = 0; r < int(ports_.size()); ++r) {
        const SerialPortRow& port = ports_[size_t(r)];
        const bool isSaved = port.systemLocation == savedPort;
        auto* enable = new QTableWidgetItem();
        // Each row has its own check box and the table does not make them exclusive. That just one
        // is ticked is checked in saveSerialConnection().
        enable->setFlags(readOnly | Qt::ItemIsUserCheckable);
        enable->setCheckState(isSaved ? Qt::Checked : Qt::Unchecked);
        const QString texts[] = {port.systemLocation, port.manufacturer, port.description};
        portTable_->setItem(r, 0, enable);
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setFlags(readOnly);
            portTable_->setItem(r, c + 1, item);
        }
        auto* baud = new QTableWidgetItem(QString::number(isSaved ? savedBaud : 9600));
        // The only editable column. Its text is unchecked here and is parsed on saving.
        baud->setFlags(readOnly | Qt::ItemIsEditable);
        portTable_->setItem(r, 4, baud);
        for (int c = 0; c < 5; ++c)
            portTable_->item(r, c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    portTable_->resizeColumnToContents(0);
    portTable_->resizeColumnToContents(4);
    portTable_->resizeRowsToContents();
}

// The index is that of the entries added in makeProviderRow(): 0 serial, 1 network, 2 delete,
// where neither panel is needed. With another index, such as -1 for no selection, the panels stay
// as they are.
void GpsSettingsItem::providerSelectionChanged(int index) {
    if (index == 0) {
        serialPanel_->show();
        networkPanel_->hide();
    } else if (index == 1) {
        serialPanel_->hide();
        networkPanel_->show();
    } else if (index == 2) {
        serialPanel_->hide();
        networkPanel_->hide();
    }
}

// Connected to both radio buttons, so one switch can call it twice. It reads the buttons and not
// its argument, so both calls give the same result. TCP needs a host to connect to; UDP needs one
// only for the auto pilot, which sends to it. With neither button checked nothing changes.
void GpsSettingsItem::networkConnectionTypeChanged(bool) {
    bool showHost;
    if (tcp_->isChecked()) showHost = true;
    else if (udp_->isChecked()) showHost = kind_ == qov::kAutoPilotConnection;
    else return;
    hostLabel_->setVisible(showHost);
    hostEdit_->setVisible(showHost);
}

QString GpsSettingsItem::deviceWord() const {
    return kind_ >= 0 && kind_ <= 2 ? QString::fromLatin1(kDeviceWords[kind_]) : QString();
}

void GpsSettingsItem::error(const QString& text) {
    if (env_.showError) env_.showError(this, QStringLiteral("Error"), text);
}

// Changes the settings in memory only; they reach the file through trySave() in onSave().
void GpsSettingsItem::setConnection(int type, const QString& name, int number) {
    qov::AppOptions::instance().setNmeaConnection(kind_, type, name, number);
}

void GpsSettingsItem::deleteConnection() { setConnection(-1, QString(), -1); }

void GpsSettingsItem::onSave() {
    bool deleted = false;
    // The cases follow the order of the provider entries. Deleting reads none of the other fields,
    // so a wrong entry there cannot stop it. In the other two cases the step that fails has shown
    // its own message where one is due, and the return skips both the file and the follow-up.
    switch (provider_->currentIndex()) {
    case 2:
        deleteConnection();
        deleted = true;
        break;
    case 1:
        if (!saveNetworkConnection() || !saveAutoPilotOptions()) return;
        break;
    case 0:
        if (!saveSerialConnection() || !saveAutoPilotOptions()) return;
        break;
    default:
        return;
    }
    QString why;
    if (!qov::AppOptions::instance().trySave(&why)) {
        // The values stay in the settings; the dialog stays open so the user
        // knows they did not reach the file.
        error(QStringLiteral("The settings could not be saved: ") + why);
        return;
    }
    finish(deleted);
}

void GpsSettingsItem::finish(bool deleted) {
    // A follow-up needs the connection just saved, so it is skipped after a deletion. It is also
    // skipped when the dialog was opened without one.
    if (followUp_ != FollowUpNone && !deleted && env_.runFollowUp) env_.runFollowUp(followUp_);
    close();
}

// Accepts COM1 to COM256 in upper or lower case, or a path below /dev/ of at most 255 characters.
// "com3" and "/dev/serial/by-id/usb-1" pass; "COM0", "COM257" and "ttyUSB0" do not. It judges the
// text only and does not look whether the device exists.
bool isSerialDevicePath(const QString& text) {
    static const QRegularExpression windowsPort(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = windowsPort.match(text);
    if (com.hasMatch()) return com.captured(1).toInt() <= 256;
    if (!text.startsWith(QLatin1String("/dev/")) || text.size() > 255) return false;
    // The text after "/dev/" is checked step by step. "/dev/" alone gives one empty step and is
    // refused, as is a doubled or trailing slash. Refusing "." and ".." keeps a path such as
    // "/dev/../tmp/x" from leading out of /dev.
    const QStringList steps = text.mid(5).split(QLatin1Char('/'));
    for (const QString& step : steps) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..")) return false;
        // isLetterOrNumber() is true for letters of any script, so the limit of 127 is needed to
        // keep the names to ASCII.
        for (QChar c : step)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
                  c == QLatin1Char(':')) || c.unicode() > 127)
                return false;
    }
    return true;
}

// The port comes either from the typed path or from one ticked row. Both at once are refused,
// since it would be unclear which is meant; so a user who ticks a row must first clear a path that
// was filled in from the settings.
bool GpsSettingsItem::saveSerialConnection() {
    std::vector<int> checked;
    for (int r = 0; r < portTable_->rowCount(); ++r)
        if (portTable_->item(r, 0) && portTable_->item(r, 0)->checkState() == Qt::Checked) checked.push_back(r);
    const QString typedPath = devicePathEdit_ ? devicePathEdit_->text().trimmed() : QString();
    if (!typedPath.isEmpty()) {
        if (!checked.empty()) {
            error(QStringLiteral("Please select exactly one Serial Port to which ") + deviceWord() +
                  QStringLiteral(" is sending data."));
            return false;
        }
        if (!isSerialDevicePath(typedPath)) {
            error(QStringLiteral("The serial port must be a device path such as /dev/ttyUSB0: ") + typedPath);
            return false;
        }
        return saveSerialPort(typedPath, deviceBaudEdit_->text().trimmed());
    }
    if (checked.empty()) {
        error(QStringLiteral("Please select the Serial Port to which ") + deviceWord() + QStringLiteral(" is sending data."));
        return false;
    }
    if (checked.size() > 1) {
        error(QStringLiteral("Please select exactly one Serial Port to which ") + deviceWord() +
              QStringLiteral(" is sending data."));
        return false;
    }
    // Exactly one row is ticked at this point, so front() is valid.
    const int row = checked.front();
    return saveSerialPort(ports_[size_t(row)].systemLocation,
                          portTable_->item(row, 4) ? portTable_->item(row, 4)->text() : QString());
}

// The chosen or typed port with its baud rate, once the other entries are
// stored.
bool GpsSettingsItem::saveSerialPort(const QString& port, const QString& baudText) {
    // Does nothing except for AIS. Refused minutes end the save before the connection is touched.
    if (!saveAisLostMinutes()) return false;
    int baud = 0;
    try {
        // typedStringToInt() reports text that is no number by throwing; it is caught here so that
        // the user sees the text that was refused and the stored connection stays as it was.
        baud = qov::typedStringToInt(baudText);
    } catch (const qov::QovException&) {
        error(QStringLiteral("Baud rate needs to be a valid number.: ") + baudText);
        return false;
    }
    saveRawSpeed();
    setConnection(0, port, baud);
    return true;
}

bool GpsSettingsItem::saveNetworkConnection() {
    int type;
    // UDP is stored as 3 for the auto pilot, which needs a host to send to, and as 2 for the kinds
    // that receive and need only a port.
    if (tcp_->isChecked()) type = 1;
    else if (udp_->isChecked()) type = kind_ == qov::kAutoPilotConnection ? 3 : 2;
    else return false;
    const QString portText = portEdit_->text();
    if (portText.isEmpty()) {
        error(QStringLiteral("Port Number can not be empty. It must be a valid integer."));
        return false;
    }
    int port = -1;
    try {
        port = qov::typedStringToInt(portText);
    } catch (const qov::QovException&) {
        error(QStringLiteral("Port must be a valid integer."));
        return false;
    }
    // Only 1 to 65535 name a port; anything else would be stored and fail
    // when the reader starts.
    if (!isValidPort(port)) {
        error(QStringLiteral("Port must be a number from 1 to 65535."));
        return false;
    }
    // Stays empty for type 2, even if the hidden host field still holds text.
    QString host;
    if (type == 1 || type == 3) {
        // Blanks pasted round a name would make it one no lookup finds.
        host = hostEdit_->text().trimmed();
        if (host.isEmpty()) {
            error(QStringLiteral("Host Name can not be empty. It must be a valid IP address."));
            return false;
        }
    }
    if (!saveAisLostMinutes()) return false;
    saveRawSpeed();
    setConnection(type, host, port);
    return true;
}

bool GpsSettingsItem::saveAisLostMinutes() {
    // lostEdit_ is made only for the AIS dialog, so the other kinds must return before it is used.
    if (kind_ != qov::kAisConnection) return true;
    bool number = false;
    // C locale, digits of any script.
    const double minutes = qov::asciiDigitsText(lostEdit_->text().trimmed()).toDouble(&number);
    if (!number || !std::isfinite(minutes) || !(minutes > 0)) {
        error(QStringLiteral("Mark Target Lost after (minutes) must be a positive number."));
        return false;
    }
    qov::AppOptions::instance().setAisTargetLostMinutes(minutes);
    return true;
}

void GpsSettingsItem::saveRawSpeed() {
    // The check box is made only for GPS; for the other kinds the stored choice is left alone.
    if (rawSpeed_) qov::AppOptions::instance().setUseRawSpeedFromSensor(rawSpeed_->isChecked());
}

bool GpsSettingsItem::saveAutoPilotOptions() {
    // talkerEdit_ and the sentence boxes are made only for the auto pilot. For the other kinds
    // this returns true, so onSave() can call it for each of them.
    if (kind_ != qov::kAutoPilotConnection) return true;
    const QString talker = talkerEdit_->text();
    // A talker is written into every outgoing sentence: "," or "*" there
    // would break the sentence, so only letters and digits are taken.
    if (!isValidTalkerId(talker)) {
        error(QStringLiteral("Invalid Talker ID. It must be two characters long. E.g. EC or GP"));
        return false;
    }
    // Reached only with a valid talker, so a refused one leaves both the stored talker and the
    // sentence choices unchanged.
    qov::AppOptions& options = qov::AppOptions::instance();
    options.setNmeaTalkerId(talker);
    for (int i = 0; i < int(sentenceBoxes_.size()); ++i)
        options.setAutoPilotSentenceEnabled(i, sentenceBoxes_[size_t(i)]->isChecked());
    return true;
}

// Returns false when a GPS connection is saved and the caller can go on. Otherwise it reports the
// missing provider, opens the settings dialog and returns true. show() does not wait for the user,
// so on true the connection is still missing; what was to be done next is left to followUp, which
// the dialog runs after a successful save.
bool promptGpsSettingsIfProviderMissing(QWidget* parent, int followUp, GpsSettingsEnvironment environment) {
    if (qov::AppOptions::instance().gpsConnection().type != -1) return false;
    if (environment.showError)
        environment.showError(parent, QStringLiteral("GPS Error"),
                              QStringLiteral("GPS provider has not been setup. Please set it in settings and retry."));
    // The environment is moved into the dialog here, so its showError has to be used before this
    // line.
    auto* dialog = new GpsSettingsItem(parent, qov::kGpsConnection, followUp, std::move(environment));
    dialog->show();
    return true;
}

} // namespace nmea
