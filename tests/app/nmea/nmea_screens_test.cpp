// The connection settings dialog, the AIS target details dialog and the
// instrument read-outs, driven as a user would under the offscreen platform.

#include "app/nmeaui/ais_target_details_dialog.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/nmeaui/nmea_instrument_readouts.hpp"
#include "app/nmea/nmea_tracking.hpp"

#include "ais_test_encoder.hpp"
#include "app/core/nmea_connection.hpp"
#include "app/core/storage_root.hpp"
#include "nmea_options_scope.hpp"
#include "tests/support/qt_test_helpers.hpp"
#include "tests/support/window_pixels.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace nmea;

namespace {

QApplication& widgetsApp() { return qovtest::widgetsApp("nmea_screens_test"); }

// The application exists before any widget of a fixture is made.
struct AppFirst {
    // As the first base of each fixture this runs before members such as the parent widget are
    // built. SetUp() would be too late: it runs after them, and a QWidget made without a
    // QApplication aborts the process.
    AppFirst() { widgetsApp(); }
};

// One storage root for the process: the options file of every save lands there.
const QString& storageFolder() {
    // Removed with its files when the process ends.
    static QTemporaryDir dir;
    // The lambda runs on the first call only, so the device context is prepared once however many
    // tests ask for the folder. It uses dir, which therefore has to be declared before it.
    static const QString path = [] {
        qov::prepareDeviceContext(dir.path());
        return dir.path();
    }();
    return path;
}

// QDir::filePath() only joins the names and creates no folder. The callers here ignore what save()
// returns, so a missing folder costs the picture and not the test.
QString outputPng(const QString& name) {
    const QString dir = qEnvironmentVariableIsSet("QOV_TEST_OUTPUT_DIR") ? qEnvironmentVariable("QOV_TEST_OUTPUT_DIR")
                                                                          : QDir::tempPath();
    return QDir(dir).filePath(name);
}

// A pseudo-terminal pair: the slave's name is what a serial port list shows.
struct PtyPair {
    int master = -1;
    QString slaveName;
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave has to be granted and unlocked before it can be used, so its name is asked for
        // last. If a step fails the name stays empty, which the tests check before they go on.
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slaveName = QString::fromLocal8Bit(ptsname(master));
    }
    ~PtyPair() {
        if (master >= 0) ::close(master);
    }
};

// Stands in for what surrounds the dialog: the port list, the error box and the follow-up action
// come from env and end in plain vectors. The scope member clears the stored connections before
// and after each test.
struct SettingsDialogTest : AppFirst, ::testing::Test {
    void SetUp() override {
        widgetsApp();
        storageFolder();
        parent.resize(800, 600);
        // Reads ports at the time of the call, so a test can assign another list between two
        // open() calls and the next dialog shows it without a change to env.
        env.listSerialPorts = [this] { return ports; };
        // Errors are collected as "title | text" instead of shown, since a modal box would hold up
        // onSave() with nobody there to answer it.
        env.showError = [this](QWidget*, const QString& title, const QString& text) {
            errors.push_back((title + " | " + text).toStdString());
        };
        env.runFollowUp = [this](int f) { followUps.push_back(f); };
        // Removed after storageFolder() has prepared the storage root, so that fileWritten() tells
        // about saves made by this test and not by an earlier one.
        QFile::remove(qov::AppOptions::instance().optionsFilePath());
    }
    void TearDown() override { scope.reset(); }

