/*
 * Fetches a sprite's two halves and hands them on as images or as an error. `load` builds a fresh
 * `Loader` and requests the JSON and the sheet; `onResponse` stores each answer there, and
 * `emitData` sends the pair to the worker once both are present. The worker answers through
 * `onParsed` or `onError`. Failed requests and failed parses meet in `failed`, which tells the
 * observer and decides when to give up. Replacing `loader` discards all state of the earlier load,
 * including its failure count.
 */
#include "engine/symbols/sprite_loader.hpp"

#include "engine/storage/file_source.hpp"
#include "engine/symbols/sprite_parser.hpp"
#include "engine/util/actor.hpp"
#include "engine/util/async_request.hpp"
#include "engine/util/run_loop.hpp"

#include <stdexcept>

namespace navgl {

namespace {

class NullSpriteObserver : public style::StyleSpriteObserver {
public:
    void onSpriteLoaded(std::vector<std::unique_ptr<style::Image>>) override {}
    void onSpriteError(std::exception_ptr) override {}
};

NullSpriteObserver& nullSpriteObserver() {
    static NullSpriteObserver instance;
    return instance;
}

} // namespace

// Decodes and cuts on the worker scheduler; answers through the loader's
// mailbox, so the answers of a replaced load are dropped.
class SpriteLoaderWorker {
public:
    SpriteLoaderWorker(ActorRef<SpriteLoaderWorker>, ActorRef<SpriteLoader> parent_) : parent(std::move(parent_)) {}

    // Whatever is thrown here is reported as permanent, because parsing the same bytes again would
    // fail in the same way.
    void parse(std::shared_ptr<const std::string> image, std::shared_ptr<const std::string> json) {
        try {
            if (!image) throw std::runtime_error("missing sprite image");
            if (!json) throw std::runtime_error("missing sprite metadata");
            parent.invoke(&SpriteLoader::onParsed, parseSprite(*image, *json));
        } catch (...) {
            parent.invoke(&SpriteLoader::onError, std::current_exception(), true);
        }
    }

private:
    ActorRef<SpriteLoader> parent;
};

struct SpriteLoader::Loader {
    Loader(SpriteLoader& owner, Scheduler& scheduler, style::SharedKeyBytes key_)
        : key(std::move(key_)),
          mailbox(std::make_shared<Mailbox>(*Scheduler::GetCurrent())),
          worker(scheduler, ActorRef<SpriteLoader>(owner, mailbox)) {}

    ~Loader() { mailbox->close(); }

    style::SharedKeyBytes key;
    std::shared_ptr<const std::string> image;
    std::shared_ptr<const std::string> json;
    std::unique_ptr<AsyncRequest> jsonRequest;
    std::unique_ptr<AsyncRequest> imageRequest;
    // Counts failed answers of both requests together, and `onParsed` sets it back to zero.
    int failures = 0;
    bool gaveUp = false;
    // Must stay declared before `worker`: members are initialised in this order, and the worker's
    // reference back to the loader is built from this mailbox.
    std::shared_ptr<Mailbox> mailbox;
    Actor<SpriteLoaderWorker> worker;
};

SpriteLoader::SpriteLoader(float pixelRatio_) : pixelRatio(pixelRatio_), observer(&nullSpriteObserver()) {}

SpriteLoader::~SpriteLoader() = default;

void SpriteLoader::setObserver(SpriteLoaderObserver* observer_) {
    if (observer_) observer = observer_;
}

void SpriteLoader::load(const std::string& url, Scheduler& scheduler, FileSource& fileSource, style::SharedKeyBytes key) {
    if (url.empty()) {
        loader.reset();
        observer->onSpriteLoaded({});
        return;
    }
    // The `Loader` constructor dereferences the current scheduler to make its mailbox, so the
    // check has to come first. An empty URL needs no mailbox and returns before it.
    if (!Scheduler::GetCurrent()) throw std::logic_error("the sprite loader needs a thread with a run loop");

    loader.reset();
    loader = std::make_unique<Loader>(*this, scheduler, std::move(key));
    Loader* current = loader.get();
    current->jsonRequest = fileSource.request(Resource::spriteJSON(url, pixelRatio),
                                              [this](Response response) { onResponse(response, false); });
    // The first answer may have replaced the load already.
    if (loader.get() != current) return;
    current->imageRequest = fileSource.request(Resource::spriteImage(url, pixelRatio),
                                               [this](Response response) { onResponse(response, true); });
}

void SpriteLoader::onResponse(const Response& answer, bool isImage) {
    if (!loader) return;
    if (answer.error) {
        const auto reason = answer.error->reason;
        const bool permanent =
            reason == Response::Error::Reason::NotFound || reason == Response::Error::Reason::NotFoundInFileOnlyMode;
        failed(std::make_exception_ptr(std::runtime_error(answer.error->message)), permanent);
        return;
    }
    // The half stored earlier stays valid, so nothing is replaced and no new parse is started.
    if (answer.notModified) return;

    std::shared_ptr<const std::string> data;
    // Stored as an empty but non-null string, so `emitData` counts this half as arrived and the
    // parser decides the outcome.
    if (answer.noContent) {
        data = std::make_shared<const std::string>();
    } else {
        // The answer is const, so the key is applied to a copy.
        Response plain = answer;
        if (loader->key) plain.xorWithKey(*loader->key);
        data = plain.data ? plain.data : std::make_shared<const std::string>();
    }
    (isImage ? loader->image : loader->json) = std::move(data);
    emitData();
}

// Runs after each stored half. A refreshed half is parsed again together with the other half
// already held. The worker shares ownership of both strings, so they outlive a replaced `Loader`.
void SpriteLoader::emitData() {
    if (loader->image && loader->json) {
        loader->worker.invoke(&SpriteLoaderWorker::parse, loader->image, loader->json);
    }
}

void SpriteLoader::onParsed(std::vector<std::unique_ptr<style::Image>> images) {
    if (loader) loader->failures = 0;
    observer->onSpriteLoaded(std::move(images));
}

void SpriteLoader::onError(std::exception_ptr error, bool permanent) { failed(std::move(error), permanent); }

// Every failure reaches the observer, but the empty result is sent at most once per load, guarded
// by `gaveUp`. With `maxFailures` at 3, two failed JSON answers and one failed image answer give
// three errors and then the empty result; a fourth failure gives only an error.
void SpriteLoader::failed(std::exception_ptr error, bool permanent) {
    Loader* current = loader.get();
    observer->onSpriteError(error);
    // The observer may have started another load.
    if (!loader || loader.get() != current) return;
    ++loader->failures;
    if (!loader->gaveUp && (permanent || loader->failures >= maxFailures)) {
        loader->gaveUp = true;
        observer->onSpriteLoaded({});
    }
}

} // namespace navgl
