#pragma once
// The print document: what a report, a grid or a chart prints, laid out page
// by page without a display. Callers set the page up, start a document and
// print into it at the print position (tables row by row, paragraphs) or at
// positions of their own (text boxes, lines, rectangles, pictures). Every page
// becomes a list of drawing items in twips (PrintPage.h), which the Qt
// renderer paints on screen, on a printer and into PDF files alike.
//
// Conventions:
// - The paper is A4. PageRect is the printable area inside the margins; the
//   page header and footer are drawn in the top and bottom margins.
// - All measuring goes through the TextMetrics the document was made with.
// - Drawing needs an open document (StartDoc .. EndDoc); otherwise it raises
//   VbError 5. Measuring and hidden table rows need none.
// - Pages are numbered from 1.

#include "platform/printer/PrintPage.h"
#include "platform/printer/PrintTypes.h"
#include "platform/printer/Table.h"
#include "platform/printer/TextMetrics.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

namespace printer {

// The parts of a page header or footer text: the text before the first "|"
// prints at the left, the text up to the second "|" in the centre, the rest
// (further bars included) at the right. A text without bars is all left.
struct BarParts {
    QStringView left, center, right;
};
BarParts SplitBarText(QStringView text);

class PrintDocument {
public:
    using PageEvent = std::function<void(PrintDocument& doc)>;

    // Auto: a table row or text line that does not fit above the bottom of
    // PageRect (less the break reserve) starts a new page first. None: it
    // prints where it is.
    enum class BreakMode : std::uint8_t { Auto, None };

    // One line of a text item as it is drawn: its text, the left end of its
    // text and the top of its line (twips), and its width.
    struct TextLine {
        QStringView text;
        double left = 0;
        double top = 0;
        double width = 0;
    };

    // A search hit: its page (0: none) and the box of the found text.
    struct FindHit {
        int page = 0;
        RectTwips rect;
    };

    explicit PrintDocument(std::shared_ptr<const TextMetrics> metrics);
    ~PrintDocument();
    PrintDocument(const PrintDocument&) = delete;
    PrintDocument& operator=(const PrintDocument&) = delete;

    const TextMetrics& Metrics() const { return *m_metrics; }

    // ---- Page set-up -------------------------------------------------------------------
    // Every page of a document has the orientation it had when the document
    // started; changing it while a document is open raises VbError 5.
    Orientation GetOrientation() const { return m_orientation; }
    void SetOrientation(Orientation orientation);
    const Margins& GetMargins() const { return m_margins; }
    void SetMargins(const Margins& margins) { m_margins = margins; }
    // The paper's size in the current orientation.
    double PageWidth() const;
    double PageHeight() const;
    // The printable area: the page inside the margins.
    RectTwips PageRect() const;

    // ---- Current font, colours, pen and print position -----------------------------------
    const FontSpec& Font() const { return m_font; }
    void SetFont(const FontSpec& font) { m_font = font; }
    std::uint32_t TextColor() const { return m_textColor; }
    void SetTextColor(std::uint32_t bgr) { m_textColor = bgr; }
    // Alignment of paragraphs (PrintText) between the print position and the right of PageRect.
    Align TextAlign() const { return m_textAlign; }
    void SetTextAlign(Align align) { m_textAlign = align; }
    const printer::Pen& Pen() const { return m_pen; }
    void SetPen(const printer::Pen& pen) { m_pen = pen; }
    const printer::Brush& Brush() const { return m_brush; }
    void SetBrush(const printer::Brush& brush) { m_brush = brush; }
    double CurrentX() const { return m_x; }
    void SetCurrentX(double x) { m_x = x; }
    double CurrentY() const { return m_y; }
    void SetCurrentY(double y) { m_y = y; }
    // The widest line of the text and the height of all its lines (split at
    // line breaks, not wrapped) in the current font.
    double TextWidth(QStringView text) const;
    double TextHeight(QStringView text) const;

