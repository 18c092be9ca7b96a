/*
 * Runs FcInit through runBeside and waits for its future, if valid, on destruction.
 */
#include "launcher/font_config_warm_up.hpp"

#include "engine/util/beside.hpp"

#include <fontconfig/fontconfig.h>

namespace qov {

FontConfigWarmUp::FontConfigWarmUp() : job(navgl::util::runBeside([] { FcInit(); })) {}

FontConfigWarmUp::~FontConfigWarmUp() {
    if (job.valid()) job.wait();
}

} // namespace qov
