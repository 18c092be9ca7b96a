#include "app/dialogs/dialogs.hpp"

#include "app/core/app_log.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace qov {

namespace {

// A message box no wider than the window it shows over: its own sizing
// takes up to half the screen, or a long title's width, which on a scaled
// screen or a narrow window runs past the window's edges. Then the text
// wraps to the window's width (at word breaks, and after a path's
// separators); a word wider than the box (a long file name) breaks where
// the line ends. The box sizes itself again when its layout asks, so the
// width is kept after each time.
class MessageBox : public QMessageBox {
public:
    explicit MessageBox(QWidget* parent) : QMessageBox(parent) {
        // A selection copied from the broken words goes out as given.
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { unbreakClipboard(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        keepWithinOwner();
    }
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest) keepWithinOwner();
        return handled;
    }

private:
    static constexpr QChar kBreak = QChar(0x200B); // zero width space: a line may break there

    QLabel* textLabel() const { return findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }
    bool isPlain(const QLabel& label) const {
        return label.textFormat() == Qt::PlainText ||
               (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
    }

    // The text with a break after every character of each word wider than
    // `width`; the other words as they are.
    static QString brokenWords(const QString& text, const QFontMetrics& metrics, int width) {
        QString out;
        out.reserve(text.size());
        int i = 0;
        while (i < text.size()) {
            if (text[i].isSpace()) {
                out += text[i++];
                continue;
            }
            int end = i;
            while (end < text.size() && !text[end].isSpace()) ++end;
            const QString word = text.mid(i, end - i);
            if (metrics.horizontalAdvance(word) <= width) {
                out += word;
            } else {
                for (int k = 0; k < word.size(); ++k) {
                    out += word[k];
                    if (k + 1 < word.size() && !word[k + 1].isLowSurrogate() && !word[k + 1].isMark())
                        out += kBreak;
                }
            }
            i = end;
        }
        return out;
    }

    // Shows the text through a label of its own, its long words broken,
    // when a word is wider than `width`; else through the box's own label.
    // The box's text stays as given.
    bool showBrokenWhereNeeded(int width) {
        QLabel* label = textLabel();
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!label || !grid || width <= 0) return false;
        const QString given = label->text();
        const QString broken = isPlain(*label) ? brokenWords(given, label->fontMetrics(), width) : given;
        if (broken == given) {
            if (!wrapped || wrapped->isHidden()) return false;
            wrapped->hide();
            label->show();
            return true;
        }
        if (!wrapped) {
            wrapped = new QLabel(this);
            wrapped->setObjectName(QStringLiteral("qt_msgbox_label_broken"));
            wrapped->setTextFormat(Qt::PlainText);
            wrapped->setWordWrap(true);
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
            grid->addWidget(wrapped, row, column, rows, columns);
        }
        wrapped->setFont(label->font());
        wrapped->setAlignment(label->alignment());
        wrapped->setContentsMargins(label->contentsMargins());
        wrapped->setTextInteractionFlags(label->textInteractionFlags());
        // As wide as the box's own label would stand: the box's own sizing,
        // which asks its layout, keeps that width.
        wrapped->setMinimumWidth(width);
        const bool changed = wrapped->text() != broken || wrapped->isHidden();
        wrapped->setText(broken);
        label->hide();
        wrapped->show();
        return changed;
    }

    void unbreakClipboard() {
        if (!wrapped || wrapped->isHidden() || !isVisible()) return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        QString copied = clipboard->text();
        if (!copied.contains(kBreak)) return;
        copied.remove(kBreak);
        const QLabel* label = textLabel();
        if (label && label->text().contains(copied)) clipboard->setText(copied);
    }

    void keepWithinOwner() {
        if (!isVisible() || !layout() || sizing) return;
        sizing = true;
        // The outermost window: a box over a small dialog may take the
        // width of the window the dialog shows over.
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        while (owner && owner->parentWidget()) owner = owner->parentWidget()->window();
        const int widest = owner ? std::min(owner->width(), width()) : width();
        // The text's width once the box is held to that width.
        const QLabel* shown = wrapped && !wrapped->isHidden() ? wrapped.data() : textLabel();
        const int textWidth = shown ? shown->width() - (width() - widest) : 0;
        const bool broken = showBrokenWhereNeeded(textWidth);
        // The box's own sizing knows only its own label: with the broken
        // words shown it is sized here each time.
        if (broken || width() > widest || (wrapped && !wrapped->isHidden())) {
            layout()->activate();
            const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(widest)
                                                             : layout()->totalMinimumSize().height();
            if (size() != QSize(widest, height)) {
                setFixedSize(widest, height);
                adjustPosition(parentWidget());
            }
        }
        sizing = false;
    }

