// seabrim-qt: starts one instance of the application on this machine.

#include "app/core/app_identity.hpp"
#include "app/core/app_options.hpp"
#include "app/shell/storage_root.hpp"
#include "app/shell/ui/dialogs.hpp"
#include "launcher/placeholder_window.hpp"
#include "launcher/single_instance_guard.hpp"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    qov::SingleInstanceGuard guard(qov::defaultInstanceKey());
    if (!guard.claimInstance()) {
        if (guard.failureText().isEmpty()) return 0; // another instance runs
        // The marker could not be made for a real reason: say so rather than
        // quietly starting nothing.
        const QString message = QStringLiteral("Seabrim cannot start: the single-instance check failed (") +
                                guard.failureText() + QStringLiteral(").");
        std::cerr << message.toStdString() << std::endl;
        QApplication app(argc, argv);
        qov::showMessageBox(QStringLiteral("Error"), message, QStringLiteral("Ok"), nullptr, true);
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    // Until the chart view exists the launcher prepares the storage root and
    // the identity that the main window will prepare. QOV_STORAGE_ROOT picks
    // another root (used by tests).
    if (!qov::prepareDeviceContext(qEnvironmentVariable("QOV_STORAGE_ROOT")))
        std::cerr << "seabrim-qt: the storage root could not be prepared" << std::endl;
    qov::configureAppTypeGen(qov::assetsFolder());
    int result = 0;
    {
        qov::PlaceholderWindow window;
        window.resize(800, 600);
        window.show();
        result = app.exec();
    }
    return result;
}
