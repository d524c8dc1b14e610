#pragma once
// The styles part of an edited workbook: the cell formats the new content needs
// are appended (fonts, fills, the border, number formats, cell formats); every
// format already there keeps its number, so the cells of other sheets look as
// they did.

#include "platform/excel/CellBlock.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace excel {

class StylesPart {
public:
    // `data`: the workbook's styles part; null when it has none (one is made).
    StylesPart(const QByteArray& data, const QString& file, const QString& part);

    // The cell format of `style` (0 for the default look), added on first use.
    int xfOf(const CellStyle& style);
    // Cell format `xf` of the file with a thin border on every edge.
    int xfWithBorder(int xf);

    bool changed() const { return !m_newXfs.empty(); }
    bool created() const { return m_created; }
    // The part with the additions.
    QByteArray write() const;

private:
    struct Element {
        QString name; // local name
        std::vector<std::pair<QString, QString>> attributes;
        std::vector<Element> children;
    };
    int fontOf(bool bold, std::optional<std::uint32_t> fore);
    int fillOf(std::uint32_t back);
    int numFmtOf(const QString& code);
    int add(std::vector<Element>& list, int existing, Element element);
    [[noreturn]] void fail(const QString& what) const;

    QByteArray m_data;
    QString m_file, m_part;
    bool m_created = false;
    QString m_prefix; // of the main namespace's elements, with its ':'

    // What the part holds already.
    int m_numFmts = 0, m_fonts = 0, m_fills = 0, m_borders = 0;
    Element m_baseFont; // font 0
    std::vector<Element> m_xfs;
    std::map<QString, int> m_numFmtIds; // code to id
    int m_lastNumFmtId = 163;

    // What the new content adds.
    std::vector<Element> m_newNumFmts, m_newFonts, m_newFills, m_newBorders, m_newXfs;
    std::map<QString, int> m_addedNumFmts;
    std::map<std::pair<bool, std::int64_t>, int> m_addedFonts;
    std::map<std::uint32_t, int> m_addedFills;
    int m_border = -1;
    std::map<std::tuple<int, int, int, int, int>, int> m_addedXfs;
    std::map<int, int> m_bordered; // old xf to its bordered copy
};

} // namespace excel
