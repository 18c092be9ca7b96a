/*
 * Fetches a list of chart sources on a worker thread, parses it into rows and lets the user pick
 * one. MapTestScreenBuilder starts a MapListFetch, whose HTTP getter answers through setUrlText;
 * the rows or an error text come back in the mapListFetched signal, followed by finished. The
 * builder shows the rows in a MapListDialog, where a click passes the row to the host and restarts
 * the map. Rows cross threads in queued signals, so both ends register their type first.
 */
#include "app/netui/map_list.hpp"
#include "app/core/app_log.hpp"
#include "app/netui/exception_text.hpp"

#include "app/core/worker_thread.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QListWidget>
#include <QThread>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <mutex>

namespace qov {

MapListRow builtInMapListRow() {
    return MapListRow("dodiradod", "charts", "asset://styles/dodiradod.json");
}

namespace {

// Lines of the text as byte strings: split at each line feed, a carriage
// return before it dropped; a last line without a line feed counts.
class Lines {
public:
    // Only a reference to the text is kept, so the byte array has to outlive this reader.
    explicit Lines(const QByteArray& text) : text(text) {}
    // A line feed at the very end starts no further line: the text a, CR, LF, b gives "a" and "b",
    // while a, LF gives "a" alone.
    bool next(std::string& line) {
        if (pos >= text.size()) return false;
        int end = text.indexOf('\n', pos);
        const int stop = end < 0 ? text.size() : end;
        int length = stop - pos;
        if (end >= 0 && length > 0 && text.at(stop - 1) == '\r') --length;
        line.assign(text.constData() + pos, std::size_t(length));
        pos = end < 0 ? text.size() : end + 1;
        return true;
    }

private:
    const QByteArray& text;
    int pos = 0;
};

} // namespace

MapListRows parseMapList(const QByteArray& utf8) {
    MapListRows rows;
    Lines lines(utf8);
    std::string header;
    if (lines.next(header)) {
        // An empty header still counts as one column, so each pass of the row loop consumes a line
        // and the loop must end. With three columns, seven lines after the header give two rows.
        std::size_t columns = 1;
        for (char c : header)
            if (c == ',') ++columns;
        for (;;) {
            std::string element[3];
            bool complete = true;
            for (std::size_t i = 0; i < columns; ++i) {
                std::string line;
                if (!lines.next(line)) {
                    complete = false;
                    break;
                }
                // Extra columns are still read, which keeps the next row aligned; with fewer than
                // three columns the missing elements stay empty.
                if (i < 3) element[i] = std::move(line);
            }
            if (!complete) break;
            rows.emplace_back(std::move(element[0]), std::move(element[1]), std::move(element[2]));
        }
    }
    // Runs even for empty text, so a successful parse holds at least one row.
    rows.insert(rows.begin(), builtInMapListRow());
    return rows;
}

void registerMapListType() {
    static std::once_flag once;
    std::call_once(once, [] { qRegisterMetaType<MapListRows>("MapListRows"); });
}

// ---------------------------------------------------------------------------
// MapListFetch

MapListFetch::MapListFetch() { registerMapListType(); }

MapListFetch::~MapListFetch() = default;

void MapListFetch::doWork() {
    try {
        auto* getter = new HttpUrlGetter(false);
        getter->setUrlAndParams(ServerRequestBuilder::instance().mapListUrl(), ParamPairs());
        connect(getter, &HttpUrlGetter::setUrlText, this, &MapListFetch::setUrlText);
        // The getter has no parent; its own finished signal frees it, once control is back in the
        // event loop.
        connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
        getter->doWork();
    } catch (...) {
        emit mapListFetched(true, QString::fromStdString(currentExceptionText()), MapListRows());
        emit finished();
    }
}

void MapListFetch::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    if (errFlag) {
        emit mapListFetched(true, errMsg, MapListRows());
        emit finished();
        return;
    }
    // A null list stands for a failed parse. The signal is sent outside the try block, so that an
    // exception from a directly connected slot is not reported as a parse error.
    std::unique_ptr<MapListRows> list;
    try {
        // The reply was decoded from UTF-8 once; the rows keep UTF-8 bytes.
        list = std::make_unique<MapListRows>(parseMapList(text.toUtf8()));
    } catch (...) {
        list.reset();
    }
    if (list) {
        emit mapListFetched(false, QString(), *list);
    } else {
        emit mapListFetched(true, QStringLiteral("Error parsing maplist.txt"), MapListRows());
    }
    emit finished();
}

