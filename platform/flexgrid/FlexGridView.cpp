#include "platform/flexgrid/FlexGridView.h"

#include "platform/vb/Format.h"
#include "platform/winui/Colors.h"
#include "platform/winui/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace flexgrid {

namespace {

constexpr int kTextPadding = 3; // pixels left and right of a cell's text
constexpr int kGlyphSize = 9;

// Grids shown by a view in this process: a drop names its source by address,
// and only these addresses are taken.
QSet<const FlexGrid*>& liveGrids() {
    static QSet<const FlexGrid*> grids;
    return grids;
}

Qt::Alignment qtAlignment(Alignment a, bool numeric) {
    switch (a) {
    case AlignLeftTop:
        return Qt::AlignLeft | Qt::AlignTop;
    case AlignLeftCenter:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case AlignLeftBottom:
        return Qt::AlignLeft | Qt::AlignBottom;
    case AlignCenterTop:
        return Qt::AlignHCenter | Qt::AlignTop;
    case AlignCenterCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case AlignCenterBottom:
        return Qt::AlignHCenter | Qt::AlignBottom;
    case AlignRightTop:
        return Qt::AlignRight | Qt::AlignTop;
    case AlignRightCenter:
        return Qt::AlignRight | Qt::AlignVCenter;
    case AlignRightBottom:
        return Qt::AlignRight | Qt::AlignBottom;
    case AlignGeneral:
        break;
    }
    return (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QRect placePicture(const QRect& cell, const QSize& size, PictureAlignment a) {
    if (a == PicAlignStretch) return cell;
    const int col = int(a) / 3, row = int(a) % 3; // left/centre/right, top/centre/bottom
    int x = cell.left(), y = cell.top();
    if (col == 1) x = cell.left() + (cell.width() - size.width()) / 2;
    if (col == 2) x = cell.right() + 1 - size.width();
    if (row == 1) y = cell.top() + (cell.height() - size.height()) / 2;
    if (row == 2) y = cell.bottom() + 1 - size.height();
    return QRect(QPoint(x, y), size);
}

} // namespace

int VbKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey; // 65..90
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey; // 48..57
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

int VbShiftMask(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? MaskShift : 0) |
           (modifiers & Qt::ControlModifier ? MaskCtrl : 0) | (modifiers & Qt::AltModifier ? MaskAlt : 0);
}

int VbButtonMask(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton ? ButtonLeft : 0) | (buttons & Qt::RightButton ? ButtonRight : 0) |
           (buttons & Qt::MiddleButton ? ButtonMiddle : 0);
}

FlexGridView::FlexGridView(FlexGrid* grid, QWidget* parent) : QAbstractScrollArea(parent), m_grid(grid) {
    static bool measureInstalled = false;
    if (!measureInstalled) {
        measureInstalled = true;
        FlexGrid::SetDefaultTextMeasure(FlexGrid::FontMetricsMeasure());
    }
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (m_grid) {
        liveGrids().insert(m_grid);
        m_grid->SetViewLink(this);
        connect(m_grid, &FlexGrid::structureChanged, this, &FlexGridView::onStructureChanged);
        connect(m_grid, &FlexGrid::contentsChanged, this, [this] { viewport()->update(); });
        connect(m_grid, &FlexGrid::viewChanged, this, &FlexGridView::onViewChanged);
        connect(m_grid, &QObject::destroyed, this, [this](QObject* o) {
            liveGrids().remove(static_cast<const FlexGrid*>(o));
            viewport()->update();
        });
    }
    updateScrollBars();
}

FlexGridView::~FlexGridView() {
    if (m_grid) {
        liveGrids().remove(m_grid);
        if (m_grid->GetViewLink() == this) m_grid->SetViewLink(nullptr);
    }
}

QSize FlexGridView::sizeHint() const {
    return QSize(400, 300);
}

QString FlexGridView::MimeType() {
    return QStringLiteral("application/x-tallyon-flexgrid-rows");
}

// ---- units and layout --------------------------------------------------------------

double FlexGridView::dpiX() const {
    return logicalDpiX() > 0 ? logicalDpiX() : 96.0;
}
double FlexGridView::dpiY() const {
    return logicalDpiY() > 0 ? logicalDpiY() : 96.0;
}
double FlexGridView::toTwipsX(double px) const {
    return winui::PixelsToTwipsX(px, dpiX());
}
double FlexGridView::toTwipsY(double py) const {
    return winui::PixelsToTwipsY(py, dpiY());
}
int FlexGridView::toPixelsX(double twips) const {
    return winui::TwipsToPixelsX(twips, dpiX());
}
int FlexGridView::toPixelsY(double twips) const {
    return winui::TwipsToPixelsY(twips, dpiY());
}

