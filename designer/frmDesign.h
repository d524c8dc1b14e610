#pragma once
// The layout designer "Report Layout". Its first page ("&Dimension") holds the
// three dimension lists: fg(0) "Available" (page fields), fg(1) "Row" and
// fg(2) "Column" (column blocks: a head row per block, the nested column fields
// under every head); its second page ("&Variables", "&Fields" for a detail
// layout) the lists fgVars(0) "Available" and fgVars(1) "Selected" of the
// measures (the detail list's columns). The user rearranges them by drag and
// drop, ticks totals, percentage columns and group levels, and sets value
// filters from the right mouse button's "Filter" command. Nothing reaches the
// report before Apply (or OK): it writes the lists back into the field arrays,
// the value lists and the criteria texts, and has the report rebuilt.

#include "designer/FGDrag.h"
#include "designer/ListGrid.h"
#include "report/PublicModule.h"
#include "report/WindowHost.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class ReportGrid;
class ValueLists;

namespace designer {
// The chart window redraws from the rebuilt report grid (at its current drill
// level; nothing while it is not open). Tests count the redraws through
// SetGraphRefresh, which takes the place of the chart window while set.
void RefreshGraph();
void SetGraphRefresh(std::function<void()> refresh);
} // namespace designer

class frmDesign : public Dialog {
    Q_OBJECT
public:
    frmDesign();
    ~frmDesign() override;

    // The default instance, created on first use; ResetDefault releases it.
    static frmDesign& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmDesign"); }

    // The report window whose layout is designed; set before the designer is shown.
    ReportGrid* Report = nullptr;

    // --- controls ---
    QString Caption = QStringLiteral("Report Layout");
    QStringList C1Tab1 = {QStringLiteral("&Dimension"), QStringLiteral("&Variables")};
    bool DimensionPageEnabled = true;
    int CurrentPage = 0;
    std::array<designer::ListGrid, 3> fg;     // "Available", "Row", "Column"
    std::array<designer::ListGrid, 2> fgVars; // "Available", "Selected"
    bool cmdApplyEnabled = false;
    QString mnuFilterCaption = QStringLiteral("Filter");

    // --- state ---
    bool mDimsChanged = false;
    bool mVarsChanged = false;
    bool mFiltersChanged = false;
    designer::ListGrid* mCurrentGrid = nullptr; // the source of every drop
    QString mPopupCaption;                      // the key of the row under the pop-up menu

    // The state of a field's filter before its first edit while the designer is open.
    struct FilterSnapshot {
        int field = 0;
        QStringList items;
        bool filtered = false;
        bool showOthers = false;
    };
    std::vector<FilterSnapshot> mFilterSnapshots; // in the order they were taken, one per field

    // --- events ---
    void Form_Load() override;
    bool Form_QueryUnload(UnloadMode mode) override;
    void Form_Unload() override;
    void cmdApply_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void mnuFilter_Click();

    void fg_GotFocus(int index);
    void fg_BeforeMouseDown(int index, int button, int shift, double x, double y, bool& cancel);
    void fg_MouseDown(int index, int button, int shift, double x, double y);
    void fg_KeyPressEdit(int index, int row, int col, int& keyAscii);
    void fg_BeforeEdit(int index, int row, int col, bool& cancel);
    void fg_AfterEdit(int index, int row, int col);
    void fg_OLEDragDrop(int index, const flexgrid::DropInfo& drop);

    void fgVars_GotFocus(int index);
    void fgVars_BeforeMouseDown(int index, int button, int shift, double x, double y, bool& cancel);
    void fgVars_MouseDown(int index, int button, int shift, double x, double y);
    void fgVars_KeyDown(int index, int& keyCode, int& shift);
    void fgVars_KeyUp(int index, int keyCode, int shift);
    void fgVars_BeforeEdit(int index, int row, int col, bool& cancel);
    void fgVars_ValidateEdit(int index, int row, int col, bool& cancel);
    void fgVars_AfterEdit(int index, int row, int col);
    void fgVars_OLEDragDrop(int index, const flexgrid::DropInfo& drop);

    // The mouse after a press on any of the five lists: the drag detection.
    void Grid_MouseMove(designer::ListGrid& list, double x, double y);
    void Grid_MouseUp(designer::ListGrid& list);

    // --- routines ---
    void LoadDimensionGrids();
    void LoadVariableGrids();
    void MarkFilteredRows();
    // False when the write-back failed (after its message); the report and the
    // change flags are then as they were.
    bool Apply();
    // Places one field into the column grid at (or for) row p.
    void DropOnDimensionGrid(const designer::MovedRow& record, int source, int p);
    // Whether rows a to b of the column grid may be dragged out.
    bool CheckColumnSelection(int a, int b) const;
    static void RemoveDuplicateRows(std::vector<designer::MovedRow>& records);
    static int FindMarkedRow(const designer::ListGrid& grid, int start, int level);
    int CountAcrossDims() const;
    // The record with its check as a new row of "Selected" at `p` keeps the ticks a leading block.
    designer::MovedRow AdjustGroupCheck(const designer::MovedRow& record, int p) const;

signals:
    // The "Filter" pop-up menu at a point of a list (twips in its client area).
    void popupRequested(designer::ListGrid* list, double x, double y);

private:
    void BindGridEvents();
    void SetChanged(bool& flag);
    void OpenPopup(designer::ListGrid& list, int row, double x);
    // Dimension lists into the copy of gDimensions that Apply commits.
    void ReadDimensionGrids(FieldArray& dimensions) const;
    // Measure lists into copies of the field arrays.
    void ReadVariableGrids(FieldArray& dimensions, FieldArray& variables) const;
    void RebuildReport(bool variablesChanged, bool dimensionsChanged);
    void RestoreFilterSnapshots();
    ValueLists& Lists() const;
    designer::ListGrid* FindList(const flexgrid::FlexGrid* grid, designer::ListFamily family);
    void LoadFieldRow(designer::ListGrid& list, int field);

    designer::FGDrag mDrag;
};
