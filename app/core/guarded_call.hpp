#pragma once

// Runs a piece of a slot, handler or callback so that no exception leaves
// it: a failure is written on standard error as one line "<what> failed:
// <reason>" (or "<what> failed" when the thrown thing has no text).

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"

#include <QtGlobal>

#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace qov {

namespace detail {
// The failure line of the exception being handled; inside a catch only.
inline std::string guardFailureLine(const char* what) {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string(what) + " failed: " + e.what();
    } catch (const QovException& e) {
        return std::string(what) + " failed: " + e.message().toStdString();
    } catch (...) {
        return std::string(what) + " failed";
    }
}
} // namespace detail

// Runs `body`; false when it threw.
template <class F>
bool callGuarded(const char* what, F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        warningText(detail::guardFailureLine(what));
    }
    return false;
}

// As above, the failure named "<scope>::<where>".
template <class F>
bool callGuarded(const char* scope, const char* where, F&& body) {
    const std::string what = std::string(scope) + "::" + where;
    return callGuarded(what.c_str(), std::forward<F>(body));
}

// Runs `body` and returns what it returns; `fallback` when it threw.
template <class R, class F>
R callGuardedOr(const char* what, R fallback, F&& body) {
    try {
        return body();
    } catch (...) {
        warningText(detail::guardFailureLine(what));
    }
    return fallback;
}

// As callGuarded, for handlers that run at every frame or event: the line
// goes out as a Qt warning, and a failure line equal to the last one such a
// guard wrote is not written again.
template <class F>
bool callGuardedQuietly(const char* what, F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        static std::mutex mutex;
        static std::string last;
        std::string line = detail::guardFailureLine(what);
        std::lock_guard<std::mutex> lock(mutex);
        if (line != last) {
            qWarning("%s", line.c_str());
            last = std::move(line);
        }
    }
    return false;
}

// `body` wrapped for a connection: the returned callable runs it guarded
// (it does nothing until it is called).
template <class F>
[[nodiscard]] auto guarded(const char* what, F body) {
    return [what, body = std::move(body)]() mutable { callGuarded(what, body); };
}

} // namespace qov
