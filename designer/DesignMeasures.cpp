// The designer's measure lists fgVars(0) "Available" and fgVars(1)
// "Selected": the measures of a cross-tab (ticked: a percentage column), or the
// fields of a detail list (ticked: a group level, the ticks a leading block).
// Their filling, the ticks, Ctrl+Up and Ctrl+Down in "Selected", the drops and
// the pop-up of a detail layout.

#include "designer/frmDesign.h"

#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"

#include <algorithm>

using designer::ListGrid;
using designer::MovedRow;

namespace {
constexpr int kAvailable = 0;
constexpr int kSelected = 1;
constexpr int kColumns = 8;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
const QString kClipDet = QStringLiteral("CLIPDET");

QString number(int value, const char* mask) {
    return vb::Format(double(value), QString::fromLatin1(mask));
}

// A row of a detail layout's field lists: tick (a group level), caption, type,
// width, then the members the list does not show.
MovedRow FieldRow(int index) {
    const FieldInfo& f = gDimensions(index);
    const QString type = vb::UCase(f.FType);
    const QString typeText = type == QLatin1String("D")   ? QStringLiteral("Date")
                             : type == QLatin1String("N") ? QStringLiteral("Num")
                                                          : QStringLiteral("Char");
    return {f.Level > 0,
            {f.FDesc, typeText, number(f.FLen, "###"), f.FName, f.FType, number(f.FDec, "###"), QString()},
            f.FDesc,
            index};
}

// A row of a cross-tab's measure lists: tick (a percentage column), caption,
// then the members the list does not show.
MovedRow MeasureRow(int index, bool selected) {
    const FieldInfo& v = gVariables(index);
    return {selected && v.ShowTotal,
            {v.FDesc, v.FName, number(v.FLen, "###"), number(v.FDec, "###"), v.Layout,
             number(v.Divisor, "#####"), v.Title},
            v.FDesc,
            index};
}
} // namespace

void frmDesign::LoadVariableGrids() {
    const int fixedRows = gIsDtr ? 2 : 1;
    for (ListGrid& list : fgVars) {
        list.SetUp(fixedRows, 0, kColumns, 0, 1);
        flexgrid::FlexGrid& g = list.Grid();
        const QString title =
            list.Index() == kAvailable ? QStringLiteral("Available") : QStringLiteral("Selected");
        for (int c = 0; c < kColumns; ++c)
            g.SetTextMatrix(0, c, title);
        g.SetCell(flexgrid::cpFontBold, true, 0, 0, 0, kColumns - 1);
        g.SetMergeCells(flexgrid::MergeFree); // the title shows once across the row
        g.SetMergeRow(0, true);
        if (gIsDtr) {
            g.SetTextMatrix(1, 1, QStringLiteral("Name"));
            g.SetTextMatrix(1, 2, QStringLiteral("Type"));
            g.SetTextMatrix(1, 3, QStringLiteral("Width"));
        }
        g.SetColHidden(0, list.Index() == kAvailable);
        for (int c = 2; c < kColumns; ++c)
            g.SetColHidden(c, !(gIsDtr && c <= 3));
        g.SetColWidth(0, 300);
        g.SetColWidth(1, 2400);
        g.SetSelectionMode(flexgrid::SelectionListBox);
        g.SetEditable(flexgrid::EditKeyboardMouse);
        g.SetOLEDropMode(flexgrid::DropManual);
    }
    if (gIsDtr) {
        // "Selected": the displayed fields in the order the detail list shows them.
        for (int i : DetailColumnOrder(gDimensions))
            if (gDimensions(i).FName != kClipDet) fgVars[kSelected].Insert(FieldRow(i));
        for (int i = 1; i <= gDimensions.Count(); ++i)
            if (!gDimensions(i).Displayed && gDimensions(i).FName != kClipDet)
                fgVars[kAvailable].Insert(FieldRow(i));
    } else {
        for (int i = 1; i <= gVariables.Count(); ++i) {
            const bool selected = gVariables(i).Level > 0;
            fgVars[selected ? kSelected : kAvailable].Insert(MeasureRow(i, selected));
        }
    }
}

void frmDesign::fgVars_GotFocus(int index) {
    mCurrentGrid = &fgVars[size_t(index)];
}

void frmDesign::fgVars_BeforeMouseDown(int index, int button, int shift, double x, double y, bool& cancel) {
    Q_UNUSED(x);
    Q_UNUSED(y);
    cancel = mDrag.Press(fgVars[size_t(index)].Grid(), button, shift, 5);
}

void frmDesign::fgVars_MouseDown(int index, int button, int shift, double x, double y) {
    Q_UNUSED(shift);
    Q_UNUSED(y);
    // Only a detail layout filters the fields of these lists.
    if (button != flexgrid::ButtonRight || !gIsDtr) return;
    ListGrid& list = fgVars[size_t(index)];
    mCurrentGrid = &list;
    const int row = list.Grid().MouseRow();
    if (row < list.FirstRow()) return;
    OpenPopup(list, row, x);
}

