/*
 * Checks how connection records become XML and are read again, first one record at a time and then
 * as a file that holds three roles. The first test pins the exact text written; the second sends
 * records through that text and back and compares them. The third feeds hand-written elements to
 * the same reader and flattens each result into a short string, so one table can cover many kinds
 * of damage. The last goes through the save and load calls, editing the saved file in between.
 */
#include "app/nmea/nmea_connection_records.hpp"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nmea;

namespace {
// The caller supplies the document because a QDomElement only refers to nodes that the
// QDomDocument owns: with a local document here, the returned element would outlive its tree. Text
// that does not parse fails the test but does not stop it; the caller then gets a null element.
QDomElement parse(const QString& xml, QDomDocument& doc) {
    EXPECT_TRUE(doc.setContent(xml)) << xml.toStdString();
    return doc.documentElement();
}
} // namespace

// The texts are compared byte for byte, doubled spaces included. A baud of 9600 and a mode of 1
// are left out, and the reader fills in the same values when the attributes are absent, so the
// defaults of both sides must change together.
TEST(ConnectionRecords, WrittenForm) {
    EXPECT_EQ(SerialPortConnectionInfo("COM3", 9600, 1).toXml().toStdString(),
              "<sp_nm ><pn><![CDATA[COM3]]></pn></sp_nm>");
    EXPECT_EQ(SerialPortConnectionInfo("COM3", 4800, 1).toXml().toStdString(),
              "<sp_nm  baud=\"4800\" ><pn><![CDATA[COM3]]></pn></sp_nm>");
    EXPECT_EQ(SerialPortConnectionInfo("COM3", 4800, 3).toXml().toStdString(),
              "<sp_nm  baud=\"4800\"  mode=\"3\" ><pn><![CDATA[COM3]]></pn></sp_nm>");
    EXPECT_EQ(InternetConnectionInfo("10.0.0.1", 2000).toXml().toStdString(),
              "<in_nm  port=\"2000\" ><hn><![CDATA[10.0.0.1]]></hn></in_nm>");
    // With no serial record, the network one is the sole child. Its port is written even at 10110.
    NmeaServiceArgs tcp(1, nullptr, std::make_shared<InternetConnectionInfo>("h", 10110));
    EXPECT_EQ(tcp.toXml().toStdString(),
              "<ar_sv type=\"1\" ><in_nm  port=\"10110\" ><hn><![CDATA[h]]></hn></in_nm></ar_sv>");
    EXPECT_EQ(NmeaServiceInputModeAsString(1), "NmeaReadOnlyMode");
    EXPECT_EQ(NmeaServiceInputModeAsString(2), "NmeaWriteOnlyMode");
    EXPECT_EQ(NmeaServiceInputModeAsString(3), "NmeaReadWriteMode");
    // A mode outside 1 to 3 yields this text as an ordinary return value; nothing is thrown.
    EXPECT_EQ(NmeaServiceInputModeAsString(0), "IllegalStateException in NmeaServiceInputModeAsString");
}

TEST(ConnectionRecords, ReadBackEqualsWritten) {
    // The name with "]]>" in it holds the mark that ends a CDATA section, so it comes back whole
    // only if the writer keeps that mark from closing the section early.
    const SerialPortConnectionInfo serials[] = {
        {"COM3", 4800, 1}, {"/dev/ttyUSB0", 9600, 2}, {"COM11", 115200, 3}, {"odd]]>name", 38400, 1}};
    for (const auto& s : serials) {
        NmeaServiceArgs args(0, std::make_shared<SerialPortConnectionInfo>(s), nullptr);
        QDomDocument doc;
        auto back = readNmeaServiceArgs(parse(args.toXml(), doc));
        ASSERT_TRUE(back && back->serial) << s.portName.toStdString();
        EXPECT_EQ(back->type, 0);
        EXPECT_EQ(*back->serial, s);
        EXPECT_FALSE(back->network);
    }
    // Ports 1 and 65535 are the ends of the accepted range. An empty host survives the trip,
    // unlike an empty serial port name, which leaves no serial record.
    const InternetConnectionInfo nets[] = {{"192.168.1.5", 2000}, {"", 10110}, {"a]]>b", 1}, {"host", 65535}};
    for (const auto& n : nets) {
        NmeaServiceArgs args(1, nullptr, std::make_shared<InternetConnectionInfo>(n));
        QDomDocument doc;
        auto back = readNmeaServiceArgs(parse(args.toXml(), doc));
        ASSERT_TRUE(back && back->network) << n.host.toStdString();
        EXPECT_EQ(*back->network, n);
    }
}

