// Opening the object query on 50 found features that all carry an icon:
// station symbols read from the (scrambled) assets, area fill samples and
// line samples, each with its summary line. Target: under 100 ms.

#include "app/objquery/object_query_dialog.hpp"
#include "tests/app/objquery/fake_feature.hpp"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The remainder of i by 3 picks the kind, so 0 to 49 give 17 stations, 17 depth areas and 16
// contours, interleaved so that the three ways of making an icon share the load.
std::shared_ptr<navgl::FeaturesAtPoint> fiftyFeatures() {
    using qovtest::FakeFeature;
    auto result = std::make_shared<navgl::FeaturesAtPoint>();
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
        case 0:
            result->features.push_back(std::make_shared<FakeFeature>(
                FakeFeature("TIDESTN", {{"tstnid", "94" + n}, {"tstnname", "Station " + n}})));
            break;
        case 1:
            result->features.push_back(std::make_shared<FakeFeature>(
                FakeFeature("DEPARE", {{"real0", n}, {"real1", "20"}}, 2).colour(0xFF9CC8F0u)));
            break;
        default:
            result->features.push_back(std::make_shared<FakeFeature>(
                FakeFeature("DEPCNT", {{"real0", n}}, 1).colour(0xFF506070u).dashed(4, 2)));
            break;
        }
    }
    return result;
}

void BM_OpenObjectQueryWith50Icons(benchmark::State& state) {
    QWidget window;
    window.resize(1000, 700);
    // Built once, ahead of the timed loop, so making the fake features does not count towards the
    // result.
    const auto result = fiftyFeatures();
    for (auto _ : state) {
        auto* dialog = qov::objquery::createObjectQueryDetailsDialog(&window, result, QStringLiteral(QOV_ASSETS_DIR));
        dialog->show();
        // Handles the events that show() left pending, so their cost falls inside the measured
        // time.
        QCoreApplication::processEvents();
        if (dialog->listWidget()->count() != 50) state.SkipWithError("not every feature listed");
        int icons = 0;
        for (int i = 0; i < 50; ++i) icons += dialog->listWidget()->item(i)->icon().isNull() ? 0 : 1;
        if (icons != 50) state.SkipWithError("a feature without its icon");
        // Deletes at once instead of closing, so that no dialog stays behind as a child of the
        // window and slows the next round.
        delete dialog;
    }
}
BENCHMARK(BM_OpenObjectQueryWith50Icons)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while being constructed;
    // a platform set by the caller wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
