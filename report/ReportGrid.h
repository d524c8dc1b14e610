#pragma once
// The state the grid engine works on, in one place: the open report as the
// shared module holds it, the report grid and the pivot, the page descriptors
// and the other members the engine routines share, and the main window's value
// lists and progress bar. The report window frmMain derives from it, so that
// its routines keep the system's names; the engine's routines take it as their
// one argument.

#include "report/PublicModule.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class ValueLists;
namespace flexgrid {
class FlexGrid;
}
namespace pivot {
class TDataLite;
}

// What a long routine reports its progress to (the main window's ProgressBar1).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetMax(int max) = 0;
    // A value outside 0..Max raises error 380 "Invalid property value", as the control does.
    virtual void SetValue(int value) = 0;
};

class ReportGrid {
    // Owned controls first: the references below are bound to them in the constructor.
    std::unique_ptr<flexgrid::FlexGrid> m_grid1;
    std::unique_ptr<flexgrid::FlexGrid> m_grid2;
    std::unique_ptr<pivot::TDataLite> m_pivot;

public:
    ReportGrid();
    virtual ~ReportGrid();
    ReportGrid(const ReportGrid&) = delete;
    ReportGrid& operator=(const ReportGrid&) = delete;

    // --- the open report: the shared module's globals ---
    FieldArray& gDimensions;
    FieldArray& gVariables;
    QStringList& gPageSql;
    std::int16_t& gPage;
    std::int16_t& gDownLevels;
    std::int16_t& gAcrossLevels;
    QStringList& gAcrossNames;
    QString& gDbKind;
    QString& gDataFolder;
    QString& gDataTable;
    QString& gCriteriaSql;
    bool& gIsDtr;
    bool& gHasClipDet;
    std::unique_ptr<ado::Connection>& gConn;
    std::unique_ptr<ado::Recordset>& gRsData;

    // --- controls ---
    flexgrid::FlexGrid& VSFlexGrid1; // the report grid
    flexgrid::FlexGrid& VSFlexGrid2; // hidden scratch copy for the exports
    pivot::TDataLite& TDataLite1;    // turns a page's grouped record set into a pivoted one

    // --- members shared by the engine routines ---
    QStringList mPageDescriptors; // element 0 is "", pages from 1
    QStringList mAcrossChains;    // element 0 is "", pages from 1
    // Per page, per descriptor entry: 0 for a column item, m for the total of across level m.
    std::vector<std::vector<int>> mPageTotalLevels;
    QString mRowFieldList; // row dimensions' FName joined by ";"
    bool mPivotBound = false;
    // After a cross-tab build, per grid column: 0 for a column item's value column
    // (and the label columns), m for a total of across level m. The chart window
    // tells total blocks by this, never by header text a column value may share.
    std::vector<int> mColumnTotalLevels;
    // First value column of each page's block, as the grid build began it (element 0 unused).
    std::vector<int> mBlockStartCols;
    // The folder the report window's file dialog shows first: the open command's,
    // then the one the last export chose; empty leaves it to the dialog.
    QString mFileDialogFolder;

    // --- what the main window holds: the window that derives from this reaches it ---
    // The value lists cmbField: element i belongs to gDimensions(i).
    virtual ValueLists& FieldLists() = 0;
    // ProgressBar1.
    virtual ProgressSink& Progress() = 0;
};
