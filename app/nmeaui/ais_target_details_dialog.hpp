#pragma once

// The details of one AIS target, as the tracking service lists them: a
// two-column table of labels and values, fixed when the dialog is made.

#include "app/nmea/ais_target_info.hpp"
#include "engine/base/export.hpp"

#include <QDialog>

class QTableWidget;

namespace nmea {

class QOV_EXPORT AisTargetDetailsDialog : public QDialog {
    Q_OBJECT
public:
    // The parent must not be null (the minimum size is taken from it).
    AisTargetDetailsDialog(QWidget* parent, const aisutils::AisTargetDetails& details);
    ~AisTargetDetailsDialog() override;

    QTableWidget* table() const { return table_; }

private:
    void fillTable(const aisutils::AisTargetDetails& details);
    QTableWidget* table_;
};

} // namespace nmea
