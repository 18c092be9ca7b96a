#include "app/trackscreens/import_file_chooser.hpp"

#include "app/core/guarded_call.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>

namespace qov {

ImportFileChooser::ImportFileChooser(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
    : QFileDialog(parent, title, folder, filter) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
}

QStringList ImportFileChooser::typedFiles(const QString& line, const QString& folder) {
    QStringList names;
    if (!line.contains(QLatin1Char('"'))) {
        if (!line.isEmpty()) names << line;
    } else {
        // Odd parts are quoted names; the even ones lie between the quotes.
        const QStringList parts = line.split(QLatin1Char('"'));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (int i = 0; i < parts.size(); ++i) {
            if (i % 2 == 1) {
                if (!parts[i].isEmpty()) names << parts[i];
            } else {
                names << parts[i].split(blanks, Qt::SkipEmptyParts);
            }
        }
    }
    const QDir base(folder);
    QStringList files;
    QSet<QString> seen;
    for (const QString& name : names) {
        QString path = base.absoluteFilePath(name);
        if (!QFileInfo::exists(path) && (name == QLatin1String("~") || name.startsWith(QLatin1String("~/"))))
            path = QDir::homePath() + name.mid(1);
        path = QDir::cleanPath(path);
        if (seen.contains(path)) continue;
        seen.insert(path);
        files << path;
    }
    return files;
}

void ImportFileChooser::accept() {
    callGuarded("ImportFileChooser::accept", [this] { acceptNamedFiles(); });
}

void ImportFileChooser::acceptNamedFiles() {
    // What the dialog itself takes: the files of its list that are selected
    // (those of the typed names its filter shows), else the typed names.
    const QStringList selected = selectedFiles();
    auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString line = nameField ? nameField->text() : QString();
    const QStringList typed = line.trimmed().isEmpty() ? QStringList() : typedFiles(line, directory().absolutePath());
    // A folder picked in the list opens, also over older text that does
    // not name it; one typed with other names goes on with them.
    if (selected.size() == 1 && QFileInfo(selected.first()).isDir() &&
        (typed.size() <= 1 || !typed.contains(QDir::cleanPath(selected.first())))) {
        QFileDialog::accept();
        return;
    }
    const QStringList files = typed.isEmpty() ? selected : typed;
    if (files.isEmpty()) return;
    if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
        setDirectory(files.first()); // a typed folder opens as well
        if (nameField) nameField->clear();
        return;
    }
    for (const QString& file : files) {
        if (QFileInfo::exists(file)) continue;
        QMessageBox::warning(this, windowTitle(),
                             QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                                 .arg(QFileInfo(file).fileName()));
        return;
    }
    // A folder among several names goes on with them, and the import says
    // it is one.
    chosen = files;
    QDialog::accept();
}

} // namespace qov
