/*
 * Shows the stored settings in one dialog and writes them back on Save. The constructor fills the
 * widgets from the settings object and then connects the signals; changing a widget stores nothing
 * by itself. Save goes straight to applyAndClose, or first through the host when a different
 * network base map needs checking, and continues when the host reports back. applyAndClose checks
 * the entries, stores them, writes the file and compares the result with the snapshot to tell the
 * host what to redo. Refreshes, deletions and map restarts are left to the host, which may be
 * null.
 */
#include "app/dialogs/options_dialog.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include "app/core/app_options.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/core/units.hpp"
#include "app/net/background_sources.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace qov {

namespace {

// Saved without a network check; it also stands in for an entry whose key is empty.
const QString kOfflineBaseMap = QStringLiteral("basemap");
// Key of a list entry that is a command, not a map: picking it asks the host for a new source
// list.
const QString kRefreshSources = QStringLiteral("refresh_avail_sources");

QComboBox* addComboRow(QVBoxLayout* layout, const QString& label, const QStringList& items, int current) {
    auto* row = new WrappingRowLayout;
    auto* text = new QLabel(label);
    makeLabelBold(text);
    auto* combo = new QComboBox;
    combo->addItems(items);
    // A stored value outside the list is skipped; Qt then leaves a filled combo on its first item
    // and an empty one on -1.
    if (current >= 0 && current < items.size()) combo->setCurrentIndex(current);
    row->addWidget(text);
    row->addWidget(combo);
    layout->addLayout(row);
    return combo;
}

QPushButton* addButtonRow(QVBoxLayout* layout, const QString& label, const QString& button) {
    const LabeledButtonRow row = createLabelAndButtonRow(label, button);
    layout->addLayout(row.layout);
    return row.button;
}

QCheckBox* addCheckBox(QVBoxLayout* layout, const QString& text, bool checked) {
    // A check box's text marks its shortcut with '&'; the label shows it as it is.
    auto* box = new QCheckBox(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    box->setChecked(checked);
    layout->addWidget(box);
    return box;
}

// The base-map entry to show for an id: the last one with it, else the first.
int baseMapIndexFor(const std::vector<BackgroundMapSource>& list, const QString& id) {
    // Also 0 for an empty list, where no such row exists, so callers test for that first. With
    // keys a, b, b and the id b the result is 2.
    int found = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].key == id) found = static_cast<int>(i);
    return found;
}

} // namespace

OptionsSnapshot::OptionsSnapshot() {
    const AppOptions& o = AppOptions::instance();
    distanceUnit = o.distanceUnit();
    rasterSourcesDisabled = o.disableRasterSources();
    lightArcsDisabled = o.disableLightArcs();
    fishingAiDisabled = o.fishingAiDisabled();
    // Float to double is exact, so the same cast in needsMapRestart compares equal unless the
    // stored float changed.
    depthOffset = static_cast<double>(o.depthOffset());
    showLatLonBar = o.showLatLonBar();
    showZoomControls = o.showZoomControls();
    baseMap = o.baseMap();
    customDepthShading = o.customDepthShading();
    shallowDepth = o.shallowShadingDepth();
    safetyDepth = o.safetyShadingDepth();
    deepDepth = o.deepShadingDepth();
    networkMode = o.networkMode();
    depthUnit = o.depthUnit();
    magnifyTextAndIcons = o.magnifyTextAndIcons();
    tideCurrentsEnabled = o.tideCurrentsEnabled();
    colourScheme = o.colourScheme();
}

// Compares with the live settings object, so it is of use only after the new values are stored.
// The lat/lon bar and the zoom controls are left out: applyAndClose handles them with host calls
// of their own.
bool OptionsSnapshot::needsMapRestart() const {
    const AppOptions& o = AppOptions::instance();
    if (distanceUnit != o.distanceUnit() || rasterSourcesDisabled != o.disableRasterSources() ||
        lightArcsDisabled != o.disableLightArcs() || fishingAiDisabled != o.fishingAiDisabled() ||
        magnifyTextAndIcons != o.magnifyTextAndIcons() || tideCurrentsEnabled != o.tideCurrentsEnabled() ||
        colourScheme != o.colourScheme() || depthUnit != o.depthUnit() ||
        depthOffset != static_cast<double>(o.depthOffset()) || baseMap != o.baseMap() ||
        customDepthShading != o.customDepthShading() || networkMode != o.networkMode())
        return true;
    // A switched shading flag has already returned true above, so the flags are equal here. With
    // shading off, differing depths do not ask for a restart.
    if (customDepthShading && o.customDepthShading() &&
        (shallowDepth != o.shallowShadingDepth() || safetyDepth != o.safetyShadingDepth() ||
         deepDepth != o.deepShadingDepth()))
        return true;
    return false;
}

