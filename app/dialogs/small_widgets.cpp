/*
 * Builds the help and about page, a stack of pages under a title bar, and a list whose rows open
 * further lists. In the navigation widget a vector of titles and page pointers runs parallel to a
 * QStackedWidget: push and pop change both, then refresh the title bar from the vector. The stack
 * is the Qt parent of the pages, while the vector merely refers to them. A click on a list row
 * builds a longer list and pushes it onto the same navigation widget, so the lists can nest
 * without a fixed depth.
 */
#include "app/dialogs/small_widgets.hpp"

#include "app/core/app_identity.hpp"
#include "app/core/app_log.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qov {

namespace {
const char* const kHelpPage = "https://seabrim.example.org/help";
const char* const kAppPage = "https://seabrim.example.org/app";
const char* const kTermsPage = "https://seabrim.example.org/terms";
const char* const kSupportMail = "support@seabrim.example.org";
} // namespace

// Puts the page together from literals and the constants above. The title is the one part that
// passes through toHtmlEscaped; the rest is joined in as markup, so text that may hold < or &
// needs escaping first.
QString AboutDialog::pageHtml() {
    QString html;
    html += QStringLiteral("<html><head><title>mobile</title><style type=\"text/css\">"
                           "body ul li { font-size: 1.0em; margin-bottom: 10px; }"
                           "body { font-family: \"Sans serif\", Aerial, Verdana; }"
                           "h4 { font-size: 1.2em; margin: 3px; }"
                           "</style></head><body>");
    html += QStringLiteral("<h4>") + aboutTitle().toHtmlEscaped() + QStringLiteral("</h4>");
    html += QStringLiteral("<h4>Help/Tips</h4><ul>");
    html += QStringLiteral("<li>Download grid cells covering your cruising area by tapping on icon on top left.</li>");
    html += QStringLiteral("<li>Demo videos, help and answers to frequent questions are on <a href=\"") +
            QLatin1String(kHelpPage) + QStringLiteral("\">our help page</a>.</li>");
    html += QStringLiteral("<li>Open the chart and press menu button to access all features</li>");
    html += QStringLiteral("<li>For support write to ") + QLatin1String(kSupportMail) + QStringLiteral("</li>");
    html += QStringLiteral("<li>Select 'Help/About Us' to view this message any time.</li>");
    html += QStringLiteral("<li>Tap <a href=\"") + QLatin1String(kAppPage) +
            QStringLiteral("\">here to update/view</a> the app in AppStore.</li>");
    html += QStringLiteral("</ul>");
    html += QStringLiteral(
        "<h4>Credits</h4><ul>"
        "<li>Tide and current stations: the Neaps tide database (@neaps/tide-database, MIT licence, "
        "https://github.com/openwatersio/tide-database), with harmonic constants of the US National Oceanic "
        "and Atmospheric Administration (public domain), TICON-4 (Hart-Davis, Dettmering, Seitz 2025, "
        "SEANOE, doi:10.17882/109129, CC BY 4.0 stations only), Kartverket / Norwegian Mapping Authority, "
        "Hydrographic Service (CC BY 4.0). Station locations use "
        "GeoNames data (CC BY 4.0) and OpenStreetMap data (\u00a9 OpenStreetMap contributors, ODbL 1.0), "
        "maritime zones from the Flanders Marine Institute (marineregions.org, CC BY 4.0). "
        "Modified; see the files NOTICE and LICENSE beside the database in the program's tides folder.</li>"
        "</ul>");
    html += QStringLiteral("<br/><br/><div style=\"font-size:50%\">"
                           "Charts shown by this program are not a substitute for official charts and must not be "
                           "used as the only aid to navigation. This program uses material of other parties under "
                           "their licences, with thanks. See the <a href=\"") +
            QLatin1String(kTermsPage) + QStringLiteral("\">terms of use</a>.</div></body></html>");
    return html;
}

// The dialog deletes itself when closed, so it has to be created with new, and a pointer kept to
// it dangles after the close.
AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    removeContextHelpButton(this);
    setWindowTitle(QStringLiteral("Seabrim Help/About Us"));
    // A parent of 1000 x 800 gives a minimum of 500 x 600; without a parent no minimum is set
    // here.
    if (parent) setMinimumSize(static_cast<int>(parent->width() * 0.5), static_cast<int>(parent->height() * 0.75));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    text = new QTextBrowser;
    text->setReadOnly(true);
    // The links open in the desktop's browser; the keys work the page as a
    // read-only text does (Tab moves on to the next control).
    text->setOpenExternalLinks(true);
    // Comes after setReadOnly, which sets these flags itself and would overwrite the choice.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    text->setHtml(pageHtml());
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    layout->addWidget(buttons);
}

AboutDialog::~AboutDialog() { traceLine() << "AboutDialog::~AboutDialog()"; }

