/*
 * Builds a window with a centred note and a More menu whose entries open the two dialogs or close
 * the window. Both open methods catch standard exceptions and print them, so a dialog that cannot
 * be built leaves the window running.
 */
#include "launcher/placeholder_window.hpp"

#include "app/shell/ui/small_widgets.hpp"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <iostream>

namespace qov {

PlaceholderWindow::PlaceholderWindow() {
    setWindowTitle(QStringLiteral("Seabrim"));
    auto* note = new QLabel(QStringLiteral("The chart view is not built yet.\n"
                                           "Settings and Help/About Us are in the More menu."));
    note->setAlignment(Qt::AlignCenter);
    setCentralWidget(note);
    QMenu* more = menuBar()->addMenu(QStringLiteral("More"));
    // With this window as the context object, Qt drops the connection when the window is
    // destroyed.
    more->addAction(QStringLiteral("Settings"), this, [this] { openSettings(); });
    more->addAction(QStringLiteral("Help/About Us"), this, [this] { openAbout(); });
    more->addSeparator();
    more->addAction(QStringLiteral("Quit"), this, [this] { close(); });
}

PlaceholderWindow::~PlaceholderWindow() = default;

void PlaceholderWindow::openSettings() {
    try {
        // On the heap because show returns at once: a local dialog would be destroyed at the end
        // of the block.
        auto* dialog = new OptionsDialog(this, this);
        dialog->show();
    } catch (const std::exception& e) {
        std::cerr << "Settings could not be opened: " << e.what() << std::endl;
    }
}

void PlaceholderWindow::openAbout() {
    try {
        auto* dialog = new AboutDialog(this);
        dialog->show();
    } catch (const std::exception& e) {
        std::cerr << "Help/About Us could not be opened: " << e.what() << std::endl;
    }
}

} // namespace qov
