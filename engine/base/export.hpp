#pragma once

// Symbols of the shared library are hidden unless marked with QOV_API: the
// embedding API alone (the map widget with its listener, options, query
// results and factory; the main window, whose constructor and destructor the
// launcher calls, and the map settings it is made with). QOV_EXPORT marks
// what a part offers the other parts; they meet inside the library (and in
// the tests, which link the part libraries), so it exports nothing.
#define QOV_API __attribute__((visibility("default")))
#define QOV_EXPORT
