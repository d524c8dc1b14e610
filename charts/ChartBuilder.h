#pragma once
// The chart data builder: what a chart shows of the report grid at one drill
// level. Items are the rows of the level (subtotal rows above the deepest
// level, data rows at it), points the column items of the first measure, and
// a level of 16 items or more shows its 15 largest and "Others", the sum of
// the rest. One pass over the grid's rows, holding no more than 16 items.
// Display-free: it reads the grid model and the field array only.

#include "report/PublicModule.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace flexgrid {
class FlexGrid;
}

namespace charts {

// The items a chart names; a level with more shows these and "Others".
constexpr int kNamedItems = 15;
inline const QString kOthersLabel = QStringLiteral("Others");

// The measures in use: the leading variables up to the first whose Level is 0.
int MeasureCount(const FieldArray& variables);

// The value columns that become the chart's points: after the label columns,
// those whose row-1 text is the first measure's caption (any case) and that
// are no total block (total blocks and percent columns give no point). The
// grid build's `columnTotals` (ReportGrid::mColumnTotalLevels) tell the total
// blocks; a grid without them (one the build did not make) has them by a
// row-0 text holding "Total".
std::vector<int> PointColumns(const flexgrid::FlexGrid& grid, int downLevels, const FieldArray& variables,
                              const std::vector<int>* columnTotals = nullptr);

// The number in a value cell: 0 when the text is empty or "0" after trimming,
// else the text read as a number (grouping commas allowed); another text
// raises error 13 "Type mismatch".
double CellValue(const QString& text);

// Whether grid row `row` lies on the drill path: label column i holds element
// i (1-based) of `drillPath`, exactly, for every element.
bool RowMatchesDrillPath(const flexgrid::FlexGrid& grid, int row, const QStringList& drillPath);

struct ChartItem {
    QString label;
    std::vector<double> values; // one per point
};

struct ChartSeriesSet {
    QStringList pointLabels;
    std::vector<ChartItem> items; // at most kNamedItems + 1
    bool hasOthers = false;       // the last item is "Others"
};

// The level's items and points. `level` counts from 1; `drillPath` holds the
// labels clicked on the levels above (level - 1 of them). Below level 1 the
// items follow the first row on the drill path; a level without such a row,
// or without rows of its kind, has no items. With kNamedItems or fewer items
// they stand in grid order; with more, the largest by the sum of their points
// come first (equal sums keep grid order) and the rest are summed into
// "Others". Values stay as the cells give them.
ChartSeriesSet BuildChartSeries(const flexgrid::FlexGrid& grid, int downLevels, const FieldArray& variables,
                                int level, const QStringList& drillPath,
                                const std::vector<int>* columnTotals = nullptr);

// A header cell's text, or "" outside the grid (a grid without value columns).
QString HeaderText(const flexgrid::FlexGrid& grid, int row, int col);

} // namespace charts
