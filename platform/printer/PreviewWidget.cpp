#include "platform/printer/PreviewWidget.h"

#include "platform/printer/PagePainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace printer {

namespace {

constexpr int kGap = 12; // pixels around and between the pages
constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 400;

} // namespace

PreviewWidget::PreviewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // fitting the width must not show or hide it
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    Relayout();
}

PreviewWidget::~PreviewWidget() = default;

void PreviewWidget::SetDocument(const PrintDocument* doc) {
    m_doc = doc;
    m_highlights.clear();
    m_currentPage = PageCount() > 0 ? 1 : 0;
    Relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateCurrentPage();
}

void PreviewWidget::DocumentChanged() {
    const int keep = std::min(m_currentPage, PageCount());
    Relayout();
    ShowPage(std::max(keep, 1));
    viewport()->update();
}

int PreviewWidget::PageCount() const {
    return m_doc ? m_doc->PageCount() : 0;
}

// ---- Geometry ------------------------------------------------------------------------

double PreviewWidget::PaperScale() const {
    return TwipsScale(logicalDpiX());
}

QSize PreviewWidget::PageSizePixels() const {
    const double width = m_doc ? m_doc->PageWidth() : kA4WidthTwips;
    const double height = m_doc ? m_doc->PageHeight() : kA4HeightTwips;
    return {std::max(1, int(std::lround(width * m_scale))), std::max(1, int(std::lround(height * m_scale)))};
}

QRect PreviewWidget::PageRectPixels(int page) const {
    const QSize size = PageSizePixels();
    const int contentWidth = size.width() + 2 * kGap;
    const int view = viewport()->width();
    const int x = contentWidth <= view ? (view - size.width()) / 2 : kGap - horizontalScrollBar()->value();
    const int y = kGap + (page - 1) * (size.height() + kGap) - verticalScrollBar()->value();
    return {QPoint(x, y), size};
}

void PreviewWidget::Relayout() {
    const QSize view = viewport()->size();
    const double width = m_doc ? m_doc->PageWidth() : kA4WidthTwips;
    const double height = m_doc ? m_doc->PageHeight() : kA4HeightTwips;

    // Where the view stands within its page, to stand there again after.
    const int oldStep = PageSizePixels().height() + kGap;
    const int page = std::max(1, m_currentPage);
    const double within =
        m_scale > 0 ? double(verticalScrollBar()->value() - (page - 1) * oldStep) / oldStep : 0.0;

    const double fitWidth = double(view.width() - 2 * kGap) / width;
    const double fitHeight = double(view.height() - 2 * kGap) / height;
    switch (m_zoomMode) {
    case ZoomMode::FitPage:
        m_scale = std::min(fitWidth, fitHeight);
        break;
    case ZoomMode::FitWidth:
        m_scale = fitWidth;
        break;
    case ZoomMode::Percent:
        m_scale = PaperScale() * m_percent / 100.0;
        break;
    }
    m_scale = std::max(m_scale, PaperScale() * kMinPercent / 100.0 / 4);

    const QSize size = PageSizePixels();
    const int step = size.height() + kGap;
    // Room below the last page, so that any page can be scrolled to the top.
    const int tail = std::max(0, view.height() - size.height() - 2 * kGap);
    const int contentWidth = size.width() + 2 * kGap;
    const int contentHeight = PageCount() * step + kGap + tail;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    if (PageCount() > 0) verticalScrollBar()->setValue(int(std::lround((page - 1 + within) * step)));
    UpdateCurrentPage();
    viewport()->update();
}

void PreviewWidget::UpdateCurrentPage() {
    int page = 0;
    if (PageCount() > 0) {
        const QSize size = PageSizePixels();
        const int step = size.height() + kGap;
        // The first page whose bottom lies below the top of the view.
        page = int(std::floor(double(verticalScrollBar()->value() - size.height()) / step)) + 2;
        page = std::clamp(page, 1, PageCount());
    }
    if (page == m_currentPage) return;
    m_currentPage = page;
    emit currentPageChanged(page);
}

