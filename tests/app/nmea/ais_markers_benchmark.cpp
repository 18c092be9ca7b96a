// A thousand AIS targets, each reporting ten times a second, through the
// on-map view onto a real map widget: every report removes and re-adds its
// marker, and the marker group's throttle lets at most one redraw through
// per 800 ms. Counted per 800 ms of feed: the group's redraws (each replaces
// the data of its GeoJSON source, which the map reports as a source change),
// the map's render requests and its drawn frames (a redraw is followed by a
// few frames while the new tiles are parsed and the symbols placed); and the
// GUI-thread cost of one round of 1,000 reports.
// Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/nmea/ais_markers_benchmark

#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/nmea/nmea_tracking.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/shell/map_test_support.hpp"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace nmea;

namespace {

constexpr int kTargets = 1000;
constexpr int kRoundMs = 100; // 10 Hz
constexpr int kFeedMs = 4000;

struct QuietService : NmeaInstrumentsSerivce {
    NmeaInstrumentsUIListener* listener = nullptr;
    void start() override {}
    void stop() override {}
    bool isRunning() const override { return true; }
    void setInstrumentsListener(NmeaInstrumentsUIListener* l) override { listener = l; }
    aisutils::AisTargetDetails getStaticDataAboutMmsi(const std::string&) override { return nullptr; }
    double getWindDirection() const override { return std::numeric_limits<double>::quiet_NaN(); }
    void enableAlarms(int) override {}
    void disableAlarms(int) override {}
    bool areAlarmsEnabled(int) const override { return false; }
    bool isValueInAlarm(int, double) const override { return false; }
};

AisMsgSharedPtr report(int mmsi, double longitude, double latitude, int heading) {
    auto m = std::make_shared<ais::AisMsg>();
    m->messageType = 1;
    m->mmsi = mmsi;
    ais::PositionReport r;
    r.position.longitude = longitude;
    r.position.latitude = latitude;
    r.trueHeading = heading;
    m->body = r;
    return m;
}

void ThousandTargetsAtTenHz(benchmark::State& state) {
    maptest::MapHarness harness(800, 600);
    if (!harness.hasMap() || !harness.loadStyle(maptest::backgroundStyle(QStringLiteral("#2050a0")))) {
        state.SkipWithError("no map");
        return;
    }
    harness.map().setCoordinateZoom({54.0, 10.0}, 8);
    QuietService service;
    NmeaInstrumentsUIHost host;
    host.mainWindow = &harness.window();
    host.mapWidget = &harness.window();
    host.updateGeometry = [] {};
    NmeaInstrumentsUI view(host, &service);
    view.setDiagnosticSink([](const std::string&) {});
    view.start();

    int requests = 0, frames = 0, sourceChanges = 0;
    QObject::connect(&harness.map(), &QNavMap::needsRendering, [&] { ++requests; });
    QObject::connect(&harness.map(), &QNavMap::mapChanged, [&](QNavMap::MapChange c) {
        if (c == QNavMap::MapChangeDidFinishRenderingFrame || c == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
            ++frames;
        if (c == QNavMap::MapChangeSourceDidChange) ++sourceChanges;
    });
    std::vector<std::string> mmsis;
    for (int k = 0; k < kTargets; ++k) mmsis.push_back(std::to_string(211000000 + k));

    double roundNs = 0;
    long rounds = 0;
    for (auto _ : state) {
        requests = frames = sourceChanges = 0;
        int step = 0;
        QTimer feed;
        feed.setInterval(kRoundMs);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            ++step;
            for (int k = 0; k < kTargets; ++k) {
                const double lon = 8.0 + 4.0 * (k % 40) / 40.0 + 1e-4 * step;
                const double lat = 53.0 + 2.0 * (k / 40) / 25.0;
                service.listener->onTargetUpdated(mmsis[size_t(k)], report(211000000 + k, lon, lat, (k + step) % 360),
                                                  0, false);
            }
            roundNs += double(t.nsecsElapsed());
            ++rounds;
        });
        feed.start();
        QTest::qWait(kFeedMs);
        feed.stop();
    }
    const double windows = double(kFeedMs) / 800.0 * double(state.iterations());
    state.counters["markers"] = double(view.markerCount());
    state.counters["redraw_requests_per_800ms"] = double(requests) / (double(kFeedMs) / 800.0);
    state.counters["frames_per_800ms"] = double(frames) / (double(kFeedMs) / 800.0);
    state.counters["group_redraws_per_800ms"] = double(sourceChanges) / (double(kFeedMs) / 800.0);
    state.counters["round_of_1000_ms"] = rounds ? roundNs / double(rounds) / 1e6 : 0.0;
    (void)windows;
    view.stop();
}
BENCHMARK(ThousandTargetsAtTenHz)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole GUI-thread path of a busy feed: N targets each reporting once a
// round, through the tracking service (its stores, caps and lost-target
// sweep) into the on-map view, 30 rounds. Counted: the GUI-thread cost of a
// round of N reports and of a round in which only a tenth of them report,
// and the targets dropped by the store.
AisMsgSharedPtr decodedReport(int mmsi, double longitude, double latitude, int heading) {
    return report(mmsi, longitude, latitude, heading); // decoded without error
}