    // The kind is 0 for GPS, 1 for AIS and 2 for the autopilot. The dialog deletes itself on
    // close, so the returned pointer must not be used once a save was accepted or close() was
    // called and events ran; the dialog member turns null by itself and follows only the latest
    // dialog opened here.
    GpsSettingsItem* open(int kind, int followUp = 0) {
        auto* d = new GpsSettingsItem(&parent, qov::NmeaConnectionKind(kind), followUp, env);
        d->show();
        dialog = d;
        return d;
    }
    static void check(QTableWidget* t, int row, bool on) {
        t->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // A type of -1 in the summary means that no connection is stored for that kind; the tests use
    // it to prove that a refused save changed nothing.
    static qov::NmeaConnectionSummary stored(int kind) { return qov::AppOptions::instance().connectionSummary(kind); }
    static bool fileWritten() { return QFile::exists(qov::AppOptions::instance().optionsFilePath()); }

    nmeatest::NmeaOptionsScope scope;
    QWidget parent;
    std::vector<SerialPortRow> ports{{"/dev/ttyUSB0", "FT232R USB UART", "FTDI"}, {"/dev/ttyS0", "", ""}};
    GpsSettingsEnvironment env;
    std::vector<std::string> errors;
    std::vector<int> followUps;
    QPointer<GpsSettingsItem> dialog;
};

TEST_F(SettingsDialogTest, OpensWithTheSavedConnection) {
    struct Case {
        int kind;
        nmea::NmeaConnectionSummary saved;
        // Index in the provider box: 0 shows the serial panel, 1 the network panel, and 2, used in
        // a later test, shows neither and removes the connection on saving.
        int provider;
        bool tcp, udp;
        const char* host;
        const char* port;
        bool hostVisible;
        const char* title;
    };
    // With nothing saved, AIS starts on the network panel and GPS on the serial one, both with TCP
    // chosen. Types 0 to 3 are serial, TCP, UDP listening and UDP sending; only listening hides
    // the host. In the last row the device path and baud rate must not turn up in the host and
    // port fields.
    const Case cases[] = {
        {1, {}, 1, true, false, "", "", true, "AIS Settings"},
        {0, {}, 0, true, false, "", "", true, "Gps Settings"},
        {0, {2, "", 10110}, 1, false, true, "", "10110", false, "Gps Settings"},
        {1, {2, "", 10110}, 1, false, true, "", "10110", false, "AIS Settings"},
        {2, {3, "10.0.0.5", 2000}, 1, false, true, "10.0.0.5", "2000", true, "Auto Pilot Settings"},
        {1, {1, "192.168.1.7", 10110}, 1, true, false, "192.168.1.7", "10110", true, "AIS Settings"},
        {0, {0, "/dev/ttyUSB0", 4800}, 0, true, false, "", "", true, "Gps Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " type " + std::to_string(c.saved.type));
        scope.reset();
        // An empty summary has type -1, so those rows skip the setters and open the dialog on the
        // options just as scope.reset() left them.
        if (c.saved.type != -1) {
            if (c.kind == 0) scope.setGps(c.saved);
            else if (c.kind == 1) scope.setAis(c.saved);
            else scope.setAutoPilot(c.saved);
        }
        GpsSettingsItem* d = open(c.kind);
        EXPECT_EQ(d->windowTitle().toStdString(), c.title);
        EXPECT_EQ(d->providerBox()->currentIndex(), c.provider);
        EXPECT_EQ(d->serialPanel()->isVisible(), c.provider == 0);
        EXPECT_EQ(d->networkPanel()->isVisible(), c.provider == 1);
        EXPECT_EQ(d->tcpButton()->isChecked(), c.tcp);
        EXPECT_EQ(d->udpButton()->isChecked(), c.udp);
        EXPECT_EQ(d->hostEdit()->text().toStdString(), c.host);
        EXPECT_EQ(d->portEdit()->text().toStdString(), c.port);
        // Asks isHidden() and not isVisible(), because the whole network panel may be hidden. For
        // a GPS with nothing saved the serial panel is in front: the host field is then not
        // visible, yet not hidden itself, and hostVisible is true.
        EXPECT_EQ(!d->hostEdit()->isHidden(), c.hostVisible);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
        d->close();
    }
}

TEST_F(SettingsDialogTest, PortTableListsPortsAndMarksTheSavedOne) {
    PtyPair pty;
    ASSERT_FALSE(pty.slaveName.isEmpty());
    // A SerialPortRow holds name, description and manufacturer in that order, while the table
    // shows the manufacturer before the description. The row of the pseudo-terminal has neither,
    // and both cells must read N/A.
    ports = {{"/dev/tty.Bluetooth-Incoming-Port", "incoming port - Bluetooth-Incoming-Port", "Apple"},
             {pty.slaveName, "", ""},
             {"/dev/ttyUSB0", "FT232R USB UART", "FTDI"}};
    // The saved rate belongs to the saved port alone: its row must show 38400, and the other one
    // the 9600 it starts with.
    scope.setGps({0, "/dev/ttyUSB0", 38400});
    GpsSettingsItem* d = open(0);
    QTableWidget* t = d->portTable();
    ASSERT_EQ(t->rowCount(), 2); // the Bluetooth incoming port is left out
    ASSERT_EQ(t->columnCount(), 5);
    const char* headers[] = {"Enable", "Port Name", "Manufacturer", "Description", "BaudRate"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(t->horizontalHeaderItem(c)->text().toStdString(), headers[c]);
        EXPECT_TRUE(t->horizontalHeaderItem(c)->font().bold());
    }
    // Expected texts of columns 1 to 4. Column 0 holds only the check box, hence the c - 1 when
    // the cells are compared below.
    const std::vector<std::vector<std::string>> rows = {
        {pty.slaveName.toStdString(), "N/A", "N/A", "9600"}, {"/dev/ttyUSB0", "FTDI", "FT232R USB UART", "38400"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c < 5; ++c) EXPECT_EQ(t->item(r, c)->text().toStdString(), rows[size_t(r)][size_t(c - 1)]);
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(t->item(1, 0)->checkState(), Qt::Checked);
    // Of the text cells looked at here, the baud rate can be edited and the port name cannot, as
    // the name has to stay the one the system listed.
    EXPECT_TRUE(t->item(1, 4)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(t->item(1, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(t->item(1, 0)->flags() & Qt::ItemIsUserCheckable);
    d->grab().save(outputPng(QStringLiteral("nmea_gps_settings_serial.png")));
    d->close();
}

TEST_F(SettingsDialogTest, ATypedDevicePathIsStoredAndAnUnlistedSavedPortStartsThere) {
    // No port listed: a USB receiver plugged in later is typed in.
    ports = {};
    GpsSettingsItem* d = open(0);
    ASSERT_NE(d->devicePathEdit(), nullptr);
    EXPECT_TRUE(d->devicePathEdit()->text().isEmpty());
    struct Case {
        const char* path;
        const char* error; // empty: stored
    };
    // The refused paths leave /dev through "..", name no folder, or hold a blank. All go through
    // the same dialog, which stays open after a refusal; the good path has to be last, because an
    // accepted save closes the dialog and d could no longer be used.
    const Case cases[] = {
        // Refused ones first, then a good one.
        {"/dev/../etc/passwd", "The serial port must be a device path such as /dev/ttyUSB0: /dev/../etc/passwd"},
        {"ttyACM0", "The serial port must be a device path such as /dev/ttyUSB0: ttyACM0"},
        {"/dev/tty USB0", "The serial port must be a device path such as /dev/ttyUSB0: /dev/tty USB0"},
        {"/dev/ttyACM0", ""},
    };
    for (const Case& c : cases) {
        errors.clear();
        d->devicePathEdit()->setText(QString::fromUtf8(c.path));
        d->deviceBaudEdit()->setText(QStringLiteral("4800"));
        d->onSave();
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.path;
            EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
            EXPECT_EQ(stored(qov::kGpsConnection).type, -1) << c.path;
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
    // For a serial connection the summary's name is the device path and its number the baud rate;
    // for a network connection the same two fields hold host and port.
    const auto s = stored(qov::kGpsConnection);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.name, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(s.number, 4800);

    // Opened again while that port is still not there: it starts typed in.
    ports = {{"/dev/ttyS0", "16550A", ""}};
    GpsSettingsItem* again = open(0);
    EXPECT_EQ(again->devicePathEdit()->text(), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(again->deviceBaudEdit()->text(), QStringLiteral("4800"));
    // A listed port checked as well is one too many.
    check(again->portTable(), 0, true);
    errors.clear();
    again->onSave();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("Please select exactly one Serial Port"), std::string::npos) << errors.front();
    again->close();
}

TEST_F(SettingsDialogTest, SerialChoiceIsStoredWrittenAndReadBack) {
    PtyPair pty;
    ASSERT_FALSE(pty.slaveName.isEmpty());
    ports = {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI"}, {pty.slaveName, "pseudo terminal", ""}};
    // Starts from a stored TCP connection, so the dialog opens on the network panel and the save
    // has to replace one type with another, not just fill an empty slot.
    scope.setAis({1, "10.1.1.1", 10110});
    GpsSettingsItem* d = open(1);
    d->providerBox()->setCurrentIndex(0);
    EXPECT_TRUE(d->serialPanel()->isVisible());
    check(d->portTable(), 1, true);
    d->portTable()->item(1, 4)->setText("4800");
    d->lostMinutesEdit()->setText("7.5");
    // Clicks the button where other tests call onSave() directly, so this is also the check that
    // the button is connected to the save.
    QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Deletion on close waits for the event loop. Right after an accepted save the dialog may
    // therefore still exist but be hidden, or be gone already, and both count as closed.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    const auto s = stored(qov::kAisConnection);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.name, pty.slaveName);
    EXPECT_EQ(s.number, 4800);
    EXPECT_DOUBLE_EQ(qov::AppOptions::instance().aisTargetLostMinutes(), 7.5);
    // The file holds it: a fresh settings object reads the same connection.
    ASSERT_TRUE(fileWritten());
    qov::AppOptions reread;
    const auto r = reread.connectionSummary(qov::kAisConnection);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.name, pty.slaveName);
    EXPECT_EQ(r.number, 4800);
    EXPECT_DOUBLE_EQ(reread.aisTargetLostMinutes(), 7.5);
    // The dialog was opened with follow-up 0, so even an accepted save must run none.
    EXPECT_TRUE(followUps.empty());
}

TEST_F(SettingsDialogTest, RefusedSerialEntriesKeepTheDialogOpen) {
    struct Case {
        std::vector<int> checked;
        const char* baud;
        const char* error;
    };
    // The first two rows carry a valid baud rate, so that only the number of ticked ports can be
    // refused; the last two tick exactly one port, so that only the rate can be.
    const Case cases[] = {
        {{}, "9600", "Error | Please select the Serial Port to which GPS is sending data."},
        {{0, 1}, "9600", "Error | Please select exactly one Serial Port to which GPS is sending data."},
        {{1}, "abc", "Error | Baud rate needs to be a valid number.: abc"},
        {{1}, "", "Error | Baud rate needs to be a valid number.: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        errors.clear();
        scope.reset();
        GpsSettingsItem* d = open(0);
        for (int r : c.checked) check(d->portTable(), r, true);
        // The rate always goes into row 1, the row ticked in the baud rate cases. In the case with
        // no tick it is there but belongs to no chosen port.
        d->portTable()->item(1, 4)->setText(c.baud);
        d->onSave();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
        EXPECT_FALSE(dialog.isNull());
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(stored(qov::kGpsConnection).type, -1);
        // SetUp() removed the file once for the whole loop. This therefore also shows that
        // scope.reset() writes no file: the options change in memory, and the file appears only
        // with an accepted save.
        EXPECT_FALSE(fileWritten());
        d->close();
    }
}

TEST_F(SettingsDialogTest, NetworkEntries) {
    struct Case {
        int kind;
        bool udp;
        const char* host;
        const char* port;
        const char* error; // empty: accepted
        // Type expected in the options after an accepted save: 1 for TCP, 2 for UDP listening, 3
        // for UDP sending. Refused rows leave it at 0, where it is not looked at, since they must
        // read back -1.
        int type;
        const char* name = nullptr; // stored as the host when it differs from it
    };
    // Ports are tried on both sides of each limit: 0 and 65536 are refused, 1 and 65535 accepted.
    // "-1" is a valid integer and gets the range message, while "x1" gets the one for text that is
    // no integer. A host of blanks counts as empty.
    const Case cases[] = {
        {1, false, "10.0.0.2", "", "Error | Port Number can not be empty. It must be a valid integer.", 0},
        {1, false, "10.0.0.2", "-1", "Error | Port must be a number from 1 to 65535.", 0},
        {1, false, "10.0.0.2", "x1", "Error | Port must be a valid integer.", 0},
        {1, false, "10.0.0.2", "0", "Error | Port must be a number from 1 to 65535.", 0},
        {1, false, "10.0.0.2", "65536", "Error | Port must be a number from 1 to 65535.", 0},
        {1, false, "", "10110", "Error | Host Name can not be empty. It must be a valid IP address.", 0},
        {2, true, "", "2000", "Error | Host Name can not be empty. It must be a valid IP address.", 0},
        {1, false, "   ", "10110", "Error | Host Name can not be empty. It must be a valid IP address.", 0},
        // Blanks pasted round a name would make it a name no lookup finds.
        {1, false, " plotter.local ", "10110", "", 1, "plotter.local"},
        {2, true, "\t10.0.0.9 ", "2000", "", 3, "10.0.0.9"},
        {1, false, "10.0.0.2", "65535", "", 1},
        {1, false, "10.0.0.2", "1", "", 1},
        {0, true, "ignored", "10110", "", 2},
        {2, true, "10.0.0.9", "2000", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.host + ":" + c.port);
        errors.clear();
        scope.reset();
        // Removed for each row, as the file of an earlier accepted row would otherwise make
        // fileWritten() true for a save that wrote nothing.
        QFile::remove(qov::AppOptions::instance().optionsFilePath());
        GpsSettingsItem* d = open(c.kind);
        // Chosen explicitly because a GPS dialog with nothing saved opens on the serial panel, and
        // the host and port would then not be part of the save.
        d->providerBox()->setCurrentIndex(1);
        (c.udp ? d->udpButton() : d->tcpButton())->setChecked(true);
        d->hostEdit()->setText(c.host);
        d->portEdit()->setText(c.port);
        d->onSave();
        const auto s = stored(c.kind);
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
            EXPECT_FALSE(dialog.isNull());
            EXPECT_EQ(s.type, -1);
            if (!dialog.isNull()) d->close();
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_EQ(s.type, c.type);
            // A listening UDP connection stores no host, so the word "ignored" typed in its row
            // must come back as an empty name. Otherwise the trimmed name is expected where the
            // row gives one, for example plotter.local, and else the host as typed.
            EXPECT_EQ(s.name.toStdString(), c.type == 2 ? "" : c.name ? c.name : c.host);
            EXPECT_EQ(s.number, QString(c.port).toInt());
            EXPECT_TRUE(fileWritten());
        }
    }
}

TEST_F(SettingsDialogTest, TalkerIdTakesOnlyTwoLettersOrDigits) {
    struct Case {
        const char* talker;
        bool accepted;
    };
    // Wrong lengths, a lower case letter, and characters with a meaning of their own in a sentence
    // are refused: a comma separates fields and an asterisk starts the checksum. Digits are
    // allowed, as in I9.
    const Case cases[] = {{"E", false}, {"ECX", false}, {"", false}, {"E,", false}, {"*P", false},
                          {"e1", false}, {"GP", true},   {"I9", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.talker);
        errors.clear();
        scope.reset();
        // scope.reset() covers neither the talker ID nor the sentence choices. Without these two
        // calls the I9 row would open with the GP stored by the row before it, and the check for
        // EC would fail.
        qov::AppOptions::instance().setNmeaTalkerId(QStringLiteral("EC"));
        qov::AppOptions::instance().resetAutoPilotSentences();
        GpsSettingsItem* d = open(2);
        ASSERT_EQ(d->sentenceBoxes().size(), 5u);
        EXPECT_EQ(d->sentenceBoxes()[4]->text().toStdString(), "Enable BWC");
        EXPECT_EQ(d->talkerEdit()->text().toStdString(), "EC");
        d->providerBox()->setCurrentIndex(1);
        d->hostEdit()->setText("127.0.0.1");
        d->portEdit()->setText("2947");
        d->talkerEdit()->setText(c.talker);
        // Turns off a sentence that is on by default and turns on one that is off by default.
        // Either change would show if a save refused for its talker ID had stored the sentences
        // all the same.
        d->sentenceBoxes()[0]->setChecked(false);
        d->sentenceBoxes()[4]->setChecked(true);
        d->onSave();
        qov::AppOptions& o = qov::AppOptions::instance();
        if (c.accepted) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(o.nmeaTalkerId().toStdString(), c.talker);
            EXPECT_FALSE(o.autoPilotSentenceEnabled(0));
            EXPECT_TRUE(o.autoPilotSentenceEnabled(4));
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "Error | Invalid Talker ID. It must be two characters long. E.g. EC or GP");
            EXPECT_EQ(o.nmeaTalkerId().toStdString(), "EC");
            // A refused save is all or nothing: with a bad talker ID the two box changes made
            // above must not reach the options either.
            EXPECT_TRUE(o.autoPilotSentenceEnabled(0));
            EXPECT_FALSE(o.autoPilotSentenceEnabled(4));
            d->close();
        }
    }
}

TEST_F(SettingsDialogTest, LostMinutesMustBeAPositiveNumber) {
    // Neither text nor a time that cannot be is stored, and each is told.
    for (const char* text : {"abc", "-3", "0", "inf"}) {
        SCOPED_TRACE(text);
        errors.clear();
        GpsSettingsItem* d = open(1);
        EXPECT_EQ(d->lostMinutesEdit()->text().toStdString(), "5");
        // Host and port are valid, so the lost time is the only entry that can be refused and
        // exactly one error is expected.
        d->hostEdit()->setText("127.0.0.1");
        d->portEdit()->setText("10110");
        d->lostMinutesEdit()->setText(text);
        d->onSave();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Error | Mark Target Lost after (minutes) must be a positive number.");
        // The connection itself was filled in correctly, yet it must not be stored, because a bad
        // lost time refuses the whole save. The "inf" case matters as many number parsers accept
        // that text.
        EXPECT_EQ(stored(qov::kAisConnection).type, -1);
        EXPECT_EQ(qov::AppOptions::instance().aisTargetLostMinutes(), 5.0);
        d->close();
    }
}

// The program's own error box shows what was typed as typed: a "<" or "&"
// in a device path or baud rate is a character, not markup.
TEST_F(SettingsDialogTest, TheErrorBoxShowsTypedEntriesAsTyped) {
    ports = {};
    // Puts the program's own error box back in place of the recorder that SetUp() installed. It is
    // modal, so each save below needs something to answer it.
    env.showError = GpsSettingsEnvironment::standard().showError;
    struct Case {
        const char* path;
        const char* baud;
        const char* text;
        const char* png;
    };
    // Each row has one bad entry only. Were the text taken as markup, the tags round gps and 4800
    // would vanish from the box, and the entity in 48&lt;00 would turn into a less-than sign.
    const Case cases[] = {
        {"/dev/<b>gps</b>", "4800", "The serial port must be a device path such as /dev/ttyUSB0: /dev/<b>gps</b>",
         "nmea_error_box_path_with_markup.png"},
        {"/dev/ttyUSB0", "<i>4800</i>", "Baud rate needs to be a valid number.: <i>4800</i>",
         "nmea_error_box_baud_with_markup.png"},
        {"/dev/ttyUSB0", "48&lt;00", "Baud rate needs to be a valid number.: 48&lt;00",
         "nmea_error_box_baud_with_entity.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GpsSettingsItem* d = open(0);
        d->devicePathEdit()->setText(QString::fromUtf8(c.path));
        d->deviceBaudEdit()->setText(QString::fromUtf8(c.baud));
        bool answered = false;
        // Has to be arranged before onSave(), which does not return until the box is closed. The
        // Return key at the end closes it, and answered proves that the box came up at all.
        qovtest::whenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            answered = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            qovtest::expectBoxShowsTextAsTyped(*box, QString::fromUtf8(c.text), c.png);
            QTest::keyClick(box, Qt::Key_Return);
        });
        d->onSave();
        EXPECT_TRUE(answered);
        EXPECT_EQ(stored(qov::kGpsConnection).type, -1);
        EXPECT_FALSE(dialog.isNull()) << "the dialog stays open for a correction";
        d->close();
    }
}

TEST_F(SettingsDialogTest, FollowUpRunsAfterASaveButNotAfterADelete) {
    scope.setAis({1, "10.1.1.1", 10110});
    GpsSettingsItem* d = open(1, FollowUpToggleAis);
    EXPECT_EQ(d->acceptButton()->text().toStdString(), "Start NMEA/AIS");
    // The third provider entry means no connection. Saving it clears the stored AIS connection and
    // still writes the file, but nothing may be started afterwards, although the dialog was opened
    // with a follow-up.
    d->providerBox()->setCurrentIndex(2);
    EXPECT_FALSE(d->serialPanel()->isVisible());
    EXPECT_FALSE(d->networkPanel()->isVisible());
    d->onSave();
    EXPECT_EQ(stored(qov::kAisConnection).type, -1);
    EXPECT_TRUE(fileWritten());
    EXPECT_TRUE(followUps.empty());
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());

    // Opens on the network panel with TCP again, the start for AIS with nothing stored, so host
    // and port are all that has to be filled in.
    d = open(1, FollowUpToggleAis);
    d->hostEdit()->setText("127.0.0.1");
    d->portEdit()->setText("10110");
    d->grab().save(outputPng(QStringLiteral("nmea_ais_settings_network.png")));
    d->onSave();
    EXPECT_EQ(followUps, std::vector<int>{FollowUpToggleAis});

    // Without a follow-up the accept button reads "Save"; with the AIS one it read "Start
    // NMEA/AIS". The raw speed box is looked for here because this is the GPS dialog.
    GpsSettingsItem* plain = open(0);
    EXPECT_EQ(plain->acceptButton()->text().toStdString(), "Save");
    ASSERT_NE(plain->rawSpeedBox(), nullptr);
    EXPECT_EQ(plain->rawSpeedBox()->text().toStdString(), "Use raw speed from sensor");
    plain->close();
}

TEST_F(SettingsDialogTest, ReplacedConnectionStopsItsReader) {
    std::vector<std::string> stops;
    // Captures the local vector by reference, so the function has to be taken out again before
    // this test returns.
    qov::setNmeaServiceStopFunction([&](int type, const QString& address, int port) {
        stops.push_back(std::to_string(type) + " " + address.toStdString() + ":" + std::to_string(port));
        return true;
    });
    // Made after the stop function is in place: storing a connection where there was none must not
    // count as a replacement, or the single stop expected below would become two.
    scope.setAis({1, "10.1.1.1", 10110});
    GpsSettingsItem* d = open(1);
    d->hostEdit()->setText("10.1.1.2");
    d->onSave();
    // Stands before the assertions on purpose. A failing ASSERT leaves the test at once, and the
    // installed function would then keep a reference to a vector that is gone.
    qov::setNmeaServiceStopFunction(nullptr);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], "1 10.1.1.1:10110");
    EXPECT_EQ(stored(qov::kAisConnection).name.toStdString(), "10.1.1.2");
}

TEST_F(SettingsDialogTest, PromptOnlyWithoutAGpsConnection) {
    scope.setGps({1, "10.0.0.1", 10110});
    // False means that a GPS connection exists and nothing was shown, so the caller can go on with
    // its action.
    EXPECT_FALSE(promptGpsSettingsIfProviderMissing(&parent, 0, env));
    EXPECT_TRUE(errors.empty());
    scope.reset();
    EXPECT_TRUE(promptGpsSettingsIfProviderMissing(&parent, FollowUpMyLocation, env));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "GPS Error | GPS provider has not been setup. Please set it in settings and retry.");
    // The prompt gives back only a bool and the dialog was not made through open(), so it is found
    // among the children of the parent it was given.
    auto dialogs = parent.findChildren<GpsSettingsItem*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->windowTitle().toStdString(), "Gps Settings");
    dialogs[0]->close();
}

