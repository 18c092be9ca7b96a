#pragma once

// The dialogs through which the application talks to the user: a message
// box, a yes/no question with standard or custom buttons, a one-line text
// input and the set-up of a busy progress dialog. GUI thread only.

#include "engine/base/export.hpp"

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QObject;
class QProgressDialog;
class QWidget;

namespace qov {

// An empty message box that keeps to the width of the outermost window it
// shows over: its text wraps to it, a word wider than the box breaking where
// the line ends (what the box says and copies stays as given). The boxes
// below are made by it.
QOV_EXPORT std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent);
// A modal box; the standard Ok button when the button text is empty or "ok"
// in any case, otherwise one custom button with that text. This box and the
// question's are never wider than the outermost window they show over: their
// text wraps.
QOV_EXPORT void showMessageBox(const QString& title, const QString& message, const QString& buttonText,
                               QWidget* parent, bool isError);
// True when the user chose the yes button. Standard Yes/No when both texts
// are empty or are "yes"/"no" in any case; otherwise two custom buttons.
QOV_EXPORT bool askQuestion(const QString& title, const QString& text, const QString& yesText,
                            const QString& noText, QWidget* parent);
QOV_EXPORT bool askYesNo(const QString& title, const QString& text, QWidget* parent);
// The entered text, or empty when cancelled; `ok` (may be null) tells which.
QOV_EXPORT QString askForText(const QString& title, const QString& label, const QString& initialText,
                              QWidget* parent, bool* ok);
// Prepares a caller-made dialog as a window-modal busy indicator.
QOV_EXPORT void setUpBusyProgressDialog(QProgressDialog* dialog, const QString& title, const QString& label);
// Sizes a progress dialog for its label: on one line where that fits the
// screen it shows on, else wrapped to the screen's width less a margin on
// each side, so that no word is cut at the dialog's edges.
constexpr int kProgressDialogScreenMargin = 8;
QOV_EXPORT void fitProgressDialogToScreen(QProgressDialog* dialog);

// The error box of settings windows: "Error", the message, "Ok", error icon.
QOV_EXPORT void showErrorBox(QWidget* parent, const QString& message);

// A (title, text) error reporter for the owners that take one (weather and
// tide downloads): a modal error box with "Ok" over the parent, or over no
// window once the parent is gone.
QOV_EXPORT std::function<void(const QString& title, const QString& text)> messageBoxErrorReporter(QWidget* parent);

} // namespace qov
