#include "charts/ChartBuilder.h"

#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <algorithm>

namespace charts {

int MeasureCount(const FieldArray& variables) {
    int count = 0;
    for (const FieldInfo& variable : variables) {
        if (variable.Level == 0) break;
        ++count;
    }
    return count;
}

QString HeaderText(const flexgrid::FlexGrid& grid, int row, int col) {
    if (row < 0 || col < 0 || row >= grid.Rows() || col >= grid.Cols()) return {};
    return grid.TextMatrix(row, col);
}

std::vector<int> PointColumns(const flexgrid::FlexGrid& grid, int downLevels, const FieldArray& variables,
                              const std::vector<int>* columnTotals) {
    std::vector<int> columns;
    if (MeasureCount(variables) == 0) return columns;
    const QString& caption = variables(1).FDesc;
    const bool built = columnTotals && columnTotals->size() == size_t(std::max(grid.Cols(), 0));
    auto isTotal = [&](int c) {
        return built ? (*columnTotals)[size_t(c)] > 0
                     : HeaderText(grid, 0, c).contains(QLatin1String("Total"));
    };
    for (int c = downLevels + 1; c < grid.Cols(); ++c)
        if (HeaderText(grid, 1, c).compare(caption, Qt::CaseInsensitive) == 0 && !isTotal(c))
            columns.push_back(c);
    return columns;
}

double CellValue(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("0")) return 0;
    double value = 0;
    if (!vb::TryParseNumber(trimmed, value)) vb::Raise(vb::err::TypeMismatch);
    return value;
}

bool RowMatchesDrillPath(const flexgrid::FlexGrid& grid, int row, const QStringList& drillPath) {
    for (int i = 1; i <= drillPath.size(); ++i)
        if (HeaderText(grid, row, i) != drillPath[i - 1]) return false;
    return true;
}

namespace {

// The row above the level's items: the grand total row at level 1, else the
// first row on the drill path; Rows() when there is none.
int StartRow(const flexgrid::FlexGrid& grid, int level, const QStringList& drillPath) {
    const int fixed = grid.FixedRows();
    if (level <= 1) return fixed;
    for (int r = fixed + 1; r < grid.Rows(); ++r)
        if (RowMatchesDrillPath(grid, r, drillPath)) return r;
    return grid.Rows();
}

// Calls visit(row) for the level's item rows below `start`: at the deepest
// level the rows up to the next subtotal row, above it the subtotal rows of
// the level up to the next subtotal row of a level above.
template <class Visit>
void ForEachItemRow(const flexgrid::FlexGrid& grid, int start, int level, int downLevels, Visit visit) {
    const bool deepest = level >= downLevels;
    for (int r = start + 1; r < grid.Rows(); ++r) {
        const bool subtotal = grid.IsSubtotal(r);
        if (deepest) {
            if (subtotal) return;
            visit(r);
        } else if (subtotal) {
            const int outline = grid.RowOutlineLevel(r);
            if (outline < level) return;
            if (outline == level) visit(r);
        }
    }
}

struct RankedItem {
    ChartItem item;
    double rank = 0; // the sum of its points
    int order = 0;   // its place in the grid
};

// Orders by rank, the larger first; equal ranks in grid order.
bool RanksBefore(const RankedItem& a, const RankedItem& b) {
    return a.rank != b.rank ? a.rank > b.rank : a.order < b.order;
}

void AddInto(std::vector<double>& sums, const std::vector<double>& values) {
    for (size_t p = 0; p < sums.size(); ++p)
        sums[p] += values[p];
}

} // namespace

ChartSeriesSet BuildChartSeries(const flexgrid::FlexGrid& grid, int downLevels, const FieldArray& variables,
                                int level, const QStringList& drillPath,
                                const std::vector<int>* columnTotals) {
    ChartSeriesSet set;
    const std::vector<int> points = PointColumns(grid, downLevels, variables, columnTotals);
    for (int c : points)
        set.pointLabels.append(HeaderText(grid, 0, c));

    // The named items so far; once they are full, an item that ranks below
    // the weakest of them goes to "Others", one above takes its place.
    std::vector<RankedItem> named;
    named.reserve(kNamedItems);
    std::vector<double> others(points.size(), 0.0);
    std::vector<double> values(points.size(), 0.0);
    int order = 0;
    ForEachItemRow(grid, StartRow(grid, level, drillPath), level, downLevels, [&](int row) {
        double rank = 0;
        for (size_t p = 0; p < points.size(); ++p) {
            values[p] = CellValue(grid.TextMatrix(row, points[p]));
            rank += values[p];
        }
        if (int(named.size()) < kNamedItems) {
            named.push_back({{HeaderText(grid, row, level), values}, rank, order++});
            return;
        }
        set.hasOthers = true;
        auto weakest =
            std::min_element(named.begin(), named.end(),
                             [](const RankedItem& a, const RankedItem& b) { return RanksBefore(b, a); });
        // A later row takes the place of an equal one only with a larger sum.
        if (rank > weakest->rank) {
            AddInto(others, weakest->item.values);
            weakest->item.label = HeaderText(grid, row, level);
            weakest->item.values = values; // same size: no allocation
            weakest->rank = rank;
            weakest->order = order;
        } else {
            AddInto(others, values);
        }
        ++order;
    });

    if (set.hasOthers) std::sort(named.begin(), named.end(), RanksBefore);
    set.items.reserve(named.size() + 1);
    for (RankedItem& ranked : named)
        set.items.push_back(std::move(ranked.item));
    if (set.hasOthers) set.items.push_back({kOthersLabel, std::move(others)});
    return set;
}

} // namespace charts
