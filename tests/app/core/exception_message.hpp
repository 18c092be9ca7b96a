#pragma once

// The message of the QovException that a call throws, or "<no exception>".

#include "app/core/qov_exception.hpp"

#include <QString>

namespace qov {
namespace test {

template <typename Call>
QString exceptionMessage(Call call) {
    try {
        call();
    } catch (const QovException& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace test
} // namespace qov
