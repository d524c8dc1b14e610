// The designer's dimension lists: fg(0) the page fields, fg(1) the row
// dimensions in level order, fg(2) the column blocks. Their filling, the drag
// start, the drops within and between them, the total checks and the pop-up.

#include "designer/frmDesign.h"

#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/NumberedError.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"

#include <algorithm>

using designer::ListGrid;
using designer::MovedRow;

namespace {
constexpr int kPage = 0;
constexpr int kRow = 1;
constexpr int kColumn = 2;

// Presses on this strip of a dimension list start no drag (twips from the list's left edge).
constexpr double kNoDragFrom = 3000;
constexpr double kNoDragTo = 3150;

MovedRow DimensionRow(const FieldInfo& field) {
    return {field.ShowTotal, {field.FDesc}, field.FDesc, 0};
}

// The fields of `layout` in index order, stably sorted by `key`.
template <class Key> std::vector<int> FieldsOf(const QString& layout, Key key) {
    std::vector<int> fields;
    for (int i = 1; i <= gDimensions.Count(); ++i)
        if (gDimensions(i).Layout == layout) fields.push_back(i);
    std::stable_sort(fields.begin(), fields.end(), [&](int a, int b) { return key(a) < key(b); });
    return fields;
}
} // namespace

void frmDesign::LoadDimensionGrids() {
    static const char* const headings[] = {"Available", "Row", "Column"};
    for (ListGrid& list : fg) {
        const int fixedCols = list.Index() == kColumn ? 1 : 0;
        list.SetUp(1, fixedCols, fixedCols + 2, fixedCols, fixedCols + 1);
        flexgrid::FlexGrid& g = list.Grid();
        g.SetTextMatrix(0, list.CaptionCol(), QString::fromLatin1(headings[list.Index()]));
        g.SetCell(flexgrid::cpFontBold, true, 0, list.CaptionCol());
        g.SetColWidth(list.CheckCol(), 300);
        g.SetColWidth(list.CaptionCol(), 2400);
        if (fixedCols > 0) g.SetColWidth(0, 150);
        g.SetSelectionMode(flexgrid::SelectionByRow);
        g.SetEditable(flexgrid::EditKeyboardMouse);
        g.SetOLEDropMode(flexgrid::DropManual);
    }
    for (int i : FieldsOf(QStringLiteral("P"), [](int) { return 0; }))
        fg[kPage].Insert(DimensionRow(gDimensions(i)));
    for (int i : FieldsOf(QStringLiteral("R"), [](int i) { return gDimensions(i).Level; }))
        fg[kRow].Insert(DimensionRow(gDimensions(i)));

    // The block heads in page order (their page keys 0, 2, 3, ...), then the
    // nested column fields of levels 2, 3, ... under every head, up to the first
    // level that no column field has.
    ListGrid& columns = fg[kColumn];
    const std::vector<int> columnFields =
        FieldsOf(QStringLiteral("C"), [](int i) { return gDimensions(i).FDec; });
    for (int i : columnFields) {
        if (gDimensions(i).Level != 1) continue;
        columns.Insert(DimensionRow(gDimensions(i)));
        columns.MakeNode(columns.LastRow());
    }
    std::vector<int> nested;
    for (int level = 2;; ++level) {
        int found = 0;
        for (int i = 1; i <= gDimensions.Count() && found == 0; ++i)
            if (gDimensions(i).Layout == QLatin1String("C") && gDimensions(i).Level == level) found = i;
        if (found == 0) break;
        nested.push_back(found);
    }
    for (int node = FindMarkedRow(columns, 1, 1); node != 0; node = FindMarkedRow(columns, node + 1, 1)) {
        const QString block = columns.Key(node);
        for (size_t k = 0; k < nested.size(); ++k) {
            const int at = node + 1 + int(k);
            columns.Insert(DimensionRow(gDimensions(nested[k])), at > columns.LastRow() ? -1 : at);
            columns.SetBlockKey(at, block);
        }
    }
}

int frmDesign::FindMarkedRow(const ListGrid& grid, int start, int level) {
    return grid.FindMarkedRow(start, level);
}

