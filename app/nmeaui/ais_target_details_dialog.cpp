/*
 * Shows the label and value pairs of one AIS target in a read-only table. The constructor builds
 * the window and fills the table once; nothing here refreshes it later.
 */
#include "app/nmeaui/ais_target_details_dialog.hpp"

#include "app/core/app_log.hpp"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScroller>
#include <QTableWidget>
#include <QVBoxLayout>


namespace nmea {

AisTargetDetailsDialog::AisTargetDetailsDialog(QWidget* parent, const aisutils::AisTargetDetails& details)
    : QDialog(parent) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("AIS Target Details"));
    if (parent) setMinimumSize(parent->width() / 2, parent->height() / 2);
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog, so it must be created with new, and a pointer kept to it is
    // invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(this);
    QScroller::grabGesture(table_->viewport(), QScroller::TouchGesture);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    fillTable(details);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK only closes, as there is nothing to accept; the close then triggers the deletion.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    layout->addWidget(buttons);
}

AisTargetDetailsDialog::~AisTargetDetailsDialog() {
    qov::traceText("AisTargetDetailsDialog::~AisTargetDetailsDialog()");
}

void AisTargetDetailsDialog::fillTable(const aisutils::AisTargetDetails& details) {
    table_->clear();
    table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Without details the table has two columns and no rows.
    const int rows = details ? int(details->size()) : 0;
    table_->setRowCount(rows);
    table_->setColumnCount(2);
    for (int r = 0; r < rows; ++r) {
        const aisutils::AisTargetDetail& row = (*details)[size_t(r)];
        const QString texts[] = {QString::fromStdString(row.first), QString::fromStdString(row.second)};
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Leaving out Qt::ItemIsEditable makes the cells read-only, while they can still be
            // selected.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The table takes ownership of the item.
            table_->setItem(r, c, item);
        }
    }
    // Both columns as wide as their longest text, so no value is cut
    // ("54.505000,10.300000", a full ship name); the value column takes any
    // room left over. The table then asks for that width.
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideNone);
    // The widths are measured before the last column is set to stretch, and the row heights come
    // last because they depend on the final layout of the columns.
    table_->resizeColumnToContents(0);
    table_->resizeColumnToContents(1);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->resizeRowsToContents();
}

} // namespace nmea