void FlexGridView::ensureLayout() const {
    if (!m_grid || m_layoutGen == m_grid->StructureGeneration()) return;
    m_layoutGen = m_grid->StructureGeneration();
    m_scrollRows.clear();
    for (int r = m_grid->FixedRows(); r < m_grid->Rows(); ++r)
        if (!m_grid->RowHidden(r)) m_scrollRows.push_back(r);
    m_scrollCols.clear();
    for (int c = m_grid->FixedCols(); c < m_grid->Cols(); ++c)
        if (!m_grid->ColHidden(c)) m_scrollCols.push_back(c);
}

// Boundaries in pixels are the twips totals converted, as the model's
// CellLeft/CellTop count them, so hit tests agree with what is painted. Rows and
// columns are laid out alike: the visible fixed ones, then the scrolled ones from
// the first in view until the room is filled.
template <class Hidden, class Size, class ToPixels>
FlexGridView::Strip FlexGridView::layoutStrip(int fixedCount, const std::vector<int>& scrolled, int first,
                                              int room, Hidden hidden, Size size, ToPixels toPixels) {
    Strip s;
    double acc = 0;
    for (int i = 0; i < fixedCount; ++i) {
        if (hidden(i)) continue;
        const int from = toPixels(acc);
        acc += size(i);
        s.fixed.push_back({i, from, toPixels(acc)});
    }
    auto it = std::lower_bound(scrolled.begin(), scrolled.end(), first);
    for (; it != scrolled.end() && toPixels(acc) < room; ++it) {
        const int from = toPixels(acc);
        acc += size(*it);
        s.scrolled.push_back({*it, from, toPixels(acc)});
    }
    return s;
}

FlexGridView::Strip FlexGridView::rowStrip() const {
    if (!m_grid) return {};
    ensureLayout();
    return layoutStrip(
        m_grid->FixedRows(), m_scrollRows, m_grid->TopRow(), viewport()->height(),
        [this](int r) { return m_grid->RowHidden(r); }, [this](int r) { return m_grid->RowHeight(r); },
        [this](double twips) { return toPixelsY(twips); });
}

FlexGridView::Strip FlexGridView::colStrip() const {
    if (!m_grid) return {};
    ensureLayout();
    return layoutStrip(
        m_grid->FixedCols(), m_scrollCols, m_grid->LeftCol(), viewport()->width(),
        [this](int c) { return m_grid->ColHidden(c); }, [this](int c) { return m_grid->ColWidth(c); },
        [this](double twips) { return toPixelsX(twips); });
}

int FlexGridView::fixedHeight() const {
    const Strip s = rowStrip();
    return s.fixed.empty() ? 0 : s.fixed.back().to;
}

int FlexGridView::fixedWidth() const {
    const Strip s = colStrip();
    return s.fixed.empty() ? 0 : s.fixed.back().to;
}

void FlexGridView::updateScrollBars() {
    if (!m_grid) return;
    ensureLayout();
    // the last scroll position shows the last rows (columns) in full
    auto lastStart = [](const std::vector<int>& items, int room, auto size) {
        int used = 0, n = 0;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            used += size(*it);
            if (used > room) break;
            ++n;
        }
        return std::max(0, int(items.size()) - std::max(n, 1));
    };
    const int rowRoom = viewport()->height() - fixedHeight();
    const int colRoom = viewport()->width() - fixedWidth();
    const int maxRow =
        lastStart(m_scrollRows, rowRoom, [this](int r) { return toPixelsY(m_grid->RowHeight(r)); });
    const int maxCol =
        lastStart(m_scrollCols, colRoom, [this](int c) { return toPixelsX(m_grid->ColWidth(c)); });
    // Not a QSignalBlocker: the scroll area shows and hides its bars from their
    // rangeChanged signal. The flag only keeps scrollContentsBy from moving the grid.
    m_syncingScrollBars = true;
    verticalScrollBar()->setRange(0, maxRow);
    verticalScrollBar()->setPageStep(std::max(1, rowRoom / std::max(1, toPixelsY(kDefaultRowHeight))));
    horizontalScrollBar()->setRange(0, maxCol);
    horizontalScrollBar()->setPageStep(std::max(1, colRoom / std::max(1, toPixelsX(kDefaultColWidth))));
    const auto rowPos = std::lower_bound(m_scrollRows.begin(), m_scrollRows.end(), m_grid->TopRow());
    const auto colPos = std::lower_bound(m_scrollCols.begin(), m_scrollCols.end(), m_grid->LeftCol());
    verticalScrollBar()->setValue(int(rowPos - m_scrollRows.begin()));
    horizontalScrollBar()->setValue(int(colPos - m_scrollCols.begin()));
    m_syncingScrollBars = false;
}