int frmDesign::CountAcrossDims() const {
    const ListGrid& columns = fg[kColumn];
    const int rows = columns.RowCount();
    if (rows < 3) return 1;
    for (int r = 2; r < rows; ++r)
        if (columns.Level(r) == 1) return r - 1;
    return rows - 1;
}

// ---- mouse and edits ------------------------------------------------------------------

void frmDesign::fg_GotFocus(int index) {
    mCurrentGrid = &fg[size_t(index)];
}

void frmDesign::fg_BeforeMouseDown(int index, int button, int shift, double x, double y, bool& cancel) {
    Q_UNUSED(y);
    if (x >= kNoDragFrom && x <= kNoDragTo) return;
    cancel = mDrag.Press(fg[size_t(index)].Grid(), button, shift, 5);
}

void frmDesign::fg_MouseDown(int index, int button, int shift, double x, double y) {
    Q_UNUSED(shift);
    Q_UNUSED(y);
    if (button != flexgrid::ButtonRight || gDbKind == QLatin1String("Access")) return;
    ListGrid& list = fg[size_t(index)];
    mCurrentGrid = &list;
    const int row = list.Grid().MouseRow();
    if (row < list.FirstRow()) return;
    OpenPopup(list, row, x);
}

void frmDesign::fg_KeyPressEdit(int index, int row, int col, int& keyAscii) {
    Q_UNUSED(index);
    Q_UNUSED(row);
    Q_UNUSED(col);
    if (keyAscii != 13 && keyAscii != 27) keyAscii = 0; // nothing can be typed into a cell
}

void frmDesign::fg_BeforeEdit(int index, int row, int col, bool& cancel) {
    Q_UNUSED(row);
    if (col != fg[size_t(index)].CheckCol()) {
        cancel = true;
        cmdApplyEnabled = true;
        emit changed();
        return;
    }
    SetChanged(mDimsChanged);
}

void frmDesign::fg_AfterEdit(int index, int row, int col) {
    Q_UNUSED(col);
    ListGrid& list = fg[size_t(index)];
    if (index != kColumn || list.Level(row) != 0) return;
    // A nested column field has one total setting in every block.
    const bool checked = list.Checked(row);
    const QString key = list.Key(row);
    for (int r = list.FirstRow(); r <= list.LastRow(); ++r)
        if (list.Key(r) == key) list.SetChecked(r, checked);
}

// ---- drops ----------------------------------------------------------------------

bool frmDesign::CheckColumnSelection(int a, int b) const {
    const ListGrid& columns = fg[kColumn];
    int inside = 0;
    for (int r = a; r <= b; ++r)
        if (columns.IsNode(r)) ++inside;
    return inside <= 1;
}

void frmDesign::RemoveDuplicateRows(std::vector<MovedRow>& records) {
    std::vector<MovedRow> kept;
    for (MovedRow& record : records)
        if (std::find(kept.begin(), kept.end(), record) == kept.end()) kept.push_back(std::move(record));
    records = std::move(kept);
}

