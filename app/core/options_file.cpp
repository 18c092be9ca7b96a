// The options file "opts": one "options" element whose attributes carry the
// scalar options, with child elements for the texts and the connections.

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/option_rules.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"

#include "app/core/xml_expat.hpp"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <cstdio>
#include <utility>

namespace qov {

namespace {

enum Written { Always, NotDefault };

// Text of a value in each format of the table.
QString formatted(int32_t v, const char* format) {
    (void)format;
    return QString::number(v);
}
QString formatted(uint32_t v, const char*) { return QString::number(v); }
QString formatted(bool v, const char*) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString formatted(const QString& v, const char*) { return xmlEscapeAttribute(v); }
QString formatted(double v, const char* format) {
    return format[0] == 'F' ? QString::number(v, 'f', 6) : QString::number(v, 'g', 6);
}
QString formatted(float v, const char* format) { return formatted(static_cast<double>(v), format); }

// Reading one attribute's text into an option; a text that does not parse
// keeps the option's default.
void parseInto(int32_t& out, const QString& text) { out = stringToInt(text); }
void parseInto(uint32_t& out, const QString& text) { out = stringToUnsignedInt(text); }
void parseInto(bool& out, const QString& text) { out = stringToInt(text) > 0; }
void parseInto(QString& out, const QString& text) { out = text; }
void parseInto(double& out, const QString& text) { out = stringToDouble(text); }
void parseInto(float& out, const QString& text) { out = static_cast<float>(stringToDouble(text)); }

// A value that does not parse, or that the option's rule refuses (a
// negative anchor radius, a unit code beyond its list), keeps the default.
template <typename Rule, typename T>
void readAttribute(const QDomElement& root, const char* name, T& out) {
    const QString text = xmlAttributeValue(root, QLatin1String(name));
    if (text.isEmpty()) return;
    T value = out;
    try {
        parseInto(value, text);
    } catch (const QovException&) {
        return;
    }
    if (!option_rules::acceptsFromFile<Rule>(value)) return;
    out = value;
}

QString connectionWrapper(const char* tag, const NmeaServiceArgsSharedPtr& args) {
    const QString name = QLatin1String(tag);
    return QLatin1Char('<') + name + QLatin1Char('>') + (args ? args->toXml() : QString()) + QStringLiteral("</") +
           name + QLatin1Char('>');
}

} // namespace

QString AppOptions::optionsText() const {
    const auto v = values();
    const AppOptionValues defaults;
    QString text = QStringLiteral("<options ");
#define QOV_OPTION(name, Setter, Type, attr, def, format, written, accept)                                 \
    if (written == Always || !(v->name == defaults.name)) {                                                \
        text += QStringLiteral(" " attr "=\"") + formatted(v->name, #format) + QLatin1Char('"');           \
    }
#include "app/core/options_table.def"
#undef QOV_OPTION
    text += QStringLiteral(" >");
    if (!v->email.isEmpty()) text += xmlTextElement(QStringLiteral("email"), v->email);
    if (v->who != QLatin1String("localhost")) text += xmlTextElement(QStringLiteral("who"), v->who);
    if (!v->baseMap.isEmpty() && v->baseMap != QLatin1String("basemap")) {
        text += xmlTextElement(QStringLiteral("bsk"), v->baseMap);
    }
    static const char* const wrappers[3] = {"gps", "ais", "apil"};
    for (size_t i = 0; i < 3; ++i) {
        text += connectionWrapper(wrappers[i], i < v->nmeaConnections.size() ? v->nmeaConnections[i] : nullptr);
    }
    text += QStringLiteral("</options>");
    return text;
}

QString AppOptions::applyOptionsText(const QString& text) {
    if (text.isEmpty()) return QString();
    // The file is a few elements deep: a deeper one is damaged, and is
    // refused before the document reader could run out of stack on it.
    QString problem = xmlTextProblem(text.toUtf8(), kOptionsFileMaxDepth);
    if (!problem.isEmpty()) return problem;
    QDomDocument document;
    int line = 0;
    if (!document.setContent(text, &problem, &line)) return problem + QStringLiteral(" at line ") + QString::number(line);
    const QDomElement root = document.documentElement();
    update([&](AppOptionValues& v) {
#define QOV_OPTION(name, Setter, Type, attr, def, format, written, accept) \
    readAttribute<option_rules::accept>(root, attr, v.name);
#include "app/core/options_table.def"
#undef QOV_OPTION
        v.email = xmlChildElementText(root, QStringLiteral("email"));
        v.who = xmlChildElementText(root, QStringLiteral("who"));
        if (v.who.isEmpty()) v.who = QStringLiteral("localhost");
        v.baseMap = xmlChildElementText(root, QStringLiteral("bsk"));
        if (v.baseMap.isEmpty()) v.baseMap = QStringLiteral("basemap");
        static const char* const wrappers[3] = {"gps", "ais", "apil"};
        v.nmeaConnections.assign(3, nullptr);
        for (size_t i = 0; i < 3; ++i) {
            const QDomElement wrapper = root.elementsByTagName(QLatin1String(wrappers[i])).at(0).toElement();
            if (!wrapper.isNull()) v.nmeaConnections[i] = readNmeaServiceArgs(wrapper);
        }
    });
    return QString();
}

void AppOptions::loadOptions() {
    if (qov::storageRoot().isEmpty()) return;
    bool ok = false;
    const QString path = optionsFilePath();
    navgl::util::WholeFileRead read = navgl::util::WholeFileRead::Read;
    const QString text = readTextFile(path, &ok, kOptionsFileMaxBytes, &read);
    // A file that cannot be opened (none yet) keeps the defaults; one that
    // passes the cap (a link to a device that never ends) is damaged.
    if (!ok && read != navgl::util::WholeFileRead::TooLarge) return;
    const QString problem = ok ? applyOptionsText(text) : navgl::util::wholeFileReadProblem(read, kOptionsFileMaxBytes);
    if (problem.isEmpty()) return;
    // The defaults stay; the damaged file is kept aside for the user, not
    // overwritten by the next save.
    const QString aside = keepDamagedFileAside(path);
    loadProblem = QStringLiteral("The options file could not be read (") + problem +
                  QStringLiteral("): the default options are used") +
                  (!aside.isEmpty() ? QStringLiteral(" and the damaged file is kept as ") + QDir::toNativeSeparators(aside)
                                    : QString()) +
                  QLatin1Char('.');
    warningFormatted("%s", loadProblem.toUtf8().constData());
}

QString AppOptions::takeLoadProblem() {
    QString problem;
    std::swap(problem, loadProblem);
    return problem;
}

bool AppOptions::trySave(QString* error) const {
    try {
        if (qov::storageRoot().isEmpty()) throw QovException(QStringLiteral("The storage root is not prepared"));
        writeTextToFile(optionsFilePath(), optionsText());
        return true;
    } catch (const QovException& e) {
        if (error) *error = e.message();
        return false;
    }
}

void AppOptions::save() const { trySave(nullptr); }

} // namespace qov
