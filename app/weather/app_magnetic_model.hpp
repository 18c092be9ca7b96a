#pragma once

// The process-wide magnetic model made from the settings' coefficient and
// geoid files (the "geomag" folder under the storage root). Null while the
// coefficient file is missing or damaged: bearings then stay true.
// GUI thread only.

#include "app/magnetic/shared_magnetic_model.hpp"

namespace qov::weather {

QovGeomagneticField* sharedGeomagneticField();

} // namespace qov::weather
