#include "app/core/json_text.hpp"

#include <QJsonParseError>

#include <rapidjson/reader.h>

#include <set>
#include <string>
#include <vector>

namespace qov {

namespace {

// Stops at the first member named twice in one object, without building
// the document; the reading is iterative, so no nesting runs out of stack.
struct RepeatedMembers : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RepeatedMembers> {
    std::vector<std::set<std::string>> objects;

    bool StartObject() {
        objects.emplace_back();
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        return objects.back().emplace(text, length).second; // false stops the reading
    }
    bool EndObject(rapidjson::SizeType) {
        objects.pop_back();
        return true;
    }
};

} // namespace

QJsonDocument readOutsideJson(const QByteArray& text) {
    // Qt's reader skips a byte order mark; so does this check.
    const QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    RepeatedMembers handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream bytes(body.constData(), std::size_t(body.size()));
    // Text this reading refuses is refused whole: what it did not read may
    // still repeat a member. Numbers are only scanned (Qt reads them).
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(bytes, handler).IsError()) return QJsonDocument();
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

} // namespace qov