    // ---- Page header and footer ----------------------------------------------------------
    // Drawn on every page while their text is not empty: the header when the
    // page starts, the footer when it ends, each as a line of left, centre
    // and right parts (SplitBarText) between the left and right of PageRect,
    // centred in the top or bottom margin.
    const QString& HeaderText() const { return m_header.text; }
    void SetHeaderText(const QString& text) { m_header.text = text; }
    const FontSpec& HeaderFont() const { return m_header.font; }
    void SetHeaderFont(const FontSpec& font) { m_header.font = font; }
    std::uint32_t HeaderColor() const { return m_header.color; }
    void SetHeaderColor(std::uint32_t bgr) { m_header.color = bgr; }
    const QString& FooterText() const { return m_footer.text; }
    void SetFooterText(const QString& text) { m_footer.text = text; }
    const FontSpec& FooterFont() const { return m_footer.font; }
    void SetFooterFont(const FontSpec& font) { m_footer.font = font; }
    std::uint32_t FooterColor() const { return m_footer.color; }
    void SetFooterColor(std::uint32_t bgr) { m_footer.color = bgr; }
    // Called right before a page's header (footer) is drawn, while its text is
    // not empty; PageCount() is then that page's number. They may change the
    // text, font and colour of what is about to be drawn.
    void SetBeforeHeader(PageEvent handler) { m_header.before = std::move(handler); }
    void SetBeforeFooter(PageEvent handler) { m_footer.before = std::move(handler); }

    // ---- Page breaks ---------------------------------------------------------------------
    // A page break (NewPage, or an automatic one) runs `closing` on the full
    // page, ends it (its footer), starts the next page (its header) and runs
    // `opening` on it: the hooks print what closes a page and what heads the
    // next one. What the hooks print is never tested for room, so a page head
    // taller than a page cannot make pages without end; a row that moved to a
    // new page prints there without a second test. The first page of a
    // document and the end of the last one run no hook.
    void SetPageBreakHooks(PageEvent closing, PageEvent opening);
    // Whether something this high, printed at the print position now, would
    // break the page first under BreakMode::Auto: for callers that draw at a
    // row's top edge before they print the row.
    bool WouldBreakPage(double height) const;
    // Room that automatic breaks keep free above the bottom of PageRect.
    double BreakReserve() const { return m_breakReserve; }
    void SetBreakReserve(double twips) { m_breakReserve = twips; }

    // ---- The document --------------------------------------------------------------------
    // Discards the pages and starts page 1 (its header drawn, the print
    // position at the top left of PageRect).
    void StartDoc();
    // Ends the last page (its footer); the pages stay to be shown and printed.
    void EndDoc();
    bool IsOpen() const { return m_open; }
    // Breaks the page (see Page breaks). Raises VbError 5 without an open
    // document, and inside a page break hook or a header or footer handler.
    void NewPage();
    // Discards the document: no pages.
    void Clear();
    // The pages so far, the one being filled included.
    int PageCount() const { return int(m_pages.size()); }
    const Page& GetPage(int page) const;
    // The tables the items of the pages refer to.
    const FontSpec& FontAt(std::uint16_t index) const { return m_fonts[index]; }
    const printer::Pen& PenAt(std::uint16_t index) const { return m_pens[index]; }
    const QImage& PictureAt(std::uint32_t index) const { return m_pictures[index]; }

    // ---- Drawing -------------------------------------------------------------------------
    // A paragraph at the print position: its lines (at line breaks, and
    // wrapped to the room left of the right of PageRect) one under the other
    // in the current font, colour and text alignment; then the print position
    // is at the left of PageRect under the last line.
    void PrintText(QStringView text, BreakMode mode = BreakMode::Auto);
    // Text in a box (wrapped to its width, centred in its height, clipped to
    // it when too large), in the current font and colour. The print position stays.
    void DrawText(QStringView text, const RectTwips& box, Align align);
    // With the current pen.
    void DrawLine(double x1, double y1, double x2, double y2);
    // Outlined with the current pen and filled with the current brush.
    void DrawRectangle(double left, double top, double right, double bottom);
    // The picture stretched into the box.
    void DrawPicture(const QImage& picture, const RectTwips& box);
    // A picture's size in twips, from its dots per metre (96 dpi when it has none).
    static SizeTwips PictureSize(const QImage& picture);

