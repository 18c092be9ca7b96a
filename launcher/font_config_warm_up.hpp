#pragma once

// fontconfig's configuration and font caches, which the process's first
// font lookup waits for, made on a thread beside the GUI thread while that
// one makes the application object and the window. fontconfig makes them
// once per process and may be called from any thread: the GUI thread's own
// set-up finds them made (or makes them itself while they are not). Made at
// the top of main; the destructor waits for the thread.

#include <future>

namespace qov {

class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    std::future<void> job;
};

} // namespace qov
