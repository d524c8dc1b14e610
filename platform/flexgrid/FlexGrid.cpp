#include "platform/flexgrid/FlexGrid.h"

#include "platform/flexgrid/FlexGridData.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"
#include "platform/winui/Twips.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <unistd.h>

namespace flexgrid {

namespace {

// Room left and right of a cell's text, twips.
constexpr int kCellPadding = 60;
// AutoSize measures every row of a grid of this many rows at the most; of a
// larger one about kAutoSizeSample rows spread over it and up to
// kAutoSizeLongRows rows of the longest texts.
constexpr int kAutoSizeAllRows = 5000;
constexpr int kAutoSizeSample = 2000;
constexpr int kAutoSizeLongRows = 500;
// Width of a check box, twips.
constexpr int kCheckWidth = 240;

TextMeasure& defaultMeasure() {
    static TextMeasure measure;
    return measure;
}

} // namespace

FlexGrid::FlexGrid(QObject* parent) : QObject(parent) {}

FlexGrid::~FlexGrid() = default;

void FlexGrid::checkRow(int row) const {
    if (row < 0 || row >= Rows()) vb::Raise(ErrInvalidIndex, QStringLiteral("Invalid row or column index"));
}

void FlexGrid::checkCol(int col) const {
    if (col < 0 || col >= Cols()) vb::Raise(ErrInvalidIndex, QStringLiteral("Invalid row or column index"));
}

std::unique_ptr<FlexGrid::RowStore> FlexGrid::newRow() const {
    return std::make_unique<RowStore>();
}

// ---- change notification ---------------------------------------------------------

void FlexGrid::contentsTouched(int row1, int col1, int row2, int col2) {
    ++m_editGen;
    if (m_redraw)
        emit contentsChanged(row1, col1, row2, col2);
    else
        m_pendingStructure = true;
}

void FlexGrid::structureTouched() {
    ++m_structureGen;
    ++m_editGen;
    if (m_redraw)
        emit structureChanged();
    else
        m_pendingStructure = true;
}

void FlexGrid::viewTouched() {
    if (m_redraw)
        emit viewChanged();
    else
        m_pendingStructure = true;
}

void FlexGrid::SetRedraw(bool on) {
    m_redraw = on;
    if (on) dropSubtotalCache();
    if (on && m_pendingStructure) {
        m_pendingStructure = false;
        ++m_structureGen;
        emit structureChanged();
    }
}

// ---- size ------------------------------------------------------------------------

namespace {

std::int64_t g_memoryLimit = 0;

// What the system can still give: MemAvailable of /proc/meminfo, else the free pages.
std::int64_t FreeMemory() {
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    return pages > 0 ? std::int64_t(pages) * sysconf(_SC_PAGESIZE) : std::numeric_limits<std::int64_t>::max();
}

} // namespace

void FlexGrid::SetMemoryLimit(std::int64_t bytes) {
    g_memoryLimit = bytes;
}

void FlexGrid::checkShape(int rows, int cols) const {
    // A row takes its store; once it holds a text, a text slot per column, and most
    // cells of a report grid hold one.
    const double cells = double(rows) * double(cols);
    const double bytes = double(rows) * double(sizeof(RowStore) + 32) + cells * double(sizeof(QString) + 8);
    if (bytes < 64.0 * 1024 * 1024) return; // small grids need no look at the system
    const std::int64_t limit = g_memoryLimit > 0 ? g_memoryLimit : FreeMemory();
    if (bytes <= double(limit)) return;
    auto number = [](double n) { return vb::Format(n, QStringLiteral("#,##0")); };
    vb::Raise(
        7, QStringLiteral("Out of memory: a grid of %1 rows and %2 columns needs about %3 MB, more than the "
                          "%4 MB this computer has free.")
               .arg(number(rows), number(cols), number(std::floor(bytes / (1024 * 1024))),
                    number(std::floor(double(limit) / (1024 * 1024)))));
}

void FlexGrid::SetRows(int rows) {
    if (rows < 0) vb::Raise(ErrInvalidIndex, QStringLiteral("Invalid row or column index"));
    if (rows == Rows()) return;
    if (rows > Rows()) checkShape(rows, Cols());
    if (rows < Rows()) {
        m_rows.resize(std::size_t(rows));
    } else {
        m_rows.reserve(std::size_t(rows));
        while (Rows() < rows)
            m_rows.push_back(newRow());
    }
    if (m_fixedRows > rows) m_fixedRows = rows;
    if (m_editRow >= rows) CancelEdit();
    clampCursor();
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::SetCols(int cols) {
    if (cols < 0) vb::Raise(ErrInvalidIndex, QStringLiteral("Invalid row or column index"));
    if (cols == Cols()) return;
    if (cols > Cols()) checkShape(Rows(), cols);
    if (cols < Cols()) {
        m_cols.resize(std::size_t(cols));
    } else {
        m_cols.reserve(std::size_t(cols));
        while (Cols() < cols) {
            ColInfo info;
            info.slot = m_slotCount++;
            m_cols.push_back(std::move(info));
        }
    }
    if (m_fixedCols > cols) m_fixedCols = cols;
    if (m_editCol >= cols) CancelEdit();
    compactSlots();
    clampCursor();
    structureTouched();
}

void FlexGrid::SetFixedRows(int rows) {
    if (rows < 0) vb::Raise(ErrInvalidIndex, QStringLiteral("Invalid row or column index"));
    if (rows > Rows()) SetRows(rows);
    m_fixedRows = rows;
    clampCursor();
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::SetFixedCols(int cols) {
    if (cols < 0) vb::Raise(ErrInvalidIndex, QStringLiteral("Invalid row or column index"));
    if (cols > Cols()) SetCols(cols);
    m_fixedCols = cols;
    clampCursor();
    structureTouched();
}

// Columns live in slots; removing or moving a column only edits the slot map.
// Once the dead slots outnumber the live ones the rows are rewritten once.
void FlexGrid::compactSlots() {
    const int live = Cols();
    if (m_slotCount - live <= std::max(16, live)) return;
    std::vector<int> newSlot(std::size_t(m_slotCount), -1);
    for (int c = 0; c < live; ++c)
        newSlot[std::size_t(m_cols[std::size_t(c)].slot)] = c;
    for (auto& row : m_rows) {
        if (!row->texts.empty()) {
            std::vector<QString> texts(static_cast<std::size_t>(live));
            bool any = false;
            for (std::size_t s = 0; s < row->texts.size(); ++s) {
                const int to = newSlot[s];
                if (to >= 0 && !row->texts[s].isEmpty())
                    texts[std::size_t(to)] = std::move(row->texts[s]), any = true;
            }
            if (any)
                row->texts = std::move(texts);
            else
                row->texts.clear();
        }
        if (!row->fmts.empty()) {
            std::vector<RowStore::SlotFmt> fmts;
            for (auto& f : row->fmts) {
                const int to = newSlot[std::size_t(f.slot)];
                if (to >= 0) fmts.push_back({to, std::move(f.fmt)});
            }
            std::sort(fmts.begin(), fmts.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
            row->fmts = std::move(fmts);
        }
    }
    for (int c = 0; c < live; ++c)
        m_cols[std::size_t(c)].slot = c;
    m_slotCount = live;
}

// ---- current cell and selection ----------------------------------------------------

void FlexGrid::clampCursor() {
    auto clamp = [](int v, int n, int preferred) {
        if (n == 0) return -1;
        if (v < 0) return std::min(preferred, n - 1);
        return std::min(v, n - 1);
    };
    m_row = clamp(m_row, Rows(), m_fixedRows);
    m_rowSel = clamp(m_rowSel, Rows(), m_row);
    m_col = clamp(m_col, Cols(), m_fixedCols);
    m_colSel = clamp(m_colSel, Cols(), m_col);
    if (m_mouseRow >= Rows()) m_mouseRow = -1;
    if (m_mouseCol >= Cols()) m_mouseCol = -1;
    m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, Rows() - 1));
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, Cols() - 1));
}