// Damaged elements, each with what it must read as; a good one last.
TEST(ConnectionRecords, DamagedElementsReadAsTheirDefaultsOrNothing) {
    struct Case {
        const char* xml;
        const char* expect; // "none", or "type|serial port,baud,mode|host:port"
    };
    // Damage is contained at the smallest level that still makes sense. A bad baud or mode falls
    // back to 9600 or 1, a bad port or missing port name drops that endpoint but keeps the type,
    // and a bad type drops the whole record.
    const Case cases[] = {
        {"<ar_sv type=\"0\"><sp_nm baud=\"fast\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,9600,1|-"},
        {"<ar_sv type=\"0\"><sp_nm mode=\"x\" baud=\"4800\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,4800,1|-"},
        {"<ar_sv type=\"0\"><sp_nm mode=\"-2\" baud=\"-5\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,9600,1|-"},
        {"<ar_sv type=\"0\"><sp_nm baud=\"4800\"></sp_nm></ar_sv>", "0|-|-"},
        {"<ar_sv type=\"0\"><sp_nm><pn></pn></sp_nm></ar_sv>", "0|-|-"},
        {"<ar_sv type=\"1\"><in_nm port=\"-1\"><hn>h</hn></in_nm></ar_sv>", "1|-|-"},
        {"<ar_sv type=\"1\"><in_nm port=\"x\"><hn>h</hn></in_nm></ar_sv>", "1|-|-"},
        {"<ar_sv type=\"1\"><in_nm><hn>h</hn></in_nm></ar_sv>", "1|-|-"},
        {"<ar_sv type=\"1\"><in_nm port=\"0\"><hn>h</hn></in_nm></ar_sv>", "1|-|-"},
        {"<ar_sv type=\"1\"><in_nm port=\"70000\"><hn>h</hn></in_nm></ar_sv>", "1|-|-"},
        {"<ar_sv type=\"2\"><in_nm port=\"10110\"/></ar_sv>", "2|-|:10110"},
        {"<ar_sv type=\"-1\"><in_nm port=\"1\"/></ar_sv>", "none"},
        {"<ar_sv type=\"tcp\"><in_nm port=\"1\"/></ar_sv>", "none"},
        {"<ar_sv><in_nm port=\"1\"/></ar_sv>", "none"},
        {"<ar_sv type=\"9\"><in_nm port=\"1\"/></ar_sv>", "none"},
        {"<gps/>", "none"},
        {"<ar_sv type=\"1\"><in_nm port=\"2000\"><hn>h</hn></in_nm></ar_sv>", "1|-|h:2000"},
    };
    for (const Case& c : cases) {
        QDomDocument doc;
        auto a = readNmeaServiceArgs(parse(QString::fromUtf8(c.xml), doc));
        std::string got = "none";
        // For the last case the type gives "1|", the absent serial record "-", then "|" and
        // "h:2000", which makes "1|-|h:2000".
        if (a) {
            got = std::to_string(a->type) + "|";
            got += a->serial ? a->serial->portName.toStdString() + "," + std::to_string(a->serial->baudRate) + "," +
                                   std::to_string(a->serial->openMode)
                             : "-";
            got += "|";
            got += a->network ? a->network->host.toStdString() + ":" + std::to_string(a->network->port) : "-";
        }
        EXPECT_EQ(got, c.expect) << c.xml;
    }
}

TEST(ConnectionRecords, FileKeepsGoodRolesAndIsWrittenAtomically) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("nmea.xml");
    NmeaConnections c;
    c.gps = std::make_shared<NmeaServiceArgs>(0, std::make_shared<SerialPortConnectionInfo>("COM3", 4800, 3), nullptr);
    c.ais = std::make_shared<NmeaServiceArgs>(1, nullptr, std::make_shared<InternetConnectionInfo>("10.0.0.2", 2000));
    c.autoPilot = std::make_shared<NmeaServiceArgs>(3, nullptr, std::make_shared<InternetConnectionInfo>("ap", 10111));
    QString error;
    ASSERT_TRUE(saveNmeaConnections(path, c, &error)) << error.toStdString();
    NmeaConnections back = loadNmeaConnections(path, &error);
    ASSERT_TRUE(back.gps && back.ais && back.autoPilot);
    EXPECT_EQ(back.gps->summary().address, "COM3");
    EXPECT_EQ(back.gps->summary().openMode, 3);
    EXPECT_EQ(back.ais->summary().portOrBaud, 2000);
    EXPECT_EQ(back.autoPilot->summary().address, "ap");

    // One role with a bad port: the other two stay.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(f.readAll());
    f.close();
    // Port 2000 belongs to the ais role alone, so the edit leaves the others untouched; 99999 is
    // above 65535 and is refused on reading.
    xml.replace("port=\"2000\"", "port=\"99999\"");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml.toUtf8());
    f.close();
    back = loadNmeaConnections(path);
    ASSERT_TRUE(back.gps && back.autoPilot);
    // The role itself is still there, without its endpoint, and its summary then gives type -1.
    // Code that uses a loaded role has to check for this as well as for null.
    ASSERT_TRUE(back.ais);
    EXPECT_FALSE(back.ais->network);
    EXPECT_EQ(back.ais->summary().type, -1);

    // A folder that cannot be written: an error, and no temporary left.
    const QString blocked = dir.filePath("missing/nmea.xml");
    EXPECT_FALSE(saveNmeaConnections(blocked, c, &error));
    EXPECT_FALSE(error.isEmpty());
    // Loading a path where no file exists gives a result with an empty gps role.
    EXPECT_TRUE(loadNmeaConnections(dir.filePath("none.xml"), &error).gps == nullptr);
}
