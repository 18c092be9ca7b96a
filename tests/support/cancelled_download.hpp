#pragma once

// The rule of a Settings download's owner (the tide database's, the magnetic
// model's): a failure its job reports after Cancel was pressed (the job had
// ended as the user pressed it) shows no box, one without Cancel does, and
// either way the owner tells its refresh ended without success.

#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qovtest {

template <class Util, class RefreshedSignal>
void expectNoBoxForAFailureAfterCancel(RefreshedSignal refreshedSignal) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        Util util;
        QStringList shown;
        util.showError = [&shown](const QString&, const QString& text) { shown << text; };
        int refreshed = 0;
        QObject::connect(&util, refreshedSignal, [&](bool succ, bool) {
            EXPECT_FALSE(succ);
            ++refreshed;
        });
        if (cancelled) util.cancel();
        util.downloadAndUnzipFinished(true, QStringLiteral("An error occured during unzip."));
        EXPECT_EQ(shown.size(), cancelled ? 0 : 1);
        EXPECT_EQ(refreshed, 1);
    }
}

} // namespace qovtest
