#include "platform/excel/CellBlock.h"

#include "platform/excel/ExcelError.h"

#include <cmath>
#include <cstring>

namespace excel {

namespace {
// Excel's limit on the distinct cell formats of a workbook.
constexpr std::size_t kMaxStyles = 64000;
} // namespace

StyleTable::StyleTable() : m_styles(1) {}

StyleId StyleTable::intern(const CellStyle& style) {
    // Sheets use a handful of looks; a linear search beats hashing QStrings.
    for (std::size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == style) return StyleId(i);
    if (m_styles.size() >= kMaxStyles) Fail(QStringLiteral("Too many different cell formats."));
    m_styles.push_back(style);
    return StyleId(m_styles.size() - 1);
}

StyleId StyleTable::withBorder(StyleId id) {
    if (m_styles[id].border) return id;
    CellStyle style = m_styles[id];
    style.border = true;
    return intern(style);
}

double Cell::number() const {
    double value;
    std::memcpy(&value, &m_payload, sizeof value);
    return value;
}

CellBlock::CellBlock(int rows, int cols) : m_rows(rows), m_cols(cols) {
    if (rows < 0 || cols < 0 || rows > kMaxRows || cols > kMaxCols)
        Fail(QStringLiteral("A block of %1 rows and %2 columns does not fit on a worksheet (at most %3 rows "
                            "and %4 columns).")
                 .arg(rows)
                 .arg(cols)
                 .arg(kMaxRows)
                 .arg(kMaxCols));
    m_cells.resize(std::size_t(rows) * std::size_t(cols));
}

Cell& CellBlock::cell(int row, int col) {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols)
        vb::Raise(vb::err::SubscriptOutOfRange, {}, QStringLiteral("Workbook"));
    return m_cells[std::size_t(row) * std::size_t(m_cols) + col];
}

void CellBlock::setText(int row, int col, QStringView text, StyleId style) {
    Cell& c = cell(row, col);
    if (text.isEmpty()) {
        setEmpty(row, col, style);
        return;
    }
    const std::size_t start = m_text.size();
    AppendCellUtf8(m_text, text);
    m_text.push_back('\0');
    c.m_payload = start;
    c.m_length = std::uint32_t(m_text.size() - start - 1);
    c.m_styleAndKind = std::uint32_t(CellKind::Text) << 30 | style;
}

void CellBlock::setNumber(int row, int col, double value, StyleId style) {
    Cell& c = cell(row, col);
    if (!std::isfinite(value))
        Fail(QStringLiteral("A worksheet cell cannot hold an infinite or undefined number."));
    std::memcpy(&c.m_payload, &value, sizeof value);
    c.m_length = 0;
    c.m_styleAndKind = std::uint32_t(CellKind::Number) << 30 | style;
}

void CellBlock::setEmpty(int row, int col, StyleId style) {
    Cell& c = cell(row, col);
    c = Cell{};
    c.m_styleAndKind = style;
}

void CellBlock::setStyle(int row, int col, StyleId style) {
    Cell& c = cell(row, col);
    c.m_styleAndKind = (c.m_styleAndKind & ~Cell::kStyleMask) | style;
}

void AppendCellUtf8(std::string& out, QStringView text) {
    const qsizetype n = std::min<qsizetype>(text.size(), kMaxCellText);
    const char16_t* s = text.utf16();
    qsizetype i = 0;
    for (; i < n; ++i) {
        char32_t u = s[i];
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            if (i + 1 >= n) break; // the pair would straddle the limit
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if ((u >= 0xD800 && u < 0xE000) || u == 0xFFFE || u == 0xFFFF) {
            u = 0xFFFD; // no XML file can hold it
        }
        if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
        } else if (u < 0x10000) {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (u >> 18)));
            out.push_back(char(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (u & 0x3F)));
    }
}

} // namespace excel