void FlexGrid::SetRow(int row) {
    checkRow(row);
    m_row = m_rowSel = row;
    viewTouched();
}

void FlexGrid::SetCol(int col) {
    checkCol(col);
    m_col = m_colSel = col;
    viewTouched();
}

void FlexGrid::SetRowSel(int row) {
    checkRow(row);
    m_rowSel = row;
    viewTouched();
}

void FlexGrid::SetColSel(int col) {
    checkCol(col);
    m_colSel = col;
    viewTouched();
}

void FlexGrid::Select(int row1, int col1, int row2, int col2) {
    if (row2 < 0) row2 = row1;
    if (col2 < 0) col2 = col1;
    checkCell(row1, col1);
    checkCell(row2, col2);
    m_row = row1;
    m_col = col1;
    m_rowSel = row2;
    m_colSel = col2;
    viewTouched();
}

CellRange FlexGrid::Selection() const {
    return {std::min(m_row, m_rowSel), std::min(m_col, m_colSel), std::max(m_row, m_rowSel),
            std::max(m_col, m_colSel)};
}

bool FlexGrid::IsSelected(int row) const {
    checkRow(row);
    return rowData(row).selected;
}

void FlexGrid::SetIsSelected(int row, bool selected) {
    if (row == -1) {
        for (auto& r : m_rows)
            r->selected = selected;
    } else {
        checkRow(row);
        rowData(row).selected = selected;
    }
    viewTouched();
}

int FlexGrid::SelectedRows() const {
    int n = 0;
    for (const auto& r : m_rows)
        n += r->selected ? 1 : 0;
    return n;
}

int FlexGrid::SelectedRow(int index) const {
    if (index < 0) return -1;
    for (int r = 0; r < Rows(); ++r)
        if (rowData(r).selected && index-- == 0) return r;
    return -1;
}

std::vector<int> FlexGrid::DraggedRows() const {
    std::vector<int> rows;
    if (m_selectionMode == SelectionListBox) {
        for (int r = 0; r < Rows(); ++r)
            if (rowData(r).selected) rows.push_back(r);
    } else if (m_row >= 0) {
        for (int r = std::min(m_row, m_rowSel); r <= std::max(m_row, m_rowSel); ++r)
            rows.push_back(r);
    }
    return rows;
}

void FlexGrid::SetMouseCell(int row, int col) {
    m_mouseRow = (row >= 0 && row < Rows()) ? row : -1;
    m_mouseCol = (col >= 0 && col < Cols()) ? col : -1;
}

void FlexGrid::SetTopRow(int row) {
    const int top = std::clamp(row, m_fixedRows, std::max(m_fixedRows, Rows() - 1));
    if (top == m_topRow) return;
    m_topRow = top;
    viewTouched();
}

void FlexGrid::SetLeftCol(int col) {
    const int left = std::clamp(col, m_fixedCols, std::max(m_fixedCols, Cols() - 1));
    if (left == m_leftCol) return;
    m_leftCol = left;
    viewTouched();
}

// ---- cells -------------------------------------------------------------------------

const QString& FlexGrid::TextMatrix(int row, int col) const {
    checkCell(row, col);
    return rowData(row).text(slotOf(col));
}

void FlexGrid::SetTextMatrix(int row, int col, const QString& text) {
    checkCell(row, col);
    RowStore& d = rowData(row);
    const auto slot = std::size_t(slotOf(col));
    if (slot >= d.texts.size()) {
        if (text.isEmpty()) return;
        d.texts.resize(std::size_t(m_slotCount));
    }
    d.texts[slot] = text;
    contentsTouched(row, col, row, col);
}

