// The designer window: its load, the events of its five lists, the filter
// pop-up with the snapshots that undo filter edits, the filter marks and the
// close check. The dimension lists are in DesignDimensions.cpp, the measure
// lists in DesignMeasures.cpp, the write-back in DesignApply.cpp.

#include "designer/frmDesign.h"

#include "charts/frmGraph.h"
#include "designer/frmFilter.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "report/ReportGrid.h"
#include "report/ValueList.h"

#include <algorithm>

using designer::ListFamily;
using designer::ListGrid;

namespace designer {
namespace {
std::function<void()>& GraphRefresh() {
    static std::function<void()> refresh;
    return refresh;
}
} // namespace

void RefreshGraph() {
    if (GraphRefresh())
        GraphRefresh()();
    else if (frmGraph::IsOpen())
        frmGraph::Default().RefreshGraph();
}

void SetGraphRefresh(std::function<void()> refresh) {
    GraphRefresh() = std::move(refresh);
}
} // namespace designer

namespace {
std::unique_ptr<frmDesign>& instance() {
    static std::unique_ptr<frmDesign> form;
    return form;
}

constexpr std::uint32_t kFilteredColor = 0xFF0000; // blue, in blue-green-red order
} // namespace

frmDesign::frmDesign()
    : fg{ListGrid(ListFamily::Dimensions, 0), ListGrid(ListFamily::Dimensions, 1),
         ListGrid(ListFamily::Dimensions, 2)},
      fgVars{ListGrid(ListFamily::Measures, 0), ListGrid(ListFamily::Measures, 1)} {
    BindGridEvents();
}

frmDesign::~frmDesign() = default;

frmDesign& frmDesign::Default() {
    if (!instance()) instance() = std::make_unique<frmDesign>();
    return *instance();
}

void frmDesign::ResetDefault() {
    instance().reset();
}

ValueLists& frmDesign::Lists() const {
    if (!Report) vb::Raise(vb::err::ObjectRequired);
    return Report->FieldLists();
}

void frmDesign::BindGridEvents() {
    for (ListGrid& list : fg) {
        flexgrid::FlexGrid& g = list.Grid();
        const int i = list.Index();
        g.OnGotFocus = [this, i] { RunEvent([&] { fg_GotFocus(i); }); };
        g.OnBeforeMouseDown = [this, i](int button, int shift, double x, double y, bool& cancel) {
            RunEvent([&] { fg_BeforeMouseDown(i, button, shift, x, y, cancel); });
        };
        g.OnMouseDown = [this, i](int button, int shift, double x, double y) {
            RunEvent([&] { fg_MouseDown(i, button, shift, x, y); });
        };
        g.OnKeyPressEdit = [this, i](int row, int col, int& keyAscii) {
            RunEvent([&] { fg_KeyPressEdit(i, row, col, keyAscii); });
        };
        g.OnBeforeEdit = [this, i](int row, int col, bool& cancel) {
            RunEvent([&] { fg_BeforeEdit(i, row, col, cancel); });
        };
        g.OnAfterEdit = [this, i](int row, int col) { RunEvent([&] { fg_AfterEdit(i, row, col); }); };
        g.OnOLEDragDrop = [this, i](const flexgrid::DropInfo& drop) {
            RunEvent([&] { fg_OLEDragDrop(i, drop); });
        };
    }
    for (ListGrid& list : fgVars) {
        flexgrid::FlexGrid& g = list.Grid();
        const int i = list.Index();
        g.OnGotFocus = [this, i] { RunEvent([&] { fgVars_GotFocus(i); }); };
        g.OnBeforeMouseDown = [this, i](int button, int shift, double x, double y, bool& cancel) {
            RunEvent([&] { fgVars_BeforeMouseDown(i, button, shift, x, y, cancel); });
        };
        g.OnMouseDown = [this, i](int button, int shift, double x, double y) {
            RunEvent([&] { fgVars_MouseDown(i, button, shift, x, y); });
        };
        g.OnKeyDown = [this, i](int& keyCode, int& shift) {
            RunEvent([&] { fgVars_KeyDown(i, keyCode, shift); });
        };
        g.OnKeyUp = [this, i](int& keyCode, int& shift) {
            RunEvent([&] { fgVars_KeyUp(i, keyCode, shift); });
        };
        g.OnBeforeEdit = [this, i](int row, int col, bool& cancel) {
            RunEvent([&] { fgVars_BeforeEdit(i, row, col, cancel); });
        };
        g.OnValidateEdit = [this, i](int row, int col, bool& cancel) {
            RunEvent([&] { fgVars_ValidateEdit(i, row, col, cancel); });
        };
        g.OnAfterEdit = [this, i](int row, int col) { RunEvent([&] { fgVars_AfterEdit(i, row, col); }); };
        g.OnOLEDragDrop = [this, i](const flexgrid::DropInfo& drop) {
            RunEvent([&] { fgVars_OLEDragDrop(i, drop); });
        };
    }
    // Moves and releases after a press: the drag detection of every list.
    auto bindDrag = [this](ListGrid& list) {
        list.Grid().OnMouseMove = [this, &list](int, int, double x, double y) {
            RunEvent([&] { Grid_MouseMove(list, x, y); });
        };
        list.Grid().OnMouseUp = [this, &list](int, int, double, double) {
            RunEvent([&] { Grid_MouseUp(list); });
        };
    };
    for (ListGrid& list : fg)
        bindDrag(list);
    for (ListGrid& list : fgVars)
        bindDrag(list);
}

