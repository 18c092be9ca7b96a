/*
 * Makes the start-up offers as a chain of early exits: a storage problem ends it, then comes the
 * magnetic model's offer, then a damaged index or an installed chart ends it before the download
 * question. Messages and accepted offers are carried out by the DownloadPromptHost. Only the
 * magnetic offer is remembered between calls, so a second run could ask about charts again.
 */
#include "app/mainwin/start_up_download_prompter.hpp"

#include "app/core/app_options.hpp"
#include "app/core/storage_root.hpp"
#include "app/net/map_index.hpp"
#include "app/weather/app_magnetic_model.hpp"

#include <QString>

namespace qov {

DownloadPromptHost::~DownloadPromptHost() = default;

// The get waits for the worker's probe to end and so can hold up the GUI thread. A default-made
// future is not valid and must not be read, hence the probe made here instead.
bool StartUpDownloadPrompter::run() {
    // Charts that cannot be saved are not offered: the window's storage
    // message stands alone.
    const QString storageProblem = storageWriteCheck.valid() ? storageWriteCheck.get() : storageWriteProblem();
    if (!storageProblem.isEmpty()) return true;
    // The result is not used: the chart question can follow directly after this one.
    offerMagneticRefresh();
    // A damaged index is said as such: the charts are there, only unlisted.
    const QString damaged = MapIndex::instance()->takeLoadProblem();
    if (!damaged.isEmpty()) {
        screens->report(QStringLiteral("Chart Index"), damaged, true);
        return true;
    }
    // Tested after the damage, since an unlisted index could count 0 and bring up the question
    // below although charts are there.
    if (MapIndex::instance()->count() > 0) return false;
    const QString question = QStringLiteral("Download Maps?");
    if (screens->ask(question, question + QStringLiteral(" ") +
                                   QStringLiteral("No maps installed on the device. Would you like to download maps?"))) {
        screens->downloadGridAction();
    } else {
        const QString title = QStringLiteral("Download Cancelled");
        screens->report(title,
                        title + QStringLiteral(" - ") +
                            QStringLiteral("You must download map grid covering your cruising area to view details. To "
                                           "download maps at any time tap on download icon on top left or Search Charts "
                                           "in menu."),
                        false);
    }
    return true;
}

bool StartUpDownloadPrompter::offerMagneticRefresh() {
    if (magneticOffered || !AppOptions::instance().showMagneticBearing()) return false;
    weather::QovGeomagneticField* model = weather::sharedGeomagneticField();
    if (!model || !model->isExpiredNow()) return false;
    // Set before asking, so a call arriving while the question is open cannot ask again. A no uses
    // up the offer too.
    magneticOffered = true;
    const QString title = QStringLiteral("Magnetic Model Expired");
    // The date gets one decimal, so 2029.96 would read 2030.0.
    const QString text = QStringLiteral("The magnetic model %1 is valid until %2: bearings are shown true (%3 T) until "
                                        "it is refreshed. Refresh the magnetic model now?")
                             .arg(QString::fromStdString(model->modelName()),
                                  QString::number(model->validUntil(), 'f', 1), QString(QChar(0x00B0)));
    if (screens->ask(title, text)) screens->refreshMagneticModel();
    return true;
}

} // namespace qov
