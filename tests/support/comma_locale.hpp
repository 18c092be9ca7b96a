#pragma once

// The C library in a decimal-comma locale (German) for one scope, as Qt's
// setlocale(LC_ALL, "") leaves it on such a computer; the C locale again at
// its end.
//
//     qovtest::CommaLocale comma;
//     if (!comma.active()) GTEST_SKIP() << comma.missing();

#include <clocale>
#include <cstdio>
#include <string>

namespace qovtest {

class CommaLocale {
public:
    CommaLocale() {
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True once the C library itself writes 2,5 for "%.1f" of 2.5.
    bool active() const {
        if (!active_) return false;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        return std::string(text) == "2,5";
    }
    static const char* missing() {
        return "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh installs it)";
    }

private:
    bool active_ = false;
};

} // namespace qovtest
