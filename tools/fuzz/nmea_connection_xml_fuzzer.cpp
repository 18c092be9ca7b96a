// libFuzzer target over the NMEA connection records as the options file
// holds them: the input is an XML document whose element is read as the
// options reader reads a role's element (the ar_sv record with its sp_nm or
// in_nm child).
//
// Besides the sanitizers it checks that a record read writes an element
// that reads back as the same record: type, port name, baud rate and open
// mode, or host and port (names the writer must clean of characters XML
// cannot hold are compared cleaned; a name left blank is no name).

#include "app/core/nmea_connection.hpp"
#include "app/core/xml_helpers.hpp"

#include <QByteArray>
#include <QDomDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "nmea_connection_xml_fuzzer: %s [%s]\n", what, detail.toUtf8().constData());
    std::abort();
}

qov::NmeaServiceArgsSharedPtr readElement(const QString& xml) {
    QDomDocument doc;
    if (!doc.setContent(xml)) return nullptr;
    return qov::readNmeaServiceArgs(doc.documentElement());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QDomDocument doc;
    if (!doc.setContent(QByteArray(reinterpret_cast<const char*>(data), int(size)))) return 0;
    const qov::NmeaServiceArgsSharedPtr args = qov::readNmeaServiceArgs(doc.documentElement());
    if (!args) return 0;
    (void)qov::summarizeConnection(args);

    const QString written = args->toXml();
    const qov::NmeaServiceArgsSharedPtr back = readElement(written);
    if (!back) fail("the element written does not read back", written);
    if (back->type != args->type) fail("type changed", written);
    if (args->serial) {
        const QString name = qov::xmlAllowedText(args->serial->portName);
        if (name.trimmed().isEmpty()) return 0;
        if (!back->serial || back->network) fail("serial record lost", written);
        if (back->serial->portName != name || back->serial->baudRate != args->serial->baudRate ||
            back->serial->openMode != args->serial->openMode)
            fail("serial record changed", written);
    } else if (args->network) {
        if (!back->network || back->serial) fail("network record lost", written);
        QString host = qov::xmlAllowedText(args->network->host);
        if (host.trimmed().isEmpty()) host.clear();
        if (back->network->host != host ||
            back->network->port != args->network->port)
            fail("network record changed", written);
    } else if (back->serial || back->network) {
        fail("a record appeared", written);
    }
    // Written again, the element stays as it is.
    const QString again = back->toXml();
    const qov::NmeaServiceArgsSharedPtr third = readElement(again);
    if (!third || third->toXml() != again) fail("the element written again changes", again);
    return 0;
}
