#pragma once

// The application's error type: one message text, shown to the user as it
// stands. EOFException marks the end of data; a handler of QovException also
// catches it.

#include "engine/base/export.hpp"

#include <QString>

#include <exception>
#include <string>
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

// The message of the exception being handled, whatever its type: for use
// inside a catch (...) at a slot's or a worker's boundary, and in the log
// line that says what a swallowed failure cost.
inline std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const QovException& e) {
        return e.message().toStdString();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace qov