void FlexGridView::scrollContentsBy(int, int) {
    if (!m_grid || m_syncingScrollBars) return;
    ensureLayout();
    const int v = verticalScrollBar()->value(), h = horizontalScrollBar()->value();
    if (v >= 0 && v < int(m_scrollRows.size())) m_grid->SetTopRow(m_scrollRows[std::size_t(v)]);
    if (h >= 0 && h < int(m_scrollCols.size())) m_grid->SetLeftCol(m_scrollCols[std::size_t(h)]);
    viewport()->update();
}

void FlexGridView::onStructureChanged() {
    updateScrollBars();
    viewport()->update();
}

void FlexGridView::onViewChanged() {
    updateScrollBars();
    viewport()->update();
}

void FlexGridView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

QRect FlexGridView::CellRect(int row, int col) const {
    const Strip rows = rowStrip(), cols = colStrip();
    auto find = [](const Strip& s, int index) -> const Span* {
        for (const auto* v : {&s.fixed, &s.scrolled})
            for (const Span& sp : *v)
                if (sp.index == index) return &sp;
        return nullptr;
    };
    const Span* r = find(rows, row);
    const Span* c = find(cols, col);
    if (!r || !c) return {};
    return QRect(QPoint(c->from, r->from), QPoint(c->to - 1, r->to - 1));
}

int FlexGridView::glyphColumn() const {
    for (int c = 0; c < m_grid->Cols(); ++c)
        if (!m_grid->ColHidden(c)) return c;
    return -1;
}

bool FlexGridView::nodeHasRows(int row) const {
    if (!m_grid->IsSubtotal(row) || row + 1 >= m_grid->Rows()) return false;
    return !m_grid->IsSubtotal(row + 1) || m_grid->RowOutlineLevel(row + 1) > m_grid->RowOutlineLevel(row);
}

QRect FlexGridView::GlyphRect(int row) const {
    if (!m_grid || m_grid->OutlineBar() == OutlineBarNone || row < 0 || row >= m_grid->Rows() ||
        !nodeHasRows(row))
        return {};
    const int col = glyphColumn();
    if (col < 0) return {};
    const QRect cell = CellRect(row, col);
    if (cell.isEmpty()) return {};
    return QRect(cell.left() + 3, cell.center().y() - kGlyphSize / 2, kGlyphSize, kGlyphSize);
}

// ---- painting --------------------------------------------------------------------

bool FlexGridView::isSelected(int row, int col) const {
    const FlexGrid& g = *m_grid;
    if (row < g.FixedRows() || col < g.FixedCols()) return false;
    if (g.SelectionMode() == SelectionListBox) return g.IsSelected(row);
    const CellRange s = g.Selection();
    if (s.row1 < 0) return false;
    const bool inRows = row >= s.row1 && row <= s.row2;
    const bool inCols = col >= s.col1 && col <= s.col2;
    if (g.SelectionMode() == SelectionByRow) return inRows;
    if (g.SelectionMode() == SelectionByColumn) return inCols;
    // a single current cell shows by its focus frame, not as a selection
    return inRows && inCols && !(s.row1 == s.row2 && s.col1 == s.col2);
}