// ----- AIS target details

AisMsgSharedPtr assemble(const std::vector<std::string>& sentences) {
    // A new assembler for each message, so no part of an earlier one can mix in. EXPECT is used
    // because ASSERT returns without a value and cannot stand in a function that returns one.
    ais::VdmAssembler assembler;
    for (const std::string& s : sentences) EXPECT_EQ(assembler.addLine(s), ais::AddResult::Accepted) << s;
    auto m = assembler.popMessage();
    EXPECT_TRUE(m);
    return m;
}

// Writes the 38 bits the messages here share: type, repeat indicator and MMSI. The fields have no
// separators, so each width and the order of the calls decide how everything after them is
// decoded.
void header(aistest::BitWriter& w, int type, int32_t mmsi) {
    w.u(uint64_t(type), 6);
    w.u(0, 2);
    w.u(uint64_t(mmsi), 30);
}

// The course is in tenths of a degree, so 2705 is 270.5 degrees. AIS reserves 3600 for a course
// and 511 for a heading that is not available. With the header the fields add up to 168 bits.
std::vector<std::string> classA(int32_t mmsi, int heading, int cog) {
    aistest::BitWriter w;
    header(w, 1, mmsi);
    w.u(0, 4); w.s(20, 8); w.u(123, 10); w.u(1, 1);
    // Longitude goes before latitude, both signed and in 1/10000 of a minute, so degrees are
    // multiplied by 600000: 10.5 degrees becomes 6300000 and 54.25 degrees becomes 32550000.
    w.s(std::llround(10.5 * 600000), 28); w.s(std::llround(54.25 * 600000), 27);
    w.u(uint64_t(cog), 12); w.u(uint64_t(heading), 9); w.u(10, 6); w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return aistest::vdmSentences(w, 1);
}