OptionsDialogHost::~OptionsDialogHost() = default;
// The base versions do nothing, so a host without these functions needs no code for them.
void OptionsDialogHost::openConnectionSetup(OptionsDialog*, NmeaConnectionKind) {}
void OptionsDialogHost::refreshMagneticModel(OptionsDialog*, bool) {}
void OptionsDialogHost::refreshTideDatabase(OptionsDialog*, bool) {}

OptionsDialog::OptionsDialog(QWidget* parent, OptionsDialogHost* hostWindow)
    : QDialog(parent), errorReporter(showErrorBox), host(hostWindow) {
    SettingsPageBuilder page(this, QStringLiteral("Settings"));
    // At least 60 percent of the parent: over a 1000 by 800 window the dialog gets no smaller than
    // 600 by 480.
    if (parent) setMinimumSize(static_cast<int>(parent->width() * 0.6), static_cast<int>(parent->height() * 0.6));

    const AppOptions& o = AppOptions::instance();
    QVBoxLayout* entries = page.entries();

    metric = addComboRow(entries, QStringLiteral("Metric"), AppOptions::distanceUnitChoices(), o.distanceUnit());
    depthUnit = addComboRow(entries, QStringLiteral("Depth Unit"), AppOptions::depthUnitChoices(), o.depthUnit());
    networkMode = addComboRow(entries, QStringLiteral("Map Network Mode"), AppOptions::networkModeChoices(),
                              o.networkMode());
    QStringList coordinateNames;
    for (int i = 0; i < coordinateTypeCount(); ++i) coordinateNames << coordinateTypeName(i);
    coordinateType = addComboRow(entries, QStringLiteral("Coordinate Type"), coordinateNames, o.coordinateType());
    QPushButton* gps = addButtonRow(entries, QStringLiteral("GPS Settings"), QStringLiteral("Setup GPS"));
    QPushButton* ais = addButtonRow(entries, QStringLiteral("AIS Settings"), QStringLiteral("Setup AIS"));
    QPushButton* pilot = addButtonRow(entries, QStringLiteral("AutoPilot Settings"), QStringLiteral("Setup AutoPilot"));
    // Made empty with no index because fillBaseMapChoices fills it, here and again after the
    // sources are refreshed.
    baseMap = addComboRow(entries, QStringLiteral("Select Base Map"), {}, -1);
    fillBaseMapChoices();
    QStringList schemes;
    for (int i = 0; i < colourSchemeCount(); ++i) schemes << colourSchemeName(i);
    colourScheme = addComboRow(entries, QStringLiteral("Map Color Scheme"), schemes, static_cast<int>(o.colourScheme()));
    const LabeledEditRow emailRow = createLabelAndLineEditRow(QStringLiteral("Email"), o.email());
    email = emailRow.edit;
    entries->addLayout(emailRow.layout);
    exportTo = addComboRow(entries, QStringLiteral("Export To"), {QStringLiteral("Via Email"), QStringLiteral("To Disk")},
                           o.exportToDisk() ? 1 : 0);
    QPushButton* deleteMaps = addButtonRow(entries, QStringLiteral("Delete All Maps"), QStringLiteral("Delete All"));
    QPushButton* deleteWind =
        addButtonRow(entries, QStringLiteral("Delete Wind Predictions"), QStringLiteral("Wind Data"));
    entries->addWidget(createHorizontalLine());
    zoomControls = addCheckBox(entries, QStringLiteral("Display Zoom Controls"), o.showZoomControls());
    latLonBar = addCheckBox(entries, QStringLiteral("Display Lat Lon Bar"), o.showLatLonBar());
    magnify = addCheckBox(entries, QStringLiteral("Magnify Text & Icons"), o.magnifyTextAndIcons());
    rasterOff = addCheckBox(entries, QStringLiteral("Disable Raster Sources"), o.disableRasterSources());
    lightArcsOff = addCheckBox(entries, QStringLiteral("Disable Light Arcs"), o.disableLightArcs());
    fishingAiOff = addCheckBox(entries, QStringLiteral("Disable Fishing AI"), o.fishingAiDisabled());
    entries->addWidget(createHorizontalLine());
    magneticBearing = addCheckBox(entries, QStringLiteral("Show Magnetic Bearing"), o.showMagneticBearing());
    QPushButton* magModel =
        addButtonRow(entries, QStringLiteral("Refresh Magnetic Model"), QStringLiteral("Magnetic Model"));
    entries->addWidget(createHorizontalLine());
    tideCurrents = addCheckBox(entries, QStringLiteral("Enable Tide Currents"), o.tideCurrentsEnabled());
    QPushButton* tideDb = addButtonRow(entries, QStringLiteral("Refresh Tide Database"), QStringLiteral("Tide Database"));
    entries->addWidget(createHorizontalLine());

    // The length entries start in the stored depth unit and each has a unit combo of its own, so
    // changing the Depth Unit row does not convert them.
    const int unit = o.depthUnit();
    depthOffset = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Depth Offset"),
                                                           static_cast<double>(o.depthOffset()), unit);
    entries->addLayout(depthOffset->layout());
    customShading = new QCheckBox(QStringLiteral("Enable Custom Depth Shading"));
    {
        QFont bold = customShading->font();
        bold.setWeight(75);
        customShading->setFont(bold);
    }
    customShading->setChecked(o.customDepthShading());
    entries->addWidget(customShading);
    shallow = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Shallow Depth"), o.shallowShadingDepth(), unit);
    safety = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Safety Depth"), o.safetyShadingDepth(), unit);
    deep = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Deep Depth"), o.deepShadingDepth(), unit);
    entries->addLayout(shallow->layout());
    entries->addLayout(safety->layout());
    entries->addLayout(deep->layout());
    entries->addWidget(createHorizontalLine());
    anchorRadius =
        std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Anchor Alarm Radius"), o.anchorAlarmRadius(), unit);
    entries->addLayout(anchorRadius->layout());
    entries->addWidget(createHorizontalLine());
    fuel = std::make_shared<FuelCruisingSpeedHelper>();
    fuel->addRowsTo(entries);

    const SettingsPageButtons buttons = page.finish();
    connect(buttons.save, &QPushButton::clicked, this, &OptionsDialog::onSaveClicked);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::close);

    // The check box got its state before its signal was connected, so the rows are brought in line
    // by hand once.
    updateCustomDepthRows();

    // Change signals only now, so building the dialog triggers no action.
    connect(metric, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { callGuarded("OptionsDialog: action", [&] { fuel->setSpeedUnit(index); }); });
    // Connected without callGuarded because the slot catches exceptions itself; Qt does not
    // support an exception leaving a slot.
    connect(baseMap, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OptionsDialog::backgroundMapSelectionChanged);
    connect(customShading, &QCheckBox::toggled, this, [this](bool) { callGuarded("OptionsDialog: action", [&] { updateCustomDepthRows(); }); });
    // Only switching on asks the host; the false tells this call from the button's, which passes
    // true.
    connect(magneticBearing, &QCheckBox::toggled, this, [this](bool on) {
        callGuarded("OptionsDialog: action", [&] { if (on && host) host->refreshMagneticModel(this, false); });
    });
    connect(tideCurrents, &QCheckBox::toggled, this, [this](bool on) {
        callGuarded("OptionsDialog: action", [&] { if (on && host) host->refreshTideDatabase(this, false); });
    });
    connect(magModel, &QPushButton::clicked, this, [this] {
        callGuarded("OptionsDialog: action", [&] { if (host) host->refreshMagneticModel(this, true); });
    });
    connect(tideDb, &QPushButton::clicked, this, [this] {
        callGuarded("OptionsDialog: action", [&] { if (host) host->refreshTideDatabase(this, true); });
    });
    const std::pair<QPushButton*, NmeaConnectionKind> setups[] = {
        {gps, kGpsConnection}, {ais, kAisConnection}, {pilot, kAutoPilotConnection}};
    for (const auto& s : setups) {
        // The lambda copies the kind: the setups array is gone when the constructor returns, long
        // before a click.
        const NmeaConnectionKind kind = s.second;
        connect(s.first, &QPushButton::clicked, this, [this, kind] {
            callGuarded("OptionsDialog: action", [&] { if (host) host->openConnectionSetup(this, kind); });
        });
    }
    connect(deleteMaps, &QPushButton::clicked, this, [this] {
        callGuarded("OptionsDialog: action", [&] { if (host) host->deleteAllMaps(this); });
    });
    connect(deleteWind, &QPushButton::clicked, this, [this] {
        callGuarded("OptionsDialog: action", [&] { if (host) host->deleteWindPredictions(this); });
    });
}

