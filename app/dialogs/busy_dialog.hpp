#pragma once

// The busy dialog of a background job's GUI-side owner: a window-modal
// progress dialog without a range over the owner's window, made on first
// use, reused job after job and deleted with its holder. Its Cancel reaches
// only the job it was shown for. GUI thread only.

#include "engine/base/export.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QProgressDialog;
class QWidget;

namespace qov {

class QOV_EXPORT BusyDialog {
public:
    // The dialog's parent is the nearest widget among `owner` and its
    // ancestors (none: a window of its own).
    explicit BusyDialog(QObject* owner);
    ~BusyDialog();
    BusyDialog(const BusyDialog&) = delete;
    BusyDialog& operator=(const BusyDialog&) = delete;

    // Shows the title and the label; Cancel (or closing the dialog) runs
    // `onCancel` once, until the next show or hide.
    void show(const QString& title, const QString& label, std::function<void()> onCancel);
    void hide();
    bool isVisible() const;
    // Null before the first show.
    QProgressDialog* dialog() const;

    static QWidget* ownerWidget(QObject* owner);

private:
    void disconnectCancel();

    QObject* owner;
    QPointer<QProgressDialog> progress;
    QMetaObject::Connection cancelConnection;
};

} // namespace qov
