// Reading a chart search reply of 1,000 results, each with a name, a scale,
// a centroid and two download keys. Target: under 100 ms.

#include "app/netui/chart_search.hpp"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// Result 3 has the keys US_7_3_1 and US_7_3_2. Coordinates move with the index, so 1,000 results
// run from longitude -70.00 to -60.01 and from latitude 41.000 to 41.999.
QString replyOf(int results) {
    QString text = QStringLiteral("<results>");
    for (int i = 0; i < results; ++i) {
        const QString n = QString::number(i);
        text += QStringLiteral("<Q><CN>Chart ") + n + QStringLiteral("</CN><SC>25000</SC><ST>1</ST><ID>") + n +
                QStringLiteral("</ID><XCENTROID>") + QString::number(-70.0 + i * 0.01, 'f', 4) +
                QStringLiteral("</XCENTROID><YCENTROID>") + QString::number(41.0 + i * 0.001, 'f', 4) +
                QStringLiteral("</YCENTROID><DOWNLOAD_DSNS><keydsn key=\"US_7_") + n +
                QStringLiteral("_1\" dsn=\"7_") + n + QStringLiteral("_1\"/><keydsn key=\"US_7_") + n +
                QStringLiteral("_2\" dsn=\"7_") + n + QStringLiteral("_2\"/></DOWNLOAD_DSNS></Q>");
    }
    return text + QStringLiteral("</results>");
}

void BM_ParseSearchResults(benchmark::State& state) {
    // Built before the loop, so only the parsing is timed.
    const QString reply = replyOf(int(state.range(0)));
    for (auto _ : state) {
        bool ok = true;
        QString message;
        auto results = qov::parseSearchResults(reply, ok, message);
        // Checked in each round, so a parser that stops early is reported as an error and not as a
        // fast time.
        if (!ok || !results || results->size() != std::size_t(state.range(0))) state.SkipWithError("parse failed");
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(results);
    }
}
// The argument is the number of results, not of rounds.
BENCHMARK(BM_ParseSearchResults)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
