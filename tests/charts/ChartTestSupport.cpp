#include "tests/charts/ChartTestSupport.h"

#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Format.h"

#include <cmath>

namespace charttest {

void FillGrid(flexgrid::FlexGrid& grid, const std::vector<GridRow>& rows) {
    int cols = 0, fixed = 0;
    for (const GridRow& row : rows) {
        cols = std::max(cols, int(row.cells.size()));
        if (row.kind == QLatin1String("H")) ++fixed;
    }
    grid.Clear();
    grid.SetCols(std::max(cols, 1));
    grid.SetRows(int(rows.size()));
    grid.SetFixedRows(fixed);
    for (int r = 0; r < int(rows.size()); ++r) {
        const GridRow& row = rows[size_t(r)];
        for (int c = 0; c < row.cells.size(); ++c)
            grid.SetTextMatrix(r, c, row.cells[c]);
        if (row.kind == QLatin1String("T")) {
            grid.SetIsSubtotal(r, true);
            grid.SetRowOutlineLevel(r, -1);
        } else if (row.kind.startsWith(QLatin1Char('S'))) {
            grid.SetIsSubtotal(r, true);
            grid.SetRowOutlineLevel(r, row.kind.mid(1).toInt());
        }
    }
}

void SetReport(int downLevels, const std::vector<Measure>& measures, const QString& across) {
    gDownLevels = std::int16_t(downLevels);
    gAcrossLevels = 1;
    gVariables.Erase();
    for (size_t i = 0; i < measures.size(); ++i) {
        FieldInfo field;
        field.FDesc = measures[i].caption;
        field.Level = std::int16_t(i + 1);
        field.ShowTotal = measures[i].percent;
        gVariables.Append(field);
    }
    FieldInfo unused;
    unused.FDesc = QStringLiteral("Unused");
    gVariables.Append(unused);
    gAcrossNames = QStringList{QString(), across};
}

void FillItemGrid(flexgrid::FlexGrid& grid, int items, int points,
                  const std::function<double(int item, int point)>& value) {
    auto text = [](double v) {
        if (v == 0) return QString();
        return vb::Format(v, v == std::floor(v) ? QStringLiteral("#,##0") : QStringLiteral("#,##0.0#"));
    };
    GridRow captions{QStringLiteral("H"), {QString(), QStringLiteral("Item")}};
    GridRow measures{QStringLiteral("H"), {QString(), QString()}};
    for (int p = 0; p < points; ++p) {
        captions.cells << QStringLiteral("P%1").arg(p + 1);
        measures.cells << QStringLiteral("Amount");
    }
    captions.cells << QStringLiteral("Total Year");
    measures.cells << QStringLiteral("Amount");
    std::vector<GridRow> rows{captions, measures};
    std::vector<double> columnSums(size_t(points) + 1, 0.0);
    std::vector<GridRow> data;
    for (int i = 0; i < items; ++i) {
        GridRow row{QStringLiteral("D"), {QString(), QStringLiteral("Item %1").arg(i + 1)}};
        double total = 0;
        for (int p = 0; p < points; ++p) {
            const double v = value(i, p);
            row.cells << text(v);
            total += v;
            columnSums[size_t(p)] += v;
        }
        row.cells << text(total);
        columnSums[size_t(points)] += total;
        data.push_back(row);
    }
    GridRow grand{QStringLiteral("T"), {QString(), QString()}};
    for (double v : columnSums)
        grand.cells << text(v);
    rows.push_back(grand);
    rows.insert(rows.end(), data.begin(), data.end());
    FillGrid(grid, rows);
    SetReport(1, {{QStringLiteral("Amount")}}, QStringLiteral("Period"));
}

chart::ChartMouse Mouse(Qt::MouseButton button, chart::ChartRegion region, int series, int point,
                        double distance, Qt::KeyboardModifiers modifiers) {
    chart::ChartMouse mouse;
    mouse.button = button;
    mouse.modifiers = modifiers;
    mouse.hit.region = region;
    mouse.hit.series = series;
    mouse.hit.point = point;
    mouse.hit.distance = distance;
    return mouse;
}

} // namespace charttest
