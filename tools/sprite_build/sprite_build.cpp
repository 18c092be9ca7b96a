// sprite_build ICONDIR OUTBASE
//
// Packs the PNG and SVG icons of a folder into sprite sheets and their JSON
// indexes at pixel ratios 1 and 2: OUTBASE.png, OUTBASE.json, OUTBASE@2x.png
// and OUTBASE@2x.json. An icon's name is its file name without the extension.
// SVG icons are drawn at their own size times the ratio; PNG icons are taken
// as drawn for ratio 1 and scaled smoothly for ratio 2. Icons are packed on
// shelves, tallest first, without gaps (the atlases frame them themselves).
//
// Prints one JSON object per written sheet; exits non-zero with a message
// naming the bad argument or input.

#include "engine/symbols/shelf_pack.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

using namespace navgl;

// Qt's offscreen platform plugin keeps its screen objects until the process
// ends; leak-checked builds are not to count them against this tool.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:QScreen::QScreen\nleak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

namespace {

constexpr int maxIconSide = 1024; // the sprite reader's limit

int fail(const QString& message) {
    std::cerr << "sprite_build: " << message.toStdString() << "\n";
    return 1;
}

struct Icon {
    QString name;
    QImage image;
};

bool render(const QFileInfo& file, int ratio, QImage& out, QString& problem) {
    const QString suffix = file.suffix().toLower();
    if (suffix == "svg") {
        QSvgRenderer svg(file.absoluteFilePath());
        if (!svg.isValid()) {
            problem = "not a readable SVG";
            return false;
        }
        const QSize size = svg.defaultSize() * ratio;
        if (size.isEmpty() || size.width() > maxIconSide || size.height() > maxIconSide) {
            problem = "size out of range";
            return false;
        }
        out = QImage(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        svg.render(&painter);
        return true;
    }
    QImage image(file.absoluteFilePath());
    if (image.isNull()) {
        problem = "not a readable PNG";
        return false;
    }
    const QSize size = image.size() * ratio;
    if (size.isEmpty() || size.width() > maxIconSide || size.height() > maxIconSide) {
        problem = "size out of range";
        return false;
    }
    if (ratio != 1) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString& problem) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        problem = "cannot write '" + path + "': " + file.errorString();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) return fail("usage: sprite_build ICONDIR OUTBASE");
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString outBase = QString::fromLocal8Bit(argv[2]);
    if (!folder.exists()) return fail("no icon folder '" + folder.path() + "'");

    const QFileInfoList files =
        folder.entryInfoList({"*.png", "*.svg", "*.PNG", "*.SVG"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) return fail("no PNG or SVG icons in '" + folder.path() + "'");

    for (int ratio : {1, 2}) {
        std::vector<Icon> icons;
        for (const QFileInfo& file : files) {
            Icon icon{file.completeBaseName(), {}};
            QString problem;
            if (!render(file, ratio, icon.image, problem)) return fail("icon '" + file.fileName() + "': " + problem);
            for (const Icon& other : icons) {
                if (other.name == icon.name) return fail("two icons are named '" + icon.name + "'");
            }
            icons.push_back(std::move(icon));
        }
        std::stable_sort(icons.begin(), icons.end(),
                         [](const Icon& a, const Icon& b) { return a.image.height() > b.image.height(); });

        ShelfPack pack(0, 0, true);
        std::vector<Bin*> bins;
        for (const Icon& icon : icons) bins.push_back(pack.packOne(icon.image.width(), icon.image.height()));
        pack.shrink();

        QImage sheet(pack.width(), pack.height(), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::transparent);
        QJsonObject index;
        {
            QPainter painter(&sheet);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (std::size_t i = 0; i < icons.size(); ++i) {
                painter.drawImage(bins[i]->x, bins[i]->y, icons[i].image);
                index.insert(icons[i].name, QJsonObject{{"x", bins[i]->x},
                                                        {"y", bins[i]->y},
                                                        {"width", icons[i].image.width()},
                                                        {"height", icons[i].image.height()},
                                                        {"pixelRatio", ratio}});
            }
        }

        const QString base = outBase + (ratio == 2 ? "@2x" : "");
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!sheet.save(&buffer, "PNG")) return fail("cannot encode the sheet of ratio " + QString::number(ratio));
        }
        QString problem;
        if (!writeFile(base + ".png", png, problem) ||
            !writeFile(base + ".json", QJsonDocument(index).toJson(QJsonDocument::Indented), problem)) {
            return fail(problem);
        }
        const QJsonObject report{{"sheet", base + ".png"},
                                 {"pixelRatio", ratio},
                                 {"width", sheet.width()},
                                 {"height", sheet.height()},
                                 {"icons", int(icons.size())}};
        std::cout << QJsonDocument(report).toJson(QJsonDocument::Compact).constData() << "\n";
    }
    return 0;
}
