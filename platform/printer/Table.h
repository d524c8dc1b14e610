#pragma once
// A table as the document prints it: columns of fixed widths, rows added one
// by one, and per cell its text and look. A table is a scratch object: fill
// it, print it (PrintDocument::PrintTable), clear its rows and fill it again;
// it keeps its memory, so printing row after row allocates nothing for it.

#include "platform/printer/PrintTypes.h"

#include <QString>
#include <optional>
#include <vector>

namespace printer {

// What a cell sets of its font; the rest comes from the document's font.
struct CellFont {
    QString name;    // empty: the document's
    double size = 0; // 0: the document's
    std::optional<bool> bold, italic, underline, strikethrough;
};

struct TableCell {
    QString text;
    Align align = Align::Left;
    std::uint32_t backColor = 0; // 0: no fill
    std::uint32_t foreColor = 0; // 0: the document's text colour
    CellFont font;
    // A cell spanning several rows or columns prints in the box of all of
    // them; the cells it covers print nothing.
    int rowSpan = 1;
    int colSpan = 1;
};

struct TableRow {
    double height = 0;    // twips; 0: as high as its texts need
    double minHeight = 0; // with height 0: at least this high
    bool hidden = false;  // takes no space and prints nothing
};

class Table {
public:
    // Sets the column widths (twips); removes every row.
    void SetColumns(std::vector<double> widths);
    int Cols() const { return int(m_widths.size()); }
    double ColWidth(int col) const;
    // The sum of the column widths.
    double Width() const;

    // Adds a row of empty cells at the end; returns its index.
    int AddRow();
    int Rows() const { return int(m_rows.size()); }
    TableRow& Row(int row);
    const TableRow& Row(int row) const;
    TableCell& Cell(int row, int col);
    const TableCell& Cell(int row, int col) const;
    // Calls f(cell) for every cell of the block from (row1, col1) to (row2, col2).
    template <class F> void ForCells(int row1, int col1, int row2, int col2, F&& f) {
        for (int r = row1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c)
                f(Cell(r, c));
    }
    // Removes every row; the columns and the border setting stay.
    void ClearRows();

    // Borders on all sides of every cell, drawn with the document's pen.
    bool Borders() const { return m_borders; }
    void SetBorders(bool on) { m_borders = on; }

private:
    void CheckRow(int row) const;
    void CheckCell(int row, int col) const;

    std::vector<double> m_widths;
    std::vector<TableRow> m_rows;
    std::vector<TableCell> m_cells; // row by row
    bool m_borders = false;
};

} // namespace printer
