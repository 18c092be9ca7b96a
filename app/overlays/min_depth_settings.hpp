#pragma once

// The "MinDepth" dialog of auto-routing: the boat draft (sent to the routing
// service as the minimum depth and compared with the charted depths of the
// route) and "Use Only Depth". Both go to the settings and the options file
// on Save; the opener learns whether either changed.

#include "engine/base/export.hpp"

#include <QDialog>

#include <memory>

class QCheckBox;

namespace qov {

class LengthEntryViewBuilder;

class QOV_EXPORT MinDepthSettings : public QDialog {
    Q_OBJECT
public:
    explicit MinDepthSettings(QWidget* parent);
    ~MinDepthSettings() override;

    QCheckBox* onlyDepthBox() const { return onlyDepth; }
    LengthEntryViewBuilder* draftEntry() const { return draft.get(); }

signals:
    void minDepthSettingsSaved(bool changed);

public slots:
    void save();

private:
    void rememberCurrentSettings();

    double draftAtOpening = 0;
    bool flagAtOpening = false;
    QCheckBox* onlyDepth = nullptr;
    std::shared_ptr<LengthEntryViewBuilder> draft;
};

} // namespace qov