std::vector<std::string> baseStation(int32_t mmsi) {
    aistest::BitWriter w;
    header(w, 4, mmsi);
    // The time of the report takes the place where a type 1 message carries status, turn and
    // speed. The message has no motion fields at all, which is why the details of a base station
    // must lack those rows.
    w.u(2026, 14); w.u(12, 4); w.u(19, 5); w.u(3, 5); w.u(0, 6); w.u(0, 6); w.u(0, 1);
    w.s(std::llround(10.6 * 600000), 28); w.s(std::llround(54.3 * 600000), 27); w.u(1, 4); w.u(0, 10); w.u(0, 1);
    w.u(0, 19);
    return aistest::vdmSentences(w, 2);
}

struct DetailsTest : AppFirst, ::testing::Test {
    void SetUp() override {
        widgetsApp();
        parent.resize(900, 700);
        // Starts from a copy of the default environment and replaces only the own position, so the
        // rest behaves as it does by default.
        env = std::make_shared<aisutils::DetailsEnvironment>(*aisutils::defaultDetailsEnvironment());
        // Looks at haveFix on each call, so a test can take the fix away between two dialogs. The
        // coordinates are filled in either way; the return value says whether they count.
        env->ownFix = [this](double& lat, double& lon) {
            lat = 54.0;
            lon = 10.5;
            return haveFix;
        };
        tracker = std::make_unique<NmeaTrackingManager>(nullptr, nullptr);
        // After the tracker, which installs the settings' environment.
        aisutils::setDetailsEnvironment(env);
    }
    // The environment is shared by the process and its ownFix holds a pointer to this fixture, so
    // it is taken out before the fixture is destroyed.
    void TearDown() override { aisutils::setDetailsEnvironment(nullptr); }

