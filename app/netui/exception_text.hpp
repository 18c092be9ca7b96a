#pragma once

// The message of the exception being handled, whatever its type: for use
// inside a catch (...) at a slot's or a worker's boundary.

#include "app/core/qov_exception.hpp"

#include <exception>
#include <string>

namespace qov {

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
