#pragma once
// The value filter dialog "Filter for <caption>": the values of one dimension
// in two lists, "Available" and "Selected" (the filter, in its order, at most
// 25 values), moved by drag and drop only, and "Show Others" (the values left
// out kept as one "Others" group). OK writes the filter into the field's value
// list and its ShowOthers flag; Cancel and the close box write nothing.

#include "designer/FGDrag.h"
#include "designer/ListGrid.h"
#include "report/WindowHost.h"

#include <QString>
#include <array>

class ValueLists;

class frmFilter : public Dialog {
    Q_OBJECT
public:
    // `lists`: the main window's value lists, the filter store.
    explicit frmFilter(ValueLists& lists);

    QString FormName() const override { return QStringLiteral("frmFilter"); }

    // --- public members, set by the caller before the dialog is shown ---
    QString FieldName;   // the field's caption (its FDesc)
    int SourceIndex = 0; // cross-tab: 0 page fields, 1 row dimensions, 2 column dimensions
    // True once a drop moved values or Show Others changed with values selected.
    bool ChangeFilter() const { return m_changeFilter; }

    // --- controls ---
    QString Caption;
    std::array<designer::ListGrid, 2> fgFilter; // "Available", "Selected"
    struct CheckBox {
        bool Value = false;
        bool Enabled = true;
        bool Visible = true;
    } chkShowOthers;
    designer::ListGrid* mCurrentGrid = nullptr; // the source of every drop

    static constexpr int kMaxFilters = 25;

    // --- events ---
    void Form_Load() override;
    void Form_Activate() override;
    void fgFilter_GotFocus(int index);
    void fgFilter_BeforeMouseDown(int index, int button, int shift, double x, double y, bool& cancel);
    void fgFilter_MouseMove(int index, int button, int shift, double x, double y);
    void fgFilter_MouseUp(int index, int button, int shift, double x, double y);
    void fgFilter_OLEDragDrop(int index, const flexgrid::DropInfo& drop);
    // The box's state set (by a click or by the program): its state-change rule runs.
    void SetShowOthers(bool ticked);
    void chkShowOthers_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

    // --- routines ---
    void LoadCurrentFilter();
    void FillAvailableValues();

private:
    void BindGridEvents();
    int FieldIndex() const;

    ValueLists& m_lists;
    bool m_changeFilter = false;
    designer::FGDrag m_drag;
};
