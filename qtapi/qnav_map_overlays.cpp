// The marker layer's hooks into the map's style changes. Without a marker
// layer there is nothing to take off or put back.

#include "qtapi/qnav_map_p.hpp"

void QNavMapPrivate::prepareOverlaysForStyleChange() {}

void QNavMapPrivate::restoreOverlaysAfterStyleLoad() {}
