/*
 * Checks that the shared magnetic model is null until the coefficient file exists under a fresh
 * storage root, and that later calls return the same object.
 */
#include "app/weather/app_magnetic_model.hpp"

#include "app/core/app_options.hpp"
#include "app/core/storage_root.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qov::weather;

TEST(AppMagneticModel, AppearsOnceTheSettingsFolderHoldsTheCoefficients) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(qov::setUpStorageRoot(dir.path()));
    resetSharedGeomagneticField();
    EXPECT_EQ(sharedGeomagneticField(), nullptr);  // no WMM.COF yet: bearings stay true

    const QString cof = qov::AppOptions::instance().wmmCoefficientsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cof).absolutePath()));
    ASSERT_TRUE(QFile::copy(QOV_WMM_COF, cof));
    // There is no reset since the null answer above, so this also proves that a failed lookup is
    // not remembered.
    QovGeomagneticField* model = sharedGeomagneticField();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->modelName(), "WMM-2025");
    EXPECT_EQ(sharedGeomagneticField(), model);
    resetSharedGeomagneticField();
}