void FlexGridView::paintCell(QPainter& p, const QRect& rect, int row, int col, bool selected) const {
    const FlexGrid& g = *m_grid;
    const bool fixed = row < g.FixedRows() || col < g.FixedCols();
    QColor back = winui::ToQColor(g.CellBackColor(row, col));
    QColor fore = winui::ToQColor(g.CellForeColor(row, col));
    if (selected) {
        back = palette().color(QPalette::Highlight);
        fore = palette().color(QPalette::HighlightedText);
    }
    p.fillRect(rect, back);
    p.setPen(fixed ? QColor(128, 128, 128) : QColor(208, 208, 208));
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());

    QRect inner = rect.adjusted(kTextPadding, 0, -kTextPadding - 1, -1);
    if (col == glyphColumn() && g.OutlineBar() != OutlineBarNone && nodeHasRows(row)) {
        const QRect box(rect.left() + 3, rect.center().y() - kGlyphSize / 2, kGlyphSize, kGlyphSize);
        p.setPen(QColor(96, 96, 96));
        p.fillRect(box, Qt::white);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        const int cy = box.center().y(), cx = box.center().x();
        p.drawLine(box.left() + 2, cy, box.right() - 2, cy);
        if (g.IsCollapsed(row) != OutlineExpanded) p.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
        inner.setLeft(box.right() + 3);
    }

    const QImage picture = g.CellPicture(row, col);
    if (!picture.isNull()) {
        const PictureAlignment placing = g.CellPictureAlignment(row, col);
        const QRect target = placePicture(rect.adjusted(1, 1, -2, -2), picture.size(), placing);
        p.drawImage(target, picture);
        // A picture at a side takes its room from the text, which is laid out beside it.
        if (placing != PicAlignStretch && int(placing) / 3 == 0)
            inner.setLeft(target.right() + 1 + kTextPadding);
        if (placing != PicAlignStretch && int(placing) / 3 == 2)
            inner.setRight(target.left() - 1 - kTextPadding);
    }

    if (!fixed && g.ColDataType(col) == DataTypeBoolean) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
        opt.rect = QRect(0, 0, size, size);
        opt.rect.moveCenter(rect.center());
        opt.state =
            QStyle::State_Enabled | (g.ValueMatrix(row, col) != 0 ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
        return;
    }

    const QString& text = g.TextMatrix(row, col);
    if (text.isEmpty()) return;
    QFont font(g.CellFontName(row, col));
    font.setPointSizeF(g.CellFontSize(row, col) > 0 ? g.CellFontSize(row, col) : 8);
    font.setBold(g.CellFontBold(row, col));
    font.setItalic(g.CellFontItalic(row, col));
    p.setFont(font);
    p.setPen(fore);
    const Alignment a = g.CellAlignment(row, col);
    double number = 0;
    const bool numeric = a == AlignGeneral && vb::TryParseNumber(text, number);
    p.drawText(inner, int(qtAlignment(a, numeric)) | Qt::TextSingleLine, text);
}

void FlexGridView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (!m_grid || !m_grid->Redraw()) return;
    const Strip rows = rowStrip(), cols = colStrip();
    const int fh = rows.fixed.empty() ? 0 : rows.fixed.back().to;
    const int fw = cols.fixed.empty() ? 0 : cols.fixed.back().to;

    // scrolled cells first, then the frozen bands over them
    auto region = [&](const std::vector<Span>& rs, const std::vector<Span>& cs, const QRect& clip) {
        if (rs.empty() || cs.empty()) return;
        p.save();
        p.setClipRect(clip);
        std::vector<char> done(rs.size() * cs.size(), 0);
        for (std::size_t i = 0; i < rs.size(); ++i) {
            for (std::size_t j = 0; j < cs.size(); ++j) {
                if (done[i * cs.size() + j]) continue;
                const int row = rs[i].index, col = cs[j].index;
                const CellRange m = m_grid->MergedRange(row, col);
                // the merged range's visible part, painted once with the range's first cell
                std::size_t i2 = i, j2 = j;
                while (i2 + 1 < rs.size() && rs[i2 + 1].index <= m.row2)
                    ++i2;
                while (j2 + 1 < cs.size() && cs[j2 + 1].index <= m.col2)
                    ++j2;
                for (std::size_t a = i; a <= i2; ++a)
                    for (std::size_t b = j; b <= j2; ++b)
                        done[a * cs.size() + b] = 1;
                const QRect rect(QPoint(cs[j].from, rs[i].from), QPoint(cs[j2].to - 1, rs[i2].to - 1));
                paintCell(p, rect, m.row1, m.col1, isSelected(row, col));
                if (row == m_grid->Row() && col == m_grid->Col() && hasFocus() &&
                    m_grid->SelectionMode() == SelectionFree) {
                    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
                    p.drawRect(rect.adjusted(1, 1, -2, -2));
                }
            }
        }
        p.restore();
    };
    const QRect all = viewport()->rect();
    region(rows.scrolled, cols.scrolled, QRect(QPoint(fw, fh), all.bottomRight()));
    region(rows.fixed, cols.scrolled, QRect(QPoint(fw, 0), QPoint(all.right(), fh - 1)));
    region(rows.scrolled, cols.fixed, QRect(QPoint(0, fh), QPoint(fw - 1, all.bottom())));
    region(rows.fixed, cols.fixed, QRect(QPoint(0, 0), QPoint(fw - 1, fh - 1)));
}

// ---- mouse -----------------------------------------------------------------------

void FlexGridView::setMouseCell(const QPoint& pos) {
    int row = -1, col = -1;
    m_grid->HitTest(toTwipsX(pos.x()), toTwipsY(pos.y()), row, col);
    m_grid->SetMouseCell(row, col);
}

