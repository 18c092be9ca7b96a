#pragma once

// The Settings dialog: every persistent option in a control initialised from
// the settings object. Save validates every entry, then stores them all and
// writes the options file in one go; a refused entry leaves the settings
// object untouched and the dialog open. Cancel stores nothing.

#include "app/dialogs/length_entry.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qov {

class OptionsDialog;
// The role a connection has (app/core/nmea_connection.hpp).
enum NmeaConnectionKind : int32_t;

// The option values that decide whether the map must be rebuilt.
struct QOV_EXPORT OptionsSnapshot {
    OptionsSnapshot(); // reads AppOptions::instance()
    bool needsMapRestart() const;

    int32_t distanceUnit = 0;
    bool rasterSourcesDisabled = false;
    bool lightArcsDisabled = false;
    bool fishingAiDisabled = false;
    double depthOffset = 0.0;
    bool showLatLonBar = false;
    bool showZoomControls = false;
    QString baseMap;
    bool customDepthShading = false;
    double shallowDepth = 0.0;
    double safetyDepth = 0.0;
    double deepDepth = 0.0;
    int32_t networkMode = 0;
    int32_t depthUnit = 0;
    bool magnifyTextAndIcons = false;
    bool tideCurrentsEnabled = false;
    uint32_t colourScheme = 0;
};

// What the dialog asks of the main window and of the subsystems behind its
// action buttons. The deletions and the base map sources have no default:
// every host carries them out (the main window through its map and the
// server).
class QOV_EXPORT OptionsDialogHost {
public:
    virtual ~OptionsDialogHost();
    virtual void restartMap() {}
    virtual void addLatLonBar() {}
    virtual void setZoomControlsVisiblity() {}
    // A save changed what labels on the chart and read-outs over it say (the
    // distance unit and with it the speed unit, the depth unit, the anchor
    // alarm radius or the choice of magnetic bearings): they are written
    // again.
    virtual void chartLabelsChanged() {}
    virtual void openConnectionSetup(OptionsDialog* dialog, NmeaConnectionKind kind);
    virtual void deleteAllMaps(OptionsDialog* dialog) = 0;
    virtual void deleteWindPredictions(OptionsDialog* dialog) = 0;
    virtual void refreshMagneticModel(OptionsDialog* dialog, bool force);
    virtual void refreshTideDatabase(OptionsDialog* dialog, bool force);
    // Answers through OptionsDialog::basemapSourcesRefreshed.
    virtual void refreshBaseMapSources(OptionsDialog* dialog) = 0;
    // Answers through OptionsDialog::tilejsonFromNetworkVerified.
    virtual void verifyNetworkBaseMap(OptionsDialog* dialog, const QString& url, const QString& id) = 0;
};

class QOV_EXPORT OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // host may be null (nothing to tell); it must outlive the dialog.
    OptionsDialog(QWidget* parent, OptionsDialogHost* host = nullptr);
    ~OptionsDialog() override;

    // Error messages go here; a modal "Error" box by default.
    std::function<void(QWidget* parent, const QString& message)> errorReporter;

    // Validates and stores everything; false (dialog left open) on a refused
    // entry or a failed write.
    bool applyAndClose();

    QComboBox* metricCombo() const { return metric; }
    QComboBox* depthUnitCombo() const { return depthUnit; }
    QComboBox* networkModeCombo() const { return networkMode; }
    QComboBox* coordinateTypeCombo() const { return coordinateType; }
    QComboBox* exportCombo() const { return exportTo; }
    QComboBox* baseMapCombo() const { return baseMap; }
    QComboBox* colourSchemeCombo() const { return colourScheme; }
    QLineEdit* emailEdit() const { return email; }
    QCheckBox* checkBox(const QString& text) const;
    LengthEntryViewBuilder* depthOffsetEntry() const { return depthOffset.get(); }
    LengthEntryViewBuilder* anchorRadiusEntry() const { return anchorRadius.get(); }
    LengthEntryViewBuilder* shallowEntry() const { return shallow.get(); }
    LengthEntryViewBuilder* safetyEntry() const { return safety.get(); }
    LengthEntryViewBuilder* deepEntry() const { return deep.get(); }
    FuelCruisingSpeedHelper* fuelAndSpeed() const { return fuel.get(); }

public slots:
    void backgroundMapSelectionChanged(int index);
    void basemapSourcesRefreshed(bool errFlag, QString errMsg);
    void tilejsonFromNetworkVerified(bool errFlag, QString errMsg);
    void onOperationFinish(int oper, bool succ);
    void onSaveClicked();

private:
    void showError(const QString& message);
    void updateCustomDepthRows();
    void fillBaseMapChoices();
    void selectCurrentBaseMap();

    OptionsSnapshot snapshot;
    OptionsDialogHost* host;
    QComboBox* metric = nullptr;
    QComboBox* depthUnit = nullptr;
    QComboBox* networkMode = nullptr;
    QComboBox* coordinateType = nullptr;
    QComboBox* exportTo = nullptr;
    QComboBox* baseMap = nullptr;
    QComboBox* colourScheme = nullptr;
    QLineEdit* email = nullptr;
    QCheckBox* zoomControls = nullptr;
    QCheckBox* latLonBar = nullptr;
    QCheckBox* magnify = nullptr;
    QCheckBox* rasterOff = nullptr;
    QCheckBox* lightArcsOff = nullptr;
    QCheckBox* fishingAiOff = nullptr;
    QCheckBox* magneticBearing = nullptr;
    QCheckBox* tideCurrents = nullptr;
    QCheckBox* customShading = nullptr;
    std::shared_ptr<LengthEntryViewBuilder> depthOffset;
    std::shared_ptr<LengthEntryViewBuilder> anchorRadius;
    std::shared_ptr<LengthEntryViewBuilder> shallow;
    std::shared_ptr<LengthEntryViewBuilder> safety;
    std::shared_ptr<LengthEntryViewBuilder> deep;
    std::shared_ptr<FuelCruisingSpeedHelper> fuel;
};

} // namespace qov
