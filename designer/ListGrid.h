#pragma once
// The rows of one list grid of the layout designer or the filter dialog. The
// grid control the window shows holds everything; this says where a row keeps
// what: the heading rows on top, an optional check column, the caption column
// whose cell data is the row's key (the field's caption, never with a filter
// mark), and in the measure lists the row data: the field's entry in its array.
// The designer's column grid also keeps its outline here: block heads
// (subtotal rows of outline level 1, their row data their own key) and the
// nested rows under them (row data: their head's key).

#include "platform/flexgrid/FlexGrid.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace designer {

// The three kinds of list: rows travel only between lists of one family.
enum class ListFamily { Dimensions, Measures, Values };

// A row as a drop carries it: the check, the texts of the caption column and
// the columns after it (the caption as the key gives it), the key, and the
// field's entry in its array (measure lists; 0 elsewhere).
struct MovedRow {
    bool checked = false;
    QStringList texts;
    QString key;
    int entry = 0;
    bool operator==(const MovedRow&) const = default;
};

class ListGrid {
public:
    ListGrid(ListFamily family, int index);
    ListGrid(const ListGrid&) = delete;
    ListGrid& operator=(const ListGrid&) = delete;

    flexgrid::FlexGrid& Grid() { return *m_grid; }
    const flexgrid::FlexGrid& Grid() const { return *m_grid; }
    ListFamily Family() const { return m_family; }
    // The index in its control array (fg(0..2), fgVars(0..1), fgFilter(0..1)).
    int Index() const { return m_index; }

    // Empties the grid and gives it its shape: heading rows, fixed columns,
    // columns, the check column (-1: none) and the caption column.
    void SetUp(int fixedRows, int fixedCols, int cols, int checkCol, int captionCol);
    int CheckCol() const { return m_checkCol; }
    int CaptionCol() const { return m_captionCol; }

    // Data rows run from FirstRow() to LastRow(); none when FirstRow() > LastRow().
    int FirstRow() const { return m_grid->FixedRows(); }
    int LastRow() const { return m_grid->Rows() - 1; }
    int RowCount() const { return m_grid->Rows(); }
    int DataRows() const { return m_grid->Rows() - m_grid->FixedRows(); }

    QString Key(int row) const;
    QString CaptionText(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    int Entry(int row) const;

    // The row's record, and a new row from one (before `row`, or at the end for -1).
    MovedRow Record(int row) const;
    void Insert(const MovedRow& record, int row = -1);
    void Remove(int row) { m_grid->RemoveItem(row); }
    // The row a drop landed on: the row under the pointer (0 the heading row),
    // or RowCount() below the last row.
    int DropRow(const flexgrid::DropInfo& drop) const;
    // The first data row from `from` on whose key is `key` (exact); -1 when none.
    int FindKey(const QString& key, int from = -1) const;

    // The column grid's outline.
    int Level(int row) const { return m_grid->RowOutlineLevel(row); }
    bool IsNode(int row) const { return Level(row) == 1; }
    void MakeNode(int row);
    QString BlockKey(int row) const;
    void SetBlockKey(int row, const QString& key);
    // The first row from `start` to the last whose outline level is `level`; 0
    // when none does (also for a start beyond the last row).
    int FindMarkedRow(int start, int level) const;
    int NodeCount() const;

private:
    ListFamily m_family;
    int m_index;
    std::unique_ptr<flexgrid::FlexGrid> m_grid;
    int m_checkCol = -1;
    int m_captionCol = 0;
};

} // namespace designer