    // Shows the dialog for one target and compares each value cell with the pair it came from. The
    // labels are copied out before close(), so callers can compare the rows without holding on to
    // the dialog. An unknown MMSI fails the check and gives an empty list.
    std::vector<std::string> labelsShown(const std::string& mmsi, const QString& png = QString()) {
        auto details = tracker->getStaticDataAboutMmsi(mmsi);
        EXPECT_TRUE(details);
        if (!details) return {};
        auto* d = new AisTargetDetailsDialog(&parent, details);
        d->show();
        EXPECT_EQ(d->windowTitle().toStdString(), "AIS Target Details");
        EXPECT_EQ(d->table()->columnCount(), 2);
        EXPECT_EQ(d->table()->rowCount(), int(details->size()));
        std::vector<std::string> labels;
        for (int r = 0; r < d->table()->rowCount(); ++r) {
            labels.push_back(d->table()->item(r, 0)->text().toStdString());
            EXPECT_EQ(d->table()->item(r, 1)->text().toStdString(), (*details)[size_t(r)].second);
            EXPECT_FALSE(d->table()->item(r, 1)->flags() & Qt::ItemIsEditable);
        }
        if (!png.isEmpty()) d->grab().save(outputPng(png));
        d->close();
        return labels;
    }

    QWidget parent;
    std::shared_ptr<aisutils::DetailsEnvironment> env;
    bool haveFix = true;
    std::unique_ptr<NmeaTrackingManager> tracker;
};

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(DetailsTest, RowsFollowTheDecodedTarget) {
    tracker->onAisMessage(assemble(classA(211000001, 270, 2705)));
    tracker->onAisMessage(assemble(classA(211000002, 511, 3600)));
    tracker->onAisMessage(assemble(baseStation(2110003)));

    const std::vector<std::string> full = labelsShown("211000001", QStringLiteral("nmea_ais_target_details.png"));
    // Compared as a whole vector, so the order of the rows counts as well as their presence.
    const std::vector<std::string> expected = {"User ID (MMSI)", "Flag", "Ais Target Type", "Report Age", "Position",
                                               "Range", "Bearing", "True heading", "COG", "SOG", "ROT", "Message ID"};
    EXPECT_EQ(full, expected);

    // Heading 511 and course 3600 are the not available values, so both rows are left out instead
    // of showing 511 or 360 degrees. The speed was sent as 123 tenths of a knot and stays.
    const auto noHeading = labelsShown("211000002");
    EXPECT_FALSE(has(noHeading, "True heading"));
    EXPECT_FALSE(has(noHeading, "COG"));
    EXPECT_TRUE(has(noHeading, "SOG"));

    const auto base = labelsShown("2110003");
    for (const char* absent : {"True heading", "COG", "SOG", "ROT"}) EXPECT_FALSE(has(base, absent)) << absent;
    EXPECT_TRUE(has(base, "Position"));

    haveFix = false;
    const auto noFix = labelsShown("211000001");
    EXPECT_FALSE(has(noFix, "Range"));
    EXPECT_FALSE(has(noFix, "Bearing"));
    // Only range and bearing need the own position, so 12 rows become 10 and the others stay.
    EXPECT_EQ(noFix.size(), expected.size() - 2);
}

// ----- Instrument read-outs

struct FakeService : NmeaInstrumentsSerivce {
    // With these defaults no ordinary reading is in alarm: no wind exceeds 1e9 and no depth is
    // below -1. A test lowers or raises just the limit it needs.
    double windAlarmAbove = 1e9, depthAlarmBelow = -1;
    int enabled = 0;
    void start() override {}
    void stop() override {}
    bool isRunning() const override { return true; }
    void setInstrumentsListener(NmeaInstrumentsUIListener*) override {}
    aisutils::AisTargetDetails getStaticDataAboutMmsi(const std::string&) override { return nullptr; }
    double getWindDirection() const override { return kNaN; }
    void enableAlarms(int bits) override { enabled |= bits; }
    void disableAlarms(int bits) override { enabled &= ~bits; }
    // True when at least one of the asked bits is on, not only when all of them are.
    bool areAlarmsEnabled(int bits) const override { return (enabled & bits) != 0; }
    // Sensor 1 is the depth and 2 the wind; others are not in alarm. A NaN reading is not either,
    // since comparisons with NaN are false.
    bool isValueInAlarm(int sensor, double v) const override {
        return sensor == 2 ? v > windAlarmAbove : sensor == 1 ? v < depthAlarmBelow : false;
    }
    int noData = 0; // sensors whose alarm has no data
    bool hasNoDataAlarm(int sensor) const override { return (noData & sensor) != 0; }
};

struct ReadoutsTest : AppFirst, ::testing::Test {
    void SetUp() override {
        widgetsApp();
        window.resize(1000, 300);
        window.show();
        qov::AppOptions& o = qov::AppOptions::instance();
        // The units live in the process-wide options and this fixture has no options scope, so the
        // old ones are kept here and written back in TearDown() for the tests that follow.
        oldDistance = o.storedDistanceUnit();
        oldDepth = o.storedDepthUnit();
        // Distance unit 2 gives knots and depth unit 1 metres, the units in the texts these tests
        // expect unless they choose others.
        o.setDistanceUnit(2);
        o.setDepthUnit(1);
        hooks.updateWindDirection = [this](double d) { windDirections.push_back(d); };
        hooks.updateGeometry = [this] { ++geometryUpdates; };
        hooks.ui.showError = [](QWidget*, const QString&) {};
        // Answers yes at once, as a real question would wait for a user.
        hooks.ui.askYesNo = [](QWidget*, const QString&, const QString&) { return true; };
    }
    void TearDown() override {
        qov::AppOptions::instance().setDistanceUnit(oldDistance);
        qov::AppOptions::instance().setDepthUnit(oldDepth);
    }
    // Replays a recorded stream as the tracking service does: one record per
    // sentence, merged into the current values.
    void replay(NmeaInstrumentReadouts& r, const std::string& file) {
        std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/nmea/" + file);
        ASSERT_TRUE(in.good());
        // Lives outside the loop, so sentences of one recording are collected by the same object.
        // Its sink drops whatever it reports.
        RawInstrumentsData raw([](const std::string&) {});
        std::string line;
        while (std::getline(in, line)) {
            // getline() cuts at the line feed only; in a recording with CR LF line ends the
            // carriage return would otherwise become part of the sentence.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!raw.addSentence(line)) continue;
            // Merging keeps what earlier sentences told, so a wind sentence does not wipe out the
            // depth. The read-outs then get a copy of their own, which later merges into current
            // do not change.
            current.mergeFrom(*raw.toInstrumentsData());
            r.onInstrumentsData(std::make_shared<InstrumentsData>(current));
        }
    }
    QWidget window;
    FakeService service;
    NmeaInstrumentReadouts::Hooks hooks;
    InstrumentsData current;
    std::vector<double> windDirections;
    int geometryUpdates = 0;
    int oldDistance = 0, oldDepth = 0;
};

