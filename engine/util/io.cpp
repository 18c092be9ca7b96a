#include "engine/util/io.hpp"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace navgl {
namespace util {

void write_file(const std::string& filename, const std::string& data) {
    QSaveFile file(QString::fromStdString(filename));
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Failed to open file " + filename);
    }
    const qint64 written = file.write(data.data(), qint64(data.size()));
    if (written != qint64(data.size())) {
        file.cancelWriting();
        throw std::runtime_error("Failed to write file " + filename);
    }
    if (!file.commit()) {
        throw std::runtime_error("Failed to close file " + filename);
    }
}

bool makePath(const std::string& path) {
    if (path.empty()) return false;
    return QDir().mkpath(QString::fromStdString(path));
}

std::string readWholeFile(const std::string& path, bool& ok) {
    ok = false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::string();
    ok = true;
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string read_file(const std::string& filename) {
    bool ok = false;
    std::string bytes = readWholeFile(filename, ok);
    if (!ok) {
        throw std::runtime_error("Cannot read file " + filename);
    }
    return bytes;
}

std::optional<std::string> readFile(const std::string& filename) {
    std::ifstream file(filename, std::ios::binary);
    if (!file.good()) {
        return std::nullopt;
    }
    std::stringstream data;
    data << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return data.str();
}

void deleteFile(const std::string& filename) {
    if (std::remove(filename.c_str()) != 0) {
        throw IOException(errno, "failed to unlink file");
    }
}

} // namespace util
} // namespace navgl
