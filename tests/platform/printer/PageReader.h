#pragma once
// Reads a laid-out page back as plain values, for the tests to compare.

#include "platform/printer/PrintDocument.h"

#include <QString>
#include <vector>

namespace printtest {

struct PrintedText {
    QString text;
    printer::RectTwips box;
    printer::Align align;
    printer::FontSpec font;
    std::uint32_t color;
    std::uint8_t bits;
};

inline printer::RectTwips BoxOf(const printer::PageItem& item) {
    return {double(item.x), double(item.y), double(item.x + item.w), double(item.y + item.h)};
}

inline std::vector<PrintedText> TextsOf(const printer::PrintDocument& doc, int page) {
    std::vector<PrintedText> texts;
    const printer::Page& p = doc.GetPage(page);
    for (const auto& item : p.items)
        if (item.kind == printer::ItemKind::Text)
            texts.push_back({p.TextOf(item).toString(), BoxOf(item), printer::Align(item.bits & 3),
                             doc.FontAt(item.style), item.color, item.bits});
    return texts;
}

inline std::vector<printer::PageItem> ItemsOf(const printer::PrintDocument& doc, int page,
                                              printer::ItemKind kind) {
    std::vector<printer::PageItem> items;
    for (const auto& item : doc.GetPage(page).items)
        if (item.kind == kind) items.push_back(item);
    return items;
}

// The text printed in a box whose text is `text` (the first), or nullptr.
inline const PrintedText* Find(const std::vector<PrintedText>& texts, const QString& text) {
    for (const auto& t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

} // namespace printtest

namespace printer {
inline void PrintTo(const RectTwips& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace printer
