#include "app/host/window_host.hpp"

namespace qov {

WindowHost::~WindowHost() = default;

} // namespace qov
