/*
 * Turns connection records into XML text and back, and keeps the three role records in a file.
 * Saving builds the text from the inside out: the serial or network part, the typed element round
 * it, then the role elements. Loading parses the file and descends the same way, each reader
 * looking up its own element below the one it is given. Input a reader cannot use becomes a null
 * pointer, so one bad role does not affect the others. Defaults and element names appear in both
 * the writing and the reading half and have to be changed together.
 */
#include "app/nmea/nmea_connection_records.hpp"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>

#include <optional>

namespace nmea {

namespace {

// One attribute as written: space, name="value", space.
QString attribute(const char* name, int value) {
    return QStringLiteral(" ") + QLatin1String(name) + QStringLiteral("=\"") + QString::number(value) +
           QStringLiteral("\" ");
}

// A CDATA section holding `text`; a "]]>" inside is split across two
// sections so that it cannot end the section early.
QString cdata(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + t + QStringLiteral("]]>");
}

// Decimal integer, locale-independent; no value when it does not parse.
std::optional<int> parseInt(const QString& text) {
    bool ok = false;
    // Surrounding blanks are accepted, so " 4800 " gives 4800, while "4800x", an empty text or a
    // number too large for int gives no value.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// A missing attribute and one that does not parse look the same to the caller, which decides
// whether a default applies.
std::optional<int> intAttribute(const QDomElement& e, const char* name) {
    const QString n = QLatin1String(name);
    if (!e.hasAttribute(n)) return std::nullopt;
    return parseInt(e.attribute(n));
}

// The element itself counts as a match, so the readers accept either their own element or one that
// encloses it. A null element gives a null result.
QDomElement firstDescendant(const QDomElement& element, const char* name) {
    if (element.isNull()) return QDomElement();
    if (element.tagName() == QLatin1String(name)) return element;
    const QDomNodeList list = element.elementsByTagName(QLatin1String(name));
    return list.isEmpty() ? QDomElement() : list.at(0).toElement();
}

// All text and CDATA of the first descendant `name`.
QString childText(const QDomElement& element, const char* name) {
    const QDomElement e = firstDescendant(element, name);
    QString out;
    // All sibling nodes are joined because cdata() may have split the text: the name a]]>b comes
    // back as the two sections "a]]" and ">b".
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isText() || n.isCDATASection()) out += n.nodeValue();
    return out;
}

} // namespace

QString SerialPortConnectionInfo::toXml() const {
    QString s = QStringLiteral("<sp_nm ");
    // The values left out here must equal the fallbacks in readSerialPortConnectionInfo, or a
    // record would read back with another baud rate or mode.
    if (baudRate != 9600) s += attribute("baud", baudRate);
    if (openMode != NmeaReadOnlyMode) s += attribute("mode", openMode);
    s += QStringLiteral("><pn>") + cdata(portName) + QStringLiteral("</pn></sp_nm>");
    return s;
}

QString InternetConnectionInfo::toXml() const {
    return QStringLiteral("<in_nm ") + attribute("port", port) + QStringLiteral("><hn>") + cdata(host) +
           QStringLiteral("</hn></in_nm>");
}

QString NmeaServiceArgs::toXml() const {
    QString s = QStringLiteral("<ar_sv") + attribute("type", type) + QStringLiteral(">");
    // At most one sub-record is written, and serial comes first. With neither, the element holds
    // only its type, and after reading, summary() reports type -1 for it.
    if (serial)
        s += serial->toXml();
    else if (network)
        s += network->toXml();
    return s + QStringLiteral("</ar_sv>");
}

NmeaConnectionSummary NmeaServiceArgs::summary() const {
    NmeaConnectionSummary c;
    c.type = type;
    if (type == SerialConnection && serial) {
        c.address = serial->portName;
        c.portOrBaud = serial->baudRate;
        c.openMode = serial->openMode;
    } else if (type != SerialConnection && network) {
        // UDP input has only a port to listen on, so a stored host is not passed on.
        c.address = type == UdpInConnection ? QString() : network->host;
        c.portOrBaud = network->port;
    } else {
        // A record whose sub-record does not match its type has nothing to
        // connect to.
        c.type = -1;
    }
    return c;
}

SerialPortConnectionInfoPtr readSerialPortConnectionInfo(const QDomElement& element) {
    try {
        const QDomElement e = firstDescendant(element, "sp_nm");
        if (e.isNull()) return nullptr;
        const int baud = intAttribute(e, "baud").value_or(0);
        const int mode = intAttribute(e, "mode").value_or(0);
        const QString port = childText(e, "pn");
        if (port.isEmpty()) return nullptr;
        // Baud and mode are repaired rather than refused: baud "abc" becomes 0 and then 9600, and
        // mode 7 becomes NmeaReadOnlyMode. Only the port name has no fallback, so an empty one
        // drops the record.
        return std::make_shared<SerialPortConnectionInfo>(port, baud >= 1 ? baud : 9600,
                                                          mode >= 1 && mode <= 3 ? mode : int(NmeaReadOnlyMode));
    } catch (...) {
        return nullptr;
    }
}

InternetConnectionInfoPtr readInternetConnectionInfo(const QDomElement& element) {
    try {
        const QDomElement e = firstDescendant(element, "in_nm");
        if (e.isNull()) return nullptr;
        const std::optional<int> port = intAttribute(e, "port");
        // No default port exists, so a missing, unparsable or out-of-range one such as 70000 drops
        // the network record.
        if (!port || !isValidPort(*port)) return nullptr;
        return std::make_shared<InternetConnectionInfo>(childText(e, "hn"), *port);
    } catch (...) {
        return nullptr;
    }
}

NmeaServiceArgsPtr readNmeaServiceArgs(const QDomElement& element) {
    try {
        const QDomElement e = firstDescendant(element, "ar_sv");
        if (e.isNull()) return nullptr;
        const std::optional<int> type = intAttribute(e, "type");
        if (!type || *type < SerialConnection || *type > UdpOutConnection) return nullptr;
        // A sub-record that is absent or refused leaves its pointer null, yet the arguments are
        // still returned. Callers therefore check the type in summary(), not just this pointer.
        return std::make_shared<NmeaServiceArgs>(*type, readSerialPortConnectionInfo(e), readInternetConnectionInfo(e));
    } catch (...) {
        return nullptr;
    }
}

std::string NmeaServiceInputModeAsString(int mode) {
    switch (mode) {
    case NmeaReadOnlyMode: return "NmeaReadOnlyMode";
    case NmeaWriteOnlyMode: return "NmeaWriteOnlyMode";
    case NmeaReadWriteMode: return "NmeaReadWriteMode";
    default: return "IllegalStateException in NmeaServiceInputModeAsString";
    }
}

namespace {
// The two arrays run in parallel: entry i names the element whose record is held in field i. A new
// role needs the same position in both, and the loops below count to 3. The names are part of the
// file format.
const char* const kRoles[3] = {"gps", "ais", "apil"};
NmeaServiceArgsPtr NmeaConnections::*const kRoleFields[3] = {&NmeaConnections::gps, &NmeaConnections::ais,
                                                             &NmeaConnections::autoPilot};
} // namespace

QString nmeaConnectionsToXml(const NmeaConnections& connections) {
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nmea>");
    for (int i = 0; i < 3; ++i) {
        s += QStringLiteral("<") + QLatin1String(kRoles[i]) + QStringLiteral(">");
        if (const auto& args = connections.*kRoleFields[i]) s += args->toXml();
        s += QStringLiteral("</") + QLatin1String(kRoles[i]) + QStringLiteral(">");
    }
    return s + QStringLiteral("</nmea>\n");
}

NmeaConnections readNmeaConnections(const QDomElement& root) {
    NmeaConnections c;
    for (int i = 0; i < 3; ++i) {
        const QDomElement role = root.firstChildElement(QLatin1String(kRoles[i]));
        if (!role.isNull()) c.*kRoleFields[i] = readNmeaServiceArgs(role);
    }
    return c;
}

bool saveNmeaConnections(const QString& path, const NmeaConnections& connections, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = nmeaConnectionsToXml(connections).toUtf8();
    // The order matters: commit() is what puts the new content in place of the old file, and it is
    // reached only after a complete write. After a short write the QSaveFile is destroyed
    // uncommitted and discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = "Cannot write " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

NmeaConnections loadNmeaConnections(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The empty result looks like a file without connections, so only the error text tells
        // them apart. It is left untouched on success, so the caller should pass in an empty
        // string.
        if (error) *error = "Cannot read " + path + ": " + file.errorString();
        return {};
    }
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(&file, &message, &line, &column)) {
        if (error) *error = path + ":" + QString::number(line) + ":" + QString::number(column) + ": " + message;
        return {};
    }
    return readNmeaConnections(doc.documentElement());
}

} // namespace nmea