void frmDesign::Form_Load() {
    if (!Report) vb::Raise(vb::err::ObjectRequired);
    if (gIsDtr) {
        // A detail layout has no dimensions: its fields are on the second page.
        C1Tab1[1] = QStringLiteral("&Fields");
        DimensionPageEnabled = false;
        CurrentPage = 1;
    }
    LoadDimensionGrids();
    LoadVariableGrids();
    MarkFilteredRows();
    mDimsChanged = mVarsChanged = mFiltersChanged = false;
    cmdApplyEnabled = false;
}

void frmDesign::Form_Unload() {
    mFilterSnapshots.clear();
}

void frmDesign::SetChanged(bool& flag) {
    flag = true;
    cmdApplyEnabled = true;
    emit changed();
}

designer::ListGrid* frmDesign::FindList(const flexgrid::FlexGrid* grid, ListFamily family) {
    if (!grid) return nullptr;
    if (family == ListFamily::Dimensions) {
        for (ListGrid& list : fg)
            if (&list.Grid() == grid) return &list;
    } else {
        for (ListGrid& list : fgVars)
            if (&list.Grid() == grid) return &list;
    }
    return nullptr;
}

// ---- buttons --------------------------------------------------------------------

void frmDesign::cmdApply_Click() {
    Apply();
}

void frmDesign::cmdOk_Click() {
    Apply();
    Unload();
}

void frmDesign::cmdCancel_Click() {
    Unload();
}

// ---- mouse ----------------------------------------------------------------------

void frmDesign::Grid_MouseMove(ListGrid& list, double x, double y) {
    if (mDrag.Grid() == &list.Grid() && mDrag.Move(x, y)) list.Grid().OLEDrag();
}

void frmDesign::Grid_MouseUp(ListGrid& list) {
    if (mDrag.Grid() == &list.Grid()) mDrag.Release();
}

void frmDesign::OpenPopup(ListGrid& list, int row, double x) {
    flexgrid::FlexGrid& g = list.Grid();
    g.SetRow(row);
    // The row's key: the bare caption, whatever the row shows.
    mPopupCaption = list.Key(row);
    const double y = g.CellTop(row, list.CaptionCol()) + g.CellHeight(row, list.CaptionCol());
    emit popupRequested(&list, x, y);
}

// ---- filters --------------------------------------------------------------------

void frmDesign::mnuFilter_Click() {
    try {
        const int field = FindDimensionByDesc(mPopupCaption);
        bool tookSnapshot = false;
        if (field != 0) {
            auto known = std::find_if(mFilterSnapshots.begin(), mFilterSnapshots.end(),
                                      [field](const FilterSnapshot& s) { return s.field == field; });
            if (known == mFilterSnapshots.end()) {
                const ValueList& store = Lists()(field);
                mFilterSnapshots.push_back(
                    {field, store.Items(), IsFilteredList(store), gDimensions(field).ShowOthers});
                tookSnapshot = true;
            }
        }
        auto dialog = std::make_unique<frmFilter>(Lists());
        dialog->SourceIndex = mCurrentGrid ? mCurrentGrid->Index() : 0;
        dialog->FieldName = mPopupCaption;
        dialog->ShowModal();
        const bool change = dialog->ChangeFilter();
        if (dialog->IsLoaded()) dialog->Unload();
        dialog.reset();
        if (change) {
            cmdApplyEnabled = true;
        } else if (tookSnapshot) {
            mFilterSnapshots.pop_back(); // nothing changed: the field's filter needs no undo
        }
        mFiltersChanged = mFiltersChanged || change;
        MarkFilteredRows();
        emit changed();
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbOKOnly);
    }
}

void frmDesign::MarkFilteredRows() {
    const ValueLists& lists = Lists();
    auto mark = [&](ListGrid& list) {
        flexgrid::FlexGrid& g = list.Grid();
        for (int r = list.FirstRow(); r <= list.LastRow(); ++r) {
            const int field = FindDimensionByDesc(list.Key(r));
            if (field == 0 || !lists.IsLoaded(field)) continue;
            const bool filtered = IsFilteredList(lists(field));
            const QString& caption = gDimensions(field).FDesc;
            g.SetTextMatrix(r, list.CaptionCol(), filtered ? QStringLiteral("Filtered ") + caption : caption);
            g.SetCell(flexgrid::cpForeColor, filtered ? kFilteredColor : 0u, r, list.CaptionCol());
        }
    };
    if (gIsDtr) {
        for (ListGrid& list : fgVars)
            mark(list);
    } else {
        for (ListGrid& list : fg)
            mark(list);
    }
}

void frmDesign::RestoreFilterSnapshots() {
    ValueLists& lists = Lists();
    for (const FilterSnapshot& snapshot : mFilterSnapshots) {
        ValueList& store = lists(snapshot.field);
        store.Clear();
        for (const QString& item : snapshot.items)
            store.AddItem(item);
        store.Filtered = snapshot.filtered;
        gDimensions(snapshot.field).ShowOthers = snapshot.showOthers;
    }
}

bool frmDesign::Form_QueryUnload(UnloadMode mode) {
    Q_UNUSED(mode);
    if (!mFiltersChanged) return false;
    if (vb::MsgBox(QStringLiteral("Ignore filters applied ?"), vb::vbYesNo | vb::vbQuestion) != vb::vbYes)
        return true; // the designer stays open, its filter edits kept
    RestoreFilterSnapshots();
    return false;
}