TEST(ReadoutTexts, Formats) {
    struct Case {
        double speed, direction;
        // Reference 0 and 3 are written T, 1 is R, 2 is M, and another value such as -1 gets no
        // letter. Unit 0 is kph, 1 mph and 2 knots; the unknown unit 7 falls back to kph.
        int reference, unit;
        const char* text;
    };
    // Speeds come in metres per second and are cut, not rounded, to two decimals: 10 m/s is 22.369
    // mph and reads 22.36, and 123.456 degrees reads 123.45. A NaN speed or direction is left out,
    // and with both missing the text is empty.
    const Case cases[] = {
        {12.34 * 1852 / 3600, 45, 0, 2, "12.34 knots, 45\u00b0T"},
        {10.0, kNaN, 0, 0, "36.00 kph"},
        {10.0, 123.456, 1, 1, "22.36 mph, 123.45\u00b0R"},
        {kNaN, 200.5, 2, 2, "200.5\u00b0M"},
        {kNaN, 90, 3, 2, "90\u00b0T"}, // a true angle off the bow is true wind too
        {10.0, 0, -1, 7, "36.00 kph, 0\u00b0"},
        {kNaN, kNaN, 0, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatWind(c.speed, c.direction, c.reference, c.unit).toStdString(), c.text) << c.text;
    EXPECT_EQ(formatTemperatureCelsius(18.259).toStdString(), "18.25 \u00b0C");
    // Cut toward zero, so a negative value moves up: -1.005 reads -1.00.
    EXPECT_EQ(formatTemperatureCelsius(-1.005).toStdString(), "-1.00 \u00b0C");
}

TEST_F(ReadoutsTest, RecordedStreamFillsTheBandInOrderOfArrival) {
    NmeaInstrumentReadouts r(&window, &service, hooks);
    replay(r, "instrument_readouts.nmea");
    // Depth came first, then temperature, then wind.
    ASSERT_EQ(r.depthReadout(), r.poolButton(0));
    // Buttons are handed out from the pool in order of arrival, not by a fixed place for each
    // kind. These are assertions because the texts are read through the same pointers right after.
    ASSERT_EQ(r.temperatureReadout(), r.poolButton(1));
    ASSERT_EQ(r.windReadout(), r.poolButton(2));
    EXPECT_EQ(r.depthReadout()->text().toStdString(), "DEP:23.50 m");
    EXPECT_EQ(r.temperatureReadout()->text().toStdString(), "TEMP:18.25 \u00b0C");
    EXPECT_EQ(r.windReadout()->text().toStdString(), "WND:12.34 knots, 45\u00b0T");
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(NormalStyle));
    EXPECT_EQ(r.temperatureReadout()->styleSheet().toStdString(),
              "color:#800517;font-weight:bold;font-size:14px;background-color : #FFFFFF;");
    // The temperature button is disabled, so a click on it does nothing, while the depth button
    // has to stay clickable for its alarm dialog.
    EXPECT_FALSE(r.temperatureReadout()->isEnabled());
    EXPECT_TRUE(r.depthReadout()->isEnabled());
    // The current values go out with every sentence: the wind direction
    // with the wind sentence and the two depth sentences after it.
    EXPECT_EQ(windDirections, (std::vector<double>{45.0, 45.0, 45.0}));
    EXPECT_EQ(geometryUpdates, 3); // each read-out appeared once

    const int w = 1000;
    // The second argument is the top of the band. The result tells whether there is a band and how
    // high it is, here one row of 32 pixels.
    auto band = r.layoutBand(QRect(0, 0, w, 300), 10);
    EXPECT_EQ(band, std::make_pair(true, 32));
    // 176 pixels each, 5 apart, centred; the wind read-out with its
    // reference letter needs more and is as wide as its text, never cut.
    int widths[3], total = -5;
    // The total starts at -5 because each round adds a gap of 5 but three buttons have only two
    // gaps between them. With three widths of 176 it would be 3 * 181 - 5 = 538, and the row would
    // start at 500 - 269 = 231.
    for (int i = 0; i < 3; ++i) {
        widths[i] = std::max(176, r.poolButton(i)->sizeHint().width());
        total += widths[i] + 5;
    }
    EXPECT_EQ(widths[0], 176);
    EXPECT_EQ(widths[1], 176);
    const int x0 = w / 2 - total / 2;
    // The step adds the width of the button just checked before i moves on; the other way round x
    // would advance by the width of the next one.
    for (int i = 0, x = x0; i < 3; x += widths[i] + 5, ++i) {
        EXPECT_EQ(r.poolButton(i)->geometry(), QRect(x, 10, widths[i], 32)) << i;
        EXPECT_GE(r.poolButton(i)->width(), r.poolButton(i)->sizeHint().width()) << i;
    }

    QImage shot = window.grab().toImage();
    shot.save(outputPng(QStringLiteral("nmea_instrument_readouts.png")));
    // The depth button's face is white, the band left of it is the window's.
    const QColor face = shot.pixelColor(x0 + 4, 10 + 16), outside = shot.pixelColor(x0 - 4, 10 + 16);
    EXPECT_GE(qGray(face.rgb()), 245);
    EXPECT_LT(qGray(outside.rgb()), qGray(face.rgb()) - 5);
    // Between two buttons the 5-pixel gap shows the window again.
    EXPECT_LT(qGray(shot.pixelColor(x0 + 178, 10 + 16).rgb()), qGray(face.rgb()) - 5);
}

TEST_F(ReadoutsTest, BandLayoutBySize) {
    NmeaInstrumentReadouts r(&window, &service, hooks);
    EXPECT_EQ(r.layoutBand(QRect(0, 0, 801, 200), 0), std::make_pair(false, 0));
    auto only = std::make_shared<InstrumentsData>();
    only->waterTemperature = 18.25;
    r.onInstrumentsData(only);
    EXPECT_EQ(r.layoutBand(QRect(0, 0, 801, 200), 4), std::make_pair(true, 32));
    // An odd width checks the integer halves: 801 / 2 - 176 / 2 is 400 - 88 = 312. The temperature
    // takes button 0 here as it is the first value to arrive.
    EXPECT_EQ(r.poolButton(0)->geometry(), QRect(801 / 2 - 176 / 2, 4, 176, 32));
    EXPECT_FALSE(r.poolButton(0)->isEnabled());
    EXPECT_TRUE(r.poolButton(1)->isHidden());
    // Nothing known any more: every read-out is hidden.
    r.onInstrumentsData(std::make_shared<InstrumentsData>());
    EXPECT_TRUE(r.poolButton(0)->isHidden());
    // With every read-out hidden the band gives up its height again, so the result is the same as
    // before the first value.
    EXPECT_EQ(r.layoutBand(QRect(0, 0, 801, 200), 4), std::make_pair(false, 0));
}

TEST_F(ReadoutsTest, WindReferenceDecidesTheDirectionMarker) {
    struct Case {
        int reference;
        double speed;
        const char* text;
        bool marker;
    };
    const Case cases[] = {
        {WindRelative, 5.0, "WND:9.71 knots, 30\u00b0R", false},
        {WindMagnetic, 5.0, "WND:9.71 knots, 30\u00b0M", false},
        {WindTrue, kNaN, "WND:30\u00b0T", true},
    };
    // Each case gets new read-outs and an empty list of directions, so neither a wind shown before
    // nor an earlier marker update can count for it. A speed of 5 m/s is 9.719 knots and reads
    // 9.71.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        windDirections.clear();
        NmeaInstrumentReadouts r(&window, &service, hooks);
        auto d = std::make_shared<InstrumentsData>();
        d->windSpeed = c.speed;
        d->windReference = c.reference;
        d->windDirection = 30;
        r.onInstrumentsData(d);
        EXPECT_EQ(r.windReadout()->text().toStdString(), c.text);
        EXPECT_EQ(windDirections.size(), c.marker ? 1u : 0u);
    }
}