OptionsDialog::~OptionsDialog() { traceText("OptionsDialog::~OptionsDialog()"); }

// Finds a box by its text as the user sees it, with doubled ampersands undone: "Magnify Text &
// Icons" matches the box that holds "Magnify Text && Icons". Null when no box has the text.
QCheckBox* OptionsDialog::checkBox(const QString& text) const {
    for (QCheckBox* box : {zoomControls, latLonBar, magnify, rasterOff, lightArcsOff, fishingAiOff, magneticBearing,
                           tideCurrents, customShading})
        if (box->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == text) return box;
    return nullptr;
}

// Goes through the replaceable reporter; with an empty one the message is dropped and the callers
// still refuse.
void OptionsDialog::showError(const QString& message) {
    if (errorReporter) errorReporter(this, message);
}

void OptionsDialog::updateCustomDepthRows() {
    const bool on = customShading->isChecked();
    shallow->setVisible(on);
    safety->setVisible(on);
    deep->setVisible(on);
}

void OptionsDialog::fillBaseMapChoices() {
    // Clearing and filling move the current index, and unblocked signals would run
    // backgroundMapSelectionChanged in the middle of the rebuild.
    const QSignalBlocker block(baseMap);
    baseMap->clear();
    const std::vector<BackgroundMapSource> list = BackgroundMapSources::instance().entries();
    // Leaves the combo empty at index -1, which applyAndClose refuses.
    if (list.empty()) return;
    // Row n must stay entry n of the list: Save and the selection handler use the combo index to
    // look up the source.
    for (const BackgroundMapSource& s : list) baseMap->addItem(s.name);
    baseMap->setCurrentIndex(baseMapIndexFor(list, AppOptions::instance().baseMap()));
}

