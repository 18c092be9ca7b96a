#pragma once

// A map drawing into an offscreen framebuffer of its own, for tests that
// look at what it draws: the framebuffer with a depth and stencil buffer,
// the map of the same size at pixel ratio 1, bound to it. The GL context
// must be current while it is made, drawn and destroyed.

#include "qtapi/qnav_map.hpp"

#include <QFile>
#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace qovtest {

struct OffscreenMap {
    // Tiles cached in `cacheDatabase`, assets read under `assets`.
    OffscreenMap(QSize size, const QString& cacheDatabase, const QString& assets) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(size, format);
        QNavMapSettings settings;
        settings.setCacheDatabasePath(cacheDatabase);
        settings.setAssetPath(assets);
        map = std::make_unique<QNavMap>(nullptr, settings, size, 1.0);
        map->resize(size, size);
        map->setFramebufferObject(fbo->handle());
    }

    // Draws one frame into the framebuffer.
    void renderOnce() {
        fbo->bind();
        map->render();
        fbo->release();
    }

    // The framebuffer's picture, top row first (the map draws bottom-up).
    QImage image() const { return fbo->toImage(false).mirrored(); }

    // The map goes first: it draws into the framebuffer up to its end.
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<QNavMap> map;
};

// The text of a style file; empty, with a failure, when it cannot be read.
inline QString readStyleFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace qovtest
