#pragma once

// The default file source of a fuzz target's process, as the map uses it but
// kept offline: its offline database at "cache.db" of the scratch folder, and
// a request answered while the Qt events of the process run.

#include "engine/storage/default_file_source.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/util/run_loop.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <memory>
#include <string>

namespace qovfuzz {

// The path of a file of the scratch folder, in the file system's encoding.
inline std::string scratchPath(const char* name) {
    return QFile::encodeName(scratch().filePath(QString::fromLatin1(name))).toStdString();
}

struct OfflineFileSource {
    OfflineFileSource() {
        source = std::make_unique<navgl::DefaultFileSource>(scratchPath("cache.db"), scratchPath("assets"), 1 << 24,
                                                            navgl::DefaultFileSource::Providers({}, {}, {}));
        source->setOnlineStatus(false);
    }
    navgl::util::RunLoop loop;
    std::unique_ptr<navgl::DefaultFileSource> source;
};

// The first answer to the request.
inline navgl::Response answerOf(navgl::DefaultFileSource& source, const navgl::Resource& resource) {
    bool done = false;
    navgl::Response out;
    auto request = source.request(resource, [&](navgl::Response r) {
        if (done) return;
        out = std::move(r);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return out;
}

} // namespace qovfuzz