std::pair<int, int> PreviewWidget::VisiblePages() const {
    if (PageCount() == 0) return {0, 0};
    const QSize size = PageSizePixels();
    const double step = size.height() + kGap;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Page p covers [kGap + (p - 1) * step, that + height) of the content.
    int first = int(std::floor((top - kGap - size.height()) / step)) + 2;
    int last = int(std::ceil((bottom - kGap) / step));
    first = std::clamp(first, 1, PageCount());
    last = std::clamp(last, first, PageCount());
    return {first, last};
}

// ---- Paging and zoom -------------------------------------------------------------------

void PreviewWidget::ShowPage(int page) {
    if (PageCount() == 0) return;
    page = std::clamp(page, 1, PageCount());
    verticalScrollBar()->setValue((page - 1) * (PageSizePixels().height() + kGap));
    UpdateCurrentPage();
}

void PreviewWidget::EnsureVisible(int page, const RectTwips& box) {
    if (page < 1 || page > PageCount()) return;
    const QRect pageRect = PageRectPixels(page);
    const QRect target(QPoint(pageRect.left() + int(std::floor(box.left * m_scale)),
                              pageRect.top() + int(std::floor(box.top * m_scale))),
                       QPoint(pageRect.left() + int(std::ceil(box.right * m_scale)),
                              pageRect.top() + int(std::ceil(box.bottom * m_scale))));
    const QRect view = viewport()->rect();
    const auto scrollBy = [](QScrollBar* bar, int low, int high, int viewLow, int viewHigh) {
        if (low < viewLow)
            bar->setValue(bar->value() - (viewLow - low) - kGap);
        else if (high > viewHigh)
            bar->setValue(bar->value() + std::min(high - viewHigh + kGap, low - viewLow));
    };
    scrollBy(verticalScrollBar(), target.top(), target.bottom(), view.top(), view.bottom());
    scrollBy(horizontalScrollBar(), target.left(), target.right(), view.left(), view.right());
    UpdateCurrentPage();
}

int PreviewWidget::ZoomPercent() const {
    return int(std::lround(m_scale / PaperScale() * 100));
}

void PreviewWidget::SetZoomMode(ZoomMode mode) {
    m_zoomMode = mode;
    Relayout();
    emit zoomChanged();
}

void PreviewWidget::SetZoomPercent(int percent) {
    m_percent = std::clamp(percent, kMinPercent, kMaxPercent);
    SetZoomMode(ZoomMode::Percent);
}

void PreviewWidget::SetHighlight(int page, const RectTwips& box) {
    m_highlights.insert(page, box);
    viewport()->update();
}

void PreviewWidget::ClearHighlight(int page) {
    if (m_highlights.remove(page)) viewport()->update();
}

// ---- Events ----------------------------------------------------------------------------

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    if (PageCount() == 0) return;
    const auto [first, last] = VisiblePages();
    for (int page = first; page <= last; ++page) {
        const QRect rect = PageRectPixels(page);
        painter.fillRect(rect.translated(3, 3), QColor(64, 64, 64));
        painter.fillRect(rect, Qt::white);
        painter.save();
        painter.setClipRect(rect);
        painter.translate(rect.topLeft());
        painter.scale(m_scale, m_scale);
        PaintPage(painter, *m_doc, page);
        if (auto it = m_highlights.constFind(page); it != m_highlights.constEnd()) {
            painter.setPen(QtPenFor(m_highlightPen));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(it->left, it->top, it->Width(), it->Height()));
        }
        painter.restore();
    }
}

void PreviewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void PreviewWidget::scrollContentsBy(int, int) {
    UpdateCurrentPage();
    viewport()->update();
}

void PreviewWidget::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(event->key(), event->modifiers());
    event->accept();
}

void PreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->button(), event->modifiers(), event->globalPosition().toPoint());
    event->accept();
}

} // namespace printer
