#pragma once
// What one worksheet gets: the one description of its new content that both
// writers take. It is built by the operations the export uses, in their order:
// a block pasted at A1, rows inserted above (moving the block and any old cells
// of an existing sheet down), single cells written, borders, frozen rows, print
// title rows, column widths and links. Rows and columns count from 1.
//
// Coordinates: the pasted block and an existing sheet's old cells sit at their
// rows as they were ("old rows"); RowShift says where the inserted rows moved
// them. Written cells, borders and links are at the rows as they are now, and
// move down with later insertions.

#include "platform/excel/CellBlock.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace excel {

// Where the inserted rows moved a sheet's old rows.
class RowShift {
public:
    // `count` new rows right above old row `before`.
    struct Gap {
        int before;
        int count;
    };

    // The row now of old row `oldRow` (may lie past kMaxRows).
    int rowOf(int oldRow) const;
    // The old row that is row `row` now; 0 for an inserted row.
    int oldRowAt(int row) const;
    // Inserts `count` blank rows so that the first of them is row `first` (as
    // rows are now); everything from that row on moves down.
    void insert(int first, int count);
    const std::vector<Gap>& gaps() const { return m_gaps; }
    int inserted() const;
    // True when every old row moves by the same number of rows.
    bool uniform() const { return m_gaps.empty() || (m_gaps.size() == 1 && m_gaps[0].before == 1); }

private:
    std::vector<Gap> m_gaps; // by `before`
};

// A cell written on its own (a title or header text), or only a look laid over
// whatever cell is there (a border).
struct WrittenCell {
    CellKind kind = CellKind::Empty;
    bool lookOnly = false;
    StyleId style = 0;
    double number = 0;
    std::string text; // UTF-8
};

struct ColumnFormat {
    std::optional<double> width; // characters of the default font
    bool hidden = false;
};

struct Link {
    std::string target;  // see FileLinkTarget
    std::string display; // the text an empty cell shows: the path as given (UTF-8)
};

using CellPos = std::pair<int, int>; // row, column

class SheetContent {
public:
    // Pastes `block` with its top-left cell at A1; the sheet takes the block's
    // styles. Only as the first change of the sheet.
    void pasteBlock(CellBlock block);
    void setColumnWidth(int col, double width);
    void setColumnHidden(int col, bool hidden);
    // Raises VbError when written cells would be pushed past the last row; old
    // cells of an existing sheet are checked when it is saved.
    void insertRows(int first, int count);
    // A cell written replaces what was written there before, its look included.
    void setText(int row, int col, QStringView text, StyleId style = 0);
    void setNumber(int row, int col, double value, StyleId style = 0);
    // A thin line on every edge of each cell of the area; the cells keep their values.
    void setBorders(int row1, int col1, int row2, int col2);
    // Rows above `firstScrollingRow` stay in view; 1 freezes nothing.
    void freezeRows(int firstScrollingRow);
    void setPrintTitleRows(int first, int last);
    // A link to a file on the cell (see FileLinkTarget); a cell without a value
    // shows the path. Raises VbError for a target that is no file path and past
    // the links a sheet can hold.
    void addLink(int row, int col, const QString& path);

    StyleTable& styles() { return m_styles; }
    const StyleTable& styles() const { return m_styles; }

    const CellBlock& block() const { return m_block; }
    const RowShift& shift() const { return m_shift; }
    const std::map<CellPos, WrittenCell>& cells() const { return m_cells; }
    const std::map<int, ColumnFormat>& columns() const { return m_columns; }
    const std::map<CellPos, Link>& links() const { return m_links; }
    int frozenRows() const { return m_frozenRows; }
    std::optional<std::pair<int, int>> printTitleRows() const { return m_printTitles; }
    // The last row and column the new content reaches (0, 0 when it has none).
    CellPos extent() const;
    // Nothing was pasted, inserted, written or linked yet.
    bool pristine() const;
    // Nothing at all was asked of the sheet.
    bool unchanged() const { return pristine() && m_columns.empty() && m_frozenRows == 0 && !m_printTitles; }

private:
    void checkCell(int row, int col) const;
    WrittenCell& written(int row, int col);

    CellBlock m_block;
    StyleTable m_styles;
    RowShift m_shift;
    std::map<CellPos, WrittenCell> m_cells;
    std::map<int, ColumnFormat> m_columns;
    std::map<CellPos, Link> m_links;
    int m_frozenRows = 0;
    std::optional<std::pair<int, int>> m_printTitles;
};

// One cell of the new content, as a writer meets it row by row.
struct NewCell {
    int col;
    CellKind kind;
    StyleId style;
    bool lookOnly;
    double number;
    std::string_view text; // UTF-8
    const Link* link;      // or null
};

// The rows of a sheet's new content in order, each with its cells in column
// order: the block's rows where the insertions moved them, written cells over
// them (a written cell replaces the block's, a look only restyles it), links.
class NewRows {
public:
    explicit NewRows(const SheetContent& content);
    // The next row that has new content; 0 when none is left.
    int nextRow() const { return m_next; }
    // That row's cells; moves on to the next row.
    const std::vector<NewCell>& take();

private:
    void findNext();

    const SheetContent& m_content;
    const StyleTable& m_styles;
    int m_blockRow = 1; // next old row of the block
    std::map<CellPos, WrittenCell>::const_iterator m_cell;
    std::map<CellPos, Link>::const_iterator m_link;
    int m_next = 0;
    std::vector<NewCell> m_row;
};

} // namespace excel