void FlexGrid::FillColumns(int row1, int row2, const std::vector<int>& cols,
                           const std::function<const QString&(int row, int col)>& text) {
    if (cols.empty() || row2 < row1) return;
    checkRow(row1);
    checkRow(row2);
    for (int c : cols)
        checkCol(c);
    // Every row's slots exist before the threads write into them, each its own cells.
    for (int r = row1; r <= row2; ++r) {
        RowStore& d = rowData(r);
        if (d.texts.size() < std::size_t(m_slotCount)) d.texts.resize(std::size_t(m_slotCount));
    }
    const std::size_t workers =
        std::min<std::size_t>({cols.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::exception_ptr> failures(workers);
    auto work = [&](std::size_t w) {
        try {
            for (std::size_t k = w; k < cols.size(); k += workers) {
                const int col = cols[k];
                const auto slot = std::size_t(slotOf(col));
                for (int r = row1; r <= row2; ++r)
                    m_rows[std::size_t(r)]->texts[slot] = text(r, col);
            }
        } catch (...) {
            failures[w] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(work, w);
    work(0);
    for (std::thread& t : threads)
        t.join();
    contentsTouched(row1, cols.front(), row2, cols.back());
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

double FlexGrid::ValueMatrix(int row, int col) const {
    const QString& text = TextMatrix(row, col);
    if (text.isEmpty()) return 0;
    double v = 0;
    if (vb::TryParseNumber(text, v) || vb::ReadNonFinite(text, v)) return v;
    const QString t = text.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return -1;
    return 0;
}

const FlexGrid::CellFmt* FlexGrid::findFmt(int row, int col) const {
    const RowStore& d = rowData(row);
    if (d.fmts.empty()) return nullptr;
    const int slot = slotOf(col);
    auto it = std::lower_bound(d.fmts.begin(), d.fmts.end(), slot,
                               [](const RowStore::SlotFmt& f, int s) { return f.slot < s; });
    return (it != d.fmts.end() && it->slot == slot) ? &it->fmt : nullptr;
}

FlexGrid::CellFmt& FlexGrid::fmtFor(int row, int col) {
    RowStore& d = rowData(row);
    const int slot = slotOf(col);
    auto it = std::lower_bound(d.fmts.begin(), d.fmts.end(), slot,
                               [](const RowStore::SlotFmt& f, int s) { return f.slot < s; });
    if (it == d.fmts.end() || it->slot != slot) it = d.fmts.insert(it, RowStore::SlotFmt{slot, CellFmt{}});
    return it->fmt;
}

void FlexGrid::dropFmt(int row, int col, std::uint32_t flags) {
    RowStore& d = rowData(row);
    if (d.fmts.empty()) return;
    const int slot = slotOf(col);
    auto it = std::lower_bound(d.fmts.begin(), d.fmts.end(), slot,
                               [](const RowStore::SlotFmt& f, int s) { return f.slot < s; });
    if (it == d.fmts.end() || it->slot != slot) return;
    CellFmt& f = it->fmt;
    f.flags &= ~flags;
    if (flags & CellFmt::HasPicture) f.picture = QImage();
    if (flags & CellFmt::HasData) f.data = QVariant();
    if (flags & CellFmt::HasFontName) f.fontName.clear();
    if (f.flags == 0) d.fmts.erase(it);
}

std::uint32_t FlexGrid::CellForeColor(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasFore)) return f->fore;
    const RowStore& d = rowData(row);
    if (d.extra && (d.extra->style.flags & CellFmt::HasFore)) return d.extra->style.fore;
    return (row < m_fixedRows || col < m_fixedCols) ? m_foreColorFixed : m_foreColor;
}

std::uint32_t FlexGrid::CellBackColor(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasBack)) return f->back;
    const RowStore& d = rowData(row);
    if (d.extra && (d.extra->style.flags & CellFmt::HasBack)) return d.extra->style.back;
    return (row < m_fixedRows || col < m_fixedCols) ? m_backColorFixed : m_backColor;
}

QString FlexGrid::CellFontName(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasFontName)) return f->fontName;
    const RowStore& d = rowData(row);
    if (d.extra && (d.extra->style.flags & CellFmt::HasFontName)) return d.extra->style.fontName;
    return m_fontName;
}

double FlexGrid::CellFontSize(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasFontSize)) return f->fontSize;
    const RowStore& d = rowData(row);
    if (d.extra && (d.extra->style.flags & CellFmt::HasFontSize)) return d.extra->style.fontSize;
    return m_fontSize;
}

bool FlexGrid::CellFontBold(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasBold)) return f->bold;
    const RowStore& d = rowData(row);
    if (d.extra && (d.extra->style.flags & CellFmt::HasBold)) return d.extra->style.bold;
    return m_fontBold;
}

bool FlexGrid::CellFontItalic(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasItalic)) return f->italic;
    const RowStore& d = rowData(row);
    if (d.extra && (d.extra->style.flags & CellFmt::HasItalic)) return d.extra->style.italic;
    return false;
}

Alignment FlexGrid::CellAlignment(int row, int col) const {
    checkCell(row, col);
    if (const CellFmt* f = findFmt(row, col); f && (f->flags & CellFmt::HasAlign))
        return Alignment(f->alignment);
    return m_cols[std::size_t(col)].alignment;
}

QImage FlexGrid::CellPicture(int row, int col) const {
    checkCell(row, col);
    const CellFmt* f = findFmt(row, col);
    return (f && (f->flags & CellFmt::HasPicture)) ? f->picture : QImage();
}

