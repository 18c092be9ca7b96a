/*
 * Fixes the depth offset at the call, while the callback asks the settings again for each depth it
 * formats.
 */
#include "app/objquery/settings_depth_format.hpp"

#include "app/core/app_options.hpp"

namespace qov::objquery {

DepthTextFormat settingsDepthTextFormat() {
    DepthTextFormat f;
    f.offsetMetres = AppOptions::instance().depthOffset();
    f.formatDepth = [](double metres) { return AppOptions::instance().formatDepth(metres).toStdString(); };
    return f;
}

} // namespace qov::objquery
