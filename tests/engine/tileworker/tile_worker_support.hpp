/*
 * Lets a test play the render thread. Work for the tiles' mailboxes waits in a queue until the
 * test calls runUntil or runFor, while pool threads may add to that queue at the same time. The
 * scheduler makes itself the current one when built, so it has to exist before anything that looks
 * the current scheduler up. Tile callbacks become counts and messages to compare, and the chart
 * builders and symbol layout hand out CountingBucket objects while noting their calls in members
 * the test reads afterwards.
 */
#pragma once

// Test harness for tiles with a real worker: the tiles' mailboxes run on a
// scheduler the test drains, the workers on a real thread pool; a file
// source whose answers the test gives; chart builders and symbol layouts
// that record what they were handed.

#include "engine/camera/transform_state.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/tileworker/tile_worker_hooks.hpp"
#include "engine/util/mailbox.hpp"
#include "engine/util/scheduler.hpp"
#include "engine/util/thread_pool.hpp"
#include "tests/support/fake_file_source.hpp"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace navgl::test {

// The render thread's scheduler: mailboxes wait until the test runs them.
class ManualScheduler : public Scheduler {
public:
    ManualScheduler() { Scheduler::SetCurrent(this); }
    ~ManualScheduler() override { Scheduler::SetCurrent(nullptr); }

    // May be called from pool threads while the test waits in runUntil, hence the lock and the
    // wake-up. The queue holds weak pointers, so a waiting request does not keep its mailbox
    // alive.
    void schedule(std::weak_ptr<Mailbox> mailbox) override {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push(std::move(mailbox));
        cv.notify_all();
    }

    // Runs scheduled mailboxes until `done` holds; false after the timeout.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // The deadline is fixed once for the whole call; running a mailbox does not extend it.
        const auto end = std::chrono::steady_clock::now() + timeout;
        // The condition is tested before each mailbox, on the calling thread and without the lock.
        // Requests still queued when it becomes true stay there for the next call.
        while (!done()) {
            std::weak_ptr<Mailbox> next;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // This gives up only when the deadline has passed and the queue is empty; a
                // request already queued is still taken. The last look at done() catches a
                // condition that another thread made true during the wait.
                if (!cv.wait_until(lock, end, [&] { return !queue.empty(); })) return done();
                next = queue.front();
                queue.pop();
            }
            // Runs after the lock is released, because a message may schedule again on this object
            // and schedule() takes the same non-recursive mutex.
            Mailbox::maybeReceive(next);
        }
        return true;
    }
    // Runs what arrives within the period.
    void runFor(std::chrono::milliseconds period) {
        // The condition never holds, so only the deadline ends the loop.
        runUntil([] { return false; }, period);
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    std::queue<std::weak_ptr<Mailbox>> queue;
};

struct RecordingObserver : TileObserver {
    void onTileChanged(Tile&) override { ++changes; }
    void onTileError(Tile&, std::exception_ptr error, int32_t reason) override {
        std::string message;
        // Rethrowing is how the text is read out of an exception_ptr.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        }
        errors.push_back({message, reason});
    }
    struct Error {
        std::string message;
        int32_t reason;
    };
    int changes = 0;
    std::vector<Error> errors;
};

// The tiles' file source: like the default file source, it takes cache-only
// requests.
class TileFileSource : public FakeFileSource {
public:
    TileFileSource() { cacheOnlyRequests = true; }
};

// Reads in binary mode so the bytes arrive unchanged. A file that cannot be opened throws, so it
// cannot be mistaken for an empty one.
inline std::shared_ptr<const std::string> readTestFile(const std::string& name) {
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing test file " + name);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CountingBucket : public Bucket {
public:
    void addFeature(const GeometryTileFeature&, const GeometryCollection&) override { ++features; }
    void upload(gl::Context&) override { ++uploads; uploaded = true; }
    // forceData lets a bucket that was given no features still count as filled, as
    // FakeTileSymbolLayout::place needs.
    bool hasData() const override { return features > 0 || forceData; }
    int features = 0;
    int uploads = 0;
    bool forceData = false;
};

