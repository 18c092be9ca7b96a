// asset_scramble KIND IN OUT
//
// Writes OUT as the scrambled form of IN, the way the program reads the
// shipped assets back: KIND "style" scrambles a style document with the
// default style key (the map loads the nautical styles scrambled), KIND
// "image" scrambles an image with the image key (the marker layer and the
// waypoint and object-query icons read their images so), KIND "text"
// scrambles a text file with the data key (the application identity file
// app_type_gen.xml is read so). The transforms are
// their own inverses, so the same call also unscrambles. The keys are the
// program's own and are never printed.
//
// Prints one JSON object for the written file; exits non-zero with a message
// naming the bad argument or input.

#include "app/core/file_utils.hpp"
#include "engine/globals/chart_settings.hpp"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <iostream>
#include <string>

namespace {

int fail(const std::string& message) {
    std::cerr << "asset_scramble: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: asset_scramble style|image|text IN OUT\n";
        return 2;
    }
    const std::string kind = argv[1];
    if (kind != "style" && kind != "image" && kind != "text")
        return fail("unknown kind " + kind + " (style, image or text)");
    QFile in(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly)) return fail(std::string("cannot read ") + argv[2]);
    QByteArray bytes = in.readAll();
    in.close();

    if (kind == "style") {
        std::string text(bytes.constData(), std::size_t(bytes.size()));
        navgl::style::descrambleStyle(text, navgl::style::defaultStyleDescrambleKey());
        bytes = QByteArray(text.data(), int(text.size()));
    } else if (kind == "image") {
        qov::scrambleImageBytes(bytes);
    } else {
        qov::scrambleBytes(bytes);
    }

    QSaveFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(std::string("cannot write ") + argv[3]);
    std::cout << "{\"kind\":\"" << kind << "\",\"bytes\":" << bytes.size() << "}\n";
    return 0;
}
