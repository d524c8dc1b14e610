#include "designer/frmFilter.h"

#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"

using designer::ListFamily;
using designer::ListGrid;

namespace {
constexpr int kAvailable = 0;
constexpr int kSelected = 1;
} // namespace

frmFilter::frmFilter(ValueLists& lists)
    : fgFilter{ListGrid(ListFamily::Values, kAvailable), ListGrid(ListFamily::Values, kSelected)},
      m_lists(lists) {
    BindGridEvents();
}

void frmFilter::BindGridEvents() {
    for (ListGrid& list : fgFilter) {
        flexgrid::FlexGrid& g = list.Grid();
        const int i = list.Index();
        g.OnGotFocus = [this, i] { RunEvent([&] { fgFilter_GotFocus(i); }); };
        g.OnBeforeMouseDown = [this, i](int button, int shift, double x, double y, bool& cancel) {
            RunEvent([&] { fgFilter_BeforeMouseDown(i, button, shift, x, y, cancel); });
        };
        g.OnMouseMove = [this, i](int button, int shift, double x, double y) {
            RunEvent([&] { fgFilter_MouseMove(i, button, shift, x, y); });
        };
        g.OnMouseUp = [this, i](int button, int shift, double x, double y) {
            RunEvent([&] { fgFilter_MouseUp(i, button, shift, x, y); });
        };
        g.OnOLEDragDrop = [this, i](const flexgrid::DropInfo& drop) {
            RunEvent([&] { fgFilter_OLEDragDrop(i, drop); });
        };
    }
}

int frmFilter::FieldIndex() const {
    return FindDimensionByDesc(FieldName);
}

void frmFilter::Form_Load() {
    for (ListGrid& list : fgFilter) {
        list.SetUp(1, 0, 1, -1, 0);
        flexgrid::FlexGrid& g = list.Grid();
        g.SetTextMatrix(
            0, 0, list.Index() == kAvailable ? QStringLiteral("Available") : QStringLiteral("Selected"));
        g.SetRowHeight(0, 350);
        g.SetCell(flexgrid::cpFontBold, true, 0, 0);
        g.SetColAlignment(0, flexgrid::AlignLeftCenter);
        g.SetColWidth(0, 3000);
        g.SetSelectionMode(flexgrid::SelectionListBox);
        g.SetOLEDropMode(flexgrid::DropManual);
    }
    chkShowOthers.Visible = !gIsDtr;
    LoadCurrentFilter();
    FillAvailableValues();
}

void frmFilter::LoadCurrentFilter() {
    const int i = FieldIndex();
    if (i == 0) return;
    const ValueList& store = m_lists(i);
    if (gDimensions(i).Layout != QLatin1String("P") && !IsFilteredList(store)) return;
    ListGrid& selected = fgFilter[kSelected];
    for (int item = 1; item < store.ListCount(); ++item)
        selected.Insert({false, {store.List(item)}, store.List(item), 0});
}

void frmFilter::FillAvailableValues() {
    const int i = FieldIndex();
    if (i == 0) return;
    const FieldInfo& field = gDimensions(i);
    // The order of the field's value list: what a confirmed empty selection gives back.
    const QStringList values =
        DistinctValueTexts(vb::UCase(vb::Trim(field.FName)), vb::UCase(vb::Trim(field.FType)));
    ListGrid& available = fgFilter[kAvailable];
    flexgrid::FlexGrid& g = available.Grid();
    g.SetRedraw(false);
    g.SetRows(1 + int(values.size()));
    for (int k = 0; k < values.size(); ++k)
        g.SetTextMatrix(1 + k, 0, values[k]);
    // A selected value that the data no longer holds stays selected.
    const ListGrid& selected = fgFilter[kSelected];
    for (int r = selected.FirstRow(); r <= selected.LastRow(); ++r) {
        const int found = g.FindRow(selected.CaptionText(r), 1, 0);
        if (found >= 0) g.RemoveItem(found);
    }
    g.SetRedraw(true);
}

void frmFilter::Form_Activate() {
    mCurrentGrid = &fgFilter[kAvailable];
    Caption = QStringLiteral("Filter for ") + FieldName;
    chkShowOthers.Enabled = SourceIndex >= 1;
    const int i = FieldIndex();
    SetShowOthers(i != 0 && gDimensions(i).ShowOthers);
    emit changed();
}

void frmFilter::fgFilter_GotFocus(int index) {
    mCurrentGrid = &fgFilter[size_t(index)];
}

void frmFilter::fgFilter_BeforeMouseDown(int index, int button, int shift, double x, double y, bool& cancel) {
    Q_UNUSED(x);
    Q_UNUSED(y);
    cancel = m_drag.Press(fgFilter[size_t(index)].Grid(), button, shift, 5);
}