PictureAlignment FlexGrid::CellPictureAlignment(int row, int col) const {
    checkCell(row, col);
    const CellFmt* f = findFmt(row, col);
    return (f && (f->flags & CellFmt::HasPicAlign)) ? PictureAlignment(f->picAlignment) : PicAlignLeftTop;
}

void FlexGrid::SetCellPicture(int row, int col, const QImage& picture, PictureAlignment alignment) {
    checkCell(row, col);
    setCellValue(row, col, cpPicture, picture.isNull() ? QVariant() : QVariant(picture));
    setCellValue(row, col, cpPictureAlignment, int(alignment));
    contentsTouched(row, col, row, col);
}

QVariant FlexGrid::CellData(int row, int col) const {
    checkCell(row, col);
    const CellFmt* f = findFmt(row, col);
    return (f && (f->flags & CellFmt::HasData)) ? f->data : QVariant();
}

void FlexGrid::SetCellData(int row, int col, const QVariant& data) {
    checkCell(row, col);
    setCellValue(row, col, cpData, data);
}

CellRange FlexGrid::resolveRange(int row1, int col1, int row2, int col2, bool forSetting) const {
    if (row1 < 0 && col1 < 0 && row2 < 0 && col2 < 0 && forSetting && m_fillStyle == FillRepeat)
        return Selection();
    if (row1 < 0) row1 = m_row;
    if (col1 < 0) col1 = m_col;
    if (row2 < 0) row2 = row1;
    if (col2 < 0) col2 = col1;
    checkCell(row1, col1);
    checkCell(row2, col2);
    return {std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2)};
}

QVariant FlexGrid::Cell(CellProperty property, int row1, int col1, int row2, int col2) const {
    const CellRange r = resolveRange(row1, col1, row2, col2, false);
    const int row = (row1 < 0) ? m_row : row1;
    const int col = (col1 < 0) ? m_col : col1;
    switch (property) {
    case cpText:
        if (r.row1 == r.row2 && r.col1 == r.col2) return TextMatrix(row, col);
        return ClipRange(r.row1, r.col1, r.row2, r.col2);
    case cpValue:
        return ValueMatrix(row, col);
    case cpAlignment:
        return int(CellAlignment(row, col));
    case cpPicture: {
        QImage picture = CellPicture(row, col);
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case cpPictureAlignment:
        return int(CellPictureAlignment(row, col));
    case cpData:
        return CellData(row, col);
    case cpBackColor:
        return CellBackColor(row, col);
    case cpForeColor:
        return CellForeColor(row, col);
    case cpFontName:
        return CellFontName(row, col);
    case cpFontSize:
        return CellFontSize(row, col);
    case cpFontBold:
        return CellFontBold(row, col);
    case cpFontItalic:
        return CellFontItalic(row, col);
    case cpLeft:
        return CellLeft(row, col);
    case cpTop:
        return CellTop(row, col);
    case cpWidth:
        return CellWidth(row, col);
    case cpHeight:
        return CellHeight(row, col);
    }
    vb::Raise(vb::err::InvalidProcedureCall);
}

void FlexGrid::setCellValue(int row, int col, CellProperty property, const QVariant& value) {
    const bool remove = !value.isValid() || value.isNull();
    auto set = [&](std::uint32_t flag, auto apply) {
        if (remove) {
            dropFmt(row, col, flag);
        } else {
            CellFmt& f = fmtFor(row, col);
            f.flags |= flag;
            apply(f);
        }
    };
    switch (property) {
    case cpText:
        SetTextMatrix(row, col, value.toString());
        return;
    case cpAlignment:
        set(CellFmt::HasAlign,
            [&](CellFmt& f) { f.alignment = std::int8_t(std::clamp(value.toInt(), 0, 9)); });
        return;
    case cpPicture: {
        QImage picture = value.value<QImage>();
        if (picture.isNull())
            dropFmt(row, col, CellFmt::HasPicture);
        else
            set(CellFmt::HasPicture, [&](CellFmt& f) { f.picture = picture; });
        return;
    }
    case cpPictureAlignment:
        set(CellFmt::HasPicAlign,
            [&](CellFmt& f) { f.picAlignment = std::int8_t(std::clamp(value.toInt(), 0, 9)); });
        return;
    case cpData:
        set(CellFmt::HasData, [&](CellFmt& f) { f.data = value; });
        return;
    case cpBackColor:
        set(CellFmt::HasBack, [&](CellFmt& f) { f.back = std::uint32_t(value.toLongLong()) & 0xFFFFFFu; });
        return;
    case cpForeColor:
        set(CellFmt::HasFore, [&](CellFmt& f) { f.fore = std::uint32_t(value.toLongLong()) & 0xFFFFFFu; });
        return;
    case cpFontName:
        set(CellFmt::HasFontName, [&](CellFmt& f) { f.fontName = value.toString(); });
        return;
    case cpFontSize:
        set(CellFmt::HasFontSize, [&](CellFmt& f) { f.fontSize = float(value.toDouble()); });
        return;
    case cpFontBold:
        set(CellFmt::HasBold, [&](CellFmt& f) { f.bold = value.toBool(); });
        return;
    case cpFontItalic:
        set(CellFmt::HasItalic, [&](CellFmt& f) { f.italic = value.toBool(); });
        return;
    case cpValue:
    case cpLeft:
    case cpTop:
    case cpWidth:
    case cpHeight:
        break;
    }
    vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("This cell property is read only"));
}

void FlexGrid::SetCell(CellProperty property, const QVariant& value, int row1, int col1, int row2, int col2) {
    const CellRange r = resolveRange(row1, col1, row2, col2, true);
    const bool redraw = m_redraw;
    m_redraw = false; // one notification for the block
    try {
        for (int row = r.row1; row <= r.row2; ++row)
            for (int col = r.col1; col <= r.col2; ++col)
                setCellValue(row, col, property, value);
    } catch (...) {
        m_redraw = redraw;
        throw;
    }
    m_redraw = redraw;
    contentsTouched(r.row1, r.col1, r.row2, r.col2);
}

