#pragma once

// Writes a tide database from a JSON description of stations (harmonic
// constants, subordinate offsets, UK coefficients, tidal streams and stored
// predictions), computing the constituent tables from the astronomy.

#include <QByteArray>
#include <QString>

namespace tidedbbuild {

// Returns an empty string on success, else the reason. The file is written
// under a temporary name and renamed into place.
QString buildDatabase(const QByteArray& json, const QString& outPath);

} // namespace tidedbbuild