// ---------------------------------------------------------------------------
// MapListDialog

MapListDialog::MapListDialog(QWidget* parent, const MapListRows* rows_, ChartScreensHost* host_)
    : QDialog(parent, Qt::WindowFlags()), rows(rows_ ? *rows_ : MapListRows()), host(host_) {
    removeContextHelpButton(this);
    setWindowTitle(QStringLiteral("MAPLIST.txt"));
    if (parent) setMinimumSize(parent->width() / 2, parent->height() / 2);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    listWidget = new QListWidget(this);
    enableKineticScrollingForItemView(listWidget);
    listWidget->setSpacing(5);
    connect(listWidget, &QListWidget::itemClicked, this, &MapListDialog::itemClicked);
    // The row's index is handed over with its name; itemClicked looks into rows by such an index,
    // so rows must keep this order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        addBoldListRow(listWidget, QString::fromStdString(std::get<0>(rows[i])), int(i));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listWidget);
}

MapListDialog::~MapListDialog() { traceText("MapListDialog::~MapListDialog()"); }

void MapListDialog::itemClicked(QListWidgetItem* item) {
    try {
        if (!item) return;
        bool ok = false;
        const int i = item->data(Qt::UserRole).toInt(&ok);
        traceLine() << "Activated" << i;
        if (!ok || i < 0 || std::size_t(i) >= rows.size()) return;
        const MapListRow& row = rows[std::size_t(i)];
        if (host) {
            // The source identifier goes first here and the name second, unlike the order in the
            // row.
            host->addMarineListTxtArgs(QString::fromStdString(std::get<1>(row)), QString::fromStdString(std::get<0>(row)),
                                       QString::fromStdString(std::get<2>(row)));
        }
        // Stored before restartMap, so that the setting is in place when the restart begins.
        QNavMapSettings().setCenterAfterSourceIsLoaded(true);
        if (host) host->restartMap();
        close();
    } catch (...) {
        warningLine() << "Choosing a map list row failed: " << currentExceptionText();
    }
}

// ---------------------------------------------------------------------------
// MapTestScreenBuilder

MapTestScreenBuilder::MapTestScreenBuilder(QObject* parent, ChartScreensHost* host_)
    : QObject(parent), host(host_) {
    registerMapListType();
}

void MapTestScreenBuilder::fetchMapList() {
    auto* worker = new MapListFetch;
    const auto job = WorkerThread::create(worker);
    // Emitted from the worker's thread, the signal is queued to the builder's own thread, where
    // widgets may be created. Connecting before start means no result is lost.
    connect(worker, &MapListFetch::mapListFetched, this, &MapTestScreenBuilder::mapListFetched);
    job->start();
}

void MapTestScreenBuilder::mapListFetched(bool errFlag, QString errMsg, MapListRows list) {
    try {
        traceText("mapListFetchedAlternate");
        traceLine() << errFlag << ":" << errMsg.toStdString();
        QWidget* window = host ? host->hostWindow() : nullptr;
        if (errFlag) {
            showMessageBox(QStringLiteral("Error"), errMsg, QStringLiteral("Ok"), window, true);
            return;
        }
        if (list.empty()) return;
        for (const MapListRow& row : list)
            traceLine() << std::get<0>(row) << ":" << std::get<1>(row) << ":" << std::get<2>(row);
        // The dialog copies the rows, so the address of this parameter is needed only during
        // construction. show() returns at once, and WA_DeleteOnClose frees the dialog later.
        auto* dialog = new MapListDialog(window, &list, host);
        dialog->show();
    } catch (...) {
        warningLine() << "Showing the map list failed: " << currentExceptionText();
    }
}

} // namespace qov
