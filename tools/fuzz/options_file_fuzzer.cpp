// libFuzzer target over the readers of the program's own settings files,
// which another program or a damaged disk may have written. The first byte
// picks the reader, the rest is the file's text:
//   0  the options file
//   1  the saved map view
// A text that reads is written out again; that text reads back to itself.

#include "app/core/app_options.hpp"
#include "app/core/map_state.hpp"
#include "app/core/qov_exception.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char* what, const QString& detail = {}) {
    qovfuzz::fault(what, detail.toStdString());
}

void optionsFile(const QString& text) {
    qov::AppOptions options;
    if (!options.applyOptionsText(text).isEmpty()) return;
    const QString written = options.optionsText();
    qov::AppOptions again;
    const QString problem = again.applyOptionsText(written);
    if (!problem.isEmpty()) fault("written options do not read:", problem + QLatin1Char(' ') + written);
    if (again.optionsText() != written) fault("written options read differently:", written);
}

void mapState(const QString& text) {
    qov::PersistentMapState state;
    try {
        // Text that is not XML is told on standard error.
        const qovfuzz::QuietStderr quiet;
        state.fromXmlText(text);
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault("a map view was refused without a message");
        return;
    }
    if (text.isEmpty()) return;
    const QString written = state.toXmlText();
    qov::PersistentMapState again;
    try {
        again.fromXmlText(written);
    } catch (const qov::QovException& e) {
        if (state.isUsable()) fault("a written map view does not read:", e.message() + QLatin1Char(' ') + written);
        return;
    }
    if (again.toXmlText() != written) fault("a written map view reads differently:", written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (data[0] % 2 == 0) {
        optionsFile(text);
    } else {
        mapState(text);
    }
    return 0;
}
