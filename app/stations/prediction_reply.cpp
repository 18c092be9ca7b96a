/*
 * Turns an XML reply file into a container of entries, or into an error flag, a code and a
 * message. parseXmlFile drives the callbacks of PredictionXmlParserBase, which collects element
 * text, deals with the fault elements itself and hands the rest to onStart and onEnd of the two
 * parsers. A parser holds one open entry between the start and end tag of an item, fills it from
 * the child elements and then appends it to its container. An exception from those hooks becomes a
 * call to stop. Flags, text and container are not reset, so a parser object serves one file.
 */
#include "app/stations/prediction_reply.hpp"

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/units.hpp"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <limits>

namespace qov {

HighLowTidePredictionEntry::~HighLowTidePredictionEntry() = default;
CurrentPredictionEntry::~CurrentPredictionEntry() = default;
PredictionContainer::~PredictionContainer() = default;

namespace {

// Pads 0 to 9 with a zero, so 7 gives "07" and 12 gives "12"; a negative number is written
// unpadded.
QString twoDigits(int value) { return value <= 9 && value >= 0 ? QStringLiteral("0") + QString::number(value) : QString::number(value); }

// A number of a prediction, finite: "Error parsing <what>:<value>" for
// text that is no number, and for "nan" or "inf", which the readers take.
template <class Number>
Number finiteNumber(const QString& value, Number (*read)(const QString&), const char* what) {
    const auto refuse = [&] {
        return QovException(QStringLiteral("Error parsing ") + QLatin1String(what) + QLatin1Char(':') + value);
    };
    Number number{};
    try {
        number = read(value);
    } catch (const QovException&) {
        throw refuse();
    }
    if (!std::isfinite(number)) throw refuse();
    return number;
}

struct DateParts {
    int year = 0;
    short month = 0;
    short day = 0;
};

// Splits at "-" first and at "/" when that does not give three parts: "2024/03/09" is one part at
// the first try and three at the second. Empty parts count, so "2024-03-09-" has four and is
// refused with a QovException.
DateParts parseDate(const QString& raw) {
    const QString trimmed = raw.trimmed();
    QStringList parts = trimmed.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() != 3) parts = trimmed.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 3) throw QovException(QStringLiteral("Date string must be in YYYY/MM/DD or YYYY-MM-DD format"));
    DateParts d;
    try {
        d = {stringToInt(parts[0]), stringToShort(parts[1]), stringToShort(parts[2])};
    } catch (const QovException&) {
        throw QovException(QStringLiteral("Error parsing date:") + trimmed);
    }
    // Three readable numbers need not make a date: 2023-02-30 gets this far and is refused here.
    if (!QDate(d.year, d.month, d.day).isValid()) throw QovException(QStringLiteral("Error parsing date:") + trimmed);
    return d;
}

// The date and time of a prediction entry, as both kinds write them.
template <class Entry>
class DatedEntry : public Entry {
public:
    QString yearText() const override { return QString::number(year); }
    QString monthText() const override { return twoDigits(month); }
    QString dayText() const override { return twoDigits(day); }
    QString timeText() const override { return time; }

    int year = 0;
    short month = 0;
    short day = 0;
    QString time = QStringLiteral("");
};

class HighLowEntry final : public DatedEntry<HighLowTidePredictionEntry> {
public:
    QString dayName() const override { return dayNameText; }
    double height() const override { return heightValue; }
    int highLow() const override { return highLowValue; }

    QString dayNameText = QStringLiteral("");
    double heightValue = 0.0;
    // Stays 1 unless a highlow element reads H, so an item without that element counts as low
    // water.
    unsigned char highLowValue = 1;
};

class CurrentEntry final : public DatedEntry<CurrentPredictionEntry> {
public:
    float speed() const override { return speedValue; }
    float direction() const override { return directionValue; }
    int currentType() const override { return type; }

    // NaN marks a value the item did not give. finiteNumber refuses a written "nan", so the two
    // cannot be confused, and a speed of 0 stays a real speed.
    float speedValue = std::numeric_limits<float>::quiet_NaN();
    float directionValue = std::numeric_limits<float>::quiet_NaN();
    int type = 3;
};

