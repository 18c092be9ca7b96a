/*
 * Hands the settings' coefficient and geoid paths, encoded for the local file system, to the
 * overload that takes both paths.
 */
#include "app/weather/app_magnetic_model.hpp"

#include "app/core/app_options.hpp"

#include <QFile>

namespace qov::weather {

QovGeomagneticField* sharedGeomagneticField() {
    const AppOptions& options = AppOptions::instance();
    return sharedGeomagneticField(QFile::encodeName(options.wmmCoefficientsPath()).toStdString(),
                                  QFile::encodeName(options.geoidFilePath()).toStdString());
}

} // namespace qov::weather
