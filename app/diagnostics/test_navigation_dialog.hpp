#pragma once

// A developer dialog: the stacked-page navigation widget with a list page of
// five items on top; choosing an item pushes a child list.

#include "engine/base/export.hpp"

#include <QDialog>

namespace qov::diag {

class QOV_EXPORT TestNavigationDialog : public QDialog {
public:
    explicit TestNavigationDialog(QWidget* parent);
};

// Opens one without blocking; it deletes itself when closed.
QOV_EXPORT TestNavigationDialog* showTestNavigationDialog(QWidget* parent);

} // namespace qov::diag