class HighLowTideXmlParser final : public PredictionXmlParserBase {
public:
    explicit HighLowTideXmlParser(const QString& path)
        : PredictionXmlParserBase(path, QStringLiteral("HighLowTideXmlParser")) {}
    std::shared_ptr<HighLowTidePredictionContainer> container = std::make_shared<HighLowTidePredictionContainer>();

protected:
    void onStart(const QString& name, const char**) override {
        if (name == QLatin1String("item")) open = std::make_shared<HighLowEntry>();
    }
    void onEnd(const QString& name, const QString& value) override {
        if (name == QLatin1String("item")) {
            // Appended at the end tag, so an item that breaks off or fails halfway does not reach
            // the list.
            if (open) container->list->push_back(open);
            open.reset();
            return;
        }
        if (!open) return;
        if (name == QLatin1String("date")) {
            const DateParts d = parseDate(value);
            open->year = d.year;
            open->month = d.month;
            open->day = d.day;
        } else if (name == QLatin1String("day")) {
            open->dayNameText = value.trimmed();
        } else if (name == QLatin1String("time")) {
            open->time = QString(value).remove(QLatin1Char(' '));
        } else if (name == QLatin1String("pred")) {
            open->heightValue = finiteNumber(value, stringToDouble, "height");
        } else if (name == QLatin1String("highlow")) {
            const QString t = value.trimmed();
            if (t.compare(QLatin1String("H"), Qt::CaseInsensitive) == 0) open->highLowValue = 0;
            else if (t.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0) open->highLowValue = 1;
        }
    }

private:
    std::shared_ptr<HighLowEntry> open;
};

class CurrentPredictionXmlParser final : public PredictionXmlParserBase {
public:
    CurrentPredictionXmlParser(const QString& path, bool localTime)
        : PredictionXmlParserBase(path, QStringLiteral("CurrentPredictionXmlParser")), localTime(localTime) {}
    std::shared_ptr<CurrentPredictionContainer> container = std::make_shared<CurrentPredictionContainer>();

protected:
    void onStart(const QString& name, const char** attributes) override {
        if (name != QLatin1String("item")) return;
        // Opened before the attribute is looked at, so an item with a missing, empty or unknown
        // type is still kept and reports type 3.
        open = std::make_shared<CurrentEntry>();
        bool found = false;
        const QString type = attributeValue(attributes, QStringLiteral("type"), &found);
        if (!found || type.isEmpty()) return;
        if (type == QLatin1String("ebb")) open->type = 1;
        else if (type == QLatin1String("flood")) open->type = 2;
        else if (type == QLatin1String("slack")) open->type = 0;
        else {
            warningText("Unknown type attributein item.");
        }
    }
    void onEnd(const QString& name, const QString& value) override {
        if (name == QLatin1String("item")) {
            if (open) container->list->push_back(open);
            open.reset();
            return;
        }
        if (!open) return;
        if (name == QLatin1String("timeStamp")) {
            // A time without a zone is UTC; one with an offset keeps it.
            const QDateTime parsed = isoDateTimeInstant(value);
            if (!parsed.isValid())
                throw QovException(QStringLiteral("Error parsing timestamp:") + value +
                                   (isoDateTimeHasZone(value) ? QString() : QStringLiteral("Z")));
            // Just the instant is taken from the text; date and time are then read off in the
            // chosen zone. In UTC, 2024-03-10T01:30+02:00 becomes 23:30 on 2024-03-09, so even the
            // day may differ from the written one.
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(parsed.toMSecsSinceEpoch(),
                                                                localTime ? Qt::LocalTime : Qt::UTC);
            open->year = at.date().year();
            open->month = short(at.date().month());
            open->day = short(at.date().day());
            // Seconds are dropped, not rounded: 05:07:59 gives "05:07".
            open->time = twoDigits(at.time().hour()) + QLatin1Char(':') + twoDigits(at.time().minute());
        } else if (name == QLatin1String("CS")) {
            open->speedValue = finiteNumber(value, stringToFloat, "speed");
        } else if (name == QLatin1String("CD")) {
            // An empty direction is a missing one; a written one is a number.
            if (value.isEmpty()) return;
            open->directionValue = finiteNumber(value, stringToFloat, "direction");
        }
    }

private:
    bool localTime;
    std::shared_ptr<CurrentEntry> open;
};

