#include "app/overlays/min_depth_settings.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace qov {

MinDepthSettings::MinDepthSettings(QWidget* parent) : QDialog(parent) {
    SettingsPageBuilder page(this, QStringLiteral("Min Depth/Boat Draft"));
    rememberCurrentSettings();

    const AppOptions& options = AppOptions::instance();
    QVBoxLayout* inner = page.entries();
    draft = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Boat Draft"), options.boatDraft(),
                                                     options.depthUnit());
    inner->addLayout(draft->layout());
    inner->addWidget(createHorizontalLine());
    onlyDepth = new QCheckBox(QStringLiteral("Use Only Depth"));
    onlyDepth->setChecked(options.useOnlyDepth());
    inner->addWidget(onlyDepth);

    const SettingsPageButtons buttons = page.finish();
    // The page is two short rows: open tall enough to show them both, so
    // that "Use Only Depth" is not hidden below the fold of the scroll area.
    if (auto* scroll = findChild<QScrollArea*>()) {
        if (QWidget* content = scroll->widget()) {
            // The larger of the two: the draft's row may wrap, and its
            // minimum then reserves the room of the wrapped row.
            const int height = content->sizeHint().expandedTo(content->minimumSizeHint()).height();
            scroll->setMinimumHeight(height + 2 * scroll->frameWidth());
        }
    }
    connect(buttons.save, &QPushButton::clicked, this, &MinDepthSettings::save);
    connect(buttons.cancel, &QPushButton::clicked, this, &QWidget::close);
}

MinDepthSettings::~MinDepthSettings() {
    traceText("MinDepthSettings::~MinDepthSettings()");
    draft.reset();
}

void MinDepthSettings::rememberCurrentSettings() {
    const AppOptions& options = AppOptions::instance();
    draftAtOpening = options.boatDraft();
    flagAtOpening = options.useOnlyDepth();
}

void MinDepthSettings::save() {
    try {
        bool ok = false;
        QString error;
        // A draft that is no finite positive number would make every depth
        // shallow, or none.
        const double metres = draft->parsePositiveValue(ok, error, QStringLiteral("Boat draft"));
        if (!ok) {
            showMessageBox(QStringLiteral("Error"), QStringLiteral("Invalid Boat Draft. ") + error, QStringLiteral("Ok"),
                           this, true);
            return;
        }
        AppOptions& options = AppOptions::instance();
        const bool flag = onlyDepth->isChecked();
        options.setBoatDraft(metres);
        options.setUseOnlyDepth(flag);
        QString writeError;
        if (!options.trySave(&writeError)) {
            // The values hold for this run; the dialog stays open so the
            // user knows they did not reach the file.
            showMessageBox(QStringLiteral("Error"), QStringLiteral("The settings could not be saved. ") + writeError,
                           QStringLiteral("Ok"), this, true);
            return;
        }
        const bool changed = !(metres == draftAtOpening) || flag != flagAtOpening;
        emit minDepthSettingsSaved(changed);
        close();
    } catch (const std::exception& e) {
        warningLine() << "MinDepthSettings::save failed: " << e.what();
    } catch (...) {
        warningText("MinDepthSettings::save failed");
    }
}

} // namespace qov