void FlexGridView::mousePressEvent(QMouseEvent* e) {
    if (!m_grid) return;
    if (m_editor && m_editor->isVisible()) closeEditor(true);
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    setMouseCell(pos);
    const int button = VbButtonMask(e->button());
    const int shift = VbShiftMask(e->modifiers());
    const double x = toTwipsX(pos.x()), y = toTwipsY(pos.y());
    m_releaseTaken = false;
    const QPointer<FlexGridView> self(this);
    if (m_grid->RaiseBeforeMouseDown(button, shift, x, y)) return;
    if (!self || !m_grid) return;
    setMouseCell(pos); // a drag meanwhile may have moved rows
    const int row = m_grid->MouseRow(), col = m_grid->MouseCol();
    FlexGrid& g = *m_grid;

    if (e->button() == Qt::LeftButton && row >= 0) {
        if (GlyphRect(row).contains(pos)) {
            g.SetIsCollapsed(row, g.IsCollapsed(row) == OutlineExpanded ? OutlineCollapsed : OutlineExpanded);
        } else if (row < g.FixedRows()) {
            if (g.ExplorerBar() == ExplorerSort && col >= 0) g.UserSort(col);
        } else if (col >= 0) {
            const bool extend = e->modifiers() & Qt::ShiftModifier;
            const bool toggle = e->modifiers() & Qt::ControlModifier;
            if (g.SelectionMode() == SelectionListBox) {
                if (toggle) {
                    g.SetIsSelected(row, !g.IsSelected(row));
                } else if (extend) {
                    g.SetIsSelected(-1, false);
                    for (int r = std::min(g.Row(), row); r <= std::max(g.Row(), row); ++r)
                        if (r >= g.FixedRows()) g.SetIsSelected(r, true);
                } else {
                    g.SetIsSelected(-1, false);
                    g.SetIsSelected(row, true);
                }
            }
            if (extend && g.Row() >= 0) {
                g.SetRowSel(row);
                g.SetColSel(col);
            } else if (!toggle || g.SelectionMode() != SelectionListBox) {
                g.Select(row, col);
            }
            if (g.ColDataType(col) == DataTypeBoolean && g.Editable() != EditNone) g.ToggleCheck(row, col);
            m_pressed = !m_releaseTaken;
        }
    }
    if (!self || !m_grid) return;
    m_grid->RaiseMouseDown(button, shift, x, y);
}

void FlexGridView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_grid) return;
    const QPoint pos = e->position().toPoint();
    setMouseCell(pos);
    const QPointer<FlexGridView> self(this);
    m_grid->RaiseMouseMove(VbButtonMask(e->buttons()), VbShiftMask(e->modifiers()), toTwipsX(pos.x()),
                           toTwipsY(pos.y()));
    if (!self || !m_grid) return; // a drag that the move started may have closed the window
    setMouseCell(pos);
    if (!m_pressed || !(e->buttons() & Qt::LeftButton)) return;
    FlexGrid& g = *m_grid;
    const int row = g.MouseRow(), col = g.MouseCol();
    if (row < g.FixedRows() || col < g.FixedCols()) return;
    if (g.SelectionMode() == SelectionListBox) {
        g.SetIsSelected(-1, false);
        for (int r = std::min(g.Row(), row); r <= std::max(g.Row(), row); ++r)
            g.SetIsSelected(r, true);
    }
    if (row != g.RowSel()) g.SetRowSel(row);
    if (col != g.ColSel()) g.SetColSel(col);
}

void FlexGridView::mouseReleaseEvent(QMouseEvent* e) {
    m_pressed = false;
    if (!m_grid) return;
    const QPoint pos = e->position().toPoint();
    setMouseCell(pos);
    m_grid->RaiseMouseUp(VbButtonMask(e->button()), VbShiftMask(e->modifiers()), toTwipsX(pos.x()),
                         toTwipsY(pos.y()));
}

void FlexGridView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!m_grid) return;
    setMouseCell(e->position().toPoint());
    const int row = m_grid->MouseRow(), col = m_grid->MouseCol();
    if (row >= 0 && col >= 0 && m_grid->ColDataType(col) != DataTypeBoolean) startEditor(row, col);
}

// ---- keyboard --------------------------------------------------------------------