void frmFilter::fgFilter_MouseMove(int index, int button, int shift, double x, double y) {
    Q_UNUSED(button);
    Q_UNUSED(shift);
    flexgrid::FlexGrid& g = fgFilter[size_t(index)].Grid();
    if (m_drag.Grid() == &g && m_drag.Move(x, y)) g.OLEDrag();
}

void frmFilter::fgFilter_MouseUp(int index, int button, int shift, double x, double y) {
    Q_UNUSED(button);
    Q_UNUSED(shift);
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (m_drag.Grid() == &fgFilter[size_t(index)].Grid()) m_drag.Release();
}

void frmFilter::fgFilter_OLEDragDrop(int index, const flexgrid::DropInfo& drop) {
    ListGrid& target = fgFilter[size_t(index)];
    // Only values dragged from one of the two lists move.
    ListGrid* sourceList = nullptr;
    for (ListGrid& list : fgFilter)
        if (drop.source == &list.Grid()) sourceList = &list;
    if (!sourceList) return;
    ListGrid& source = *sourceList;
    flexgrid::FlexGrid& from = source.Grid();
    try {
        int p = target.DropRow(drop);
        if (p == 0) return;
        const bool sameList = &source == &target;
        if (sameList && target.Index() == kAvailable) return; // "Available" keeps its order
        const int n = from.SelectedRows();
        if (n == 0) return;
        if (source.Index() == kAvailable && n == source.DataRows()) return; // every value at once
        if (from.SelectedRow(0) < source.FirstRow()) return;
        const ListGrid& selected = fgFilter[kSelected];
        if (target.Index() == kSelected) {
            const int after = selected.DataRows() + (source.Index() == kAvailable ? n : 0);
            if (after > kMaxFilters) {
                vb::MsgBox(QStringLiteral("Maximum 25 filters are possible"), vb::vbCritical);
                return;
            }
        }
        QStringList values;
        for (int k = 0; k < n; ++k)
            values << source.CaptionText(from.SelectedRow(k));
        if (!gIsDtr) {
            // The values that would head columns, or label rows, must be fit for it.
            if (SourceIndex == 2 && n == selected.DataRows()) {
                const ListGrid& available = fgFilter[kAvailable];
                for (int r = available.FirstRow(); r <= available.LastRow(); ++r)
                    if (!ValidateDimensionValue(available.CaptionText(r), QStringLiteral("C"))) return;
            } else if (SourceIndex == 1 && target.Index() == kSelected) {
                for (const QString& value : values)
                    if (!ValidateDimensionValue(value, QStringLiteral("R"))) return;
            }
        }
        for (const QString& value : values) {
            const int row = from.FindRow(value, source.FirstRow(), 0);
            if (row < 0) continue;
            from.RemoveItem(row);
            // Rows above the drop row move it up; it never reaches the heading row.
            if (sameList && row < p) --p;
        }
        from.SetIsSelected(-1, false);
        flexgrid::FlexGrid& to = target.Grid();
        to.SetIsSelected(-1, false);
        const bool append = p >= target.RowCount();
        for (int k = 0; k < values.size(); ++k) {
            const int row = append ? -1 : p + k;
            target.Insert({false, {values[k]}, values[k], 0}, row);
            to.SetIsSelected(row < 0 ? target.LastRow() : row, true);
        }
        if (fgFilter[kSelected].DataRows() == 0) SetShowOthers(false);
        m_changeFilter = true;
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
    }
}

void frmFilter::SetShowOthers(bool ticked) {
    if (chkShowOthers.Value == ticked) return;
    chkShowOthers.Value = ticked;
    chkShowOthers_Click();
    emit changed();
}

void frmFilter::chkShowOthers_Click() {
    if (fgFilter[kSelected].DataRows() == 0) {
        // Show Others needs a selection: the box clears at once.
        chkShowOthers.Value = false;
        return;
    }
    m_changeFilter = true;
}

void frmFilter::cmdOk_Click() {
    const int i = FieldIndex();
    if (i != 0) {
        FieldInfo& field = gDimensions(i);
        ValueList& store = m_lists(i);
        const ListGrid& available = fgFilter[kAvailable];
        const ListGrid& selected = fgFilter[kSelected];
        QStringList values;
        for (int r = selected.FirstRow(); r <= selected.LastRow(); ++r)
            values << selected.CaptionText(r);
        if (!values.isEmpty()) {
            SetValueFilter(store, FieldName, values);
        } else {
            store.Clear();
            store.AddItem(FieldName);
            // A row or column dimension without a filter lists all its values.
            if (field.Layout == QLatin1String("R") || field.Layout == QLatin1String("C"))
                for (int r = available.FirstRow(); r <= available.LastRow(); ++r)
                    store.AddItem(available.CaptionText(r));
        }
        field.ShowOthers = chkShowOthers.Value;
    }
    Unload();
}

void frmFilter::cmdCancel_Click() {
    Unload();
}