    QPointer<QLabel> wrapped;
    bool sizing = false;
};

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent) { return std::make_unique<MessageBox>(parent); }

void showMessageBox(const QString& title, const QString& message, const QString& buttonText, QWidget* parent,
                    bool isError) {
    MessageBox box(parent);
    removeContextHelpButton(&box);
    box.setModal(true);
    box.setWindowTitle(title);
    // Messages carry what files, devices and servers said (an element's
    // name, a file name, a reply): shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setIcon(isError ? QMessageBox::Critical : QMessageBox::Information);
    if (buttonText.isEmpty() || buttonText.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    } else {
        QPushButton* button = box.addButton(buttonText, QMessageBox::AcceptRole);
        box.setDefaultButton(button);
        box.setEscapeButton(button);
    }
    box.exec();
}

bool askQuestion(const QString& title, const QString& text, const QString& yesText, const QString& noText,
                 QWidget* parent) {
    MessageBox box(parent);
    removeContextHelpButton(&box);
    box.setModal(true);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    const bool standard = (yesText.isEmpty() && noText.isEmpty()) ||
                          (yesText.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 &&
                           noText.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0);
    if (standard) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        const int result = box.exec();
        traceLine() << result;
        if (result == QMessageBox::Yes) {
            traceLine() << "Yes Clicked";
            return true;
        }
        traceLine() << (result == QMessageBox::No ? "No Clicked" : "What Clicked");
        return false;
    }
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    const int result = box.exec();
    traceLine() << result;
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == yes || clicked == no) {
        traceLine() << clicked->text().toStdString() << ":Clicked";
    } else {
        traceLine() << "Error: What Clicked";
    }
    return clicked == yes;
}

bool askYesNo(const QString& title, const QString& text, QWidget* parent) {
    return askQuestion(title, text, QString(), QString(), parent);
}

QString askForText(const QString& title, const QString& label, const QString& initialText, QWidget* parent,
                   bool* ok) {
    QInputDialog dialog(parent);
    removeContextHelpButton(&dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initialText);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setInputMethodHints(Qt::ImhNone);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok) *ok = accepted;
    if (accepted) {
        const QString text = dialog.textValue();
        traceLine() << "You entered:" << text.toStdString();
        return text;
    }
    traceLine() << "Box was dismissed.";
    return QString();
}

void fitProgressDialogToScreen(QProgressDialog* dialog) {
    QLabel* label = dialog ? dialog->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    QScreen* screen = dialog ? dialog->screen() : nullptr;
    if (!label || !screen) return;
    // A label on one line wider than the screen (a long text on a small or
    // scaled screen) would be cut at the dialog's edges, its middle shown:
    // it wraps, and the dialog takes the screen's width less a margin.
    label->setWordWrap(false);
    const QSize oneLine = dialog->sizeHint();
    const int widest = screen->availableGeometry().width() - 2 * kProgressDialogScreenMargin;
    if (oneLine.width() <= widest) {
        dialog->resize(oneLine);
        return;
    }
    const int besideLabel = oneLine.width() - label->sizeHint().width();
    const int labelHeight = label->sizeHint().height();
    label->setWordWrap(true);
    const int wrappedHeight = label->heightForWidth(widest - besideLabel);
    dialog->resize(widest, oneLine.height() + std::max(0, wrappedHeight - labelHeight));
}

void setUpBusyProgressDialog(QProgressDialog* dialog, const QString& title, const QString& label) {
    if (!dialog) return;
    removeContextHelpButton(dialog);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setRange(0, 0);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    fitProgressDialogToScreen(dialog);
}

void showErrorBox(QWidget* parent, const QString& message) {
    showMessageBox(QStringLiteral("Error"), message, QStringLiteral("Ok"), parent, true);
}

std::function<void(const QString&, const QString&)> messageBoxErrorReporter(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](const QString& title, const QString& text) {
        showMessageBox(title, text, QStringLiteral("Ok"), owner.data(), true);
    };
}

} // namespace qov
