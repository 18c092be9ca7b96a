#include "qtapi/qnav_types.hpp"

#include "engine/util/network_status.hpp"

namespace QNav {

NetworkMode networkMode() {
    return navgl::NetworkStatus::Get() == navgl::NetworkStatus::Status::Offline ? Offline : Online;
}

void setNetworkMode(NetworkMode mode) {
    using Status = navgl::NetworkStatus::Status;
    if (mode == Offline) {
        navgl::NetworkStatus::Set(Status::Offline);
        return;
    }
    if (navgl::NetworkStatus::Get() == Status::Online) return;
    navgl::NetworkStatus::Set(Status::Online);
    navgl::NetworkStatus::Reachable();
}

QList<QPair<QString, QString>>& defaultStyles() {
    static QList<QPair<QString, QString>> styles;
    if (styles.isEmpty()) {
        static const char* const table[][2] = {
            {"mapsvc://styles/mapsvc/streets-v10", "Streets"},
            {"mapsvc://styles/mapsvc/outdoors-v10", "Outdoors"},
            {"mapsvc://styles/mapsvc/light-v9", "Light"},
            {"mapsvc://styles/mapsvc/dark-v9", "Dark"},
            {"mapsvc://styles/mapsvc/satellite-v9", "Satellite"},
            {"mapsvc://styles/mapsvc/satellite-streets-v10", "Satellite Streets"},
            {"mapsvc://styles/mapsvc/traffic-day-v2", "Traffic Day"},
            {"mapsvc://styles/mapsvc/traffic-night-v2", "Traffic Night"},
        };
        for (const auto& row : table) {
            styles.append(qMakePair(QString::fromLatin1(row[0]), QString::fromLatin1(row[1])));
        }
    }
    return styles;
}

void registerMetaTypes() {
    qRegisterMetaType<Coordinate>("QNav::Coordinate");
    qRegisterMetaType<Feature>("QNav::Feature");
    qRegisterMetaType<SymbolAnnotation>("QNav::SymbolAnnotation");
    qRegisterMetaType<LineAnnotation>("QNav::LineAnnotation");
    qRegisterMetaType<FillAnnotation>("QNav::FillAnnotation");
}

} // namespace QNav
