#pragma once

// The user's side of the background map sources: refreshing the list the
// server offers, and fetching and storing the description of a network base
// map before it is applied. Each runs its worker on a thread of its own
// behind a busy dialog and tells the outcome in a message box. A Cancel drops
// the answer: nothing is stored, nothing shown, nothing emitted.
//
// GUI thread only. `showMessage` (title, text, isError) is a modal box over
// the owner's window by default.

#include "app/dialogs/busy_dialog.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <functional>

class QProgressDialog;

namespace qov {

using BackgroundMapMessage = std::function<void(const QString& title, const QString& text, bool isError)>;

class QOV_EXPORT BaseMapFromNetworkUtil : public QObject {
    Q_OBJECT
public:
    explicit BaseMapFromNetworkUtil(QObject* parent);
    ~BaseMapFromNetworkUtil() override;

    void refreshSources();
    BackgroundMapMessage showMessage;
    QProgressDialog* busyDialog() const { return busy.dialog(); }

signals:
    void basemapSourcesRefreshed(bool errFlag, QString errMsg);

public slots:
    void baseSourcesFromNetwork(bool errFlag, QString errMsg);

private:
    BusyDialog busy{this};
};

class QOV_EXPORT VerifyNetworkMapUtil : public QObject {
    Q_OBJECT
public:
    explicit VerifyNetworkMapUtil(QObject* parent);
    ~VerifyNetworkMapUtil() override;

    void verifySource(const QString& url, const QString& key);
    BackgroundMapMessage showMessage;
    QProgressDialog* busyDialog() const { return busy.dialog(); }

signals:
    void tilejsonFromNetworkVerified(bool errFlag, QString errMsg);

public slots:
    void savedTileJsonFromNetwork(bool errFlag, QString errMsg);

private:
    BusyDialog busy{this};
};

} // namespace qov
