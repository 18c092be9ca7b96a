// The chooser of "Load GPX/KML": how a line of typed names is read, and
// which files the dialog hands on for each way a person names them, under
// either of its filters.

#include "app/trackscreens/import_file_chooser.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qov;

namespace {

const QString kFilter = QStringLiteral("GPX (*.gpxgz *.gpx.gz *.gxz *.gpx);;KML files (*.kml *.kmz)");

// Folder-relative names for the expectations.
QStringList relativeTo(const QString& folder, const QStringList& files) {
    QStringList out;
    for (const QString& f : files) out << QDir(folder).relativeFilePath(f);
    return out;
}

} // namespace

TEST(ImportFileChooser, ReadsALineOfTypedNames) {
    const QString folder = QStringLiteral("/data/trips");
    const struct {
        const char* line;
        QStringList files; // relative to the folder where not absolute
    } cases[] = {
        {"a.gpx", {"a.gpx"}},
        {"my passage.gpx", {"my passage.gpx"}}, // no quotes: the line is one name, blanks and all
        {"\"a.gpx\" \"b.kml\"", {"a.gpx", "b.kml"}},
        {"\"a.gpx\"\"b.kml\"", {"a.gpx", "b.kml"}},
        {"\"a.gpx\" b.kml  c.kmz", {"a.gpx", "b.kml", "c.kmz"}}, // words outside the quotes count
        {"\"my passage.gpx\" \"b.kml", {"my passage.gpx", "b.kml"}}, // the last quote left open
        {"\"a.gpx\" \"./a.gpx\" \"sub/../a.gpx\"", {"a.gpx"}}, // each file once
        {"\"b.kml\" \"a.gpx\" \"b.kml\"", {"b.kml", "a.gpx"}},  // in the order typed
        {"\"/elsewhere/x.GPX\" \"sub/y.kmz\"", {"/elsewhere/x.GPX", "sub/y.kmz"}},
        {"\"\" \"  \"", {"  "}},
        {"", {}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const QString& f : c.files) expected << (f.startsWith('/') ? f : folder + QLatin1Char('/') + f);
        EXPECT_EQ(ImportFileChooser::typedFiles(QString::fromUtf8(c.line), folder).join('|').toStdString(),
                  expected.join('|').toStdString())
            << c.line;
    }
    EXPECT_EQ(ImportFileChooser::typedFiles(QStringLiteral("~/x.gpx"), folder).join('|').toStdString(),
              (QDir::homePath() + "/x.gpx").toStdString());
}

// The dialog with its folder listed, as a person sees it, then a line typed
// and Open: the files handed on, or the box that keeps it open, or the
// folder it opens.
TEST(ImportFileChooser, HandsOnEveryFileNamedWhateverTheFilter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    for (const char* name : {"a.gpx", "b.kml", "c.kmz", "UPPER.GPX", "passage"}) {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<gpx/>");
    }
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/b.kml"), folder + QStringLiteral("/link")));
    const struct {
        int filter; // 0 GPX, 1 KML
        const char* line;
        QStringList chosen;  // accepted with these files
        const char* box;     // or kept open with this box
        const char* opened;  // or kept open on this folder
    } cases[] = {
        {0, "\"a.gpx\" \"b.kml\"", {"a.gpx", "b.kml"}, nullptr, nullptr},
        {1, "\"b.kml\" \"a.gpx\" \"UPPER.GPX\"", {"b.kml", "a.gpx", "UPPER.GPX"}, nullptr, nullptr},
        {0, "\"UPPER.GPX\" \"c.kmz\" \"passage\" \"link\"", {"UPPER.GPX", "c.kmz", "passage", "link"}, nullptr, nullptr},
        {1, "passage", {"passage"}, nullptr, nullptr},
        // A folder among files goes on, for the import to name it.
        {0, "\"a.gpx\" \"sub\"", {"a.gpx", "sub"}, nullptr, nullptr},
        {1, "\"a.gpx\" \"sub\"", {"a.gpx", "sub"}, nullptr, nullptr}, // the list selects the folder alone
        {0, "\"a.gpx\" \"gone.kml\"", {}, "gone.kml\nFile not found.\nPlease verify the correct file name was given.", nullptr},
        {0, "sub", {}, nullptr, "sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        trackui::ModalAnswerer answer;
        ImportFileChooser chooser(nullptr, QStringLiteral("Open GPX/KML"), folder, kFilter);
        chooser.selectNameFilter(chooser.nameFilters().at(c.filter));
        chooser.show();
        // Its list shows the folder's files of the filter, read on a thread
        // of the dialog's own.
        auto* view = chooser.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        const QString shown = QString::fromLatin1(c.filter == 0 ? "a.gpx" : "b.kml");
        ASSERT_TRUE(qovtest::waitFor(
            [&] {
                for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                    if (view->model()->index(r, 0, view->rootIndex()).data().toString() == shown) return true;
                return false;
            },
            10000));
        auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromUtf8(c.line));
        chooser.accept();
        EXPECT_EQ(relativeTo(folder, chooser.chosenFiles()).join('|').toStdString(), c.chosen.join('|').toStdString());
        EXPECT_EQ(chooser.result(), c.chosen.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_EQ(chooser.isVisible(), c.chosen.isEmpty());
        ASSERT_EQ(answer.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(answer.boxes[0].text.toStdString(), c.box);
        }
        EXPECT_EQ(QDir(chooser.directory()).absolutePath(),
                  c.opened ? folder + QLatin1Char('/') + c.opened : QDir(folder).absolutePath());
    }
}