void OptionsDialog::selectCurrentBaseMap() {
    const std::vector<BackgroundMapSource> list = BackgroundMapSources::instance().entries();
    if (list.empty()) return;
    // The caller is itself handling a change of this combo; blocking keeps the correction from
    // calling it again.
    const QSignalBlocker block(baseMap);
    baseMap->setCurrentIndex(baseMapIndexFor(list, AppOptions::instance().baseMap()));
}

void OptionsDialog::backgroundMapSelectionChanged(int index) {
    try {
        const std::vector<BackgroundMapSource> list = BackgroundMapSources::instance().entries();
        if (index < 0 || index >= static_cast<int>(list.size())) return;
        if (list[static_cast<size_t>(index)].key != kRefreshSources) return;
        // Moves off the command entry before the host starts, so it does not remain selected as if
        // it were a base map.
        selectCurrentBaseMap();
        if (host) host->refreshBaseMapSources(this);
    } catch (const std::exception& e) {
        warningLine() << "OptionsDialog: base map choice failed: " << e.what();
    }
}

void OptionsDialog::basemapSourcesRefreshed(bool errFlag, QString) {
    // After a failed refresh the present choices stay.
    if (!errFlag) callGuarded("OptionsDialog: action", [&] { fillBaseMapChoices(); });
}