// ---- geometry --------------------------------------------------------------------

namespace {
int colSpan(const FlexGrid& g, int col) {
    return g.ColHidden(col) ? 0 : g.ColWidth(col);
}
int rowSpan(const FlexGrid& g, int row) {
    return g.RowHidden(row) ? 0 : g.RowHeight(row);
}

// Left edge of an index in a fixed + scrolled strip of `count` items.
template <typename Span> double stripStart(int index, int fixed, int first, Span span) {
    double fixedSize = 0;
    for (int k = 0; k < fixed; ++k)
        fixedSize += span(k);
    if (index < fixed) {
        double x = 0;
        for (int k = 0; k < index; ++k)
            x += span(k);
        return x;
    }
    first = std::max(first, fixed);
    double x = fixedSize;
    if (index >= first) {
        for (int k = first; k < index; ++k)
            x += span(k);
    } else {
        for (int k = index; k < first; ++k)
            x -= span(k);
    }
    return x;
}

template <typename Span> int stripHit(double pos, int count, int fixed, int first, Span span) {
    if (pos < 0) return -1;
    double acc = 0;
    for (int k = 0; k < std::min(fixed, count); ++k) {
        const int s = span(k);
        if (s > 0 && pos < acc + s) return k;
        acc += s;
    }
    for (int k = std::max(first, fixed); k < count; ++k) {
        const int s = span(k);
        if (s > 0 && pos < acc + s) return k;
        acc += s;
    }
    return -1;
}
} // namespace

double FlexGrid::CellLeft(int row, int col) const {
    const CellRange r = MergedRange(row, col);
    return stripStart(r.col1, m_fixedCols, m_leftCol, [this](int c) { return colSpan(*this, c); });
}

double FlexGrid::CellTop(int row, int col) const {
    const CellRange r = MergedRange(row, col);
    return stripStart(r.row1, m_fixedRows, m_topRow, [this](int k) { return rowSpan(*this, k); });
}

double FlexGrid::CellWidth(int row, int col) const {
    const CellRange r = MergedRange(row, col);
    double w = 0;
    for (int c = r.col1; c <= r.col2; ++c)
        w += colSpan(*this, c);
    return w;
}

double FlexGrid::CellHeight(int row, int col) const {
    const CellRange r = MergedRange(row, col);
    double h = 0;
    for (int k = r.row1; k <= r.row2; ++k)
        h += rowSpan(*this, k);
    return h;
}

bool FlexGrid::HitTest(double x, double y, int& row, int& col) const {
    row = stripHit(y, Rows(), m_fixedRows, m_topRow, [this](int k) { return rowSpan(*this, k); });
    col = stripHit(x, Cols(), m_fixedCols, m_leftCol, [this](int c) { return colSpan(*this, c); });
    if (row < 0 || col < 0) {
        row = col = -1;
        return false;
    }
    return true;
}

// ---- clip ------------------------------------------------------------------------

QString FlexGrid::ClipRange(int row1, int col1, int row2, int col2) const {
    checkCell(row1, col1);
    checkCell(row2, col2);
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    QString out;
    for (int r = row1; r <= row2; ++r) {
        if (r > row1) out += QChar(u'\r');
        const RowStore& d = rowData(r);
        for (int c = col1; c <= col2; ++c) {
            if (c > col1) out += QChar(u'\t');
            out += d.text(slotOf(c));
        }
    }
    return out;
}

QString FlexGrid::Clip() const {
    if (m_row < 0 || m_col < 0) return {};
    const CellRange r = Selection();
    return ClipRange(r.row1, r.col1, r.row2, r.col2);
}

// ---- grid look -------------------------------------------------------------------

void FlexGrid::SetFontName(const QString& name) {
    m_fontName = name;
    structureTouched();
}

void FlexGrid::SetFontSize(double points) {
    m_fontSize = points;
    structureTouched();
}

void FlexGrid::SetFontBold(bool bold) {
    m_fontBold = bold;
    structureTouched();
}

void FlexGrid::SetBackColor(std::uint32_t bgr) {
    m_backColor = bgr & 0xFFFFFFu;
    structureTouched();
}

void FlexGrid::SetForeColor(std::uint32_t bgr) {
    m_foreColor = bgr & 0xFFFFFFu;
    structureTouched();
}

void FlexGrid::SetBackColorFixed(std::uint32_t bgr) {
    m_backColorFixed = bgr & 0xFFFFFFu;
    structureTouched();
}

void FlexGrid::SetForeColorFixed(std::uint32_t bgr) {
    m_foreColorFixed = bgr & 0xFFFFFFu;
    structureTouched();
}

// ---- columns ---------------------------------------------------------------------

Alignment FlexGrid::ColAlignment(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].alignment;
}

void FlexGrid::SetColAlignment(int col, Alignment alignment) {
    checkCol(col);
    m_cols[std::size_t(col)].alignment = Alignment(std::clamp(int(alignment), 0, 9));
    structureTouched();
}

int FlexGrid::ColWidth(int col) const {
    checkCol(col);
    const int w = m_cols[std::size_t(col)].width;
    return w < 0 ? kDefaultColWidth : w;
}

void FlexGrid::SetColWidth(int col, int twips) {
    checkCol(col);
    m_cols[std::size_t(col)].width = twips < 0 ? -1 : twips;
    structureTouched();
}

bool FlexGrid::ColHidden(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].hidden;
}

void FlexGrid::SetColHidden(int col, bool hidden) {
    if (col == -1) {
        for (auto& c : m_cols)
            c.hidden = hidden;
    } else {
        checkCol(col);
        m_cols[std::size_t(col)].hidden = hidden;
    }
    structureTouched();
}

