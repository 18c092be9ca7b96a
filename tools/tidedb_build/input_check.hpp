#pragma once

// Checks the whole JSON description of a tide database before anything is
// written: every station, field and table row has the type and range its
// column can hold, station ids are unique, references name other stations
// and constituent names are known and given once per station.

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace tidedbbuild {

// Empty when the input is sound; otherwise one line per fault (at most a
// few dozen), each naming the station or table row and the field.
QString checkInput(const QJsonObject& root);

// true when `v` rounds to a value a signed 64-bit column holds.
bool fitsInt64(double v);

} // namespace tidedbbuild
