#include "platform/excel/SheetContent.h"

#include "platform/excel/ExcelError.h"
#include "platform/excel/SheetRules.h"

#include <algorithm>
#include <cmath>

namespace excel {

// ---- RowShift -----------------------------------------------------------------

int RowShift::rowOf(int oldRow) const {
    long long row = oldRow;
    for (const Gap& gap : m_gaps) {
        if (gap.before > oldRow) break;
        row += gap.count;
    }
    return int(std::min<long long>(row, 2LL * kMaxRows + 2));
}

int RowShift::oldRowAt(int row) const {
    int shift = 0;
    for (const Gap& gap : m_gaps) {
        if (row < gap.before + shift) break;
        if (row < gap.before + shift + gap.count) return 0;
        shift += gap.count;
    }
    return row - shift;
}

void RowShift::insert(int first, int count) {
    // The new rows go above the first old row that is now at or below `first`.
    int shift = 0;
    int lowest = 1;
    auto at = m_gaps.begin();
    for (; at != m_gaps.end(); ++at) {
        if (first - shift < at->before) break;
        shift += at->count;
        lowest = at->before;
    }
    const int before = std::max(first - shift, lowest);
    if (at != m_gaps.begin() && std::prev(at)->before == before)
        std::prev(at)->count += count;
    else
        m_gaps.insert(at, Gap{before, count});
}

int RowShift::inserted() const {
    int total = 0;
    for (const Gap& gap : m_gaps)
        total += gap.count;
    return total;
}

// ---- SheetContent ---------------------------------------------------------------

namespace {

void checkRow(int row) {
    if (row < 1 || row > kMaxRows)
        Fail(QStringLiteral("Row %1 lies outside a worksheet (rows 1 to %2).").arg(row).arg(kMaxRows));
}
void checkCol(int col) {
    if (col < 1 || col > kMaxCols)
        Fail(QStringLiteral("Column %1 lies outside a worksheet (columns 1 to %2).").arg(col).arg(kMaxCols));
}

} // namespace

bool SheetContent::pristine() const {
    return m_block.rows() == 0 && m_shift.gaps().empty() && m_cells.empty() && m_links.empty() &&
           m_styles.size() == 1;
}

void SheetContent::pasteBlock(CellBlock block) {
    if (!pristine())
        vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("A block is pasted before any other change"),
                  QStringLiteral("Workbook"));
    m_styles = std::move(block.styles());
    block.styles() = StyleTable();
    m_block = std::move(block);
}

void SheetContent::checkCell(int row, int col) const {
    checkRow(row);
    checkCol(col);
}

void SheetContent::setColumnWidth(int col, double width) {
    checkCol(col);
    if (!(width >= 0 && width <= 255))
        Fail(QStringLiteral("A column width of %1 characters is outside 0 to 255.").arg(width));
    m_columns[col].width = width;
}

void SheetContent::setColumnHidden(int col, bool hidden) {
    checkCol(col);
    m_columns[col].hidden = hidden;
}

void SheetContent::insertRows(int first, int count) {
    checkRow(first);
    if (count < 1 || count > kMaxRows) Fail(QStringLiteral("%1 rows cannot be inserted.").arg(count));
    auto movedPastEnd = [&](int row) { return row >= first && row + count > kMaxRows; };
    const bool blockOff = m_block.rows() > 0 && m_shift.rowOf(m_block.rows()) >= first &&
                          m_shift.rowOf(m_block.rows()) + count > kMaxRows;
    const bool cellOff = (!m_cells.empty() && movedPastEnd(m_cells.rbegin()->first.first)) ||
                         (!m_links.empty() && movedPastEnd(m_links.rbegin()->first.first));
    if (blockOff || cellOff)
        Fail(QStringLiteral(
                 "Rows cannot be inserted: cells of the worksheet would move past its last row (%1).")
                 .arg(kMaxRows));
    m_shift.insert(first, count);
    auto moveDown = [&](auto& map) {
        std::remove_reference_t<decltype(map)> moved;
        for (auto& [pos, value] : map) {
            CellPos to = pos.first >= first ? CellPos{pos.first + count, pos.second} : pos;
            moved.emplace_hint(moved.end(), to, std::move(value));
        }
        map.swap(moved);
    };
    moveDown(m_cells);
    moveDown(m_links);
}

WrittenCell& SheetContent::written(int row, int col) {
    checkCell(row, col);
    return m_cells[{row, col}];
}

void SheetContent::setText(int row, int col, QStringView text, StyleId style) {
    WrittenCell& cell = written(row, col);
    cell = WrittenCell{};
    cell.style = style;
    if (!text.isEmpty()) {
        cell.kind = CellKind::Text;
        AppendCellUtf8(cell.text, text);
    }
}

void SheetContent::setNumber(int row, int col, double value, StyleId style) {
    if (!std::isfinite(value))
        Fail(QStringLiteral("A worksheet cell cannot hold an infinite or undefined number."));
    WrittenCell& cell = written(row, col);
    cell = WrittenCell{};
    cell.kind = CellKind::Number;
    cell.number = value;
    cell.style = style;
}

