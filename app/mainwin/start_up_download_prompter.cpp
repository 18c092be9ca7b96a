#include "app/mainwin/start_up_download_prompter.hpp"

#include "app/net/map_index.hpp"

#include <QString>

namespace qov {

DownloadPromptHost::~DownloadPromptHost() = default;

bool StartUpDownloadPrompter::run() {
    // A damaged index is said as such: the charts are there, only unlisted.
    const QString damaged = MapIndex::instance()->takeLoadProblem();
    if (!damaged.isEmpty()) {
        screens->report(QStringLiteral("Chart Index"), damaged, true);
        return true;
    }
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

} // namespace qov
