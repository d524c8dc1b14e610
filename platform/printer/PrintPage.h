#pragma once
// A laid-out page: a list of drawing items in twips, in the order they are
// drawn, and the texts of its text items in one buffer. An item is 32 bytes
// and refers to the document's tables of fonts, pens and pictures by index,
// so that a page of a few thousand table cells stays small.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace printer {

enum class ItemKind : std::uint8_t { Text, Line, Rectangle, Picture };

// Bits of a text item besides its alignment.
namespace textflag {
constexpr std::uint8_t MultiLine = 1 << 2; // wrapped or broken into lines when drawn
constexpr std::uint8_t Clip = 1 << 3;      // does not fit its box: drawn clipped to it
constexpr std::uint8_t Padded = 1 << 4;    // a table cell: the text keeps the cell padding
} // namespace textflag

// A table cell's text keeps this far from the cell's left and right edges and
// from its top and bottom edges (twips): a row is its text's height + 20 high,
// and a column as wide as its text + 100 holds it.
constexpr double kCellPaddingX = 50;
constexpr double kCellPaddingY = 10;

// Marks a rectangle drawn without an outline.
constexpr std::uint16_t kNoPen = 0xFFFF;

struct PageItem {
    // Text, Rectangle, Picture: the box. Line: from (x, y) to (x + w, y + h).
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    // Text: its colour. Rectangle: the fill colour.
    std::uint32_t color = 0;
    // Text: where its characters start in the page's text. Picture: the picture's index.
    std::uint32_t offset = 0;
    // Text: its length.
    std::uint32_t length = 0;
    // Text: the font's index. Line and Rectangle: the pen's index (kNoPen: none).
    std::uint16_t style = 0;
    ItemKind kind = ItemKind::Text;
    // Text: the alignment (bits 0-1) and textflag bits. Rectangle: the brush style.
    std::uint8_t bits = 0;
};
static_assert(sizeof(PageItem) == 32);

struct Page {
    std::vector<PageItem> items;
    QString text;

    QStringView TextOf(const PageItem& item) const { return QStringView(text).mid(item.offset, item.length); }
};

} // namespace printer