// The controls are created without a parent; setLayout at the end makes them children of this
// widget. updateControls runs before that with no pages, so it only hides controls. Showing one
// while it has no parent would open it as a window of its own.
NavigationControlWidget::NavigationControlWidget() {
    back = new QPushButton(QWidget::tr("Back"));
    title = new QLabel;
    title->setTextFormat(Qt::PlainText); // route and catalogue names, as written
    makeLabelBold(title);
    home = new QPushButton;
    home->setIcon(QIcon(QStringLiteral(":homebutton.png")));
    home->setStyleSheet(QStringLiteral("border:0 px;"));
    home->setIconSize(QSize(40, 40));
    stack = new QStackedWidget;
    auto* top = new QHBoxLayout;
    top->addWidget(back);
    top->addStretch();
    top->addWidget(title);
    top->addStretch();
    top->addWidget(home);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(stack);
    connect(back, &QPushButton::clicked, this, [this] { popPage(); });
    connect(home, &QPushButton::clicked, this, [this] { popToRoot(); });
    updateControls();
    setLayout(layout);
}

NavigationControlWidget::~NavigationControlWidget() {
    traceLine() << "NavigationControlWidget::~NavigationControlWidget()";
    // Drops the pointers only. The pages are children of the stack and are deleted with it by the
    // QWidget destructor.
    pages.clear();
}

// Null while no page has been pushed or after the last one was popped.
QWidget* NavigationControlWidget::currentPage() const { return stack->currentWidget(); }

// Takes over the page: the stack becomes its parent, and popPage deletes it. The page must be made
// current explicitly, since adding to a stack that already shows a page leaves the old one in
// front.
void NavigationControlWidget::pushPage(QWidget* page, const QString& pageTitle) {
    pages.emplace_back(pageTitle, page);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    updateControls();
}

// Removes and deletes the top page, then shows the one below. The root page goes too if this is
// called with one page left, although "Back" is hidden by then. On an empty stack only the
// controls are refreshed.
void NavigationControlWidget::popPage() {
    if (!pages.empty()) {
        QWidget* page = pages.back().second;
        pages.pop_back();
        stack->removeWidget(page);
        // removeWidget takes the page out of the stack but does not delete it. The deletion here
        // is immediate, so code running inside the page must not touch it after asking for the
        // pop.
        page->setParent(nullptr);
        delete page;
        if (!pages.empty()) stack->setCurrentWidget(pages.back().second);
    }
    updateControls();
}

// With pages A, B and C this pops C, then B, and leaves A; with one page or none it does nothing.
void NavigationControlWidget::popToRoot() {
    while (pages.size() >= 2) popPage();
}

// Derives the title bar from the vector alone, so it has to run after each change of it. "Back"
// and the home button need a page to return to, hence at least two.
void NavigationControlWidget::updateControls() {
    const bool deep = pages.size() >= 2;
    back->setVisible(deep);
    home->setVisible(deep);
    if (pages.empty()) {
        title->setVisible(false);
    } else {
        title->setText(pages.back().first);
        title->setVisible(true);
    }
}

// Keeps its own copy of the strings but only borrows the navigation widget, which must outlive the
// list's clicks. A null one gives a list whose rows do nothing.
StringListWidget::StringListWidget(const std::vector<QString>& items, NavigationControlWidget* nav)
    : strings(items), navigation(nav) {
    enableKineticScrollingForItemView(this);
    setSpacing(5);
    QFont font;
    for (size_t i = 0; i < strings.size(); ++i) {
        auto* item = new QListWidgetItem(strings[i], this);
        // The font is prepared once, from the first item, and reused for the later rows.
        if (i == 0) {
            font = item->font();
            font.setWeight(75);
            font.setPointSize(12);
        }
        // The row's index travels with the item; the click handler reads it back to size the child
        // list.
        item->setData(Qt::UserRole, static_cast<int>(i));
        item->setData(Qt::FontRole, font);
        item->setTextAlignment(Qt::AlignVCenter);
    }
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { stringListItemClicked(item); });
}

// Row n opens a list of n + 10 rows: a click on row 3 pushes BB0 to BB12 under the title "Child
// with numrows=13". The new list gets the same navigation widget, so its rows work alike.
void StringListWidget::stringListItemClicked(QListWidgetItem* item) {
    if (!item || !navigation) return;
    const int n = item->data(Qt::UserRole).toInt();
    traceLine() << "Activated" << n;
    std::vector<QString> children;
    for (int i = 0; i < n + 10; ++i) children.push_back(QStringLiteral("BB") + QString::number(i));
    navigation->pushPage(new StringListWidget(children, navigation),
                         QStringLiteral("Child with numrows=") + QString::number(n + 10));
}

} // namespace qov
