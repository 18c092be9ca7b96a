// The main window's side of the weather overlays' failures.

#include "app/shell/mainwin/map_view_layout.hpp"

namespace qov {

void MapViewLayout::reportError(const QString& title, const QString& text) { report(title, text, true); }

} // namespace qov