TEST_F(ReadoutsTest, OnlyDirectionsOverGroundMoveTheWindMarker) {
    struct Case {
        const char* sentence;
        const char* text;
        bool marker;
    };
    // The letter alone does not decide: a true angle from WIMWV also reads T, but it is measured
    // from the bow and must not move the marker. WIMWD gives a direction over ground. When its
    // true field is empty the magnetic 200 is shown, which does not move the marker either.
    const Case cases[] = {
        {"$WIMWV,45,T,20,N,A", "WND:20.00 knots, 45\u00b0T", false}, // true angle off the bow
        {"$WIMWV,45,R,20,N,A", "WND:20.00 knots, 45\u00b0R", false},
        {"$WIMWD,190,T,200,M,20,N,,M", "WND:20.00 knots, 190\u00b0T", true},
        {"$WIMWD,,T,200,M,20,N,,M", "WND:20.00 knots, 200\u00b0M", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        windDirections.clear();
        NmeaInstrumentReadouts r(&window, &service, hooks);
        RawInstrumentsData raw([](const std::string&) {});
        // The cases are written without a checksum, which is added here. The new collector for
        // each case keeps the fields of one sentence out of the next.
        ASSERT_TRUE(raw.addSentence(nmea0183::withChecksum(c.sentence)));
        r.onInstrumentsData(raw.toInstrumentsData());
        EXPECT_EQ(r.windReadout()->text().toStdString(), c.text);
        EXPECT_EQ(windDirections.size(), c.marker ? 1u : 0u);
    }
}

TEST_F(ReadoutsTest, AlarmColours) {
    NmeaInstrumentReadouts r(&window, &service, hooks);
    // The limits are in the units of the raw readings, metres per second and metres, not in the
    // units shown: 12 is above 10 and 2 is below 3, so both are in alarm.
    service.windAlarmAbove = 10;
    service.depthAlarmBelow = 3;
    auto d = std::make_shared<InstrumentsData>();
    d->windSpeed = 12;
    d->depth = 2;
    r.onInstrumentsData(d);
    EXPECT_EQ(r.windReadout()->styleSheet(), readoutStyleSheet(InAlarmStyle));
    EXPECT_EQ(r.depthReadout()->styleSheet().toStdString(),
              "color:#000000;font-weight:bold;font-size:14px;background-color : #D11A2A;");
    // A reading back in range ends the alarm colour (the alarm no longer
    // holds); switching the alarm on or off restyles it.
    d->windSpeed = 4;
    r.onInstrumentsData(d);
    // No alarm bit is enabled in the service, so the read-out goes back to the normal style and
    // not to that of an armed alarm.
    EXPECT_EQ(r.windReadout()->styleSheet(), readoutStyleSheet(NormalStyle));
    // The kinds here are 0 for depth and 1 for wind, unlike the sensor numbers given to
    // isValueInAlarm(), which are 1 and 2.
    r.onAlarmEnabledChanged(1, true);
    EXPECT_EQ(r.windReadout()->styleSheet().toStdString(),
              "color:#000000;font-weight:bold;font-size:14px;background-color : #00FFFF;");
    // The depth still stands at 2 and carries the alarm colour from the last reading, so switching
    // its alarm off has to bring back the normal colours without waiting for new data.
    r.onAlarmEnabledChanged(0, false);
    EXPECT_EQ(r.depthReadout()->styleSheet().toStdString(),
              "color:#007AFF;font-weight:bold;font-size:14px;background-color : #FFFFFF;");
    r.onAlarmEnabledChanged(5, true); // other kinds are ignored
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(NormalStyle));
}

// The settings' units changed while values stand: told, the read-outs and
// the alarm line are written again in the units now chosen, also the wind
// that tripped an alarm while the read-out shows the other wind.
TEST_F(ReadoutsTest, StandingValuesAreWrittenAgainInTheUnitsChosen) {
    NmeaInstrumentReadouts r(&window, &service, hooks);
    service.windAlarmAbove = 10;
    service.depthAlarmBelow = 3;
    auto apparent = std::make_shared<InstrumentsData>();
    // 25.10 knots is about 12.91 m/s and trips the limit of 10. The true wind sent next is only 5
    // m/s, so the read-out shows one wind while the other holds the alarm.
    apparent->windSpeed = 25.10 * 1852 / 3600;
    apparent->windReference = WindRelative;
    apparent->windDirection = 30;
    apparent->depth = 2;
    apparent->waterTemperature = 18.25;
    r.onInstrumentsData(apparent);
    auto trueWind = std::make_shared<InstrumentsData>(*apparent);
    trueWind->windSpeed = 5.0;
    trueWind->windReference = WindTrue;
    trueWind->windDirection = 45;
    r.onInstrumentsData(trueWind);
    ASSERT_EQ(r.windReadout()->text().toStdString(), "WND:9.71 knots, 45\u00b0T (apparent wind 25.10 knots)");
    ASSERT_EQ(r.depthReadout()->text().toStdString(), "DEP:2.00 m");
    // The raw values stay the same and only the units differ: 5 m/s is 18.00 kph or 11.18 mph, the
    // apparent wind 46.48 kph or 28.88 mph, and 2 metres are 6.56 feet or 1.09 fathoms.
    const struct {
        int distanceUnit, depthUnit;
        const char* wind;
        const char* depth;
        const char* alarmLine;
    } cases[] = {
        {0, 0, "WND:18.00 kph, 45\u00b0T (apparent wind 46.48 kph)", "DEP:6.56 ft",
         "Depth alarm: 6.56 ft  |  Wind alarm: apparent wind 46.48 kph"},
        {1, 2, "WND:11.18 mph, 45\u00b0T (apparent wind 28.88 mph)", "DEP:1.09 ftm",
         "Depth alarm: 1.09 ftm  |  Wind alarm: apparent wind 28.88 mph"},
    };
    qov::AppOptions& o = qov::AppOptions::instance();
    for (const auto& c : cases) {
        o.setDistanceUnit(c.distanceUnit);
        o.setDepthUnit(c.depthUnit);
        r.followSettings();
        EXPECT_EQ(r.windReadout()->text().toStdString(), c.wind);
        EXPECT_EQ(r.depthReadout()->text().toStdString(), c.depth);
        EXPECT_EQ(r.temperatureReadout()->text().toStdString(), "TEMP:18.25 \u00b0C");
        ASSERT_TRUE(r.alarmLine());
        EXPECT_EQ(r.alarmLine()->text().toStdString(), c.alarmLine);
    }
    EXPECT_EQ(r.windReadout()->styleSheet(), readoutStyleSheet(InAlarmStyle));
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(InAlarmStyle));
    // Nothing shown yet: nothing to write.
    NmeaInstrumentReadouts fresh(&window, &service, hooks);
    fresh.followSettings();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fresh.poolButton(i)->isHidden()) << i;
}

