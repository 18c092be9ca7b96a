#pragma once

// Small widgets of the shell: the help and about page, a stack of pages with
// a title bar, "Back" and a home button, and a string list that pushes child
// lists on such a stack.

#include "engine/base/export.hpp"

#include <QDialog>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace qov {

class QOV_EXPORT AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent);
    ~AboutDialog() override;
    // The page; a click on one of its links opens it in the desktop's
    // browser.
    QTextBrowser* textView() const { return text; }
    static QString pageHtml();

private:
    QTextBrowser* text;
};

class QOV_EXPORT NavigationControlWidget : public QWidget {
public:
    NavigationControlWidget();
    ~NavigationControlWidget() override;
    void pushPage(QWidget* page, const QString& title);
    void popPage();
    void popToRoot();
    int pageCount() const { return static_cast<int>(pages.size()); }
    QWidget* currentPage() const;
    QPushButton* backButton() const { return back; }
    QPushButton* homeButton() const { return home; }
    QLabel* titleLabel() const { return title; }

private:
    void updateControls();

    std::vector<std::pair<QString, QWidget*>> pages;
    QPushButton* back;
    QLabel* title;
    QPushButton* home;
    QStackedWidget* stack;
};

class QOV_EXPORT StringListWidget : public QListWidget {
public:
    StringListWidget(const std::vector<QString>& strings, NavigationControlWidget* navigation);
    void stringListItemClicked(QListWidgetItem* item);

private:
    std::vector<QString> strings;
    NavigationControlWidget* navigation;
};

} // namespace qov
