#pragma once
// Drag detection on the list grids of the designer and the filter dialog: does
// a left press on the selected rows start a drag of them, or is it a click?
// The detector follows the mouse events one by one: a press on the selection
// arms it (the grid's own handling of that press waits), the pointer moving
// more than the threshold from the first move after the press starts the drag,
// and a release before that is a click that leaves only the pressed row (or
// cell) selected. It keeps no state beyond one press.

#include <QPoint>

namespace flexgrid {
class FlexGrid;
}

namespace designer {

class FGDrag {
public:
    // The press (button and shift masks as the grid's before-mouse-down event
    // gives them; the cell under the pointer is the grid's MouseRow and
    // MouseCol). True when it may start a drag: the left button alone, on a
    // scrollable cell of the selection (of a selected row, when whole rows are
    // selected). The caller then holds the grid's own handling of the press
    // back until Release.
    bool Press(flexgrid::FlexGrid& grid, int button, int shift, int thresholdPixels);
    // A move of the pointer (twips in the grid's client area) while armed. True
    // when it starts the drag: the pointer is more than the threshold (|dx| + |dy|
    // in pixels) away from where the first move after the press found it. The
    // detector is then idle again.
    bool Move(double xTwips, double yTwips);
    // The release of an armed press: a click. Only the pressed row (list-box
    // selection) or the pressed cell is selected, and a check cell there ticks
    // as a press of the grid's own would have ticked it. False when not armed.
    bool Release();
    // Forgets an armed press (the grid lost the mouse).
    void Reset();

    bool IsArmed() const { return m_grid != nullptr; }
    const flexgrid::FlexGrid* Grid() const { return m_grid; }

private:
    flexgrid::FlexGrid* m_grid = nullptr;
    int m_row = -1;
    int m_col = -1;
    int m_threshold = 0;
    bool m_haveReference = false;
    QPoint m_reference;
};

} // namespace designer