// Before the change (issue figures, medians on a loaded machine): a round
// of reports took 0.25 / 2.9 / 41 ms at 100 / 1,000 / 5,000 targets, and
// 30 rounds at 1,000 targets removed 29,250 of them (a cap of 750).
struct Before {
    double roundMs;
    double removals;
};
Before beforeFigures(int targets) {
    if (targets == 100) return {0.25, 0};
    if (targets == 1000) return {2.9, 29250};
    if (targets == 5000) return {41.0, std::nan("")};
    return {std::nan(""), std::nan("")};
}

void TrackedTargetsRound(benchmark::State& state) {
    const int targets = int(state.range(0));
    maptest::MapHarness harness(800, 600);
    if (!harness.hasMap() || !harness.loadStyle(maptest::backgroundStyle(QStringLiteral("#2050a0")))) {
        state.SkipWithError("no map");
        return;
    }
    harness.map().setCoordinateZoom({54.0, 10.0}, 8);
    int64_t nowMs = 1'800'000'000'000;
    NmeaTrackingManager tracker([&nowMs] { return nowMs; }, [](const QString&) { return nullptr; });
    tracker.setDiagnosticSink({});
    NmeaInstrumentsUIHost host;
    host.mainWindow = &harness.window();
    host.mapWidget = &harness.window();
    host.updateGeometry = [] {};
    NmeaInstrumentsUI view(host, &tracker);
    view.setDiagnosticSink([](const std::string&) {});
    // Listens without starting a connection of its own.
    struct Counting : NmeaInstrumentsUIListener {
        NmeaInstrumentsUIListener* view = nullptr;
        long removals = 0;
        void onConnectionError(bool d, QString m) override { view->onConnectionError(d, m); }
        void onTargetUpdated(const std::string& k, AisMsgSharedPtr m, int64_t t, bool a) override {
            view->onTargetUpdated(k, std::move(m), t, a);
        }
        void onTargetRemoved(const std::string& k) override {
            ++removals;
            view->onTargetRemoved(k);
        }
        void onInstrumentsData(InstrumentsDataSharedPtr d) override { view->onInstrumentsData(std::move(d)); }
    } counting;
    counting.view = &view;
    view.start(); // no AIS connection in the settings: nothing but these reports arrives
    tracker.setInstrumentsListener(&counting);

    constexpr int kRounds = 30;
    std::vector<std::vector<AisMsgSharedPtr>> rounds(kRounds);
    for (int r = 0; r < kRounds; ++r)
        for (int k = 0; k < targets; ++k)
            rounds[size_t(r)].push_back(decodedReport(211000000 + k, 8.0 + 4.0 * (k % 70) / 70.0 + 1e-4 * r,
                                                      53.0 + 2.0 * (k / 70) / 72.0, (k + r) % 360));
    double allNs = 0, tenthNs = 0;
    long allRounds = 0, tenthRounds = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            nowMs += 1000;
            const bool tenth = r >= kRounds / 2;
            QElapsedTimer t;
            t.start();
            for (int k = 0; k < targets; ++k)
                if (!tenth || k % 10 == 0) tracker.onAisMessage(rounds[size_t(r)][size_t(k)]);
            (tenth ? tenthNs : allNs) += double(t.nsecsElapsed());
            ++(tenth ? tenthRounds : allRounds);
            // The event loop between rounds: the marker group's redraws.
            QTest::qWait(20);
        }
    }
    const Before before = beforeFigures(targets);
    state.counters["round_all_ms"] = allRounds ? allNs / double(allRounds) / 1e6 : 0.0;
    state.counters["round_all_ms_before"] = before.roundMs;
    state.counters["round_tenth_ms"] = tenthRounds ? tenthNs / double(tenthRounds) / 1e6 : 0.0;
    state.counters["kept"] = double(tracker.targetCount());
    state.counters["markers"] = double(view.markerCount());
    state.counters["removals"] = double(counting.removals);
    state.counters["removals_before"] = before.removals;
    tracker.setInstrumentsListener(nullptr);
    view.stop();
}
BENCHMARK(TrackedTargetsRound)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    maptest::app();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nGoal: a round of 5,000 reports at most 10 ms on the GUI thread, no target dropped;\n"
                "before: 0.25 / 2.9 / 41 ms at 100 / 1,000 / 5,000 targets, 29,250 removals in 30 rounds "
                "at 1,000.\n");
    return 0;
}