// Values that went stale read "--"; an armed alarm without data says so on
// the alarm line, in the alarm colour; the values coming back show again.
TEST_F(ReadoutsTest, StaleValuesReadDashesAndAnAlarmWithoutDataSaysSo) {
    NmeaInstrumentReadouts r(&window, &service, hooks);
    auto d = std::make_shared<InstrumentsData>();
    d->depth = 23.5;
    d->waterTemperature = 18.25;
    d->windSpeed = 12.34 * 1852 / 3600;
    d->windReference = WindTrue;
    d->windDirection = 45;
    r.onInstrumentsData(d);
    ASSERT_EQ(r.depthReadout()->text().toStdString(), "DEP:23.50 m");

    struct Step {
        const char* what;
        // A set of Kind bits to mark as out of date. The noData field below uses the same bits for
        // alarms that have nothing to judge.
        int staleKinds;
        int noData;
        const char* depth;
        const char* wind;
        const char* temperature;
        const char* alarmLine; // empty: hidden
    };
    const Step steps[] = {
        {"depth stale", KindDepth, 0, "DEP:--", "WND:12.34 knots, 45\u00b0T", "TEMP:18.25 \u00b0C", ""},
        {"everything stale", KindDepth | KindWind | KindWaterTemperature, 0, "DEP:--", "WND:--", "TEMP:--", ""},
        {"and the depth alarm has no data", KindDepth | KindWind | KindWaterTemperature, KindDepth, "DEP:--",
         "WND:--", "TEMP:--", "Depth alarm: no depth data"},
        {"the wind alarm too", KindDepth | KindWind | KindWaterTemperature, KindDepth | KindWind, "DEP:--", "WND:--",
         "TEMP:--", "Depth alarm: no depth data  |  Wind alarm: no wind data"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // Each step marks a new copy of d, so stale marks do not add up from step to step and d
        // keeps its good values for the end of the test.
        auto now = std::make_shared<InstrumentsData>(*d);
        now->markStale(st.staleKinds);
        // Set before the data is handed over, because the read-outs ask the service for alarms
        // without data while they take in the record.
        service.noData = st.noData;
        r.onInstrumentsData(now);
        EXPECT_EQ(r.depthReadout()->text().toStdString(), st.depth);
        EXPECT_EQ(r.windReadout()->text().toStdString(), st.wind);
        EXPECT_EQ(r.temperatureReadout()->text().toStdString(), st.temperature);
        // A stale value keeps its button and reads dashes, whereas a record in which the value is
        // missing altogether hides the button.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(r.poolButton(i)->isHidden()) << i;
        const bool line = *st.alarmLine != 0;
        // The line may not exist as long as no alarm was told, so a null pointer counts as hidden.
        // This is an assertion because the text is read through the pointer next.
        ASSERT_EQ(r.alarmLine() && !r.alarmLine()->isHidden(), line);
        if (line) { EXPECT_EQ(r.alarmLine()->text().toStdString(), st.alarmLine); }
    }
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(InAlarmStyle));
    // The line sits under the buttons, in the band.
    const auto band = r.layoutBand(QRect(0, 0, 1000, 300), 10);
    // The band grows from 32 to 62 pixels: the buttons, a gap of 4 and the line of 26. With the
    // top at 10 the line starts at 46.
    EXPECT_EQ(band, std::make_pair(true, 32 + 4 + 26));
    EXPECT_EQ(r.alarmLine()->geometry().top(), 10 + 32 + 4);
    EXPECT_EQ(r.alarmLine()->geometry().center().x(), 500);
    window.grab().save(outputPng(QStringLiteral("nmea_readouts_no_data.png")));

    // Data again: the values show, and the line says what holds now. Depth
    // first: its no-data alarm goes, the read-out takes the armed colour
    // while the wind alarm still has no data.
    service.enabled = 1 | 8;
    service.noData = KindWind;
    auto depthBack = std::make_shared<InstrumentsData>(*d);
    depthBack->markStale(KindWind | KindWaterTemperature);
    r.onInstrumentsData(depthBack);
    EXPECT_EQ(r.depthReadout()->text().toStdString(), "DEP:23.50 m");
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(AlarmOnStyle));
    EXPECT_EQ(r.alarmLine()->text().toStdString(), "Wind alarm: no wind data");
    // The wind has no value to compare with a limit, but an armed alarm without data is shown in
    // the alarm colour all the same.
    EXPECT_EQ(r.windReadout()->styleSheet(), readoutStyleSheet(InAlarmStyle));
    // Then the wind: nothing is left on the line.
    service.noData = 0;
    r.onInstrumentsData(d);
    EXPECT_EQ(r.windReadout()->text().toStdString(), "WND:12.34 knots, 45\u00b0T");
    EXPECT_EQ(r.windReadout()->styleSheet(), readoutStyleSheet(AlarmOnStyle));
    EXPECT_TRUE(r.alarmLine()->isHidden());
    EXPECT_EQ(r.layoutBand(QRect(0, 0, 1000, 300), 10), std::make_pair(true, 32));
    // A depth in alarm says it; a depth back inside the limits ends it.
    service.depthAlarmBelow = 3;
    d->depth = 2.5;
    r.onInstrumentsData(d);
    EXPECT_EQ(r.alarmLine()->text().toStdString(), "Depth alarm: 2.50 m");
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(InAlarmStyle));
    d->depth = 4;
    r.onInstrumentsData(d);
    EXPECT_TRUE(r.alarmLine()->isHidden());
    // Ending the alarm does not disarm it: the enabled bits are unchanged, so the colour is that
    // of an armed alarm.
    EXPECT_EQ(r.depthReadout()->styleSheet(), readoutStyleSheet(AlarmOnStyle));
}

// True and apparent wind in turn: the read-out marks which one it shows, the
// alarm line names the wind that tripped the alarm, and while the read-out
// shows the other one, the tripping wind is written after it. The alarm
// ends when the wind that tripped it is back inside the limit.
TEST_F(ReadoutsTest, TheWindAlarmNamesTheWindThatTrippedIt) {
    NmeaInstrumentReadouts r(&window, &service, hooks);
    // Converted to metres per second, since isValueInAlarm() compares the raw speed, while the
    // texts below are in knots.
    service.windAlarmAbove = 25 * 1852.0 / 3600.0; // 25 knots
    RawInstrumentsData raw([](const std::string&) {});
    auto feed = [&](const char* sentence) {
        ASSERT_TRUE(raw.addSentence(nmea0183::withChecksum(sentence)));
        // Merged into one running record as in replay(), so the read-outs have to remember by
        // themselves which wind tripped the alarm.
        current.mergeFrom(*raw.toInstrumentsData());
        r.onInstrumentsData(std::make_shared<InstrumentsData>(current));
    };
    struct Step {
        const char* sentence;
        const char* readout;
        const char* alarmLine; // empty: hidden
    };
    // The apparent wind trips at 25.1 and holds the alarm while the true wind shows 23. True wind
    // at 26 then takes the alarm over, so the apparent wind at 24 does not end it; only a true
    // wind of 22 does.
    const Step steps[] = {
        {"$WIMWV,80,T,23.0,N,A", "WND:23.00 knots, 80\u00b0T", ""},
        {"$WIMWV,45,R,25.1,N,A", "WND:25.10 knots, 45\u00b0R", "Wind alarm: apparent wind 25.10 knots"},
        {"$WIMWV,80,T,23.0,N,A", "WND:23.00 knots, 80\u00b0T (apparent wind 25.10 knots)",
         "Wind alarm: apparent wind 25.10 knots"},
        {"$WIMWD,200,T,198,M,26.0,N,,M", "WND:26.00 knots, 200\u00b0T", "Wind alarm: true wind 26.00 knots"},
        {"$WIMWV,45,R,24.0,N,A", "WND:24.00 knots, 45\u00b0R (true wind 26.00 knots)",
         "Wind alarm: true wind 26.00 knots"},
        {"$WIMWV,80,T,22.0,N,A", "WND:22.00 knots, 80\u00b0T", ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.sentence);
        feed(st.sentence);
        EXPECT_EQ(r.windReadout()->text().toStdString(), st.readout);
        const bool line = *st.alarmLine != 0;
        ASSERT_EQ(r.alarmLine() && !r.alarmLine()->isHidden(), line);
        if (line) { EXPECT_EQ(r.alarmLine()->text().toStdString(), st.alarmLine); }
        EXPECT_EQ(r.windReadout()->styleSheet(), readoutStyleSheet(line ? InAlarmStyle : NormalStyle));
    }
}

TEST_F(ReadoutsTest, OpenAlarmDialogAfterStopTouchesNothing) {
    // Held by pointer so that the read-outs can be destroyed in the middle of the test while the
    // dialog they opened stays.
    auto r = std::make_unique<NmeaInstrumentReadouts>(&window, &service, hooks);
    auto d = std::make_shared<InstrumentsData>();
    d->depth = 10;
    r->onInstrumentsData(d);
    // A click on the depth read-out opens the depth alarm dialog.
    QTest::mouseClick(r->depthReadout(), Qt::LeftButton);
    QPointer<NmeaAlarmController> dialog = r->alarmToggler()->openDialog();
    ASSERT_FALSE(dialog.isNull());
    QPointer<QPushButton> depthButton = r->depthReadout();
    r->deleteReadouts();
    // No events ran since the call, so this also shows that the buttons are deleted at once and
    // not left to the event loop.
    EXPECT_TRUE(depthButton.isNull());
    // The dialog outlives the view and still applies its alarms.
    r.reset();
    dialog->minimumBox()->setChecked(true);
    // The read-outs are gone by now, so applying must not reach back to them. The service belongs
    // to the fixture and is still there to take the alarms.
    EXPECT_TRUE(dialog->applyAlarms());
    delete dialog.data();
}

} // namespace
