#pragma once

// Keeps what a reader writes to standard error about a refused input out of
// the fuzzer's log while it runs; the sanitizers still report to the real
// standard error.

#include <sanitizer/common_interface_defs.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qovfuzz {

class QuietStderr {
public:
    QuietStderr() {
        (void)realStderr(); // kept before it is replaced
        static const int devNull = open("/dev/null", O_WRONLY);
        std::fflush(stderr);
        dup2(devNull, 2);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        dup2(realStderr(), 2);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

    static int realStderr() {
        static const int fd = [] {
            const int saved = dup(2);
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(saved)));
            return saved;
        }();
        return fd;
    }
};

// A fault of the reader: told on the real standard error, then the run ends.
[[noreturn]] inline void fault(const char* what, const std::string& detail = {}) {
    std::fflush(stderr);
    dup2(QuietStderr::realStderr(), 2);
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

} // namespace qovfuzz
