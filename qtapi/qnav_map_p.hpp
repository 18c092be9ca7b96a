#pragma once

// The private part of one QNavMap: it owns the engine map, its renderer
// frontend and its share of the process-wide file source and worker pool,
// serves as the map's GL backend (drawing into the framebuffer object the
// widget names) and as its map observer, and turns the observer's notices
// into the signals of the public object: a render request at most once
// until the next render, the numbered map changes and the attribution text.
//
// GUI thread only.

#include "engine/base/export.hpp"
#include "engine/camera/geo.hpp"
#include "engine/camera/map_observer.hpp"
#include "engine/gl/renderer_backend.hpp"
#include "qtapi/qnav_map.hpp"

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace navgl {
class DefaultFileSource;
class Map;
class ThreadPool;
} // namespace navgl

namespace navglh {
class OverlayManager;
} // namespace navglh

class QNavMapRendererFrontend;

class QOV_EXPORT QNavMapPrivate : public QObject, public navgl::RendererBackend, public navgl::MapObserver {
    Q_OBJECT

public:
    QNavMapPrivate(QNavMap* owner, const QNavMapSettings& settings, const QSize& size, qreal pixelRatio);
    ~QNavMapPrivate() override;

    // RendererBackend
    void updateAssumedState() override;
    void bind() override;
    navgl::Size getFramebufferSize() const override;
    navgl::gl::ProcAddress getExtensionFunctionPointer(const char* name) override;
    void activate() override {}
    void deactivate() override {}

    // MapObserver
    void onCameraWillChange(CameraChangeMode mode) override;
    void onCameraIsChanging() override;
    void onCameraDidChange(CameraChangeMode mode) override;
    void onWillStartLoadingMap() override;
    void onDidFinishLoadingMap() override;
    void onDidFailLoadingMap(std::exception_ptr error) override;
    void onWillStartRenderingFrame() override;
    void onDidFinishRenderingFrame(RenderMode mode) override;
    void onWillStartRenderingMap() override;
    void onDidFinishRenderingMap(RenderMode mode) override;
    void onDidFinishLoadingStyle() override;
    void onSourceChanged(navgl::style::Source& source) override;
    void onSourceError(const std::string& sourceID, std::exception_ptr error) override;

    // The longest attribution of the style's sources (the first of several
    // equally long ones); empty when none has one.
    QString attributionText() const;

    navgl::EdgeInsets margins;
    QSize size;
    QSize framebufferSize{0, 0};
    quint32 framebufferObject = 0;
    QNavMap* const owner;
    std::shared_ptr<navgl::DefaultFileSource> fileSource;
    std::shared_ptr<navgl::ThreadPool> threadPool;
    std::unique_ptr<QNavMapRendererFrontend> frontend;
    std::unique_ptr<navgl::Map> map;
    // The marker layer's manager; made with the first marker group,
    // polyline or circle group.
    std::shared_ptr<navglh::OverlayManager> overlayManager;
    bool renderQueued = false;
    // The custom layers drawn over a kept picture of the rest of the map.
    std::vector<std::string> layersOverKeptPicture;
    // The host records of custom layers (the application's callbacks and
    // context), kept for the life of the map: the engine may initialise a
    // layer again after a renderer reset.
    std::vector<std::shared_ptr<void>> customLayerHosts;

    // The marker layer's part of a style change (no-ops without a manager).
    void prepareOverlaysForStyleChange();
    void restoreOverlaysAfterStyleLoad();
    // A style that failed to load leaves the previous one drawn: the
    // overlays taken off for the change go back onto it.
    void restoreOverlaysAfterStyleFailure();

public slots:
    void connectionEstablished();
    // Emits needsRendering() unless a request is already outstanding.
    void invalidate();
    void render();

signals:
    void needsRendering();
    void mapChanged(QNavMap::MapChange change);
    void copyrightsChanged(QString copyrightsHtml);
    void sourceFailed(QString sourceId, QString reason);
};