void SheetContent::setBorders(int row1, int col1, int row2, int col2) {
    checkCell(row1, col1);
    checkCell(row2, col2);
    if (row2 < row1) std::swap(row1, row2);
    if (col2 < col1) std::swap(col1, col2);
    for (int row = row1; row <= row2; ++row) {
        const int old = m_shift.oldRowAt(row);
        for (int col = col1; col <= col2; ++col) {
            if (auto it = m_cells.find({row, col}); it != m_cells.end()) {
                it->second.style = m_styles.withBorder(it->second.style);
            } else if (old >= 1 && old <= m_block.rows() && col <= m_block.cols()) {
                m_block.setStyle(old - 1, col - 1, m_styles.withBorder(m_block.at(old - 1, col - 1).style()));
            } else {
                WrittenCell& cell = m_cells[{row, col}];
                cell.lookOnly = true;
                cell.style = m_styles.withBorder(0);
            }
        }
    }
}

void SheetContent::freezeRows(int firstScrollingRow) {
    checkRow(firstScrollingRow);
    m_frozenRows = firstScrollingRow - 1;
}

void SheetContent::setPrintTitleRows(int first, int last) {
    checkRow(first);
    checkRow(last);
    if (last < first) std::swap(first, last);
    m_printTitles = std::pair{first, last};
}

void SheetContent::addLink(int row, int col, const QString& path) {
    checkCell(row, col);
    std::string target = FileLinkTarget(path);
    if (m_links.size() >= std::size_t(kMaxLinks) && !m_links.count({row, col}))
        Fail(QStringLiteral("A worksheet holds at most %1 links.").arg(kMaxLinks));
    Link& link = m_links[{row, col}];
    link.target = std::move(target);
    link.display.clear();
    AppendCellUtf8(link.display, path);
}

CellPos SheetContent::extent() const {
    int rows = m_block.rows() > 0 ? m_shift.rowOf(m_block.rows()) : 0;
    int cols = m_block.rows() > 0 ? m_block.cols() : 0;
    for (const auto& [pos, cell] : m_cells)
        cols = std::max(cols, pos.second);
    for (const auto& [pos, link] : m_links)
        cols = std::max(cols, pos.second);
    if (!m_cells.empty()) rows = std::max(rows, m_cells.rbegin()->first.first);
    if (!m_links.empty()) rows = std::max(rows, m_links.rbegin()->first.first);
    return {rows, cols};
}

// ---- NewRows ----------------------------------------------------------------------

NewRows::NewRows(const SheetContent& content)
    : m_content(content), m_styles(content.styles()), m_cell(content.cells().begin()),
      m_link(content.links().begin()) {
    findNext();
}

void NewRows::findNext() {
    const CellBlock& block = m_content.block();
    // Block rows without a value or a look write nothing.
    while (m_blockRow <= block.rows()) {
        bool any = false;
        for (int c = 0; c < block.cols() && !any; ++c) {
            const Cell& cell = block.at(m_blockRow - 1, c);
            any = cell.kind() != CellKind::Empty || cell.style() != 0;
        }
        if (any) break;
        ++m_blockRow;
    }
    int next = 0;
    auto consider = [&](int row) { next = next == 0 ? row : std::min(next, row); };
    if (m_blockRow <= block.rows()) consider(m_content.shift().rowOf(m_blockRow));
    if (m_cell != m_content.cells().end()) consider(m_cell->first.first);
    if (m_link != m_content.links().end()) consider(m_link->first.first);
    m_next = next;
}

const std::vector<NewCell>& NewRows::take() {
    m_row.clear();
    const int row = m_next;
    if (row == 0) return m_row;
    const CellBlock& block = m_content.block();
    if (m_blockRow <= block.rows() && m_content.shift().rowOf(m_blockRow) == row) {
        for (int c = 0; c < block.cols(); ++c) {
            const Cell& cell = block.at(m_blockRow - 1, c);
            if (cell.kind() == CellKind::Empty && cell.style() == 0) continue;
            m_row.push_back(NewCell{c + 1, cell.kind(), cell.style(), false,
                                    cell.kind() == CellKind::Number ? cell.number() : 0.0,
                                    cell.kind() == CellKind::Text ? block.text(cell) : std::string_view{},
                                    nullptr});
        }
        ++m_blockRow;
    }
    // Written cells and links of the row, merged by column into the block's.
    std::size_t at = 0;
    auto slot = [&](int col) -> NewCell* {
        while (at < m_row.size() && m_row[at].col < col)
            ++at;
        if (at < m_row.size() && m_row[at].col == col) return &m_row[at];
        return nullptr;
    };
    for (; m_cell != m_content.cells().end() && m_cell->first.first == row; ++m_cell) {
        const int col = m_cell->first.second;
        const WrittenCell& w = m_cell->second;
        NewCell cell{col, w.kind, w.style, w.lookOnly, w.number, w.text, nullptr};
        if (NewCell* old = slot(col)) {
            if (w.lookOnly)
                old->style = w.style;
            else
                *old = cell;
        } else {
            m_row.insert(m_row.begin() + std::ptrdiff_t(at), cell);
        }
    }
    at = 0;
    for (; m_link != m_content.links().end() && m_link->first.first == row; ++m_link) {
        const int col = m_link->first.second;
        if (NewCell* cell = slot(col)) {
            cell->link = &m_link->second;
        } else {
            m_row.insert(m_row.begin() + std::ptrdiff_t(at),
                         NewCell{col, CellKind::Empty, 0, true, 0.0, {}, &m_link->second});
        }
    }
    findNext();
    return m_row;
}

} // namespace excel