    // ---- Tables --------------------------------------------------------------------------
    // Prints the table's rows at the print position (its left edge at the
    // print position's x) in the current font; then the print position is
    // under the last row, its x unchanged. Rows joined by a cell's row span
    // move to a new page together.
    void PrintTable(const Table& table, BreakMode mode = BreakMode::Auto);
    // The height a row prints with: its own height, else what its texts need
    // (lines x line height + 20 of each cell that spans no rows), at least its
    // minimum height. A hidden row's height as if it were shown.
    double RowHeight(const Table& table, int row) const;

    // ---- Search --------------------------------------------------------------------------
    // The first occurrence of text, letter case ignored, on page fromPage at
    // or below fromY (its top not above fromY), else on the pages after it,
    // in reading order (top to bottom, then left to right). fromPage below 1
    // starts at page 1. An empty text or no occurrence: page 0.
    FindHit FindText(QStringView text, int fromPage, double fromY) const;
    // The lines of a text item of a page as they are drawn.
    void TextLines(const Page& page, const PageItem& item, std::vector<TextLine>& lines) const;

private:
    struct Band {
        QString text;
        FontSpec font;
        std::uint32_t color = 0;
        PageEvent before;
    };
    struct TableScratch;
    class HookScope;

    void RequireOpen() const;
    void OpenPage();
    void ClosePage();
    void BreakPage();
    void DrawBand(Band& band, double top, double bottom);

    std::uint16_t FontIndex(const FontSpec& font);
    std::uint16_t PenIndex(const printer::Pen& pen);
    Page& CurrentPage() { return m_pages.back(); }
    void AddText(QStringView text, const RectTwips& box, Align align, std::uint16_t font, std::uint32_t color,
                 bool padded);
    void AddRectangle(const RectTwips& box, std::uint16_t pen, BrushStyle style, std::uint32_t fill);
    double CellTextHeight(const TableCell& cell, const FontSpec& font, double innerWidth) const;
    double RowHeightIn(const Table& table, int row, const TableScratch& scratch, const FontSpec& base) const;
    static FontSpec CellFontSpec(const CellFont& font, const FontSpec& base);
    static bool HasFontOverride(const CellFont& font);

    std::shared_ptr<const TextMetrics> m_metrics;

    Orientation m_orientation = Orientation::Portrait;
    Margins m_margins;
    FontSpec m_font;
    std::uint32_t m_textColor = 0;
    Align m_textAlign = Align::Left;
    printer::Pen m_pen;
    printer::Brush m_brush;
    double m_x = 0;
    double m_y = 0;

    Band m_header;
    Band m_footer;
    PageEvent m_closing;
    PageEvent m_opening;
    double m_breakReserve = 0;

    std::vector<Page> m_pages;
    bool m_open = false;
    int m_hookDepth = 0;  // inside a page break hook or a band handler
    double m_bodyTop = 0; // where the current page's body began

    std::vector<FontSpec> m_fonts;
    std::vector<printer::Pen> m_pens;
    std::vector<QImage> m_pictures;
    QHash<qint64, std::uint32_t> m_pictureIndex;
    int m_lastFont = -1;

    // Scratch space of PrintTable, one per nesting level (a page break hook
    // prints tables while a table is being printed).
    std::vector<std::unique_ptr<TableScratch>> m_tableScratch;
    int m_tableDepth = 0;
    mutable std::vector<QStringView> m_wrapped;
};

} // namespace printer
