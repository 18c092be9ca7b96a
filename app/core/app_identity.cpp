/*
 * Fills one process-wide record with the version and revision held in an XML file, and builds the
 * title text from it. configureAppTypeGen has to run before aboutTitle for the file's values to
 * show; until then the title carries the record's defaults.
 */
#include "app/core/app_identity.hpp"

#include "app/core/app_log.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/core/file_utils.hpp"

#include <QDir>
#include <QDomDocument>

#include <cstdio>

namespace qov {

AppTypeGen& AppTypeGen::instance() {
    static AppTypeGen* record = new AppTypeGen();
    return *record;
}

bool AppTypeGen::load(const QString& path) {
    bool ok = false;
    const QString text = readScrambledTextFile(path, &ok);
    if (!ok || text.isEmpty()) return false;
    QDomDocument document;
    if (!document.setContent(text)) {
        warningTextAsIs("Failed to parse AppTypeGen");
        return false;
    }
    const QDomElement root = document.documentElement();
    const QString vs = xmlAttributeValue(root, QStringLiteral("vs"));
    const QString vi = xmlAttributeValue(root, QStringLiteral("vi"));
    if (!vs.isEmpty()) version = vs;
    if (!vi.isEmpty()) {
        // When stringToInt throws a QovException, the revision keeps its former value, the version
        // set above stays, and load still returns true.
        try {
            revision = stringToInt(vi);
        } catch (const QovException&) {
        }
    }
    return true;
}

bool configureAppTypeGen(const QString& assetsFolder) {
    return AppTypeGen::instance().load(QDir::toNativeSeparators(joinPath(assetsFolder, QStringLiteral("app_type_gen.xml"))));
}

QString aboutTitle() {
    const AppTypeGen& id = AppTypeGen::instance();
    return QStringLiteral("Seabrim(v") + id.version + QStringLiteral("-r") + QString::number(id.revision) +
           QLatin1Char(')');
}

} // namespace qov