bool FlexGridView::event(QEvent* e) {
    // a window shortcut on Ctrl+C must not take the key from the grid: the
    // program copies through its own key-down handler
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Copy) ||
            (k->key() == Qt::Key_C && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void FlexGridView::keyPressEvent(QKeyEvent* e) {
    if (!m_grid) return;
    int key = VbKeyCode(e->key());
    int shift = VbShiftMask(e->modifiers());
    if (key != 0 && m_grid->RaiseKeyDown(key, shift)) {
        e->accept();
        return;
    }
    if (!m_grid) return;
    FlexGrid& g = *m_grid;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        moveCursor(e->key(), e->modifiers() & Qt::ShiftModifier, ctrl);
        e->accept();
        return;
    case Qt::Key_A:
        if (ctrl) {
            selectAll();
            e->accept();
            return;
        }
        break;
    case Qt::Key_Space:
        if (g.Row() >= 0 && g.Col() >= 0 && g.ColDataType(g.Col()) == DataTypeBoolean)
            g.ToggleCheck(g.Row(), g.Col());
        e->accept();
        return;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (g.Row() >= 0 && g.Col() >= 0) startEditor(g.Row(), g.Col());
        e->accept();
        return;
    default:
        break;
    }
    // the program's keys (Ctrl+C among them) are its own business; typing starts an edit
    if (!ctrl && !e->text().isEmpty() && e->text().at(0).isPrint() && g.Row() >= 0 && g.Col() >= 0 &&
        g.ColDataType(g.Col()) != DataTypeBoolean) {
        startEditor(g.Row(), g.Col(), e->text());
    }
    e->accept();
}

void FlexGridView::keyReleaseEvent(QKeyEvent* e) {
    if (!m_grid || e->isAutoRepeat()) return;
    int key = VbKeyCode(e->key());
    int shift = VbShiftMask(e->modifiers());
    if (key != 0) m_grid->RaiseKeyUp(key, shift);
    e->accept();
}

void FlexGridView::moveCursor(int key, bool extend, bool ctrl) {
    FlexGrid& g = *m_grid;
    if (g.Rows() == 0 || g.Cols() == 0) return;
    ensureLayout();
    // With Ctrl only Home and End move, to the grid's first and last cell.
    if (ctrl && key != Qt::Key_Home && key != Qt::Key_End) return;
    int row = extend ? g.RowSel() : g.Row();
    int col = extend ? g.ColSel() : g.Col();
    auto step = [](const std::vector<int>& items, int from, int by) {
        if (items.empty()) return from;
        auto it = std::lower_bound(items.begin(), items.end(), from);
        int i = int(it - items.begin());
        if (it == items.end() || *it != from) i = by > 0 ? i - 1 : i;
        i = std::clamp(i + by, 0, int(items.size()) - 1);
        return items[std::size_t(i)];
    };
    const int page = std::max(1, verticalScrollBar()->pageStep());
    switch (key) {
    case Qt::Key_Up:
        row = step(m_scrollRows, row, -1);
        break;
    case Qt::Key_Down:
        row = step(m_scrollRows, row, 1);
        break;
    case Qt::Key_PageUp:
        row = step(m_scrollRows, row, -page);
        break;
    case Qt::Key_PageDown:
        row = step(m_scrollRows, row, page);
        break;
    case Qt::Key_Left:
        col = step(m_scrollCols, col, -1);
        break;
    case Qt::Key_Right:
        col = step(m_scrollCols, col, 1);
        break;
    case Qt::Key_Home:
        if (!m_scrollCols.empty()) col = m_scrollCols.front();
        if (ctrl && !m_scrollRows.empty()) row = m_scrollRows.front();
        break;
    case Qt::Key_End:
        if (!m_scrollCols.empty()) col = m_scrollCols.back();
        if (ctrl && !m_scrollRows.empty()) row = m_scrollRows.back();
        break;
    }
    if (row < 0 || col < 0) return;
    if (extend) {
        g.SetRowSel(row);
        g.SetColSel(col);
    } else {
        g.Select(row, col);
        if (g.SelectionMode() == SelectionListBox) {
            g.SetIsSelected(-1, false);
            g.SetIsSelected(row, true);
        }
    }
    ensureVisible(row, col);
}

void FlexGridView::selectAll() {
    FlexGrid& g = *m_grid;
    ensureLayout();
    if (m_scrollRows.empty() || m_scrollCols.empty()) return;
    if (g.SelectionMode() == SelectionListBox) {
        for (int row : m_scrollRows)
            g.SetIsSelected(row, true);
    }
    // The current cell stays where the selection begins, as after a drag from the top left.
    g.Select(m_scrollRows.front(), m_scrollCols.front(), m_scrollRows.back(), m_scrollCols.back());
    ensureVisible(m_scrollRows.front(), m_scrollCols.front());
}

