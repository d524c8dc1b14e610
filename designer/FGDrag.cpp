#include "designer/FGDrag.h"

#include "platform/flexgrid/FlexGrid.h"
#include "platform/winui/Twips.h"

#include <cstdlib>

namespace designer {

bool FGDrag::Press(flexgrid::FlexGrid& grid, int button, int shift, int thresholdPixels) {
    Reset();
    if (button != flexgrid::ButtonLeft || shift != 0) return false;
    const int row = grid.MouseRow(), col = grid.MouseCol();
    if (row < grid.FixedRows() || col < grid.FixedCols()) return false; // a heading, or no cell
    if (grid.SelectionMode() == flexgrid::SelectionListBox) {
        if (!grid.IsSelected(row)) return false;
    } else if (grid.SelectionMode() == flexgrid::SelectionByRow) {
        // Whole rows are selected, whichever cell of them the selection names.
        const flexgrid::CellRange s = grid.Selection();
        if (row < s.row1 || row > s.row2) return false;
    } else {
        const flexgrid::CellRange s = grid.Selection();
        if (row < s.row1 || row > s.row2 || col < s.col1 || col > s.col2) return false;
    }
    m_grid = &grid;
    m_row = row;
    m_col = col;
    m_threshold = thresholdPixels;
    return true;
}

bool FGDrag::Move(double xTwips, double yTwips) {
    if (!m_grid) return false;
    const QPoint at(winui::TwipsToPixelsX(xTwips), winui::TwipsToPixelsY(yTwips));
    if (!m_haveReference) {
        // The first move after the press sets the point the distance is taken from.
        m_reference = at;
        m_haveReference = true;
        return false;
    }
    if (std::abs(at.x() - m_reference.x()) + std::abs(at.y() - m_reference.y()) <= m_threshold) return false;
    Reset();
    return true;
}

bool FGDrag::Release() {
    if (!m_grid) return false;
    flexgrid::FlexGrid& grid = *m_grid;
    const int row = m_row, col = m_col;
    Reset();
    if (row >= grid.Rows() || col >= grid.Cols()) return true;
    if (grid.SelectionMode() == flexgrid::SelectionListBox) {
        grid.SetIsSelected(-1, false);
        grid.SetIsSelected(row, true);
    }
    grid.Select(row, col);
    if (grid.ColDataType(col) == flexgrid::DataTypeBoolean && grid.Editable() != flexgrid::EditNone)
        grid.ToggleCheck(row, col);
    return true;
}

void FGDrag::Reset() {
    m_grid = nullptr;
    m_row = m_col = -1;
    m_haveReference = false;
}

} // namespace designer
