// seabrim-qt: starts one instance of the application per user and storage
// root and opens the main window from the library.

#include "app/mainwin/map_view_layout.hpp"
#include "launcher/font_config_warm_up.hpp"
#include "launcher/single_instance_guard.hpp"
#include "launcher/start_checks.hpp"
#include "launcher/termination_signals.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <memory>

namespace {

// Qt's own box: the program takes nothing from the library but the settings
// and the main window.
void showStartFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok);
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QString folderProblem;
    const QString keyFolder = qov::instanceKeyFolder(&folderProblem);
    qov::SingleInstanceGuard guard(keyFolder, qov::instanceKey(qEnvironmentVariable("QOV_STORAGE_ROOT")));
    if (keyFolder.isEmpty() || !guard.claimInstance()) {
        const QString why = keyFolder.isEmpty() ? folderProblem : guard.failureText();
        if (why.isEmpty()) {
            // Another instance runs: the new start ends, but not without a word.
            std::cerr << "Seabrim is already running" << std::endl;
            return 0;
        }
        // The marker could not be made for a real reason: say so rather than
        // quietly starting nothing.
        const QString message = QStringLiteral("Seabrim cannot start: the single-instance check failed (") +
                                why + QStringLiteral(").");
        std::cerr << message.toStdString() << std::endl;
        qov::beginPlatformStart();
        QApplication app(argc, argv);
        qov::endPlatformStart();
        showStartFailure(message);
        return 2;
    }
    // fontconfig sets itself up beside the GUI thread's start.
    const qov::FontConfigWarmUp fontConfig;
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // A window system that cannot be opened ends the start with a sentence
    // and code 2 rather than Qt's abort.
    qov::beginPlatformStart();
    auto app = std::make_unique<QApplication>(argc, argv);
    qov::endPlatformStart();
    // A driver too old for the chart's shader programs is named before the
    // window opens: Qt's own drawing of the window fails in such drivers.
    qov::OpenGlOffer offer;
    if (qov::probeOpenGl(&offer)) {
        const QString shortfall = qov::openGlShortfall(offer);
        if (!shortfall.isEmpty()) {
            std::cerr << shortfall.toStdString() << std::endl;
            showStartFailure(shortfall);
            return 3;
        }
    }
    auto settings = std::make_unique<QNavMapSettings>();
    // The window prepares the storage root (QOV_STORAGE_ROOT chooses another
    // one, as the tests do), the settings and the demo chart of a first start.
    auto window = std::make_unique<qov::MapViewLayout>(*settings, nullptr, qov::FullApplicationMode);
    // Where and as large as the user left it (800 x 600 on a first start).
    window->restoreWindowGeometry();
    window->show();
    // A logout, `kill` or Ctrl+C closes the window as the user would: the
    // view and the window's place are saved, the recording's open segment
    // written and the NMEA readers stopped before the process ends.
    qov::TerminationSignals termination([&window](int signal) {
        std::cerr << "Signal " << signal << ": shutting down." << std::endl;
        // Past the run loop the window is gone; a signal then only quits.
        if (window) window->closeWithoutAsking();
        QCoreApplication::quit();
    });
    const int result = app->exec();
    window.reset();
    settings.reset();
    app.reset();
    return result;
}