void FlexGridView::ensureVisible(int row, int col) {
    ensureLayout();
    const Strip rows = rowStrip();
    const int height = viewport()->height();
    if (row >= m_grid->FixedRows()) {
        if (row < m_grid->TopRow()) {
            m_grid->SetTopRow(row);
        } else {
            bool shown = false;
            for (const Span& s : rows.scrolled)
                if (s.index == row) shown = s.to <= height || s.from == rows.scrolled.front().from;
            if (!shown) {
                // scroll so that the row is the last one in full
                int used = 0, top = row;
                for (auto it = std::lower_bound(m_scrollRows.rbegin(), m_scrollRows.rend(), row,
                                                std::greater<int>());
                     it != m_scrollRows.rend(); ++it) {
                    used += toPixelsY(m_grid->RowHeight(*it));
                    if (used > height - fixedHeight()) break;
                    top = *it;
                }
                m_grid->SetTopRow(top);
            }
        }
    }
    if (col >= m_grid->FixedCols()) {
        if (col < m_grid->LeftCol()) {
            m_grid->SetLeftCol(col);
        } else {
            const Strip cols = colStrip();
            bool shown = false;
            for (const Span& s : cols.scrolled)
                if (s.index == col)
                    shown = s.to <= viewport()->width() || s.from == cols.scrolled.front().from;
            if (!shown) m_grid->SetLeftCol(col);
        }
    }
}

void FlexGridView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    if (m_grid) m_grid->RaiseGotFocus();
    viewport()->update();
}

// ---- cell editor -----------------------------------------------------------------

void FlexGridView::startEditor(int row, int col, const QString& firstText) {
    if (!m_grid->StartEdit(row, col)) return;
    ensureVisible(row, col);
    if (!m_editor) {
        m_editor = new QLineEdit(viewport());
        m_editor->setFrame(false);
        m_editor->installEventFilter(this);
    }
    m_editor->setGeometry(CellRect(row, col));
    m_editor->setText(m_grid->EditText());
    if (!firstText.isEmpty()) {
        int key = firstText.at(0).unicode();
        if (!m_grid->RaiseKeyPressEdit(key)) m_editor->setText(QString(QChar(char16_t(key))));
    }
    m_editor->show();
    m_editor->setFocus();
}

void FlexGridView::closeEditor(bool accept) {
    if (!m_editor || !m_editor->isVisible()) return;
    if (m_grid && m_grid->IsEditing()) {
        m_grid->SetEditText(m_editor->text());
        if (accept && !m_grid->FinishEdit(true)) return; // refused: the editor stays
        if (!accept) m_grid->CancelEdit();
    }
    m_editor->hide();
    setFocus();
}

bool FlexGridView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_editor) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            int key = 0;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                key = 13;
            else if (k->key() == Qt::Key_Escape)
                key = 27;
            else if (!k->text().isEmpty())
                key = k->text().at(0).unicode();
            if (key != 0 && m_grid && m_grid->RaiseKeyPressEdit(key)) return true;
            if (key == 13) {
                closeEditor(true);
                return true;
            }
            if (key == 27) {
                closeEditor(false);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            if (m_editor->isVisible()) closeEditor(true);
            if (m_editor->isVisible()) closeEditor(false);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

// ---- drag and drop ---------------------------------------------------------------

QMimeData* FlexGridView::CreateDragMimeData() const {
    auto* mime = new QMimeData;
    if (!m_grid) return mime;
    const std::vector<int> rows = m_grid->DraggedRows();
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << qint64(QCoreApplication::applicationPid()) << quintptr(m_grid.data()) << quint32(rows.size());
    QString text;
    for (int r : rows) {
        out << qint32(r);
        if (!text.isEmpty()) text += QChar(u'\r');
        text += m_grid->ClipRange(r, 0, r, m_grid->Cols() - 1);
    }
    mime->setData(MimeType(), payload);
    mime->setText(text);
    return mime;
}

// Rows travel between the grids of this program only (the drop handlers use
// the source grid's selection, not the data), so the drag runs its own loop:
// it works the same on every platform, the headless one included. Drops made
// with QDrag from elsewhere still arrive through dropEvent.
void FlexGridView::StartDrag() {
    if (!m_grid) return;
    m_pressed = false;
    std::unique_ptr<QMimeData> mime(CreateDragMimeData());
    QEventLoop loop;
    QPointer<FlexGridView> over;
    QPoint overPos;
    Qt::KeyboardModifiers modifiers;
    bool dropped = false;
    auto viewAt = [](const QPoint& global) -> FlexGridView* {
        QWidget* w = QApplication::widgetAt(global);
        while (w && !qobject_cast<FlexGridView*>(w))
            w = w->parentWidget();
        auto* view = qobject_cast<FlexGridView*>(w);
        return (view && view->m_grid && view->m_grid->OLEDropMode() != DropNone) ? view : nullptr;
    };
    struct Filter : QObject {
        std::function<bool(QEvent*)> handle;
        bool eventFilter(QObject*, QEvent* e) override { return handle(e); }
    } filter;
    filter.handle = [&](QEvent* e) {
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint global = m->globalPosition().toPoint();
            over = viewAt(global);
            if (over) {
                overPos = over->viewport()->mapFromGlobal(global);
                over->setMouseCell(overPos);
            }
            QGuiApplication::changeOverrideCursor(over ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
            if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
                dropped = bool(over);
                modifiers = m->modifiers();
                loop.quit();
            }
            return true;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) loop.quit();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
            return true;
        case QEvent::ApplicationDeactivate:
            loop.quit();
            return false;
        default:
            return false;
        }
    };
    const QPointer<FlexGridView> self(this);
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    qApp->installEventFilter(&filter);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&filter);
    QGuiApplication::restoreOverrideCursor();
    if (!self) return;
    m_releaseTaken = true; // the drag ended with the button's release
    if (dropped && over) over->dropAt(overPos, mime.get(), Qt::LeftButton, modifiers);
}

