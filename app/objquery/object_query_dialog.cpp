/*
 * Shows the features found at a point as a list of summary lines with icons, and opens the station
 * behind a clicked entry. The constructor loads the class names, fills the list and follows
 * changes of the screen's pixel ratio, which redraw only the icons. Each list item carries the
 * index of its feature in the shared result, and the click and redraw code go back through that
 * index. A click on a station closes the dialog and hands the station's id to the replaceable
 * stationOpener.
 */
#include "app/objquery/object_query_dialog.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "app/objquery/feature_icon.hpp"
#include "app/objquery/feature_summary.hpp"
#include "app/objquery/object_class_names.hpp"
#include "app/objquery/settings_depth_format.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "engine/util/log.hpp"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <exception>

namespace qov::objquery {

ObjectQueryDetailsDialog::ObjectQueryDetailsDialog(QWidget* parent) : QDialog(parent) {
    removeContextHelpButton(this);
}

// Shared by all dialogs of this class. Until another opener is assigned, a click on a station only
// writes this warning.
ObjectQueryDetailsDialogImpl::StationOpener ObjectQueryDetailsDialogImpl::stationOpener =
    [](QWidget*, const QString& stationId) {
        qov::warningLine() << "No station prediction can be opened for " << stationId.toStdString();
    };

namespace {

QString withSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    return folder;
}

} // namespace