QString FlexGrid::ColFormat(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].format;
}

void FlexGrid::SetColFormat(int col, const QString& mask) {
    checkCol(col);
    m_cols[std::size_t(col)].format = mask;
}

QString FlexGrid::ColData(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].data;
}

void FlexGrid::SetColData(int col, const QString& tag) {
    checkCol(col);
    m_cols[std::size_t(col)].data = tag;
}

SortSetting FlexGrid::ColSort(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].sort;
}

void FlexGrid::SetColSort(int col, SortSetting setting) {
    checkCol(col);
    m_cols[std::size_t(col)].sort = setting;
}

ColumnDataType FlexGrid::ColDataType(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].dataType;
}

void FlexGrid::SetColDataType(int col, ColumnDataType type) {
    checkCol(col);
    m_cols[std::size_t(col)].dataType = type;
    structureTouched();
}

bool FlexGrid::MergeCol(int col) const {
    checkCol(col);
    return m_cols[std::size_t(col)].merge;
}

void FlexGrid::SetMergeCol(int col, bool merge) {
    if (col == -1) {
        for (auto& c : m_cols)
            c.merge = merge;
    } else {
        checkCol(col);
        m_cols[std::size_t(col)].merge = merge;
    }
    structureTouched();
}

void FlexGrid::SetColPosition(int col, int newPosition) {
    checkCol(col);
    checkCol(newPosition);
    if (col == newPosition) return;
    auto first = m_cols.begin();
    if (col < newPosition)
        std::rotate(first + col, first + col + 1, first + newPosition + 1);
    else
        std::rotate(first + newPosition, first + col, first + col + 1);
    structureTouched();
}

void FlexGrid::RemoveCol(int col) {
    checkCol(col);
    if (m_editCol == col) CancelEdit();
    m_cols.erase(m_cols.begin() + col);
    if (m_fixedCols > col) --m_fixedCols;
    auto shift = [col](int& c) {
        if (c > col) --c;
    };
    shift(m_col), shift(m_colSel), shift(m_leftCol);
    if (m_mouseCol == col) m_mouseCol = -1;
    shift(m_mouseCol);
    compactSlots();
    clampCursor();
    structureTouched();
}

void FlexGrid::SetDefaultTextMeasure(TextMeasure measure) {
    defaultMeasure() = std::move(measure);
}

TextMeasure FlexGrid::FontMetricsMeasure() {
    struct Cache {
        QHash<QString, std::shared_ptr<QFontMetricsF>> metrics;
    };
    auto cache = std::make_shared<Cache>();
    return [cache](const QString& text, const QString& fontName, double fontSize, bool bold, bool italic) {
        const QString key = fontName + QChar(u'|') + QString::number(fontSize) + (bold ? u'b' : u'-') +
                            (italic ? u'i' : u'-');
        auto it = cache->metrics.find(key);
        if (it == cache->metrics.end()) {
            QFont font(fontName);
            font.setPointSizeF(fontSize > 0 ? fontSize : 8);
            font.setBold(bold);
            font.setItalic(italic);
            it = cache->metrics.insert(key, std::make_shared<QFontMetricsF>(font));
        }
        return winui::PixelsToTwipsX((*it)->horizontalAdvance(text));
    };
}

void FlexGrid::AutoSize(int col1, int col2, bool equal, int extraSpace) {
    if (col2 < 0) col2 = col1;
    checkCol(col1);
    checkCol(col2);
    if (col1 > col2) std::swap(col1, col2);
    const TextMeasure& measure = m_measure ? m_measure : defaultMeasure();
    auto measureText = [&](const QString& text, const QString& name, double size, bool bold, bool italic) {
        if (measure) return measure(text, name, size, bold, italic);
        // an estimate when no measure is installed: half an em per character
        return double(text.size()) * size * 20.0 * 0.55 * (bold ? 1.1 : 1.0);
    };
    // A large grid measures a sample of its rows and the rows of each column's
    // longest texts; a picture's width counts as beside the widest text. The
    // rows are read row by row for all the columns at once.
    const bool sampled = Rows() > kAutoSizeAllRows;
    const int step = sampled ? Rows() / kAutoSizeSample : 1;
    const int n = col2 - col1 + 1;
    const auto count = std::size_t(n);
    std::vector<int> columnSlots(count);
    std::vector<char> checks(count);
    for (int k = 0; k < n; ++k) {
        columnSlots[std::size_t(k)] = slotOf(col1 + k);
        checks[std::size_t(k)] = ColDataType(col1 + k) == DataTypeBoolean;
    }
    std::vector<qsizetype> longest(count, 0);
    std::vector<double> widestPicture(count, 0);
    if (sampled) {
        for (int r = 0; r < Rows(); ++r) {
            const RowStore& d = rowData(r);
            for (int k = 0; k < n; ++k) {
                const auto kk = std::size_t(k);
                longest[kk] = std::max(longest[kk], d.text(columnSlots[kk]).size());
                const CellFmt* f = d.fmts.empty() ? nullptr : findFmt(r, col1 + k);
                if (f && (f->flags & CellFmt::HasPicture))
                    widestPicture[kk] =
                        std::max(widestPicture[kk], winui::PixelsToTwipsX(f->picture.width()) + kCellPadding);
            }
        }
    }
    std::vector<int> longRows(count, 0);
    std::vector<double> widest(count, 0);
    std::vector<QHash<QString, double>> plain(count); // texts in the grid's own font repeat a lot
    for (int r = 0; r < Rows(); ++r) {
        const RowStore& d = rowData(r);
        const bool sample = !sampled || r < m_fixedRows || r % step == 0;
        for (int k = 0; k < n; ++k) {
            const auto kk = std::size_t(k);
            const int c = col1 + k;
            const QString& text = d.text(columnSlots[kk]);
            if (!sample) {
                if (text.size() + 2 < longest[kk] || longRows[kk] >= kAutoSizeLongRows) continue;
                ++longRows[kk];
            }
            const CellFmt* f = d.fmts.empty() ? nullptr : findFmt(r, c);
            double w = 0;
            if (checks[kk] && r >= m_fixedRows) {
                w = kCheckWidth;
            } else if (!text.isEmpty()) {
                const bool ownFont = (f && (f->flags & (CellFmt::HasBold | CellFmt::HasItalic |
                                                        CellFmt::HasFontName | CellFmt::HasFontSize))) ||
                                     (d.extra && d.extra->style.flags != 0);
                if (ownFont) {
                    w = measureText(text, CellFontName(r, c), CellFontSize(r, c), CellFontBold(r, c),
                                    CellFontItalic(r, c));
                } else {
                    auto it = plain[kk].constFind(text);
                    if (it == plain[kk].constEnd())
                        it = plain[kk].insert(text,
                                              measureText(text, m_fontName, m_fontSize, m_fontBold, false));
                    w = *it;
                }
            }
            // the text and, beside it with a padding between, the picture (of a
            // sampled column: the widest text with the widest picture)
            if (!sampled && f && (f->flags & CellFmt::HasPicture))
                w += winui::PixelsToTwipsX(f->picture.width()) + kCellPadding;
            widest[kk] = std::max(widest[kk], w);
        }
    }
    std::vector<int> widths;
    for (int k = 0; k < n; ++k)
        widths.push_back(int(std::ceil(widest[std::size_t(k)] + widestPicture[std::size_t(k)])) +
                         2 * kCellPadding + extraSpace);
    const int largest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    for (int c = col1; c <= col2; ++c)
        m_cols[std::size_t(c)].width = equal ? largest : widths[std::size_t(c - col1)];
    structureTouched();
}