// Only rows of a grid travel in drags: anything else (a text or a file from
// another program) is not offered to the grid at all.
void FlexGridView::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_grid || m_grid->OLEDropMode() == DropNone || !e->mimeData()->hasFormat(MimeType())) {
        e->ignore();
        return;
    }
    setMouseCell(e->position().toPoint());
    e->acceptProposedAction();
}

void FlexGridView::dragMoveEvent(QDragMoveEvent* e) {
    if (!m_grid || m_grid->OLEDropMode() == DropNone || !e->mimeData()->hasFormat(MimeType())) {
        e->ignore();
        return;
    }
    setMouseCell(e->position().toPoint());
    e->acceptProposedAction();
}

void FlexGridView::dropEvent(QDropEvent* e) {
    if (!m_grid || m_grid->OLEDropMode() == DropNone || !e->mimeData()->hasFormat(MimeType())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    dropAt(e->position().toPoint(), e->mimeData(), e->buttons(), e->modifiers());
}

void FlexGridView::dropAt(const QPoint& pos, const QMimeData* mime, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers mods) {
    setMouseCell(pos);
    DropInfo drop;
    drop.row = m_grid->MouseRow();
    drop.col = m_grid->MouseCol();
    drop.x = toTwipsX(pos.x());
    drop.y = toTwipsY(pos.y());
    drop.button = buttons ? VbButtonMask(buttons) : ButtonLeft;
    drop.shift = VbShiftMask(mods);
    if (mime) {
        drop.text = mime->text();
        QByteArray payload = mime->data(MimeType());
        QDataStream in(&payload, QIODevice::ReadOnly);
        qint64 pid = 0;
        quintptr address = 0;
        quint32 count = 0;
        in >> pid >> address >> count;
        if (in.status() == QDataStream::Ok && pid == QCoreApplication::applicationPid()) {
            // only a grid that is alive in this process counts as the source
            for (const FlexGrid* g : liveGrids())
                if (quintptr(g) == address) drop.source = const_cast<FlexGrid*>(g);
            for (quint32 k = 0; k < count && in.status() == QDataStream::Ok && k < 1000000; ++k) {
                qint32 r = -1;
                in >> r;
                if (in.status() == QDataStream::Ok) drop.rows.push_back(r);
            }
        }
    }
    m_grid->RaiseOLEDragDrop(drop);
}

// ---- drag detection ----------------------------------------------------------------

bool FlexGridView::TrackMouseDrag(int thresholdPixels) {
    QEventLoop loop;
    bool dragging = false, haveReference = false;
    QPoint reference;
    struct Filter : QObject {
        std::function<bool(QEvent*)> handle;
        bool eventFilter(QObject*, QEvent* e) override { return handle(e); }
    } filter;
    filter.handle = [&](QEvent* e) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            const QPoint pos =
                viewport()->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            if (!haveReference) {
                // the first move after the press sets the reference point
                reference = pos;
                haveReference = true;
            } else if ((pos - reference).manhattanLength() > thresholdPixels) {
                dragging = true;
                loop.quit();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                dragging = false;
                loop.quit();
            }
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
            return true; // input while the button is held is dropped
        case QEvent::ApplicationDeactivate:
            loop.quit();
            return false;
        default:
            return false;
        }
    };
    qApp->installEventFilter(&filter);
    const bool grab = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (grab) viewport()->grabMouse();
    const QPointer<FlexGridView> self(this);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&filter);
    if (!self) return false;
    if (grab) viewport()->releaseMouse();
    m_releaseTaken = !dragging;
    return dragging;
}

} // namespace flexgrid
