#include "app/core/display_text.hpp"

#include <vector>

namespace qov {

namespace {

constexpr char16_t kLre = 0x202A, kRle = 0x202B, kPdf = 0x202C, kLro = 0x202D, kRlo = 0x202E;
constexpr char16_t kLri = 0x2066, kRli = 0x2067, kFsi = 0x2068, kPdi = 0x2069;

// What the bidirectional algorithm takes for the end of a paragraph: every
// embedding and isolate ends there.
bool endsParagraph(char16_t c) {
    return c == u'\n' || c == u'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

} // namespace

QString isolatedText(const QString& text) {
    if (text.isEmpty()) return text;
    // The initiators still open, innermost last: true for an isolate.
    std::vector<bool> open;
    QString out;
    out.reserve(text.size() + 4);
    out += QChar(kFsi);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == kLre || c == kRle || c == kLro || c == kRlo) {
            open.push_back(false);
        } else if (c == kLri || c == kRli || c == kFsi) {
            open.push_back(true);
        } else if (c == kPdf) {
            // Closes the innermost embedding unless an isolate is open
            // inside it, as the algorithm has it.
            if (!open.empty() && !open.back()) open.pop_back();
        } else if (c == kPdi) {
            // Closes the innermost isolate and the embeddings inside it; one
            // with no isolate of the text open would close ours.
            bool isolate = false;
            for (const bool o : open) isolate = isolate || o;
            if (!isolate) continue;
            while (!open.back()) open.pop_back();
            open.pop_back();
        } else if (endsParagraph(c)) {
            open.clear();
        }
        out += qc;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) out += QChar(*it ? kPdi : kPdf);
    out += QChar(kPdi);
    return out;
}

QString withWrapPoints(const QString& text, int run) {
    if (run < 1 || text.size() <= run) return text;
    constexpr char16_t kZeroWidthSpace = 0x200B;
    QString out;
    out.reserve(text.size() + text.size() / run + 1);
    int length = 0; // characters since the last blank or wrap point
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool breaks = c.isSpace() || c == QChar(kZeroWidthSpace);
        if (breaks) {
            length = 0;
        } else if (length >= run && !c.isLowSurrogate() && !c.isMark()) {
            out += QChar(kZeroWidthSpace);
            length = 0;
        }
        out += c;
        if (!breaks) ++length;
    }
    return out;
}

} // namespace qov
