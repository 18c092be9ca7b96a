#pragma once

// The application's error type: one message text, shown to the user as it
// stands. EOFException marks the end of data; a handler of QovException also
// catches it.

#include "engine/base/export.hpp"

#include <QString>

#include <utility>

namespace qov {

class QOV_EXPORT QovException {
public:
    explicit QovException(QString message) : text(std::move(message)) {}

    const QString& message() const { return text; }

private:
    QString text;
};

class QOV_EXPORT EOFException : public QovException {
public:
    explicit EOFException(QString message) : QovException(std::move(message)) {}
};

} // namespace qov
