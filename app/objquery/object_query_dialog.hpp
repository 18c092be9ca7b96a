#pragma once

// The list of the charted objects found under a point of the chart: one
// entry per found feature, in the order found, with its icon and summary
// line. Clicking the entry of a tide or current station closes the list and
// opens that station's prediction. The dialog is window-modal, shown without
// blocking and deletes itself when closed; it keeps its share of the search
// result until then and never changes it. Icons drawn in code follow the
// device pixel ratio of the screen the dialog is on.

#include "engine/base/export.hpp"
#include "engine/base/nearby_feature.hpp"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;

namespace qov::objquery {

using FeaturesAtPointSharedPtr = std::shared_ptr<const navgl::FeaturesAtPoint>;

class QOV_EXPORT ObjectQueryDetailsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ObjectQueryDetailsDialog(QWidget* parent);
};

class QOV_EXPORT ObjectQueryDetailsDialogImpl : public ObjectQueryDetailsDialog {
    Q_OBJECT
public:
    // Opens a station's prediction over `parent`; the main window sets it
    // (by default a line on standard error says that nothing opens).
    using StationOpener = std::function<void(QWidget* parent, const QString& stationId)>;
    static StationOpener stationOpener;

    // `assetsFolder` holds the class name table and the symbol images; empty
    // takes the settings' assets folder.
    ObjectQueryDetailsDialogImpl(QWidget* window, FeaturesAtPointSharedPtr result,
                                 const QString& assetsFolder = QString());
    ~ObjectQueryDetailsDialogImpl() override;

    void populateList(QListWidget* list);
    QListWidget* listWidget() const { return list; }

public slots:
    void onItemClicked(QListWidgetItem* item);

private:
    QDialogButtonBox* makeButtonBox();
    void setFeatureIcon(QListWidgetItem& item, const navgl::NearbyFeature& feature) const;
    // Each entry's icon once more at `iconRatio` (the dialog went to a
    // screen of another scale).
    void redrawIcons();

    QWidget* window;
    FeaturesAtPointSharedPtr result;
    QString assets;
    QListWidget* list = nullptr;
    qreal iconRatio = 1.0; // device pixels per logical pixel of the icons
};

// The dialog over `window`, not yet shown. A null result counts as empty.
QOV_EXPORT ObjectQueryDetailsDialogImpl* createObjectQueryDetailsDialog(QWidget* window,
                                                                        FeaturesAtPointSharedPtr result,
                                                                        const QString& assetsFolder = QString());

} // namespace qov::objquery