// The host's answer to verifyNetworkBaseMap. On success the Save goes on and applyAndClose reads
// the widgets afresh, so edits made during the check count; on an error nothing is stored and the
// dialog stays open.
void OptionsDialog::tilejsonFromNetworkVerified(bool errFlag, QString) {
    if (!errFlag) callGuarded("OptionsDialog: action", [&] { applyAndClose(); });
}

void OptionsDialog::onOperationFinish(int oper, bool) {
    // Operations 5 and 17 are the two after which the map is restarted, whatever the second
    // argument; the rest are ignored.
    if ((oper == 5 || oper == 17) && host) callGuarded("OptionsDialog: action", [&] { host->restartMap(); });
}

void OptionsDialog::onSaveClicked() {
    try {
        const BackgroundMapSource entry = BackgroundMapSources::instance().at(baseMap->currentIndex());
        const QString id = entry.key.isEmpty() ? kOfflineBaseMap : entry.key;
        // The offline map and the map that was stored when the dialog opened need no check. Any
        // other goes to the host first, and this call returns with the dialog still open and
        // nothing stored.
        if (id == kOfflineBaseMap || id == snapshot.baseMap) {
            applyAndClose();
            return;
        }
        // Without a host there is nobody to check the map, so the settings are applied at once.
        if (host) host->verifyNetworkBaseMap(this, entry.url, id);
        else applyAndClose();
    } catch (const std::exception& e) {
        warningLine() << "OptionsDialog: save failed: " << e.what();
        showError(QString::fromStdString(e.what()));
    }
}

