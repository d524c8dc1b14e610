#pragma once
// Cell values and looks as a worksheet holds them, kept compactly enough that a
// grid of millions of cells converts into them without an object per cell:
// a cell is 16 bytes, its text lives in one UTF-8 buffer of the block, its look
// is an index into the block's table of distinct styles.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

// The worksheet's limits.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// A cell holds at most this many characters (UTF-16 units); longer texts are cut.
constexpr int kMaxCellText = 32767;

enum class HAlign : std::uint8_t { General, Left, Center, Right };

// What a cell looks like. Colours are 0xRRGGBB.
struct CellStyle {
    bool bold = false;
    std::optional<std::uint32_t> foreRgb;
    std::optional<std::uint32_t> backRgb; // a solid fill
    HAlign align = HAlign::General;
    QString numberFormat; // an Excel number format code ("#,###", "#,###.00"); empty: General
    bool border = false;  // a thin continuous line on every edge

    bool operator==(const CellStyle&) const = default;
    bool isDefault() const { return *this == CellStyle{}; }
};

// Index into a StyleTable; 0 is the default look.
using StyleId = std::uint32_t;

// The distinct styles of a sheet, each stored once.
class StyleTable {
public:
    StyleTable();
    // The id of `style`, adding it when new.
    StyleId intern(const CellStyle& style);
    const CellStyle& operator[](StyleId id) const { return m_styles[id]; }
    std::size_t size() const { return m_styles.size(); }
    // `id`'s style with the border added.
    StyleId withBorder(StyleId id);

private:
    std::vector<CellStyle> m_styles;
};

enum class CellKind : std::uint8_t { Empty, Number, Text };

// One cell of a block. An empty cell with a style other than 0 is a blank,
// formatted cell.
class Cell {
public:
    CellKind kind() const { return CellKind(m_styleAndKind >> 30); }
    StyleId style() const { return m_styleAndKind & kStyleMask; }
    double number() const;
    // Offset and length of the text in the block's buffer (NUL-terminated there).
    std::uint64_t textOffset() const { return m_payload; }
    std::uint32_t textLength() const { return m_length; }

    static constexpr StyleId kStyleMask = (1u << 30) - 1;

private:
    friend class CellBlock;
    std::uint64_t m_payload = 0;
    std::uint32_t m_styleAndKind = 0;
    std::uint32_t m_length = 0;
};
static_assert(sizeof(Cell) == 16);

// A rectangle of cells from A1, row-major. Rows and columns count from 0 here.
class CellBlock {
public:
    CellBlock() = default;
    // Raises VbError when the block would not fit on a worksheet.
    CellBlock(int rows, int cols);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

    // Setting a cell again replaces it (the old text stays in the buffer).
    void setText(int row, int col, QStringView text, StyleId style = 0);
    // Raises VbError for an infinite or undefined number.
    void setNumber(int row, int col, double value, StyleId style = 0);
    void setEmpty(int row, int col, StyleId style = 0);
    void setStyle(int row, int col, StyleId style);

    const Cell& at(int row, int col) const { return m_cells[std::size_t(row) * std::size_t(m_cols) + col]; }
    // The cell's text as UTF-8, without the terminating NUL.
    std::string_view text(const Cell& cell) const {
        return {m_text.data() + cell.textOffset(), cell.textLength()};
    }
    const char* textZ(const Cell& cell) const { return m_text.data() + cell.textOffset(); }

    StyleTable& styles() { return m_styles; }
    const StyleTable& styles() const { return m_styles; }

    // Bytes held by the cells and their texts.
    std::size_t memoryUsed() const { return m_cells.capacity() * sizeof(Cell) + m_text.capacity(); }

private:
    Cell& cell(int row, int col);

    int m_rows = 0;
    int m_cols = 0;
    std::vector<Cell> m_cells;
    std::string m_text;
    StyleTable m_styles;
};

// Appends `text` as UTF-8 to `out`, at most kMaxCellText UTF-16 units (a cut never
// splits a surrogate pair); an unpaired surrogate, U+FFFE and U+FFFF become
// U+FFFD.
void AppendCellUtf8(std::string& out, QStringView text);

} // namespace excel
