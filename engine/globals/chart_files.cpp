#include "engine/globals/chart_settings.hpp"
#include "engine/util/io.hpp"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace navgl {

namespace {

QString toQString(const std::string& path) {
    return QString::fromUtf8(path.data(), int(path.size()));
}

} // namespace

bool fileExists(const std::string& path) {
    if (path.empty()) return false;
    QFile file(toQString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    file.close();
    return true;
}

bool createDirectoryPath(const std::string& path) {
    return util::makePath(path);
}

bool writeFileBytes(const std::string& data, const std::string& path) {
    if (path.empty()) return false;
    // Never through a link: what stands at the path is kept aside first.
    const util::WritePathCheck check = util::clearWritePath(toQString(path));
    if (!check.error.isEmpty()) return false;
    QSaveFile file(toQString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(data.data(), qint64(data.size())) != qint64(data.size())) {
        file.cancelWriting();
        return false;
    }
    return util::commitWhole(file);
}

} // namespace navgl