bool OptionsDialog::applyAndClose() {
    traceLine() << "selected metric:" << metric->currentIndex();

    // Every entry is checked before anything is stored: a refused entry
    // leaves the settings object exactly as it was.
    const int metricIndex = metric->currentIndex();
    if (metricIndex < 0 || metricIndex >= 3) return showError(QStringLiteral("Invalid Metric selected.")), false;
    const int depthIndex = depthUnit->currentIndex();
    if (depthIndex < 0 || depthIndex >= 3) return showError(QStringLiteral("Invalid Depth Unit selected.")), false;
    const int networkIndex = networkMode->currentIndex();
    if (networkIndex < 0 || networkIndex >= AppOptions::networkModeChoices().size())
        return showError(QStringLiteral("Invalid Map Network Mode selected.")), false;
    const int coordinateIndex = coordinateType->currentIndex();
    if (coordinateIndex < 0 || coordinateIndex >= 3)
        return showError(QStringLiteral("Invalid Coordinate Type Mode selected.")), false;
    const bool exportFile = exportTo->currentIndex() == 1;
    const int baseIndex = baseMap->currentIndex();
    if (baseIndex < 0 || baseIndex >= BackgroundMapSources::instance().count())
        return showError(QStringLiteral("Invalid Base Map selected.")), false;
    const QString baseId = BackgroundMapSources::instance().at(baseIndex).key;
    const int schemeIndex = colourScheme->currentIndex();
    if (schemeIndex != 0 && schemeIndex != 1)
        return showError(QStringLiteral("Invalid Map Color Scheme selected.")), false;
    const QString emailText = email->text();
    if (!emailText.isEmpty() && !isValidEmail(emailText))
        return showError(QStringLiteral("Email address is invalid.")), false;

    bool ok = false;
    QString reason;
    // Joins the field's sentence and the parser's reason: abc typed as the offset gives a message
    // that begins "Invalid Depth Offset. Not a valid number: abc".
    const auto refused = [this](const char* what, const QString& why) {
        showError(QLatin1String(what) + QLatin1Char(' ') + why);
        return false;
    };
    const double offset = depthOffset->parseValue(ok, reason);
    if (!ok) return refused("Invalid Depth Offset.", reason);
    // Unlike the depth offset, which may be zero or negative, the radius has to be above zero.
    const double radius = anchorRadius->parsePositiveValue(ok, reason, QStringLiteral("Anchor alarm radius"));
    if (!ok) return refused("Invalid Anchor Alarm Radius.", reason);
    const bool shading = customShading->isChecked();
    double shallowValue = 0.0, safetyValue = 0.0, deepValue = 0.0;
    // With shading off the depth rows are hidden, so a bad text in them must not block the save
    // with an error about something the user cannot see.
    if (shading) {
        shallowValue = shallow->parseValue(ok, reason);
        if (!ok) return refused("Invalid Shallow Depth.", reason);
        safetyValue = safety->parseValue(ok, reason);
        if (!ok) return refused("Invalid Safety Depth.", reason);
        deepValue = deep->parseValue(ok, reason);
        if (!ok) return refused("Invalid Deep Depth.", reason);
    }
    const int fuelUnitIndex = fuel->fuelUnitIndex();
    double consumption = 0.0, cruising = 0.0;
    QString fuelError;
    // Both values arrive in base units, US gallons per hour and metres per second, whatever units
    // are on show.
    if (!fuel->validatedFuelConsumption(consumption, fuelError)) return showError(fuelError), false;
    if (!fuel->validatedCruisingSpeed(cruising, fuelError)) return showError(fuelError), false;

    // All entries passed: store them together, then write the file once.
    AppOptions& o = AppOptions::instance();
    // Taken before the setters overwrite them. The snapshot holds neither the anchor radius nor
    // the magnetic bearing flag, and the chartLabelsChanged call below depends on both.
    const double radiusBefore = o.anchorAlarmRadius();
    const int32_t distanceUnitBefore = o.distanceUnit();
    const int32_t depthUnitBefore = o.depthUnit();
    const bool magneticBefore = o.showMagneticBearing();
    o.setDistanceUnit(metricIndex);
    o.setDepthUnit(depthIndex);
    o.setNetworkMode(networkIndex);
    o.setCoordinateType(coordinateIndex);
    o.setExportToDisk(exportFile);
    o.setBaseMap(baseId);
    o.setColourScheme(static_cast<uint32_t>(schemeIndex));
    if (!emailText.isEmpty()) o.setEmail(emailText);
    // An unedited offset comes back as the very double made from the stored float, so narrowing it
    // gives that float again and no restart follows. A stored 0.3 is shown as 0.3 but held as
    // about 0.30000001.
    o.setDepthOffset(static_cast<float>(offset));
    o.setAnchorAlarmRadius(radius);
    if (shading) {
        o.setCustomDepthShading(true);
        o.setShallowShadingDepth(shallowValue);
        o.setSafetyShadingDepth(safetyValue);
        o.setDeepShadingDepth(deepValue);
    } else {
        // The three stored depths are kept for the next time shading is switched on.
        o.setCustomDepthShading(false);
    }
    o.setFuelUnit(fuelUnitIndex);
    o.setFuelConsumption(consumption);
    o.setCruisingSpeed(cruising);
    o.setDisableRasterSources(rasterOff->isChecked());
    o.setDisableLightArcs(lightArcsOff->isChecked());
    o.setFishingAiDisabled(fishingAiOff->isChecked());
    o.setMagnifyTextAndIcons(magnify->isChecked());
    o.setShowMagneticBearing(magneticBearing->isChecked());
    o.setTideCurrentsEnabled(tideCurrents->isChecked());
    o.setShowLatLonBar(latLonBar->isChecked());
    o.setShowZoomControls(zoomControls->isChecked());

    QString writeError;
    // The host hears of the changes only after the file is written; on failure the dialog stays
    // open.
    if (!o.trySave(&writeError)) {
        warningLine() << "OptionsDialog: the options file was not written: " << writeError.toStdString();
        showError(QStringLiteral("The settings could not be saved. ") + writeError);
        return false;
    }

    if (host) {
        if (o.showLatLonBar() != snapshot.showLatLonBar) host->addLatLonBar();
        if (o.showZoomControls() != snapshot.showZoomControls) host->setZoomControlsVisiblity();
        // With distance unit 0 in the snapshot and 1 just stored this is true; a changed fuel rate
        // alone leaves it false.
        if (snapshot.needsMapRestart()) host->restartMap();
        // A unit change reaches the host twice, as a restart above and as changed labels here; a
        // new radius or bearing flag comes only here.
        if (o.anchorAlarmRadius() != radiusBefore || o.distanceUnit() != distanceUnitBefore ||
            o.depthUnit() != depthUnitBefore || o.showMagneticBearing() != magneticBefore)
            host->chartLabelsChanged();
    }
    close();
    return true;
}

} // namespace qov
