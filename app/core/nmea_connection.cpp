/*
 * Builds, compares and summarizes NMEA connection records, and writes them to and reads them from
 * XML. An ar_sv element carries the type and wraps either a serial record or a network record; the
 * readers look for their element at or below the one given and check what they find. Apart from
 * the records, two process-wide slots hold functions installed from outside, through which a stop
 * is requested or a change announced.
 */
#include "app/core/nmea_connection.hpp"

#include "app/core/guarded_slot.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/core/file_utils.hpp"

#include <QDomNodeList>


namespace qov {

namespace {

// The space in front is needed: the ar_sv tag is written without one of its own.
QString numberAttribute(const char* name, int value) {
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + QString::number(value) +
           QStringLiteral("\" ");
}

// The element itself may be the one sought; otherwise the first match at any depth counts. With no
// match the result is a null element, which the readers test for.
QDomElement firstDescendant(const QDomElement& element, const QString& tag) {
    if (element.tagName() == tag) return element;
    return element.elementsByTagName(tag).at(0).toElement();
}

// False both for an absent attribute and for one whose parser throws QovException; out is then
// left as it was, and the caller chooses between a default and refusal.
template <typename T, typename Parse>
bool parseAttribute(const QDomElement& element, const QString& name, Parse parse, T& out) {
    bool found = false;
    const QString text = xmlAttributeValue(element, name, &found);
    if (!found) return false;
    try {
        out = static_cast<T>(parse(text));
        return true;
    } catch (const QovException&) {
        return false;
    }
}

// A static inside the function is made at first use, so a caller that runs during program start
// still finds it constructed.
GuardedSlot<NmeaServiceStopFunction>& stopFunction() {
    static GuardedSlot<NmeaServiceStopFunction> slot;
    return slot;
}

GuardedSlot<NmeaConnectionChangedFunction>& changedFunction() {
    static GuardedSlot<NmeaConnectionChangedFunction> slot;
    return slot;
}

} // namespace

// Values equal to the defaults are left out, and the reader puts the same defaults back: 9600
// baud, read only, writes just the port name.
QString SerialPortConnectionInfo::toXml() const {
    QString text = QStringLiteral("<sp_nm ");
    if (baudRate != 9600) text += numberAttribute("baud", baudRate);
    if (openMode != kNmeaReadOnly) text += numberAttribute("mode", openMode);
    text += QLatin1Char('>') + xmlTextElement(QStringLiteral("pn"), portName) + QStringLiteral("</sp_nm>");
    return text;
}

// The port is always written, because the reader has no default for it and refuses a record
// without one.
QString InternetConnectionInfo::toXml() const {
    return QStringLiteral("<in_nm ") + numberAttribute("port", port) + QLatin1Char('>') +
           xmlTextElement(QStringLiteral("hn"), host) + QStringLiteral("</in_nm>");
}

QString NmeaServiceArgs::toXml() const {
    QString text = QStringLiteral("<ar_sv") + numberAttribute("type", type) + QLatin1Char('>');
    // Only one record is written; serial goes first if both are set.
    if (serial) {
        text += serial->toXml();
    } else if (network) {
        text += network->toXml();
    }
    return text + QStringLiteral("</ar_sv>");
}

bool NmeaServiceArgs::operator==(const NmeaServiceArgs& other) const {
    if (type != other.type) return false;
    if (type == kNmeaSerialPort) {
        // Two records that both lack their details are equal; one with and one without are not.
        if (!serial || !other.serial) return !serial && !other.serial;
        return serial->portName == other.serial->portName && serial->baudRate == other.serial->baudRate;
    }
    if (type >= kNmeaTcpClient && type <= kNmeaUdpSender) {
        if (!network || !other.network) return !network && !other.network;
        return network->host == other.network->host && network->port == other.network->port;
    }
    return false;
}

// Null args give the default summary: type -1, empty name, number -1. A type whose detail record
// is missing keeps the empty name and -1 as well, so readers must expect them.
NmeaConnectionSummary summarizeConnection(const NmeaServiceArgsSharedPtr& args) {
    NmeaConnectionSummary s;
    if (!args) return s;
    s.type = args->type;
    switch (args->type) {
    case kNmeaSerialPort:
        if (args->serial) {
            s.name = args->serial->portName;
            s.number = args->serial->baudRate;
            s.openMode = args->serial->openMode;
        }
        break;
    case kNmeaTcpClient:
    case kNmeaUdpListener:
    case kNmeaUdpSender:
        if (args->network) {
            s.name = args->network->host;
            s.number = args->network->port;
        }
        // Network records store no open mode, so it follows from the type, even when the host and
        // port are missing.
        s.openMode = args->type == kNmeaTcpClient ? kNmeaReadWrite
                     : args->type == kNmeaUdpListener ? kNmeaReadOnly
                                                      : kNmeaWriteOnly;
        break;
    default: break;
    }
    return s;
}

// Stores number unchecked; the ranges are enforced only when a record is read from XML. A port of
// 70000 is accepted here, but its record is refused on reading back.
NmeaServiceArgsSharedPtr makeNmeaServiceArgs(int type, const QString& nameOrHost, int number, int kind) {
    if (type == kNmeaNoConnection) return nullptr;
    auto args = std::make_shared<NmeaServiceArgs>();
    args->type = type;
    if (type == kNmeaSerialPort) {
        auto serial = std::make_shared<SerialPortConnectionInfo>();
        serial->portName = nameOrHost;
        serial->baudRate = number;
        // The autopilot is sent data, while the other roles only listen. For network types kind
        // has no effect.
        serial->openMode = kind == kAutoPilotConnection ? kNmeaWriteOnly : kNmeaReadOnly;
        args->serial = std::move(serial);
    } else if (type >= kNmeaTcpClient && type <= kNmeaUdpSender) {
        auto network = std::make_shared<InternetConnectionInfo>();
        network->host = nameOrHost;
        network->port = number;
        args->network = std::move(network);
    }
    return args;
}

// Null when there is no sp_nm element or its port name is blank; a bad number alone does not drop
// the record. A baud of 0 or "abc" becomes 9600.
std::shared_ptr<const SerialPortConnectionInfo> readSerialPortConnectionInfo(const QDomElement& element) {
    const QDomElement e = firstDescendant(element, QStringLiteral("sp_nm"));
    if (e.isNull()) return nullptr;
    auto info = std::make_shared<SerialPortConnectionInfo>();
    // Each attribute falls back to its own default when it cannot be used.
    if (!parseAttribute(e, QStringLiteral("baud"), stringToInt, info->baudRate) || info->baudRate < 1)
        info->baudRate = 9600;
    // Checked apart from the baud rate, so a mode of 7 turns into read only and leaves a good rate
    // alone.
    if (!parseAttribute(e, QStringLiteral("mode"), stringToUnsignedInt, info->openMode) ||
        info->openMode < kNmeaReadOnly || info->openMode > kNmeaReadWrite)
        info->openMode = kNmeaReadOnly;
    info->portName = xmlChildElementText(e, QStringLiteral("pn"));
    // A blank name names no port (nor can it be written so that it reads
    // back: XML readers drop text that is all white space).
    if (info->portName.trimmed().isEmpty()) return nullptr;
    return info;
}

std::shared_ptr<const InternetConnectionInfo> readInternetConnectionInfo(const QDomElement& element) {
    const QDomElement e = firstDescendant(element, QStringLiteral("in_nm"));
    if (e.isNull()) return nullptr;
    auto info = std::make_shared<InternetConnectionInfo>();
    // A port outside 1..65535 names no connection (it is refused, not cut to 16 bits).
    if (!parseAttribute(e, QStringLiteral("port"), stringToInt, info->port) || info->port < 1 || info->port > 65535)
        return nullptr;
    info->host = xmlChildElementText(e, QStringLiteral("hn"));
    // Unlike a blank serial port name, a blank host keeps the record, with an empty host and its
    // port.
    if (info->host.trimmed().isEmpty()) info->host.clear();
    return info;
}

NmeaServiceArgsSharedPtr readNmeaServiceArgs(const QDomElement& element) {
    const QDomElement e = firstDescendant(element, QStringLiteral("ar_sv"));
    if (e.isNull()) return nullptr;
    auto args = std::make_shared<NmeaServiceArgs>();
    // The type has no fallback: absent, unreadable or outside 0 to 3 refuses the whole record.
    if (!parseAttribute(e, QStringLiteral("type"), stringToInt, args->type) || args->type < kNmeaSerialPort ||
        args->type > kNmeaUdpSender)
        return nullptr;
    // Both are tried whatever the type, and either may be null. A serial type with an unusable
    // sp_nm still gives a record, so users of it must test the pointer, as summarizeConnection
    // does.
    args->serial = readSerialPortConnectionInfo(e);
    args->network = readInternetConnectionInfo(e);
    return args;
}

// An unknown mode gives a text that says so; nothing is thrown.
std::string NmeaServiceInputModeAsString(int mode) {
    switch (mode) {
    case kNmeaReadOnly: return "NmeaReadOnlyMode";
    case kNmeaWriteOnly: return "NmeaWriteOnlyMode";
    case kNmeaReadWrite: return "NmeaReadWriteMode";
    default: return "IllegalStateException in NmeaServiceInputModeAsString";
    }
}

QString nmeaConnectionKindName(int kind) {
    switch (kind) {
    case kGpsConnection: return QStringLiteral("Gps");
    case kAisConnection: return QStringLiteral("Ais");
    case kAutoPilotConnection: return QStringLiteral("AutoPilot");
    // A null string for any other role.
    default: return QString();
    }
}

void setNmeaServiceStopFunction(NmeaServiceStopFunction stop) { stopFunction().set(std::move(stop)); }

bool requestNmeaServiceStop(const NmeaConnectionSummary& connection) {
    // Called through a local copy, so installing another function meanwhile cannot destroy the one
    // that is running.
    const NmeaServiceStopFunction stop = stopFunction().get();
    return stop ? stop(connection.type, connection.name, connection.number) : false;
}

void setNmeaConnectionChangedFunction(NmeaConnectionChangedFunction changed) {
    changedFunction().set(std::move(changed));
}

void notifyNmeaConnectionChanged() {
    // Copied before the call for the same reason as in requestNmeaServiceStop.
    const NmeaConnectionChangedFunction changed = changedFunction().get();
    if (changed) changed();
}

} // namespace qov