// ---- rows ------------------------------------------------------------------------

int FlexGrid::RowHeight(int row) const {
    checkRow(row);
    const int h = rowData(row).height;
    return h < 0 ? kDefaultRowHeight : h;
}

void FlexGrid::SetRowHeight(int row, int twips) {
    checkRow(row);
    rowData(row).height = twips < 0 ? -1 : twips;
    structureTouched();
}

bool FlexGrid::RowHidden(int row) const {
    checkRow(row);
    resolveOutline();
    return rowData(row).hidden();
}

void FlexGrid::SetRowHidden(int row, bool hidden) {
    checkRow(row);
    resolveOutline();
    RowStore& d = rowData(row);
    d.manualHidden = hidden;
    if (!hidden) d.outlineHidden = false;
    structureTouched();
}

bool FlexGrid::MergeRow(int row) const {
    checkRow(row);
    return rowData(row).merge;
}

void FlexGrid::SetMergeRow(int row, bool merge) {
    if (row == -1) {
        for (auto& r : m_rows)
            r->merge = merge;
    } else {
        checkRow(row);
        rowData(row).merge = merge;
    }
    structureTouched();
}

QVariant FlexGrid::RowData(int row) const {
    checkRow(row);
    const auto& d = rowData(row);
    return d.extra ? d.extra->rowData : QVariant();
}

void FlexGrid::SetRowData(int row, const QVariant& data) {
    checkRow(row);
    rowData(row).ensureExtra().rowData = data;
}