// Chart builders that count the features they are given. A builder can be
// made to wait for the test (to hold the worker busy) or to throw.
class RecordingChartBuilders : public ChartBucketBuilders {
public:
    std::vector<AttributeRule> requiredAttributes(ChartRoute route) const override {
        if (route == ChartRoute::Instruction) return {{"sector", AttributeKind::Number}, {"colour", AttributeKind::String}};
        if (route == ChartRoute::CompositeFill) return {{"depth", AttributeKind::Number}};
        return {};
    }
    // The common body of the four overrides. The route is recorded first, so a build that then
    // throws still shows up in routes. With both switches set, the first build throws and the next
    // one waits.
    std::shared_ptr<Bucket> build(const std::atomic<bool>& obsolete, const GeometryTileLayer& layer,
                                  const std::string& route) const {
        {
            // The mutex guards routes alone. hold and throws are plain flags, so set them before a
            // worker can reach a build.
            std::lock_guard<std::mutex> lock(mutex);
            routes.push_back(route);
        }
        if (throws) {
            throws = false;
            throw std::runtime_error("chart builder failed");
        }
        if (hold) {
            // Cleared at once so that only this build waits. Both promises work a single time, so
            // an object can hold one build in its life: a second set_value or get_future would
            // throw.
            hold = false;
            entered.set_value();
            release.get_future().wait();
        }
        auto bucket = std::make_shared<CountingBucket>();
        // The flag is read before each feature. If the test sets it while the build is held, the
        // loop adds nothing and the bucket reports no data.
        for (std::size_t i = 0; i < layer.featureCount() && !obsolete; ++i) {
            auto feature = layer.getFeature(i);
            bucket->addFeature(*feature, feature->getGeometries());
        }
        return bucket;
    }
    std::shared_ptr<Bucket> buildInstructionBucket(const std::atomic<bool>& obsolete, const GeometryTileLayer& layer,
                                                   const style::Filter&, const BucketParameters&,
                                                   const LayoutGroup&) const override {
        return build(obsolete, layer, "instruction");
    }
    std::shared_ptr<Bucket> buildCompositeFillBucket(const std::atomic<bool>& obsolete,
                                                     const GeometryTileLayer& layer, const style::Filter&,
                                                     const BucketParameters&, const LayoutGroup&, bool grid,
                                                     FeatureIndex&, bool) const override {
        return build(obsolete, layer, grid ? "grid" : "composite-fill");
    }
    std::shared_ptr<Bucket> buildCompositeLineBucket(const std::atomic<bool>& obsolete,
                                                     const GeometryTileLayer& layer, const style::Filter&,
                                                     const BucketParameters&, const LayoutGroup&) const override {
        return build(obsolete, layer, "composite-line");
    }
    std::shared_ptr<Bucket> buildHeatmapBucket(const std::atomic<bool>& obsolete, const GeometryTileLayer& layer,
                                               const BucketParameters&,
                                               const std::shared_ptr<const navglh::SharedTileWorkderData>&,
                                               const LayoutGroup&) const override {
        return build(obsolete, layer, "heatmap");
    }

    // These members are mutable because the builder methods that change them are const.
    mutable std::mutex mutex;
    mutable std::vector<std::string> routes;
    mutable bool hold = false;
    mutable bool throws = false;
    mutable std::promise<void> entered;
    mutable std::promise<void> release;
};

// A symbol layout that needs one glyph and places one bucket.
class FakeTileSymbolLayout : public TileSymbolLayout {
public:
    // The counter is shared so the test can still read it after the layout has been handed over or
    // destroyed. It must not be null, since prepare() increments it unconditionally.
    FakeTileSymbolLayout(std::vector<std::string> ids_, bool clears_, std::shared_ptr<int> prepared_)
        : ids(std::move(ids_)), clears(clears_), prepared(std::move(prepared_)) {}
    void prepare(const GlyphMap&, const GlyphPositions&, const ImageMap& imageMap, const ImagePositions&) override {
        ++*prepared;
        if (images) *images = imageMap;
    }
    bool hasSymbolInstances() const override { return true; }
    std::shared_ptr<Bucket> place(CollisionTile& collisionTile) override {
        // The address only serves to tell whether two placements used the same collision tile; it
        // is not owned here. ids must not be empty when placements is set.
        if (placements) placements->emplace_back(ids.front(), &collisionTile);
        auto bucket = std::make_shared<CountingBucket>();
        bucket->forceData = true;
        return bucket;
    }
    bool clearsCollisionCache() const override { return clears; }
    std::vector<std::string> layerIDs() const override { return ids; }

    // (first layer id, collision tile) of each placement.
    using Placements = std::vector<std::pair<std::string, const CollisionTile*>>;

    std::vector<std::string> ids;
    bool clears;
    std::shared_ptr<int> prepared;
    std::shared_ptr<Placements> placements;
    std::shared_ptr<ImageMap> images; // the images of the last preparation, when set
};

// The source layer is filled in while the object is still mutable; the return converts it to the
// immutable form. The line and symbol variants work the same way.
inline Immutable<style::Layer::Impl> fillLayer(const std::string& id, const std::string& source,
                                               const std::string& sourceLayer) {
    auto impl = makeMutable<style::FillLayer::Impl>(id, source);
    impl->sourceLayer = sourceLayer;
    return impl;
}
inline Immutable<style::Layer::Impl> lineLayer(const std::string& id, const std::string& source,
                                               const std::string& sourceLayer) {
    auto impl = makeMutable<style::LineLayer::Impl>(id, source);
    impl->sourceLayer = sourceLayer;
    return impl;
}
inline Immutable<style::Layer::Impl> symbolLayer(const std::string& id, const std::string& source,
                                                 const std::string& sourceLayer) {
    auto impl = makeMutable<style::SymbolLayer::Impl>(id, source);
    impl->sourceLayer = sourceLayer;
    return impl;
}

} // namespace navgl::test
