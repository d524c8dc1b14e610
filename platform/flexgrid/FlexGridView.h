#pragma once
// The Qt view of a FlexGrid: paints only the visible cells (fixed rows and
// columns frozen, merged cells as one, outline buttons, check boxes, pictures,
// colours, hidden rows and columns), turns mouse and keyboard input into the
// model's events, and drags rows between grids.
//
// The view owns no data: every change goes through the model, and the model's
// signals repaint the view. Twips become pixels here, with the widget's DPI.
// The view never copies to the clipboard itself; Ctrl+C reaches the model's
// OnKeyDown like any key (also when a window shortcut claims Ctrl+C).

#include "platform/flexgrid/FlexGrid.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QRect>
#include <vector>

class QLineEdit;
class QMimeData;

namespace flexgrid {

// The key code the key events deliver for a Qt key (65 for C, 38 for Up, 13
// for Enter, ...); 0 for keys without one.
int VbKeyCode(int qtKey);
// MaskShift | MaskCtrl | MaskAlt of Qt modifiers.
int VbShiftMask(Qt::KeyboardModifiers modifiers);
int VbButtonMask(Qt::MouseButtons buttons);

class FlexGridView : public QAbstractScrollArea, public ViewLink {
    Q_OBJECT

public:
    // The grid must outlive the view or be deleted with it; the first view also
    // installs the font-metrics text measure as the grids' default.
    explicit FlexGridView(FlexGrid* grid, QWidget* parent = nullptr);
    ~FlexGridView() override;

    FlexGrid* grid() const { return m_grid; }

    // Pixel rectangles in viewport coordinates at the current scroll position
    // (empty when the cell is not on screen).
    QRect CellRect(int row, int col) const;
    // The outline button of a node row (empty when it has none on screen).
    QRect GlyphRect(int row) const;

    // The data a drag of the grid's DraggedRows() carries.
    QMimeData* CreateDragMimeData() const;
    static QString MimeType();

    // ViewLink
    bool TrackMouseDrag(int thresholdPixels) override;
    void StartDrag() override;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Span {
        int index; // row or column
        int from;  // pixels
        int to;
    };
    struct Strip {
        std::vector<Span> fixed;
        std::vector<Span> scrolled;
    };

    void onStructureChanged();
    void onViewChanged();
    bool m_syncingScrollBars = false; // set while updateScrollBars moves the bars
    void ensureLayout() const;
    void updateScrollBars();
    Strip rowStrip() const;
    Strip colStrip() const;
    template <class Hidden, class Size, class ToPixels>
    static Strip layoutStrip(int fixedCount, const std::vector<int>& scrolled, int first, int room,
                             Hidden hidden, Size size, ToPixels toPixels);
    int fixedHeight() const;
    int fixedWidth() const;
    double dpiX() const;
    double dpiY() const;
    double toTwipsX(double px) const;
    double toTwipsY(double py) const;
    int toPixelsX(double twips) const;
    int toPixelsY(double twips) const;
    void paintCell(QPainter& p, const QRect& rect, int row, int col, bool selected) const;
    bool isSelected(int row, int col) const;
    bool nodeHasRows(int row) const;
    int glyphColumn() const;
    void setMouseCell(const QPoint& pos);
    // Arrows, Home, End and the page keys; with Ctrl, Home and End go to the first
    // and the last scrollable cell of the grid. extend (Shift) moves the selection's end.
    void moveCursor(int key, bool extend, bool ctrl);
    // Ctrl+A: every scrollable cell (every row in list-box mode).
    void selectAll();
    void ensureVisible(int row, int col);
    void startEditor(int row, int col, const QString& firstText = {});
    void closeEditor(bool accept);
    void dropAt(const QPoint& pos, const QMimeData* mime, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers mods);

    QPointer<FlexGrid> m_grid;
    // layout cache, rebuilt when the grid's structure generation changes
    mutable std::uint64_t m_layoutGen = 0;
    mutable std::vector<int> m_scrollRows; // visible scrollable rows, in order
    mutable std::vector<int> m_scrollCols;
    bool m_pressed = false;      // left button held after a press the grid handled
    bool m_releaseTaken = false; // TrackMouseDrag consumed the release
    QLineEdit* m_editor = nullptr;
};

} // namespace flexgrid
