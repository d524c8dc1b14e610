#pragma once
// The print preview: the pages of a print document one under the other on a
// grey ground, at a zoom that fits the page, fits the width, or is a
// percentage of the paper's size. Only the pages in view are painted, so the
// first page shows at once however long the document is. The widget pages
// and zooms when told to; keys and mouse releases are handed to its owner
// (keyPressed, mouseReleased), which decides what they do.

#include "platform/printer/PrintDocument.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <utility>

namespace printer {

class PreviewWidget : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class ZoomMode { FitPage, FitWidth, Percent };

    explicit PreviewWidget(QWidget* parent = nullptr);
    ~PreviewWidget() override;

    // The document shown; not owned, it must outlive its use here. Call
    // DocumentChanged() after it was rebuilt.
    void SetDocument(const PrintDocument* doc);
    const PrintDocument* Document() const { return m_doc; }
    // Takes up the document's new pages and orientation; keeps the current
    // page where it still exists.
    void DocumentChanged();

    // ---- Paging ------------------------------------------------------------------------
    int PageCount() const;
    // The page at the top of the view; 0 without pages.
    int CurrentPage() const { return m_currentPage; }
    // Scrolls page `page` (limited to the document's pages) to the top of the view.
    void ShowPage(int page);
    // Scrolls the least that brings a box of a page (twips) into view.
    void EnsureVisible(int page, const RectTwips& box);
    // The first and last page in view (0, 0 without pages).
    std::pair<int, int> VisiblePages() const;

    // ---- Zoom --------------------------------------------------------------------------
    ZoomMode Zoom() const { return m_zoomMode; }
    // The size shown, in percent of the paper's size (under the fit modes too).
    int ZoomPercent() const;
    void SetZoomMode(ZoomMode mode);
    // A percentage from 10 to 400; switches to ZoomMode::Percent.
    void SetZoomPercent(int percent);
    // Screen pixels per twip.
    double Scale() const { return m_scale; }

    // ---- Highlight frames ----------------------------------------------------------------
    // A frame drawn over a page around a box (twips), one per page, without
    // touching the document; SetHighlight replaces the page's frame.
    void SetHighlight(int page, const RectTwips& box);
    void ClearHighlight(int page);
    bool HasHighlight(int page) const { return m_highlights.contains(page); }
    void SetHighlightPen(const Pen& pen) { m_highlightPen = pen; }

signals:
    void currentPageChanged(int page);
    void zoomChanged();
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double PaperScale() const; // pixels per twip at 100 %
    void Relayout();
    void UpdateCurrentPage();
    QSize PageSizePixels() const;
    // The page's rectangle in viewport pixels.
    QRect PageRectPixels(int page) const;

    const PrintDocument* m_doc = nullptr;
    ZoomMode m_zoomMode = ZoomMode::FitWidth;
    int m_percent = 100;
    double m_scale = 0;
    int m_currentPage = 0;
    QHash<int, RectTwips> m_highlights;
    Pen m_highlightPen{0x0000C8, 50, PenStyle::Solid};
};

} // namespace printer
