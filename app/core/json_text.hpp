#pragma once

// Reading JSON text that comes from outside (a server's reply, a file another
// program wrote) into Qt's JSON values.

#include "engine/base/export.hpp"

#include <QByteArray>
#include <QJsonDocument>

namespace qov {

// The document of `text`, or a null document for a syntax error or an
// object that names one member twice: JSON readers take that in different
// ways, and Qt's reader does not free all of it. A leading byte order mark
// is skipped.
QOV_EXPORT QJsonDocument readOutsideJson(const QByteArray& text);

} // namespace qov
