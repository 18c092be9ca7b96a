/*
 * Asks the server which chart keys belong to a list of dataset names and hands the pairs on in one
 * signal. doWork builds the form POST and starts an HttpUrlGetter, whose setUrlText signal comes
 * back into the slot of the same name; the answer is parsed there and goes out through end. The
 * ended flag lets the first outcome through and drops later ones. Cancelling sets a flag that is
 * read when the getter answers.
 */
#include "app/net/dsn_converter.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"

#include <QDomDocument>
#include <QMetaType>

#include <cstdio>

namespace qov {

// An answer without keydsn elements is valid and gives an empty list, not an error. A key
// "US_7_24_49" with dsn "7_24_49" becomes one pair; an element with either value empty is skipped
// silently.
ChartKeyPairs parseDsnToMapkeyAnswer(const QString& text) {
    if (text.isEmpty()) {
        throw QovException(QStringLiteral("DsnToMapkeyConverter::XML is empty."));
    }
    QDomDocument doc;
    if (!doc.setContent(text)) {
        throw QovException(QStringLiteral("DsnToMapkeyConverter::XML could not be parsed") + text);
    }
    ChartKeyPairs result;
    try {
        // Only elements below the root count.
        const QDomNodeList list = doc.documentElement().elementsByTagName(QStringLiteral("keydsn"));
        // The list holds descendants at any depth in document order, so the pairs keep that order
        // and duplicates stay in.
        for (int i = 0; i < list.count(); ++i) {
            const QDomElement e = list.at(i).toElement();
            const QString key = xmlAttributeValue(e, QStringLiteral("key"));
            const QString dsn = xmlAttributeValue(e, QStringLiteral("dsn"));
            if (!key.isEmpty() && !dsn.isEmpty()) {
                result.emplace_back(key, dsn);
            }
        }
    } catch (...) {
        throw QovException(QStringLiteral("DsnToMapkeyConverter::XML parsing error") + text);
    }
    return result;
}

DsnToMapkeyConverter::DsnToMapkeyConverter(const QStringList& names) : dsns(names) {
    // The result crosses to the receiver's thread queued.
    static const int resultType = qRegisterMetaType<ChartKeyPairs>();
    (void)resultType;
}

DsnToMapkeyConverter::~DsnToMapkeyConverter() {
    traceText("DsnToMapkeyConverter::~DsnToMapkeyConverter()");
}

void DsnToMapkeyConverter::doWork() {
    try {
        const auto& builder = ServerRequestBuilder::instance();
        auto* getter = new HttpUrlGetter(false);
        getter->post = true;
        getter->setUrlAndParams(builder.dsnToMapIdUrl(), *builder.dsnToMapIdParams(dsns));
        // Connected before doWork because a request that cannot be sent is reported from inside
        // that call. The getter has no parent; its own finished signal frees it.
        connect(getter, &HttpUrlGetter::setUrlText, this, &DsnToMapkeyConverter::setUrlText);
        connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
        getter->doWork();
    } catch (...) {
        end(true, QStringLiteral("DsnToMapkeyConverter::request could not be sent"), {});
    }
}

void DsnToMapkeyConverter::cancel() {
    cancelled = true;
}

void DsnToMapkeyConverter::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    if (cancelled.load()) {
        // Emits finished directly, since end would send a result as well.
        if (!ended) {
            ended = true;
            emit finished();
        }
        return;
    }
    if (errFlag) {
        end(true, errMsg, {});
        return;
    }
    try {
        // Parsing runs before end is entered, so when it throws, ended is still false and the
        // handlers below can report the failure.
        end(false, QString(), parseDsnToMapkeyAnswer(text));
    } catch (const QovException& e) {
        end(true, e.message(), {});
    } catch (...) {
        end(true, QStringLiteral("DsnToMapkeyConverter::XML parsing error") + text, {});
    }
}

void DsnToMapkeyConverter::end(bool err, const QString& errMsg, const ChartKeyPairs& result) {
    if (ended) {
        return;
    }
    ended = true;
    emit dsnToMapkeyConverted(err, errMsg, err ? ChartKeyPairs() : result);
    emit finished();
}

} // namespace qov
