#include "platform/printer/Table.h"

#include "platform/vb/VbError.h"

#include <numeric>

namespace printer {

namespace {

[[noreturn]] void OutOfRange() {
    throw vb::VbError(vb::err::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

} // namespace

void Table::SetColumns(std::vector<double> widths) {
    m_widths = std::move(widths);
    ClearRows();
}

double Table::ColWidth(int col) const {
    if (col < 0 || col >= Cols()) OutOfRange();
    return m_widths[std::size_t(col)];
}

double Table::Width() const {
    return std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
}

int Table::AddRow() {
    m_rows.emplace_back();
    m_cells.resize(m_cells.size() + m_widths.size());
    return Rows() - 1;
}

void Table::CheckRow(int row) const {
    if (row < 0 || row >= Rows()) OutOfRange();
}

void Table::CheckCell(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols()) OutOfRange();
}

TableRow& Table::Row(int row) {
    CheckRow(row);
    return m_rows[std::size_t(row)];
}

const TableRow& Table::Row(int row) const {
    CheckRow(row);
    return m_rows[std::size_t(row)];
}

TableCell& Table::Cell(int row, int col) {
    CheckCell(row, col);
    return m_cells[std::size_t(row) * m_widths.size() + std::size_t(col)];
}

const TableCell& Table::Cell(int row, int col) const {
    CheckCell(row, col);
    return m_cells[std::size_t(row) * m_widths.size() + std::size_t(col)];
}

void Table::ClearRows() {
    m_rows.clear();
    m_cells.clear();
}

} // namespace printer