void FlexGrid::SetRowPosition(int row, int newPosition) {
    checkRow(row);
    checkRow(newPosition);
    if (row == newPosition) return;
    auto first = m_rows.begin();
    if (row < newPosition)
        std::rotate(first + row, first + row + 1, first + newPosition + 1);
    else
        std::rotate(first + newPosition, first + row, first + row + 1);
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::AddItem(const QString& text, int row) {
    if (row != -1 && (row < 0 || row > Rows())) checkRow(row);
    auto d = newRow();
    const QStringList fields = text.split(QChar(u'\t'));
    const int n = std::min(int(fields.size()), Cols());
    for (int c = 0; c < n; ++c) {
        if (fields[c].isEmpty()) continue;
        if (d->texts.empty()) d->texts.resize(std::size_t(m_slotCount));
        d->texts[std::size_t(slotOf(c))] = fields[c];
    }
    if (row == -1 || row == Rows()) {
        m_rows.push_back(std::move(d));
    } else {
        m_rows.insert(m_rows.begin() + row, std::move(d));
        if (m_row >= row) ++m_row;
        if (m_rowSel >= row) ++m_rowSel;
        if (m_editRow >= row) ++m_editRow;
    }
    clampCursor();
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::RemoveItem(int row) {
    checkRow(row);
    if (m_editRow == row) CancelEdit();
    m_rows.erase(m_rows.begin() + row);
    if (m_fixedRows > row) --m_fixedRows;
    auto shift = [row](int& r) {
        if (r > row) --r;
    };
    shift(m_row), shift(m_rowSel), shift(m_topRow), shift(m_editRow);
    if (m_mouseRow == row) m_mouseRow = -1;
    shift(m_mouseRow);
    clampCursor();
    m_outlineDirty = true;
    structureTouched();
}

int FlexGrid::FindRow(const QString& text, int startRow, int col) const {
    checkCol(col);
    if (startRow < 0) startRow = m_fixedRows;
    const int slot = slotOf(col);
    for (int r = startRow; r < Rows(); ++r)
        if (rowData(r).text(slot) == text) return r;
    return -1;
}

// ---- clearing ----------------------------------------------------------------------

void FlexGrid::clearCell(int row, int col, ClearWhat what) {
    RowStore& d = rowData(row);
    if (what == ClearEverything || what == ClearText) {
        const auto slot = std::size_t(slotOf(col));
        if (slot < d.texts.size()) d.texts[slot] = QString();
    }
    if (what == ClearEverything || what == ClearFormatting) dropFmt(row, col, CellFmt::FormatFlags);
    if (what == ClearEverything || what == ClearData) dropFmt(row, col, CellFmt::DataFlags);
}

void FlexGrid::Clear(ClearWhere where, ClearWhat what) {
    if (IsEditing()) CancelEdit();
    if (where == ClearSelection) {
        if (m_row < 0 || m_col < 0) return;
        const CellRange r = Selection();
        for (int row = r.row1; row <= r.row2; ++row)
            for (int col = r.col1; col <= r.col2; ++col)
                clearCell(row, col, what);
        contentsTouched(r.row1, r.col1, r.row2, r.col2);
        return;
    }
    const int firstRow = where == ClearScrollable ? m_fixedRows : 0;
    const int firstCol = where == ClearScrollable ? m_fixedCols : 0;
    for (int row = firstRow; row < Rows(); ++row) {
        RowStore& d = rowData(row);
        if (firstCol == 0) {
            // whole rows: drop the storage at once
            if (what == ClearEverything || what == ClearText) std::vector<QString>().swap(d.texts);
            if (what == ClearEverything) {
                std::vector<RowStore::SlotFmt>().swap(d.fmts);
            } else if (what == ClearFormatting || what == ClearData) {
                const std::uint32_t drop =
                    what == ClearFormatting ? CellFmt::FormatFlags : CellFmt::DataFlags;
                for (int col = 0; col < Cols(); ++col)
                    dropFmt(row, col, drop);
            }
        } else {
            for (int col = firstCol; col < Cols(); ++col)
                clearCell(row, col, what);
        }
        if (what == ClearEverything) {
            d.extra.reset();
            d.subtotal = false;
            d.level = 0;
            d.collapse = OutlineExpanded;
            d.manualHidden = d.outlineHidden = false;
        } else if (what == ClearFormatting && d.extra) {
            d.extra->style = CellFmt{};
        }
    }
    if (what == ClearEverything) {
        m_outlineDirty = false;
        dropSubtotalCache();
    }
    structureTouched();
}

// ---- editing ----------------------------------------------------------------------

bool FlexGrid::StartEdit(int row, int col) {
    checkCell(row, col);
    if (m_editable == EditNone || row < m_fixedRows || col < m_fixedCols) return false;
    if (IsEditing()) CancelEdit();
    bool cancel = false;
    if (OnBeforeEdit) OnBeforeEdit(row, col, cancel);
    if (cancel) return false;
    m_editRow = row;
    m_editCol = col;
    m_editText = TextMatrix(row, col);
    return true;
}

bool FlexGrid::FinishEdit(bool accept) {
    if (!IsEditing()) return false;
    if (!accept) {
        CancelEdit();
        return false;
    }
    const int row = m_editRow, col = m_editCol;
    bool cancel = false;
    if (OnValidateEdit) OnValidateEdit(row, col, cancel);
    if (cancel) return false;
    m_editRow = m_editCol = -1;
    SetTextMatrix(row, col, m_editText);
    if (OnAfterEdit) OnAfterEdit(row, col);
    return true;
}

void FlexGrid::CancelEdit() {
    m_editRow = m_editCol = -1;
    m_editText.clear();
}

bool FlexGrid::ToggleCheck(int row, int col) {
    checkCell(row, col);
    if (ColDataType(col) != DataTypeBoolean) return false;
    const bool ticked = ValueMatrix(row, col) != 0;
    if (!StartEdit(row, col)) return false;
    SetEditText(ticked ? QStringLiteral("False") : QStringLiteral("True"));
    if (!FinishEdit(true)) {
        CancelEdit();
        return false;
    }
    return true;
}

// ---- events -----------------------------------------------------------------------

bool FlexGrid::RaiseBeforeMouseDown(int button, int shift, double x, double y) {
    bool cancel = false;
    if (OnBeforeMouseDown) OnBeforeMouseDown(button, shift, x, y, cancel);
    return cancel;
}

void FlexGrid::RaiseMouseDown(int button, int shift, double x, double y) {
    if (OnMouseDown) OnMouseDown(button, shift, x, y);
}

void FlexGrid::RaiseMouseMove(int button, int shift, double x, double y) {
    if (OnMouseMove) OnMouseMove(button, shift, x, y);
}

void FlexGrid::RaiseMouseUp(int button, int shift, double x, double y) {
    if (OnMouseUp) OnMouseUp(button, shift, x, y);
}

bool FlexGrid::RaiseKeyDown(int& keyCode, int& shift) {
    if (OnKeyDown) OnKeyDown(keyCode, shift);
    return keyCode == 0;
}

bool FlexGrid::RaiseKeyUp(int& keyCode, int& shift) {
    if (OnKeyUp) OnKeyUp(keyCode, shift);
    return keyCode == 0;
}

bool FlexGrid::RaiseKeyPressEdit(int& keyAscii) {
    if (OnKeyPressEdit && IsEditing()) OnKeyPressEdit(m_editRow, m_editCol, keyAscii);
    return keyAscii == 0;
}

void FlexGrid::RaiseGotFocus() {
    if (OnGotFocus) OnGotFocus();
}

void FlexGrid::RaiseOLEDragDrop(const DropInfo& drop) {
    if (OnOLEDragDrop) OnOLEDragDrop(drop);
}

void FlexGrid::OLEDrag() {
    if (OnOLEStartDrag) OnOLEStartDrag();
    if (m_viewLink) m_viewLink->StartDrag();
}

bool FlexGrid::TrackMouseDrag(int thresholdPixels) {
    return m_viewLink ? m_viewLink->TrackMouseDrag(thresholdPixels) : false;
}

} // namespace flexgrid