void frmDesign::fg_OLEDragDrop(int index, const flexgrid::DropInfo& drop) {
    // Only rows of the dimension lists move here.
    ListGrid* sourceList = FindList(drop.source, designer::ListFamily::Dimensions);
    if (!sourceList) return;
    ListGrid& source = *sourceList;
    ListGrid& target = fg[size_t(index)];
    const int s = source.Index(), t = target.Index();
    try {
        int p = target.DropRow(drop);
        if (p == 0 && t != kColumn) return;
        if (s == kPage && t == kPage) return;
        const flexgrid::CellRange selection = source.Grid().Selection();
        const int a = selection.row1, b = selection.row2;
        if (a < source.FirstRow() || b > source.LastRow()) return;
        // The row and column lists are never emptied by a drag.
        if (s != kPage && a == source.FirstRow() && b == source.LastRow()) return;
        if (s == kColumn && !CheckColumnSelection(a, b)) {
            vb::MsgBox(QStringLiteral("Invalid selection"), vb::vbCritical);
            return;
        }
        std::vector<MovedRow> records;
        for (int r = a; r <= b; ++r) {
            if (t != kPage) {
                const int field = FindDimensionByDesc(source.Key(r));
                // The check has told the user why the field cannot lie on that axis.
                if (!CheckDimensionValues(Lists(), std::int16_t(field),
                                          t == kRow ? QStringLiteral("R") : QStringLiteral("C")))
                    return;
            }
            records.push_back(source.Record(r));
        }

        if (s == kColumn && source.NodeCount() == 1) {
            // The only head leaves: the first row after the selection heads the rows that stay.
            int head = 0;
            for (int r = a; r <= b && head == 0; ++r)
                if (source.IsNode(r)) head = r;
            if (head != 0 && b < source.LastRow()) {
                source.MakeNode(b + 1);
                for (int r = b + 2; r <= source.LastRow(); ++r)
                    source.SetBlockKey(r, source.Key(b + 1));
            }
        }

        // Each row removed above the drop row of the same list moves the drop row up.
        auto removeRow = [&](int row) {
            source.Remove(row);
            if (s == t && row < p) --p;
        };
        for (const MovedRow& record : records) {
            const int row = source.FindKey(record.key);
            if (row < 0) continue;
            if (s != kColumn) {
                removeRow(row);
            } else if (source.IsNode(row)) {
                for (int r = source.LastRow(); r >= source.FirstRow(); --r) // the whole block
                    if (source.BlockKey(r) == record.key) removeRow(r);
            } else {
                for (int r = source.LastRow(); r >= source.FirstRow(); --r) // the field leaves every block
                    if (source.Key(r) == record.key) removeRow(r);
            }
        }
        RemoveDuplicateRows(records);

        const bool append = p > target.LastRow();
        for (size_t k = 0; k < records.size(); ++k) {
            if (t == kColumn) {
                DropOnDimensionGrid(records[k], s, p + int(k));
            } else {
                target.Insert(records[k], append ? -1 : p + int(k));
            }
        }
        if (t != kColumn && !records.empty()) { // the moved rows stay selected
            const int first = append ? target.LastRow() - int(records.size()) + 1 : p;
            target.Grid().Select(first, 0, first + int(records.size()) - 1, target.Grid().Cols() - 1);
        }
        MarkFilteredRows();
        SetChanged(mDimsChanged);
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
    }
}

void frmDesign::DropOnDimensionGrid(const MovedRow& record, int source, int p) {
    ListGrid& columns = fg[kColumn];
    try {
        // The new row at `at` (-1: the end) in the block headed by `block`.
        auto insert = [&](int at, const QString& block) {
            const bool atEnd = at < 0 || at > columns.LastRow();
            columns.Insert(record, atEnd ? -1 : at);
            const int row = atEnd ? columns.LastRow() : at;
            columns.SetBlockKey(row, block);
            return row;
        };
        const int first = FindMarkedRow(columns, columns.FirstRow(), 1);
        if (p == 0 || first == 0) {
            // A new block at the end, headed by the field, with the first block's nested fields.
            std::vector<MovedRow> copies;
            if (first != 0)
                for (int r = first + 1; r <= columns.LastRow() && !columns.IsNode(r); ++r)
                    copies.push_back(columns.Record(r));
            columns.Insert(record);
            columns.MakeNode(columns.LastRow());
            for (const MovedRow& copy : copies) {
                columns.Insert(copy);
                columns.SetBlockKey(columns.LastRow(), record.key);
            }
            return;
        }
        if (source != kColumn || p > columns.LastRow()) {
            // The last nested field of every block.
            for (int node = first; node != 0;) {
                const int next = FindMarkedRow(columns, node + 1, 1);
                const int row = insert(next == 0 ? -1 : next, columns.Key(node));
                node = FindMarkedRow(columns, row + 1, 1);
            }
            return;
        }
        if (columns.IsNode(p)) {
            // The first nested field of every block.
            for (int node = first; node != 0; node = FindMarkedRow(columns, node + 2, 1))
                insert(node + 1, columns.Key(node));
            return;
        }
        // Just above the field at p, in every block.
        const QString above = columns.Key(p);
        for (int r = columns.FirstRow(); r <= columns.LastRow(); ++r) {
            if (columns.IsNode(r) || columns.Key(r) != above) continue;
            insert(r, columns.BlockKey(r));
            ++r;
        }
    } catch (const vb::VbError& e) {
        ShowNumberedError(e);
    }
}
