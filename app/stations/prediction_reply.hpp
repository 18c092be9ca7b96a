#pragma once

// The server's prediction replies: high/low tide lists and current event
// lists, read from an XML reply file (plain or gzip) into containers that
// carry the reply's values unconverted.

#include "app/core/xml_expat.hpp"
#include "engine/base/export.hpp"

#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

namespace qov {

class QOV_EXPORT HighLowTidePredictionEntry {
public:
    virtual ~HighLowTidePredictionEntry();
    virtual QString yearText() const = 0;
    // Two digits.
    virtual QString monthText() const = 0;
    virtual QString dayText() const = 0;
    virtual QString dayName() const = 0;
    virtual QString timeText() const = 0;
    virtual double height() const = 0;
    // 0 high water, 1 low water.
    virtual int highLow() const = 0;
};

class QOV_EXPORT CurrentPredictionEntry {
public:
    virtual ~CurrentPredictionEntry();
    virtual QString yearText() const = 0;
    virtual QString monthText() const = 0;
    virtual QString dayText() const = 0;
    // "HH:mm".
    virtual QString timeText() const = 0;
    virtual float speed() const = 0;
    // NaN when the reply gave none.
    virtual float direction() const = 0;
    // 0 slack, 1 ebb, 2 flood, 3 not given.
    virtual int currentType() const = 0;
};

using HighLowTidePredictionList = std::shared_ptr<std::vector<std::shared_ptr<HighLowTidePredictionEntry>>>;
using CurrentPredictionList = std::shared_ptr<std::vector<std::shared_ptr<CurrentPredictionEntry>>>;

// A parsed reply; each kind answers from its own slot and gives an empty
// pointer from the other.
class QOV_EXPORT PredictionContainer {
public:
    virtual ~PredictionContainer();
    virtual HighLowTidePredictionList highLowTidePredictions() const = 0;
    virtual CurrentPredictionList currentPredictions() const = 0;
};

using PredictionContainerSharedPtr = std::shared_ptr<PredictionContainer>;

class QOV_EXPORT HighLowTidePredictionContainer final : public PredictionContainer {
public:
    HighLowTidePredictionList highLowTidePredictions() const override { return list; }
    CurrentPredictionList currentPredictions() const override { return nullptr; }
    HighLowTidePredictionList list = std::make_shared<std::vector<std::shared_ptr<HighLowTidePredictionEntry>>>();
};

class QOV_EXPORT CurrentPredictionContainer final : public PredictionContainer {
public:
    HighLowTidePredictionList highLowTidePredictions() const override { return nullptr; }
    CurrentPredictionList currentPredictions() const override { return list; }
    CurrentPredictionList list = std::make_shared<std::vector<std::shared_ptr<CurrentPredictionEntry>>>();
};

// The reading frame shared by both replies: text collection, fault elements,
// failures turned into an ok flag and a message.
class QOV_EXPORT PredictionXmlParserBase : public XmlExpatWrapperDelegate {
public:
    explicit PredictionXmlParserBase(QString filePath, QString className);
    void characters(XmlExpatWrapper*, const char* data, int length) override;
    void parseErrorOccured(XmlExpatWrapper*, const char* message, unsigned long line) override;
    void parsingFinished(XmlExpatWrapper*) override {}
    void startElement(XmlExpatWrapper* wrapper, const char* name, const char** attributes) override;
    void endElement(XmlExpatWrapper* wrapper, const char* name) override;

    // Reads the file; false when the reply failed.
    bool parsePredictionFile();
    QString predictionErrorMessage() const;

protected:
    virtual void onStart(const QString& name, const char** attributes) = 0;
    // An element of the reply ended with the text collected since the last start tag.
    virtual void onEnd(const QString& name, const QString& text) = 0;
    void stop(XmlExpatWrapper* wrapper, const QString& message);

    QString filePath;
    QString className;
    QString text;
    bool ok = true;
    bool stopped = false;
    QString message;
};

QOV_EXPORT std::shared_ptr<HighLowTidePredictionContainer> parseHighLowTideFile(const QString& filePath, bool* err,
                                                                                 QString* errMsg, int* errCode);
// localTime: the entry's date and time in the computer's time zone (active
// current stations) rather than in UTC.
QOV_EXPORT std::shared_ptr<CurrentPredictionContainer> parseCurrentPredictionFile(const QString& filePath, bool* err,
                                                                                  QString* errMsg, int* errCode,
                                                                                  bool localTime);

} // namespace qov

Q_DECLARE_METATYPE(qov::PredictionContainerSharedPtr)
