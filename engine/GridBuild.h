#pragma once
// One build of the cross-tab report grid: the page loop of BuildGrid with its
// header, totals, percent, ratio and clean-up passes. BuildGrid runs one; the
// routines are public so that each can be tried on a grid a test sets up.

#include "report/PublicModule.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

class ProgressSink;
class ReportGrid;
namespace flexgrid {
class FlexGrid;
}
namespace pivot {
class TDataLite;
}

namespace engine {

// The text colour of subtotal rows by outline level: the grand total (0) and
// level 1 red, then blue, green, and brown for level 4 and deeper.
std::uint32_t SubtotalColor(int level);
// A rebuilt grid shows its first rows and columns, whatever the grid before showed.
void ScrollToTop(flexgrid::FlexGrid& grid);

class GridBuild {
public:
    explicit GridBuild(ReportGrid& report);

    // BuildGrid: from page gPage to the last page, then the finishing passes.
    // Reports its own failures (critical icon) and returns normally.
    void Run();

    // --- the routines of a build ---
    void SetupGridColumns(int fieldCount, int nVars);
    int GetBlockStartCol(int nVars) const;
    void FillDimensionCaptions();
    // Reports its own failures ("Error " number CR LF description) and returns.
    void FillGridHeaders(int nVars);
    void FormatHeaderRows();
    // The value of a calculated variable for the bound pivot record; a broken
    // definition is reported once per variable and build, and gives 0.
    float EvalCalcVariable(int fieldPos, const FieldInfo& variable, QString& typ);
    // The percent cells of every page, from each block's own grand total cells.
    void FillPercentColumns(int nVars);
    void ApplyRatioColumns();
    float EvalRatioFormula(int row, const QString& expression, int col, int& pos);
    void RemoveEmptyRows();
    // The two column sweeps of the finishing passes.
    void RemoveEmptyColumns();
    void RemoveSingleItemTotals();

    // The field count of each page's pivot as the build bound it (element 0
    // unused); with mBlockStartCols it locates the pages' blocks afterwards.
    std::vector<int>& PageFieldCounts() { return m_pageFieldCounts; }
    // By grid column: the across level whose total the column holds, 0 for any
    // other column. The build records it from the page descriptors' total
    // entries; the sweeps keep it in step as they remove columns.
    std::vector<int>& ColumnTotalLevels() { return m_colTotalLevels; }

private:
    int VariableWidth(int k) const;
    int BlockWidth(int nVars) const;
    int ItemCount(int fieldCount, int nVars) const;
    QString LabelText(int field, int labelCol) const;
    // The total level of the bound page's pivot field (0 for a row or item field).
    int FieldTotalLevel(int field, int nVars) const;
    void RecordBlockColumns(int nVars);
    void RemoveColumn(int col);
    int ColumnTotalLevel(int col) const;
    void RecordLoop(int nVars);
    void AcrossTotal(int k, int col, int row, int level);
    void FinishingPasses(int nVars);
    // One message for the measures whose totals overflowed; the grid stays as built.
    void ReportOverflow(int nVars);
    int VariableOfColumn(int col, int nVars) const;

    ReportGrid& m_report;
    flexgrid::FlexGrid& m_grid;
    pivot::TDataLite& m_pivot;
    ProgressSink& m_progress;
    int m_down = 0;   // D
    int m_across = 0; // A
    std::vector<int> m_pageFieldCounts{0};
    std::vector<int> m_colTotalLevels;
    std::vector<double> m_levelSums; // N x A
    QSet<QString> m_calcReported;    // calculated variables whose failure was shown
};

} // namespace engine