void frmDesign::fgVars_KeyDown(int index, int& keyCode, int& shift) {
    // Ctrl with a key reorders "Selected" on the key's release; the grid does not see it.
    if (index == kSelected && shift == flexgrid::MaskCtrl) keyCode = 0;
}

void frmDesign::fgVars_KeyUp(int index, int keyCode, int shift) {
    if (index != kSelected || shift != flexgrid::MaskCtrl) return;
    ListGrid& list = fgVars[kSelected];
    flexgrid::FlexGrid& g = list.Grid();
    if (g.SelectedRows() > 1) return;
    if (g.SelectedRows() == 1) {
        const int s = g.SelectedRow(0), f = list.FirstRow();
        if (keyCode == kKeyUp && s > f) {
            g.SetRowPosition(s, s - 1);
            if (gIsDtr && list.Checked(s)) list.SetChecked(s - 1, true);
        } else if (keyCode == kKeyDown && s >= f && s < list.LastRow()) {
            g.SetRowPosition(s, s + 1);
            if (gIsDtr && !list.Checked(s)) list.SetChecked(s + 1, false);
        }
    }
    SetChanged(mVarsChanged);
}

void frmDesign::fgVars_BeforeEdit(int index, int row, int col, bool& cancel) {
    Q_UNUSED(row);
    if (col != fgVars[size_t(index)].CheckCol()) cancel = true; // only the ticks are edited
}

void frmDesign::fgVars_ValidateEdit(int index, int row, int col, bool& cancel) {
    if (col != 0) {
        cancel = true;
        return;
    }
    if (!gIsDtr) return;
    // The ticks of a detail layout stay a leading block.
    const ListGrid& list = fgVars[size_t(index)];
    const int f = list.FirstRow();
    auto ticked = [&](int r) { return r >= f && r <= list.LastRow() && list.Checked(r); };
    if (row > f) {
        cancel = ticked(row) ? ticked(row + 1) : !ticked(row - 1);
    } else if (row == f) {
        cancel = ticked(row + 1);
    }
}

void frmDesign::fgVars_AfterEdit(int index, int row, int col) {
    Q_UNUSED(index);
    Q_UNUSED(row);
    Q_UNUSED(col);
    SetChanged(mVarsChanged);
}

MovedRow frmDesign::AdjustGroupCheck(const MovedRow& record, int p) const {
    const ListGrid& selected = fgVars[kSelected];
    MovedRow adjusted = record;
    if (!record.checked)
        adjusted.checked = p >= selected.FirstRow() && p <= selected.LastRow() && selected.Checked(p);
    else if (p > selected.FirstRow())
        adjusted.checked = p - 1 <= selected.LastRow() && selected.Checked(p - 1);
    return adjusted;
}

void frmDesign::fgVars_OLEDragDrop(int index, const flexgrid::DropInfo& drop) {
    // Only rows of the measure lists move here.
    ListGrid* sourceList = FindList(drop.source, designer::ListFamily::Measures);
    if (!sourceList) return;
    ListGrid& source = *sourceList;
    ListGrid& target = fgVars[size_t(index)];
    flexgrid::FlexGrid& from = source.Grid();
    try {
        int p = target.DropRow(drop);
        if (p < target.FirstRow() || p > target.LastRow()) p = target.RowCount();
        const int n = from.SelectedRows();
        if (n == 0) return;
        if (source.Index() == kSelected && n == source.DataRows()) return; // "Selected" is never emptied
        if (from.SelectedRow(0) < source.FirstRow()) return;
        std::vector<MovedRow> records;
        for (int k = 0; k < n; ++k) {
            MovedRow record = source.Record(from.SelectedRow(k));
            if (source.Index() == kAvailable) record.checked = false;
            records.push_back(std::move(record));
        }
        for (const MovedRow& record : records) {
            int row = -1;
            for (int r = source.FirstRow(); r <= source.LastRow() && row < 0; ++r)
                if (source.Entry(r) == record.entry) row = r;
            if (row < 0) continue;
            source.Remove(row);
            if (&source == &target && row < p) --p;
        }
        from.SetIsSelected(-1, false);
        flexgrid::FlexGrid& to = target.Grid();
        to.SetIsSelected(-1, false);
        const bool append = p > target.LastRow();
        for (size_t k = 0; k < records.size(); ++k) {
            const int at = append ? target.RowCount() : p + int(k);
            const MovedRow record =
                gIsDtr && target.Index() == kSelected ? AdjustGroupCheck(records[k], at) : records[k];
            target.Insert(record, append ? -1 : at);
            to.SetIsSelected(at, true);
        }
        SetChanged(mVarsChanged);
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
    }
}
