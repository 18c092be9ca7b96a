/*
 * Parses small XML elements, passes each root to readNmeaServiceArgs and compares the result,
 * flattened to one string, with the text expected for it. The flattening keeps apart a refused
 * element and one that is accepted with its serial or network part left out.
 */
#include "app/core/nmea_connection.hpp"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <string>

using namespace qov;

// Damaged connection elements, each with what it must read as; a good one last.
TEST(NmeaConnectionRecords, DamagedElementsReadAsTheirDefaultsOrNothing) {
    struct Case {
        const char* xml;
        const char* expect;  // "none", or "type|serial port,baud,mode|host:port"
    };
    // Serial attributes fall back one by one: a bad mode beside baud 4800 still gives 4800, with
    // mode 1. A missing port name drops the whole serial part but keeps the type. A network port
    // of 0, 70000 or no number drops the network part even with a host, while a missing host
    // leaves it as ":10110". A missing, non-numeric or out-of-range type refuses the element.
    const Case cases[] = {
        {"<ar_sv type=\"0\"><sp_nm baud=\"fast\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,9600,1|-"},
        {"<ar_sv type=\"0\"><sp_nm mode=\"x\" baud=\"4800\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,4800,1|-"},
        {"<ar_sv type=\"0\"><sp_nm mode=\"-2\" baud=\"-5\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,9600,1|-"},
        {"<ar_sv type=\"0\"><sp_nm mode=\"4\" baud=\"0\"><pn>COM1</pn></sp_nm></ar_sv>", "0|COM1,9600,1|-"},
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
        // Blank names: they could not be written back (white space alone does not read back).
        {"<ar_sv type=\"0\"><sp_nm><pn><![CDATA[\r\r\r]]></pn></sp_nm></ar_sv>", "0|-|-"},
        {"<ar_sv type=\"0\"><sp_nm><pn><![CDATA[  ]]></pn></sp_nm></ar_sv>", "0|-|-"},
        {"<ar_sv type=\"1\"><in_nm port=\"2000\"><hn><![CDATA[\r \t]]></hn></in_nm></ar_sv>", "1|-|:2000"},
        {"<ar_sv type=\"1\"><in_nm port=\"2000\"><hn>h</hn></in_nm></ar_sv>", "1|-|h:2000"},
        {"<ar_sv type=\"0\"><sp_nm baud=\"115200\" mode=\"3\"><pn>/dev/ttyUSB0</pn></sp_nm></ar_sv>",
         "0|/dev/ttyUSB0,115200,3|-"},
    };
    for (const Case& c : cases) {
        QDomDocument doc;
        // Malformed XML in a row ends the test here, so a typing slip in the table is not mistaken
        // for a "none".
        ASSERT_TRUE(doc.setContent(QString::fromUtf8(c.xml))) << c.xml;
        const auto a = readNmeaServiceArgs(doc.documentElement());
        // Stays "none" only when no record comes back; a record with neither part reads "0|-|-".
        std::string got = "none";
        if (a) {
            got = std::to_string(a->type) + "|";
            got += a->serial ? a->serial->portName.toStdString() + "," + std::to_string(a->serial->baudRate) + "," +
                                   std::to_string(a->serial->openMode)
                             : "-";
            got += "|";
            got += a->network ? a->network->host.toStdString() + ":" + std::to_string(a->network->port) : "-";
        }
        // A mismatch does not stop the loop, so the later rows are still checked.
        EXPECT_EQ(got, c.expect) << c.xml;
    }
}
