#include "tools/probe/DocumentText.h"

#include "platform/printer/PrintDocument.h"

#include <algorithm>
#include <vector>

namespace documenttext {

QStringList PageLines(const printer::PrintDocument& doc, int page) {
    const printer::Page& p = doc.GetPage(page);
    std::vector<const printer::PageItem*> texts;
    for (const printer::PageItem& item : p.items)
        if (item.kind == printer::ItemKind::Text) texts.push_back(&item);
    std::stable_sort(texts.begin(), texts.end(), [](const printer::PageItem* a, const printer::PageItem* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    QStringList lines;
    int top = 0;
    for (const printer::PageItem* item : texts) {
        QString text = p.TextOf(*item).toString();
        if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r')) ||
            text.contains(QLatin1Char('\n')))
            text.replace(QLatin1Char('\t'), QLatin1String("\\t"))
                .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        if (lines.isEmpty() || item->y != top) {
            lines << text;
            top = item->y;
        } else {
            lines.last() += QLatin1Char('\t') + text;
        }
    }
    return lines;
}

} // namespace documenttext