// Runs the parse and reports through the three pointers, which must not be null. A good parse
// gives err false and code -1; a failed one gives err true, code 0 and an empty pointer, so
// entries read before the failure are lost. The message is empty on success, because the places
// that set one also clear ok.
template <typename Parser, typename Container>
std::shared_ptr<Container> runParser(Parser& parser, bool* err, QString* errMsg, int* errCode) {
    const bool good = parser.parsePredictionFile();
    *err = !good;
    *errCode = good ? -1 : 0;
    *errMsg = parser.predictionErrorMessage();
    return good ? parser.container : nullptr;
}

} // namespace

PredictionXmlParserBase::PredictionXmlParserBase(QString filePath, QString className)
    : filePath(std::move(filePath)), className(std::move(className)) {}

void PredictionXmlParserBase::characters(XmlExpatWrapper*, const char* data, int length) {
    // Appended, because expat may deliver the text of one element in several pieces.
    text += QString::fromLatin1(data, length);
}

void PredictionXmlParserBase::parseErrorOccured(XmlExpatWrapper*, const char* reason, unsigned long line) {
    ok = false;
    message = QString::fromUtf8(reason) + QStringLiteral(" at line ") + QString::number(line);
}

void PredictionXmlParserBase::stop(XmlExpatWrapper* wrapper, const QString& stopMessage) {
    // ok is cleared on each call, but the wrapper is told once, so the first reason for stopping
    // stands. The text goes to the wrapper; message is not set here.
    ok = false;
    if (stopped) return;
    stopped = true;
    wrapper->stopWithError(stopMessage);
}

void PredictionXmlParserBase::startElement(XmlExpatWrapper* wrapper, const char* name, const char** attributes) {
    try {
        onStart(QString::fromUtf8(name), attributes);
    } catch (...) {
        // The exception ends here because it must not unwind through the C parser that makes the
        // callback.
        stop(wrapper, className + QStringLiteral("::startElement exception."));
    }
    // Cleared at start tags and not at end tags, so a parent's end tag still sees its last child's
    // text. For an item that ends after a pred of 1.2, value still holds "1.2", and the parsers
    // ignore it there.
    text.clear();
}

void PredictionXmlParserBase::endElement(XmlExpatWrapper* wrapper, const char* rawName) {
    const QString name = QString::fromUtf8(rawName);
    // Marks the failure but lets the parse go on, so that a faultstring further on can still
    // supply the text.
    if (name == QLatin1String("faultcode")) {
        ok = false;
        return;
    }
    if (name == QLatin1String("faultstring")) {
        stop(wrapper, className + QStringLiteral("::faultstringEndAction exception.") + text);
        return;
    }
    // Unlike a faultstring, this does not stop the parse; it replaces the message, and a later
    // error element replaces it again.
    if (name == QLatin1String("error")) {
        ok = false;
        message = text;
        return;
    }
    // End tags that still arrive after a stop are not handed on, so the container takes no more
    // entries.
    if (stopped) return;
    try {
        onEnd(name, text);
    } catch (...) {
        stop(wrapper, className + QStringLiteral("::endElement exception."));
    }
}

bool PredictionXmlParserBase::parsePredictionFile() {
    try {
        // The result is ok rather than what parseXmlFile returns, since a well-formed file that
        // holds a faultcode or error element has failed too.
        if (!parseXmlFile(filePath, this)) ok = false;
    } catch (const QovException& e) {
        ok = false;
        message += e.message();
    } catch (...) {
        ok = false;
        message += QStringLiteral("An error occured while parsing.");
    }
    return ok;
}

QString PredictionXmlParserBase::predictionErrorMessage() const {
    // Covers failures that bring no text, such as a faultcode without a faultstring.
    if (!ok && message.isEmpty()) return QStringLiteral("An error occurred parsing tidal predictions.");
    return message;
}

std::shared_ptr<HighLowTidePredictionContainer> parseHighLowTideFile(const QString& filePath, bool* err,
                                                                      QString* errMsg, int* errCode) {
    HighLowTideXmlParser parser(filePath);
    return runParser<HighLowTideXmlParser, HighLowTidePredictionContainer>(parser, err, errMsg, errCode);
}

std::shared_ptr<CurrentPredictionContainer> parseCurrentPredictionFile(const QString& filePath, bool* err,
                                                                       QString* errMsg, int* errCode, bool localTime) {
    CurrentPredictionXmlParser parser(filePath, localTime);
    return runParser<CurrentPredictionXmlParser, CurrentPredictionContainer>(parser, err, errMsg, errCode);
}

} // namespace qov
