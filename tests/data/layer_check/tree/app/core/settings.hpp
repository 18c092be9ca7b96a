/*
 * Declares one free function, load, in the namespace qov.
 */
#pragma once

namespace qov {
void load();
}
