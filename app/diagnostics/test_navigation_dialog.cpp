/*
 * Builds a window-modal dialog whose navigation widget starts with one page, a list of item_0 to
 * item_4.
 */
#include "app/diagnostics/test_navigation_dialog.hpp"

#include "app/dialogs/small_widgets.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QVBoxLayout>

namespace qov::diag {

TestNavigationDialog::TestNavigationDialog(QWidget* parent) : QDialog(parent) {
    removeContextHelpButton(this);
    setWindowTitle(QStringLiteral("Test Navigation Dialog"));
    if (parent) {
        const QRect g = parent->geometry();
        // At least 60 percent of the parent each way, so 1000 by 800 gives 600 by 480; without a
        // parent no minimum is set.
        setMinimumSize(static_cast<int>(g.width() * 0.6), static_cast<int>(g.height() * 0.6));
    }
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout;
    auto* navigation = new NavigationControlWidget;
    layout->addWidget(navigation);
    std::vector<QString> items;
    for (int i = 0; i < 5; ++i) items.push_back(QStringLiteral("item_") + QString::number(i));
    navigation->pushPage(new StringListWidget(items, navigation), QStringLiteral("Top Element"));
    setLayout(layout);
}

TestNavigationDialog* showTestNavigationDialog(QWidget* parent) {
    // Must be created with new, since the dialog deletes itself on close; callers must not use the
    // returned pointer after that.
    auto* dialog = new TestNavigationDialog(parent);
    dialog->show();
    return dialog;
}

} // namespace qov::diag
