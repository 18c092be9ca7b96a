/*
 * Joins the settings' asset folder and a relative path with forward slashes, converting the whole
 * to native separators only at the end.
 */
#include "app/host/asset_file_path.hpp"

#include "qtapi/qnav_map_settings.hpp"

#include <QDir>
#include <QString>

namespace qov {

std::string assetFilePath(const QNavMapSettings& settings, const std::string& relative) {
    QString folder = settings.assetPath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return QDir::toNativeSeparators(folder + QString::fromStdString(relative)).toStdString();
}

} // namespace qov
