// The report grid's own behaviour on its events: outline collapse and sort,
// the clip-file click, Ctrl+C with the header rows.

#include "engine/ClipPicture.h"
#include "engine/GridEngine.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "report/ReportGrid.h"

#include <QClipboard>
#include <QGuiApplication>

namespace engine {

void AfterCollapse(ReportGrid& r, std::int32_t row, std::int16_t state) {
    if (r.gIsDtr) return;
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    const int down = std::min<int>(r.gDownLevels, grid.Cols() - 1);
    if (row == -1) {
        for (int k = 1; k <= down; ++k)
            grid.SetColHidden(k, k > state);
        return;
    }
    int first = 0;
    for (int k = 1; k <= down && first == 0; ++k)
        if (row < 1 || grid.TextMatrix(row, k) != grid.TextMatrix(row - 1, k)) first = k;
    switch (state) {
    case 0:
        for (int k = 1; k <= down; ++k)
            grid.SetColHidden(k, false);
        break;
    case 1:
        for (int k = 1; k <= down; ++k)
            grid.SetColHidden(k, k > first + 1);
        break;
    case 2:
        for (int k = 1; k <= down; ++k)
            grid.SetColHidden(k, k > first);
        break;
    default:
        break;
    }
}

void BeforeSort(ReportGrid& r, std::int32_t col, std::int16_t& order) {
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    for (int c = std::max<int>(r.gDownLevels, 0); c < grid.Cols(); ++c)
        grid.SetColSort(c, flexgrid::SortNone);
    if (col >= 0 && col < grid.Cols()) grid.SetColSort(col, flexgrid::SortSetting(order));
}

void AfterSort(ReportGrid& r, std::int32_t col, std::int16_t order) {
    Q_UNUSED(col);
    Q_UNUSED(order);
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    std::int32_t totalRow = grid.FixedRows();
    if (totalRow >= grid.Rows()) return;
    if (grid.GetNodeRow(totalRow, flexgrid::NodeFirstChild) < 1) return;
    grid.SortNodeChildren(totalRow, flexgrid::SortUseColSort);
    std::int16_t setting = flexgrid::SortUseColSort;
    SortChildNodes(r, totalRow, setting);
}

void SortChildNodes(ReportGrid& r, std::int32_t& row, std::int16_t& setting) {
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    const int n = grid.NodeChildren(row);
    std::int32_t child = grid.GetNodeRow(row, flexgrid::NodeFirstChild);
    for (int i = 0; i < n && child >= 0; ++i) {
        if (i > 0) child = grid.GetNodeRow(child, flexgrid::NodeNextSibling);
        if (child < 0) break;
        if (grid.NodeChildren(child) >= 1) {
            grid.SortNodeChildren(child, flexgrid::SortSetting(setting));
            SortChildNodes(r, child, setting);
        }
    }
}

void BeforeMouseDown(ReportGrid& r, std::int16_t button, std::int16_t shift, float x, float y, bool& cancel) {
    Q_UNUSED(shift);
    Q_UNUSED(y);
    if (button != 1) return;
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    const int row = grid.MouseRow();
    const int col = grid.MouseCol();
    if (row < 0 || col < 0) return;
    const QImage picture = grid.CellPicture(row, col);
    if (picture.isNull() || picture != ClipPicture()) return;
    if (grid.CellLeft(row, col) + grid.CellWidth(row, col) - x > ClipPictureWidthTwips()) return;
    const QString path = grid.CellData(row, 0).toString();
    ShellOpen(path, 1, QString(), QString(), QStringLiteral("open"), 0);
    cancel = true;
}

void KeyDown(ReportGrid& r, std::int16_t& keyCode, std::int16_t& shift) {
    if (keyCode != 67 || shift != 2) return;
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    if (grid.Rows() == 0 || grid.Cols() == 0 || grid.Col() < 0 || grid.ColSel() < 0) return;
    QString text;
    // The clip text runs left to right whichever way the selection was made, and
    // so do the header captions above it.
    const int from = std::min(grid.Col(), grid.ColSel());
    const int to = std::max(grid.Col(), grid.ColSel());
    for (int r = 0; r < grid.FixedRows(); ++r) {
        for (int c = from; c <= to; ++c)
            text += grid.TextMatrix(r, c) + QLatin1Char('\t');
        text += QLatin1Char('\r');
    }
    text += grid.Clip();
    if (!qGuiApp) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace engine
