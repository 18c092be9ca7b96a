/*
 * Reads the whole input JSON and passes it with the output path to buildDatabase, whose empty
 * result means success; other text is printed and exits with 1, wrong usage with 2.
 */
#include "tools/tidedb_build/db_writer.hpp"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tidedb_build IN.json OUT.db\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tidedb_build: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString err = tidedbbuild::buildDatabase(in.readAll(), QString::fromLocal8Bit(argv[2]));
    if (!err.isEmpty()) {
        std::fprintf(stderr, "tidedb_build: %s\n", err.toUtf8().constData());
        return 1;
    }
    return 0;
}
