#include "app/netui/chart_search.hpp"
#include "app/core/app_log.hpp"
#include "app/netui/exception_text.hpp"

#include "app/core/display_text.hpp"
#include "app/core/units.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/worker_thread.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QDomDocument>
#include <QIcon>
#include <QMouseEvent>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace qov {

SearchResult::~SearchResult() = default;

MapSearchResult::MapSearchResult()
    : x(std::numeric_limits<double>::quiet_NaN()),
      y(std::numeric_limits<double>::quiet_NaN()),
      sc(std::numeric_limits<double>::quiet_NaN()) {}

void registerSearchResultsType() {
    static std::once_flag once;
    std::call_once(once, [] { qRegisterMetaType<SearchResultsSharedPtr>("SearchResultsSharedPtr"); });
}

namespace {

// The value of the node's first child, empty when it has none.
QString firstChildValue(const QDomNode& node) {
    const QDomNode child = node.firstChild();
    return child.isNull() ? QString() : child.nodeValue();
}

QString errorText(const QDomDocument& document) {
    const QDomElement root = document.documentElement();
    const QString empty = QStringLiteral("Empty Error Tag.");
    if (root.tagName() == QLatin1String("error")) {
        const QDomNode child = root.firstChild();
        return child.isNull() ? empty : child.nodeValue();
    }
    const QDomNodeList errors = root.elementsByTagName(QStringLiteral("error"));
    if (errors.isEmpty() || !errors.at(0).isElement()) return QString();
    const QDomNode child = errors.at(0).firstChild();
    return child.isNull() ? empty : child.nodeValue();
}

// A number the camera can take, or false.
bool readCoordinate(const QString& text, double limit, double& out) {
    try {
        const double v = stringToDouble(text);
        if (!std::isfinite(v) || std::fabs(v) > limit) return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<ChartKeyPairs> readDownloadKeys(const QDomElement& element) {
    try {
        const QDomNodeList entries = element.elementsByTagName(QStringLiteral("keydsn"));
        if (entries.isEmpty()) return nullptr;
        auto keys = std::make_shared<ChartKeyPairs>();
        for (int i = 0; i < entries.size(); ++i) {
            const QDomElement entry = entries.at(i).toElement();
            const QString key = xmlAttributeValue(entry, QStringLiteral("key"));
            const QString dsn = xmlAttributeValue(entry, QStringLiteral("dsn"));
            if (!key.isEmpty() && !dsn.isEmpty()) keys->emplace_back(key, dsn);
        }
        return keys;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

SearchResultsSharedPtr parseSearchResults(const QString& text, bool& ok, QString& errorMessage) {
    QDomDocument document;
    if (!document.setContent(text)) {
        ok = false;
        errorMessage = QStringLiteral("XML Parsing error for search results.");
        return nullptr;
    }
    try {
        QString error;
        try {
            error = errorText(document);
        } catch (...) {
            error.clear();
        }
        if (!error.isEmpty()) {
            ok = false;
            errorMessage = error;
            return nullptr;
        }

        auto results = std::make_shared<std::vector<std::shared_ptr<SearchResult>>>();
        const QDomNodeList items = document.elementsByTagName(QStringLiteral("Q"));
        for (int i = 0; i < items.size(); ++i) {
            const QDomNode item = items.at(i);
            if (!item.isElement()) {
                ok = false;
                errorMessage = QStringLiteral("Invalid xml format type");
                return nullptr;
            }
            auto result = std::make_shared<MapSearchResult>();
            bool haveLon = false, haveLat = false;
            for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (!child.isElement()) continue;
                const QDomElement field = child.toElement();
                const QString tag = field.tagName();
                if (tag == QLatin1String("CN")) {
                    result->setName(firstChildValue(field));
                } else if (tag == QLatin1String("SC")) {
                    try {
                        result->setScale(stringToDouble(firstChildValue(field)));
                    } catch (...) {
                    }
                } else if (tag == QLatin1String("XCENTROID")) {
                    double v = 0;
                    haveLon = readCoordinate(firstChildValue(field), std::numeric_limits<double>::max(), v);
                    if (haveLon) result->setXCentroid(v);
                } else if (tag == QLatin1String("YCENTROID")) {
                    double v = 0;
                    haveLat = readCoordinate(firstChildValue(field), 90.0, v);
                    if (haveLat) result->setYCentroid(v);
                } else if (tag == QLatin1String("DOWNLOAD_DSNS")) {
                    result->setDownloadKeys(readDownloadKeys(field));
                }
            }
            if (haveLon && haveLat) results->push_back(result);
        }
        return results;
    } catch (...) {
        ok = false;
        errorMessage = QStringLiteral("An error occurred while parsing search results");
        return nullptr;
    }
}

std::shared_ptr<ChartKeyPairs> collectDownloadKeys(const std::vector<std::shared_ptr<SearchResult>>& results,
                                                   bool removeDuplicates) {
    auto pairs = std::make_shared<ChartKeyPairs>();
    QSet<QByteArray> seen;
    for (const auto& result : results) {
        if (!result) continue;
        const auto keys = result->downloadKeys();
        if (!keys) continue;
        for (const auto& pair : *keys) {
            const QByteArray key = pair.first.toUtf8();
            if (removeDuplicates && seen.contains(key)) continue;
            pairs->push_back(pair);
            seen.insert(key);
        }
    }
    if (pairs->size() != results.size())
        traceLine() << "Count reduced by dulicate removal in search:" << results.size() << ":" << pairs->size();
    return pairs;
}

QString searchResultText(const SearchResult& result) {
    return isolatedText(result.name()) + QLatin1Char(' ') + scaleText(float(result.scale()));
}

// ---------------------------------------------------------------------------
// ChartSearcher

ChartSearcher::ChartSearcher(const QString& text_) : text(text_) { registerSearchResultsType(); }

ChartSearcher::~ChartSearcher() { traceText("ChartSearcher::~ChartSearcher"); }

void ChartSearcher::doWork() {
    try {
        const ServerRequestBuilder& builder = ServerRequestBuilder::instance();
        const QString url = builder.chartSearchUrl();
        const ParamList params = builder.chartSearchParams(text);
        auto* getter = new HttpUrlGetter(false);
        getter->setUrlAndParams(url, params ? *params : ParamPairs());
        getter->post = true;
        connect(getter, &HttpUrlGetter::setUrlText, this, &ChartSearcher::setUrlText);
        connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
        getter->doWork();
    } catch (...) {
        warningLine() << "Starting the chart search failed: " << currentExceptionText();
        if (!cancelled) emit searchFinished(false, QString::fromStdString(currentExceptionText()), nullptr);
        emit finished();
    }
}

void ChartSearcher::setUrlText(QString, QString reply, bool errFlag, QString errMsg) {
    try {
        if (cancelled) {
        } else if (errFlag) {
            emit searchFinished(false, errMsg, nullptr);
        } else {
            bool ok = true;
            QString message;
            SearchResultsSharedPtr results = parseSearchResults(reply, ok, message);
            if (ok) {
                emit searchFinished(true, QString(), results);
            } else {
                emit searchFinished(false, message, nullptr);
            }
        }
    } catch (...) {
        warningLine() << "Reading the chart search reply failed: " << currentExceptionText();
    }
    emit finished();
}

// ---------------------------------------------------------------------------
// SearchQuadUtil

SearchQuadUtil::SearchQuadUtil(QObject* parent, ChartScreensHost* host_) : QObject(parent), host(host_) {
    registerSearchResultsType();
}

SearchQuadUtil::~SearchQuadUtil() { traceText("SearchQuadUtil::~SearchQuadUtil"); }

void SearchQuadUtil::askAndSearch() {
    bool ok = false;
    const QString text = askForText(QStringLiteral("Search Marine Charts"),
                                    QStringLiteral("Please enter a map or feature name."), QString(),
                                    host->hostWindow(), &ok);
    if (!ok) return;
    search(text);
}

void SearchQuadUtil::search(const QString& text) {
    QWidget* window = host->hostWindow();
    if (text.isEmpty()) {
        showMessageBox(QStringLiteral("Empty Search Text"),
                       QStringLiteral("Please enter a valid map or feature name to search."), QStringLiteral("Ok"),
                       window, true);
        return;
    }
    if (!progressDialog) progressDialog = new QProgressDialog(window, Qt::WindowFlags());
    setUpBusyProgressDialog(progressDialog, QStringLiteral("Searching"),
                            QStringLiteral("Please wait white we search for charts..."));
    progressDialog->show();

    auto* searcher = new ChartSearcher(text);
    const auto job = WorkerThread::create(searcher);
    connect(searcher, &ChartSearcher::searchFinished, this, &SearchQuadUtil::searchFinished);
    job->cancelOn(progressDialog, &QProgressDialog::canceled);
    job->start();
}

void SearchQuadUtil::searchFinished(bool succ, QString errorMessaeg, SearchResultsSharedPtr searchResultsV) {
    try {
        if (progressDialog && progressDialog->isVisible()) progressDialog->hide();
        QWidget* window = host->hostWindow();
        if (succ && searchResultsV && !searchResultsV->empty()) {
            host->addChartSearchResultsToMap(searchResultsV);
        } else if (succ) {
            showMessageBox(QStringLiteral("No charts found"),
                           QStringLiteral("No charts were found for this query. Please use different text query."),
                           QStringLiteral("Ok"), window, true);
        } else {
            showMessageBox(QStringLiteral("Error"), errorMessaeg, QStringLiteral("Ok"), window, true);
        }
    } catch (...) {
        warningLine() << "Showing the chart search results failed: " << currentExceptionText();
    }
}

// ---------------------------------------------------------------------------
// SearchResultsDialog

SearchResultsDialog::SearchResultsDialog(SearchResultsSharedPtr results_, ChartScreensHost* host_, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags()),
      results(results_ ? std::move(results_) : std::make_shared<std::vector<std::shared_ptr<SearchResult>>>()),
      host(host_) {
    removeContextHelpButton(this);
    setWindowTitle(QStringLiteral("Search Results"));
    if (parent) setMinimumSize(int(parent->width() * 0.5), int(parent->height() * 0.5));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    viewButton = new QPushButton(QStringLiteral("View On Map"), this);
    connect(viewButton, &QPushButton::clicked, this, &QDialog::close, Qt::DirectConnection);
    layout->addWidget(viewButton);

    listWidget = new QListWidget(this);
    enableKineticScrollingForItemView(listWidget);
    listWidget->setSpacing(5);
    connect(listWidget, &QListWidget::itemClicked, this, &SearchResultsDialog::itemClicked);
    layout->addWidget(listWidget);

    listWidget->clear();
    for (std::size_t i = 0; i < results->size(); ++i) {
        const SearchResult* result = (*results)[i].get();
        addBoldListRow(listWidget, result ? searchResultText(*result) : QString(), int(i));
    }
}

SearchResultsDialog::~SearchResultsDialog() = default;

void SearchResultsDialog::itemClicked(QListWidgetItem* item) {
    try {
        if (item) {
            bool ok = false;
            const int i = item->data(Qt::UserRole).toInt(&ok);
            if (ok && i >= 0 && std::size_t(i) < results->size() && (*results)[std::size_t(i)] && host) {
                const SearchResult& result = *(*results)[std::size_t(i)];
                host->setMapCenter(result.yCentroid(), result.xCentroid());
            }
        }
    } catch (...) {
        warningLine() << "Moving the map to the search result failed: " << currentExceptionText();
    }
    close();
}

// ---------------------------------------------------------------------------
// SearchResultsOverlay

SearchResultsOverlay::SearchResultsOverlay(ChartScreensHost* host_, SearchResultsSharedPtr results_)
    : host(host_),
      results(results_ ? std::move(results_) : std::make_shared<std::vector<std::shared_ptr<SearchResult>>>()) {
    QWidget* window = host->hostWindow();
    const QString sheet = QStringLiteral("border:") + QString::number(1) +
                          QStringLiteral("px solid #000000;border-radius:") + QString::number(2) +
                          QStringLiteral("px;background-color:#FFFFFF;");

    listBtn = new QPushButton(QIcon(QStringLiteral(":list_icon.png")), QString(), window);
    listBtn->setStyleSheet(sheet);
    connect(listBtn, &QPushButton::clicked, this, [this] {
        try {
            auto* dialog = new SearchResultsDialog(results, host, host->hostWindow());
            dialog->show();
        } catch (...) {
            warningLine() << "Opening the search results failed: " << currentExceptionText();
        }
    }, Qt::DirectConnection);
    listBtn->show();

    reSearchBtn = new QPushButton(QStringLiteral("RE-SEARCH"), window);
    QFont bold = reSearchBtn->font();
    bold.setWeight(75);
    reSearchBtn->setFont(bold);
    reSearchBtn->show();
    connect(reSearchBtn, &QPushButton::clicked, this, [this] {
        try {
            host->searchCharts();
        } catch (...) {
            warningLine() << "Searching again failed: " << currentExceptionText();
        }
    }, Qt::DirectConnection);

    closeBtn = new QPushButton(QIcon(QStringLiteral(":cancelmode.png")), QString(), window);
    closeBtn->setStyleSheet(sheet);
    connect(closeBtn, &QPushButton::clicked, this, [this] {
        try {
            host->removeChartSearchResultsFromMap();
        } catch (...) {
            warningLine() << "Removing the search results failed: " << currentExceptionText();
        }
    }, Qt::DirectConnection);
    closeBtn->show();

    addResultsToMap();
}

SearchResultsOverlay::~SearchResultsOverlay() {
    try {
        host->removeSearchResultMarkers();
    } catch (...) {
        warningLine() << "Removing the search markers failed: " << currentExceptionText();
    }
    for (QPushButton* button : {listBtn, reSearchBtn, closeBtn}) {
        button->setParent(nullptr);
        delete button;
    }
    delete mapDownloadUtil;
}

void SearchResultsOverlay::addResultsToMap() {
    host->removeSearchResultMarkers();
    if (!results->empty() && results->front()) {
        try {
            host->setMapCenter(results->front()->yCentroid(), results->front()->xCentroid());
        } catch (...) {
            warningLine() << "Moving the map to the first search result failed: " << currentExceptionText();
        }
    }
    host->addSearchResultMarkers(results);
}

OverlayBand SearchResultsOverlay::layoutBand(const QRect& rect, int top) {
    const int c = rect.width() / 2;
    listBtn->setGeometry(c - 145, top + 5, 35, 35);
    reSearchBtn->setGeometry(c - 105, top + 5, 210, 35);
    closeBtn->setGeometry(c + 110, top + 5, 35, 35);
    listBtn->setIconSize(QSize(35, 35));
    closeBtn->setIconSize(QSize(35, 35));
    return {false, 45};
}

bool SearchResultsOverlay::onMouseEvent(int kind, const QMouseEvent& event) {
    try {
        if (!tapDetector.onMouseEvent(kind, event)) return false;
        bool left = false, right = false;
        QPoint at;
        tapDetector.takeTap(left, right, at);
        if (!left) return false;
        const int index = host->searchResultMarkerAt(at.x(), at.y());
        if (index < 0 || std::size_t(index) >= results->size()) return false;
        downloadResult((*results)[std::size_t(index)]);
        return true;
    } catch (...) {
        warningLine() << "A tap on the search results failed: " << currentExceptionText();
        return false;
    }
}

void SearchResultsOverlay::downloadResult(const std::shared_ptr<SearchResult>& result) {
    startChartDownload(mapDownloadUtil, host, this, *collectDownloadKeys({result}, true));
}

} // namespace qov