// A null result is replaced by an empty one, so the other methods can use `result` without a test.
// An empty assets folder selects the application's own.
ObjectQueryDetailsDialogImpl::ObjectQueryDetailsDialogImpl(QWidget* window_, FeaturesAtPointSharedPtr result_,
                                                           const QString& assetsFolder)
    : ObjectQueryDetailsDialog(window_),
      window(window_),
      result(result_ ? std::move(result_) : std::make_shared<const navgl::FeaturesAtPoint>()),
      assets(assetsFolder.isEmpty() ? qov::assetsFolder() : assetsFolder) {
    setWindowTitle(QStringLiteral("Object Query Details"));
    // The minimum size follows the parent: a window of 1000 by 800 gives at least 700 by 400.
    // Without a parent no minimum is set.
    if (window) setMinimumSize(int(window->width() * 0.7), int(window->height() * 0.5));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so it must be created with new and not used by its
    // creator after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    // Must run before populateList, because a summary written without the table shows the acronym
    // in place of the long name.
    loadObjectClassNames(withSlash(assets) + QLatin1String(objectClassNamesFile()));

    list = new QListWidget(this);
    enableKineticScrollingForItemView(list);
    connect(list, &QListWidget::itemClicked, this, &ObjectQueryDetailsDialogImpl::onItemClicked);
    // Set before the list is filled, since setFeatureIcon draws with this ratio.
    iconRatio = iconPixelRatio(this);
    populateList(list);
    // When the ratio changes, the new value has to be stored before the redraw, which reads it
    // from the member.
    followIconPixelRatio(this, iconRatio, [this](qreal ratio) {
        iconRatio = ratio;
        redrawIcons();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(makeButtonBox());
}

ObjectQueryDetailsDialogImpl::~ObjectQueryDetailsDialogImpl() {
    qov::traceLine() << "ObjectQueryDetailsDialogImpl::~ObjectQueryDetailsDialogImpl(";
}

void ObjectQueryDetailsDialogImpl::populateList(QListWidget* target) {
    if (!target) return;
    target->clear();
    target->setSpacing(5);
    target->setIconSize(QSize(featureIconSize, featureIconSize));
    target->setWordWrap(true);

    QFont font = QListWidgetItem().font();
    font.setWeight(75);
    font.setPointSize(12);

    const DepthTextFormat depths = settingsDepthTextFormat();
    // The chart's texts are set apart in the lines; the search's own entry
    // for a point without chart data holds none.
    const ChartValues values = result->error ? ChartValues::AsWritten : ChartValues::Isolated;
    const auto& features = result->features;
    for (std::size_t i = 0; i < features.size(); ++i) {
        auto* item = new QListWidgetItem;
        // The index into `features` ties the item to its feature; both onItemClicked and
        // redrawIcons read it back.
        item->setData(Qt::UserRole, int(i));
        item->setFont(font);
        item->setTextAlignment(Qt::AlignVCenter);
        const navgl::NearbyFeature* feature = features[i].get();
        // A null feature still gets an item, without text or icon, so the list has one row for
        // each entry of the result.
        if (feature) {
            item->setText(withWrapPoints(featureSummaryText(*feature, depths, values)));
            setFeatureIcon(*item, *feature);
        }
        target->addItem(item);
    }
}

void ObjectQueryDetailsDialogImpl::setFeatureIcon(QListWidgetItem& item, const navgl::NearbyFeature& feature) const {
    QIcon icon;
    bool made = false;
    makeFeatureIcon(feature, icon, made, assets, iconRatio);
    // When nothing was made, an empty icon is set so that a redraw also removes an earlier
    // picture.
    item.setIcon(made ? icon : QIcon());
}

// Replaces the icons in place; texts, selection and scroll position stay as they are, which
// filling the list again would not ensure.
void ObjectQueryDetailsDialogImpl::redrawIcons() {
    const auto& features = result->features;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        bool ok = false;
        const int i = item->data(Qt::UserRole).toInt(&ok);
        // Rows without a usable index or with a null feature keep what they have.
        if (ok && i >= 0 && std::size_t(i) < features.size() && features[std::size_t(i)])
            setFeatureIcon(*item, *features[std::size_t(i)]);
    }
}

QDialogButtonBox* ObjectQueryDetailsDialogImpl::makeButtonBox() {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(box, &QDialogButtonBox::clicked, this, [this] { close(); });
    return box;
}

// Only station entries react to a click; for any other feature the dialog stays open. Exceptions
// are caught and logged here because they must not pass through Qt's event handling.
void ObjectQueryDetailsDialogImpl::onItemClicked(QListWidgetItem* item) {
    try {
        if (!item) return;
        bool ok = false;
        const int i = item->data(Qt::UserRole).toInt(&ok);
        const auto& features = result->features;
        if (!ok || i < 0 || std::size_t(i) >= features.size() || !features[std::size_t(i)]) return;
        const navgl::NearbyFeature& feature = *features[std::size_t(i)];
        if (!isStationFeature(feature)) return;
        // The id and the parent are copied into locals before close(), so the opener call needs
        // nothing from the dialog.
        const QString stationId = QString::fromStdString(feature.stationId());
        QWidget* parent = window;
        // Keep the opener: closing may delete this dialog later, not now.
        const StationOpener open = stationOpener;
        close();
        // The opener may have been set to an empty function; the dialog then just closes.
        if (open) open(parent, stationId);
    } catch (const std::exception& e) {
        qov::warningLine() << "Opening the station of an object query entry failed: " << e.what();
    } catch (...) {
        qov::warningLine() << "Opening the station of an object query entry failed";
    }
}

ObjectQueryDetailsDialogImpl* createObjectQueryDetailsDialog(QWidget* window, FeaturesAtPointSharedPtr result,
                                                             const QString& assetsFolder) {
    // Logging comes first because `result` is moved into the dialog at the end. A null result is
    // allowed and gives an empty list.
    if (result) {
        for (size_t i = 0; i < result->features.size(); ++i) {
            if (!result->features[i]) continue;
            // Silent unless the engine log shows its debug records.
            navgl::Log::record(navgl::EventSeverity::Debug, navgl::Event::General, "object query (%d): %s", int(i),
                               result->features[i]->formattedText().c_str());
        }
    }
    return new ObjectQueryDetailsDialogImpl(window, std::move(result), assetsFolder);
}

} // namespace qov::objquery
