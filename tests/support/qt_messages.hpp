#pragma once

// The messages Qt writes (qDebug, qWarning and those of its plug-ins, a
// media back end's among them) while the capture lives; the handler before
// it comes back after it.
//
//     qovtest::QtMessages warnings(QtWarningMsg);   // or {QtWarningMsg, QtCriticalMsg}
//     ...
//     EXPECT_EQ(warnings.lines().size(), 1u);

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qovtest {

class QtMessages {
public:
    // Every message, or only those of `type`.
    explicit QtMessages(std::optional<QtMsgType> type = std::nullopt) {
        start(type ? std::vector<QtMsgType>{*type} : std::vector<QtMsgType>{});
    }
    // Only the messages of `types`.
    explicit QtMessages(std::initializer_list<QtMsgType> types) { start(types); }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    const QStringList& lines() const { return state().lines; }
    // The messages one a line, for a readable failure.
    std::string text() const { return state().lines.join(QLatin1Char('\n')).toStdString(); }

private:
    void start(std::vector<QtMsgType> types) {
        state().lines.clear();
        state().types = std::move(types);
        previous_ = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& text) {
            const std::vector<QtMsgType>& kept = state().types;
            if (kept.empty() || std::find(kept.begin(), kept.end(), t) != kept.end()) state().lines.push_back(text);
        });
    }

    struct State {
        QStringList lines;
        std::vector<QtMsgType> types; // empty: every type
    };
    // Qt's handler is a plain function: what it fills lives here.
    static State& state() {
        static State s;
        return s;
    }
    QtMessageHandler previous_;
};

} // namespace qovtest
