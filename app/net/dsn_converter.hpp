#pragma once

// Turns the dataset names of chosen grid cells ("7_24_49") into the chart
// keys the server delivers them under ("US_7_24_49"), in one signed request.
// The answer holds <keydsn key=".." dsn=".."/> elements below its root.
//
// A worker (doWork, finished) for `WorkerThread`: the request is sent and
// answered on the worker's own thread, and the result reaches receivers on
// other threads queued. `cancel` may be called from any thread.

#include "engine/base/export.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>
#include <vector>

namespace qov {

using ChartKeyPairs = std::vector<std::pair<QString, QString>>; // (chart key, dataset name)

// The pairs of an answer text; throws QovException with the converter's
// message when the text is empty or not XML.
QOV_EXPORT ChartKeyPairs parseDsnToMapkeyAnswer(const QString& text);

class QOV_EXPORT DsnToMapkeyConverter : public QObject {
    Q_OBJECT
public:
    explicit DsnToMapkeyConverter(const QStringList& dsns);
    ~DsnToMapkeyConverter() override;

public slots:
    void doWork();
    // The request in flight runs on; its answer is then dropped.
    void cancel();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);

signals:
    void dsnToMapkeyConverted(bool err, QString errMsg, std::vector<std::pair<QString, QString>> resultsV);
    void finished();

private:
    void end(bool err, const QString& errMsg, const ChartKeyPairs& result);

    QStringList dsns;
    std::atomic<bool> cancelled{false};
    bool ended = false;
};

} // namespace qov
