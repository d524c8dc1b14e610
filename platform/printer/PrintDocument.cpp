/*
 * Records text, lines, rectangles, pictures and tables as page items measured in twips, and lays
 * the stored text out again to search it. StartDoc opens page 1, drawing calls append to the last
 * page and EndDoc closes it; paragraphs and tables also move the print position and break the page
 * when a line or a group of rows does not fit. A break runs the closing hook, footer, new page,
 * header and opening hook in that order, while a depth counter holds off further breaks inside
 * hooks and band handlers. Items name fonts, pens and pictures by index into tables that the pages
 * share and Clear empties.
 */
#include "platform/printer/PrintDocument.h"

#include "platform/vb/VbError.h"
#include "platform/winui/Twips.h"

#include <QStringTokenizer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace printer {

namespace {

// Rounds to the nearest twip, halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
std::int32_t Twips(double value) {
    return std::int32_t(std::lround(value));
}

[[noreturn]] void InvalidCall(const char* description) {
    throw vb::VbError(vb::err::InvalidProcedureCall, QString::fromLatin1(description));
}

// An item of a kind drawn in a box.
PageItem ItemInBox(ItemKind kind, const RectTwips& box) {
    PageItem item;
    item.kind = kind;
    item.x = Twips(box.left);
    item.y = Twips(box.top);
    // The size is the difference of the rounded edges, not the rounded size, so boxes that share
    // an edge still meet exactly. A box from 10.4 to 20.6 gets x 10 and w 11, although its width
    // of 10.2 alone would round to 10.
    item.w = Twips(box.right) - item.x;
    item.h = Twips(box.bottom) - item.y;
    return item;
}

// The index of a value in one of the document's tables, added when missing.
template <class T> std::uint16_t IndexIn(std::vector<T>& table, const T& value) {
    auto it = std::find(table.begin(), table.end(), value);
    if (it == table.end()) {
        // The value kNoPen stands for "no pen" in an item, so it must not become a real index. The
        // last index handed out is kNoPen - 1, and fonts keep to the same limit.
        if (table.size() >= kNoPen) InvalidCall("Too many fonts or pens in one document");
        it = table.insert(table.end(), value);
    }
    return std::uint16_t(it - table.begin());
}

RectTwips BoxOf(const PageItem& item) {
    return {double(item.x), double(item.y), double(item.x + item.w), double(item.y + item.h)};
}

RectTwips Inner(const RectTwips& box) {
    return {box.left + kCellPaddingX, box.top + kCellPaddingY, box.right - kCellPaddingX,
            box.bottom - kCellPaddingY};
}

} // namespace

// "a|b|c|d" gives "a", "b" and "c|d"; "a||c" leaves the centre empty. The parts are views into the
// text, which must outlive them.
BarParts SplitBarText(QStringView text) {
    const qsizetype first = text.indexOf(u'|');
    if (first < 0) return {text, {}, {}};
    const QStringView rest = text.mid(first + 1);
    const qsizetype second = rest.indexOf(u'|');
    if (second < 0) return {text.left(first), rest, {}};
    return {text.left(first), rest.left(second), rest.mid(second + 1)};
}

// Counts the callers inside a page break hook or a band handler, where what
// is printed is never tested for room and no page may break.
class PrintDocument::HookScope {
public:
    // A counter rather than a flag, because scopes can nest. The destructor restores it even when
    // a hook throws, so automatic breaks work again afterwards.
    explicit HookScope(PrintDocument& doc) : m_doc(doc) { ++m_doc.m_hookDepth; }
    ~HookScope() { --m_doc.m_hookDepth; }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    PrintDocument& m_doc;
};

PrintDocument::PrintDocument(std::shared_ptr<const TextMetrics> metrics) : m_metrics(std::move(metrics)) {
    // Tests the member, since the parameter has already been moved from.
    if (!m_metrics) InvalidCall("A print document needs text metrics");
}

PrintDocument::~PrintDocument() = default;

// ---- Page set-up -------------------------------------------------------------------------

void PrintDocument::SetOrientation(Orientation orientation) {
    // Setting the orientation the document already has is accepted while it is open.
    if (m_open && orientation != m_orientation)
        InvalidCall("The orientation cannot change while a document is open");
    m_orientation = orientation;
}

double PrintDocument::PageWidth() const {
    return m_orientation == Orientation::Portrait ? kA4WidthTwips : kA4HeightTwips;
}

double PrintDocument::PageHeight() const {
    return m_orientation == Orientation::Portrait ? kA4HeightTwips : kA4WidthTwips;
}

RectTwips PrintDocument::PageRect() const {
    return {m_margins.left, m_margins.top, PageWidth() - m_margins.right, PageHeight() - m_margins.bottom};
}

double PrintDocument::TextWidth(QStringView text) const {
    double widest = 0;
    for (QStringView line : QStringTokenizer(text, u'\n'))
        widest = std::max(widest, m_metrics->TextWidth(line, m_font));
    return widest;
}

// A "\r\n" pair counts as one break, and a lone "\r" or "\n" as one each. "a\r\nb\rc\n" therefore
// has 4 lines, the last one empty, and an empty text has the height of one line.
double PrintDocument::TextHeight(QStringView text) const {
    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (text[i] == u'\r' || text[i] == u'\n') ++lines;
    }
    return double(lines) * m_metrics->LineHeight(m_font);
}

// ---- Pages -------------------------------------------------------------------------------

void PrintDocument::SetPageBreakHooks(PageEvent closing, PageEvent opening) {
    m_closing = std::move(closing);
    m_opening = std::move(opening);
}

void PrintDocument::RequireOpen() const {
    if (!m_open) InvalidCall("No document is open for printing");
}

void PrintDocument::StartDoc() {
    // Starting over here would discard the page that the running break or band is still working
    // on.
    if (m_hookDepth > 0) InvalidCall("A document cannot start while a page is being closed or opened");
    Clear();
    m_open = true;
    OpenPage();
}

void PrintDocument::EndDoc() {
    if (!m_open) return;
    // The document is still open while the footer is drawn, so a footer handler may draw on the
    // last page. A second EndDoc finds it closed and does nothing.
    ClosePage();
    m_open = false;
}

void PrintDocument::NewPage() {
    RequireOpen();
    if (m_hookDepth > 0) InvalidCall("A page cannot break while a page is being closed or opened");
    BreakPage();
}

// Indices taken from earlier items mean nothing after this, as the tables go with the pages. Page
// set-up, current font and colours, header, footer and hooks are kept for the next document.
void PrintDocument::Clear() {
    m_pages.clear();
    m_open = false;
    m_fonts.clear();
    m_pens.clear();
    m_pictures.clear();
    m_pictureIndex.clear();
    // The remembered index would otherwise point into the emptied font table.
    m_lastFont = -1;
}

// The reference holds until a page is added or the document is cleared, because a growing vector
// may move its pages.
const Page& PrintDocument::GetPage(int page) const {
    if (page < 1 || page > PageCount())
        throw vb::VbError(vb::err::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return m_pages[std::size_t(page - 1)];
}

void PrintDocument::OpenPage() {
    m_pages.emplace_back();
    const RectTwips area = PageRect();
    // The position is set before the header is drawn, so a header handler starts at the top left
    // of the printable area.
    m_x = area.left;
    m_y = area.top;
    DrawBand(m_header, 0, area.top);
    // Read after the header, since its handler may have moved the print position. WouldBreakPage
    // compares against this to tell whether the body is still empty.
    m_bodyTop = m_y;
}

void PrintDocument::ClosePage() {
    DrawBand(m_footer, PageRect().bottom, PageHeight());
    Page& page = CurrentPage();
    // The page is finished, so the spare capacity left from appending is given back; in a long
    // document this adds up over the pages.
    page.items.shrink_to_fit();
    page.text.squeeze();
}

void PrintDocument::BreakPage() {
    {
        HookScope scope(*this);
        if (m_closing) m_closing(*this);
    }
    ClosePage();
    OpenPage();
    {
        HookScope scope(*this);
        if (m_opening) m_opening(*this);
    }
    // What the opening hook printed counts as page head, not as body. A row too tall for the rest
    // of the page then prints below the head instead of causing another break.
    m_bodyTop = m_y;
}

bool PrintDocument::WouldBreakPage(double height) const {
    if (m_hookDepth > 0 || !m_open) return false;
    // Nothing printed on this page yet: a new page would not give more room.
    if (m_y <= m_bodyTop + kFitSlack) return false;
    // With the bottom of the area at 15000, a reserve of 500 and the position at 14300, a height
    // of 200 just fits and 201 breaks. The tiny tolerance keeps rounding errors in summed heights
    // from breaking an exact fit.
    return m_y + height > PageRect().bottom - m_breakReserve + 1e-6;
}

void PrintDocument::DrawBand(Band& band, double top, double bottom) {
    if (band.text.isEmpty()) return;
    if (band.before) {
        HookScope scope(*this);
        band.before(*this);
    }
    // Tested again because the handler may have emptied the text to leave this page without a
    // band. Font and colour are read after the handler for the same reason.
    if (band.text.isEmpty()) return;
    const std::uint16_t font = FontIndex(band.font);
    const double lineHeight = m_metrics->LineHeight(band.font);
    const double y = top + std::max(0.0, (bottom - top - lineHeight) / 2);
    const RectTwips area = PageRect();
    const RectTwips box{area.left, y, area.right, y + lineHeight};
    const BarParts parts = SplitBarText(band.text);
    AddText(parts.left, box, Align::Left, font, band.color, false);
    AddText(parts.center, box, Align::Center, font, band.color, false);
    AddText(parts.right, box, Align::Right, font, band.color, false);
}

// ---- Tables of the document --------------------------------------------------------------

std::uint16_t PrintDocument::FontIndex(const FontSpec& font) {
    // Neighbouring items often share a font, so the last one is tried before the table is
    // searched. Its index stays valid because the table only grows until Clear.
    if (m_lastFont >= 0 && m_fonts[std::size_t(m_lastFont)] == font) return std::uint16_t(m_lastFont);
    const std::uint16_t index = IndexIn(m_fonts, font);
    m_lastFont = index;
    return index;
}

std::uint16_t PrintDocument::PenIndex(const printer::Pen& pen) {
    // A transparent pen takes no place in the table; kNoPen in the item means no outline.
    return pen.style == PenStyle::Transparent ? kNoPen : IndexIn(m_pens, pen);
}

// ---- Drawing -----------------------------------------------------------------------------

void PrintDocument::AddText(QStringView text, const RectTwips& box, Align align, std::uint16_t font,
                            std::uint32_t color, bool padded) {
    if (text.isEmpty()) return;
    const FontSpec& spec = m_fonts[font];
    const RectTwips inner = padded ? Inner(box) : box;
    // The alignment takes the low two bits, which TextLines masks out again with 3; the flags
    // share the same byte.
    std::uint8_t bits = std::uint8_t(align) | (padded ? textflag::Padded : 0);
    const double lineHeight = m_metrics->LineHeight(spec);
    const bool lineBreak = HasLineBreak(text);
    double width = lineBreak ? 0 : m_metrics->TextWidth(text, spec);
    double height = lineHeight;
    // Wrapping is skipped for a text without line breaks that fits its box, which saves work for
    // short cell texts.
    if (lineBreak || width > inner.Width() + kFitSlack) {
        WrapText(text, inner.Width(), spec, *m_metrics, m_wrapped);
        // Tells TextLines to wrap the stored text again. The lines themselves are not stored, so
        // both places must use the same inner width and font to arrive at the same lines.
        if (m_wrapped.size() > 1) bits |= textflag::MultiLine;
        width = 0;
        for (QStringView line : m_wrapped)
            width = std::max(width, m_metrics->TextWidth(line, spec));
        height = double(m_wrapped.size()) * lineHeight;
    }
    // Set when the text exceeds the box in either direction. Three lines of 240 need 720, so a box
    // with an inner height of 480 gets the flag.
    if (width > inner.Width() + kFitSlack || height > inner.Height() + kFitSlack) bits |= textflag::Clip;

    Page& page = CurrentPage();
    PageItem item = ItemInBox(ItemKind::Text, box);
    item.color = color;
    // Taken before the append below, so it marks where this text starts in the page's shared text.
    item.offset = std::uint32_t(page.text.size());
    item.length = std::uint32_t(text.size());
    item.style = font;
    item.bits = bits;
    page.text.append(text);
    page.items.push_back(item);
}

void PrintDocument::AddRectangle(const RectTwips& box, std::uint16_t pen, BrushStyle style,
                                 std::uint32_t fill) {
    PageItem item = ItemInBox(ItemKind::Rectangle, box);
    item.color = fill;
    item.style = pen;
    item.bits = std::uint8_t(style);
    CurrentPage().items.push_back(item);
}

void PrintDocument::PrintText(QStringView text, BreakMode mode) {
    RequireOpen();
    // Font and line height are fixed before the first line, so a break hook that sets another font
    // does not affect the rest of the paragraph. Colour and alignment are read anew for each line.
    const std::uint16_t font = FontIndex(m_font);
    const double lineHeight = m_metrics->LineHeight(m_font);
    std::vector<QStringView> lines; // not the shared scratch: a page break hook may print text too
    WrapText(text, PageRect().right - m_x, m_font, *m_metrics, lines);
    for (QStringView line : lines) {
        // Each line is tested on its own, so a long paragraph can run on over several pages.
        if (mode == BreakMode::Auto && WouldBreakPage(lineHeight)) BreakPage();
        const RectTwips box{m_x, m_y, PageRect().right, m_y + lineHeight};
        AddText(line, box, m_textAlign, font, m_textColor, false);
        m_y += lineHeight;
    }
    m_x = PageRect().left;
}

void PrintDocument::DrawText(QStringView text, const RectTwips& box, Align align) {
    RequireOpen();
    AddText(text, box, align, FontIndex(m_font), m_textColor, false);
}

void PrintDocument::DrawLine(double x1, double y1, double x2, double y2) {
    RequireOpen();
    const std::uint16_t pen = PenIndex(m_pen);
    if (pen == kNoPen) return;
    // The ends are not sorted, so w and h may be negative: a line from x 500 to x 200 is stored as
    // x 500, w -300. Sorting them would flip the slope of some diagonals.
    PageItem item = ItemInBox(ItemKind::Line, {x1, y1, x2, y2}); // the box from one end to the other
    item.style = pen;
    CurrentPage().items.push_back(item);
}

void PrintDocument::DrawRectangle(double left, double top, double right, double bottom) {
    RequireOpen();
    const std::uint16_t pen = PenIndex(m_pen);
    // With neither outline nor fill there is nothing to see, so no item is recorded.
    if (pen == kNoPen && m_brush.style == BrushStyle::Transparent) return;
    // The corners may come in any order; the item gets its left and top edges first, so its size
    // is not negative.
    AddRectangle({std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)},
                 pen, m_brush.style, m_brush.color);
}

void PrintDocument::DrawPicture(const QImage& picture, const RectTwips& box) {
    RequireOpen();
    if (picture.isNull()) return;
    // Copies of a QImage share their cache key until one is changed, so a logo drawn on every page
    // is stored once and its items share the index.
    auto found = m_pictureIndex.constFind(picture.cacheKey());
    std::uint32_t index;
    if (found != m_pictureIndex.constEnd()) {
        index = found.value();
    } else {
        index = std::uint32_t(m_pictures.size());
        m_pictures.push_back(picture);
        m_pictureIndex.insert(picture.cacheKey(), index);
    }
    PageItem item = ItemInBox(ItemKind::Picture, box);
    item.offset = index;
    CurrentPage().items.push_back(item);
}

SizeTwips PrintDocument::PictureSize(const QImage& picture) {
    // Each axis uses its own resolution. 11811 dots per metre is about 300 dpi, so 600 pixels
    // become about 2880 twips; without a resolution, 96 pixels become 1440.
    const auto dpi = [](int dotsPerMeter) { return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0; };
    return {picture.width() * winui::kTwipsPerInch / dpi(picture.dotsPerMeterX()),
            picture.height() * winui::kTwipsPerInch / dpi(picture.dotsPerMeterY())};
}

// ---- Tables ------------------------------------------------------------------------------

struct PrintDocument::TableScratch {
    std::vector<double> colLeft;       // left edge of each column from the table's left; one more at the end
    std::vector<double> heights;       // of each row
    std::vector<std::uint8_t> covered; // per cell: covered by another cell's span (empty: no spans)
};

namespace {

// Marks the cells that another cell's span covers; leaves the marks empty
// when no cell spans anything (the common one-row table).
void MarkCovered(const Table& table, std::vector<std::uint8_t>& covered) {
    covered.clear();
    const int rows = table.Rows(), cols = table.Cols();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const TableCell& cell = table.Cell(r, c);
            if (cell.rowSpan <= 1 && cell.colSpan <= 1) continue;
            if (covered.empty()) covered.assign(std::size_t(rows) * std::size_t(cols), 0);
            // A cell that is itself covered does not print, so its own spans are ignored. Walking
            // in reading order ensures that the cell further up or left has made its marks first.
            if (covered[std::size_t(r) * cols + c]) continue;
            // Spans are cut off at the table's edge, and a span below 1 counts as 1. In a 3 by 3
            // table, a cell at row 0, column 1 spanning 2 by 2 marks (0,2), (1,1) and (1,2), but
            // not itself.
            const int lastRow = std::min(rows - 1, r + std::max(1, cell.rowSpan) - 1);
            const int lastCol = std::min(cols - 1, c + std::max(1, cell.colSpan) - 1);
            for (int rr = r; rr <= lastRow; ++rr)
                for (int cc = c; cc <= lastCol; ++cc)
                    if (rr != r || cc != c) covered[std::size_t(rr) * cols + cc] = 1;
        }
    }
}

bool IsCovered(const std::vector<std::uint8_t>& covered, int cols, int row, int col) {
    return !covered.empty() && covered[std::size_t(row) * cols + col];
}

} // namespace

// Must test the same fields that CellFontSpec applies, or an override would be ignored. A style
// explicitly set to false counts too, as it can switch off the base font's bold.
bool PrintDocument::HasFontOverride(const CellFont& font) {
    return !font.name.isEmpty() || font.size > 0 || font.bold || font.italic || font.underline ||
           font.strikethrough;
}

FontSpec PrintDocument::CellFontSpec(const CellFont& font, const FontSpec& base) {
    FontSpec spec = base;
    if (!font.name.isEmpty()) spec.name = font.name;
    if (font.size > 0) spec.size = font.size;
    if (font.bold) spec.bold = *font.bold;
    if (font.italic) spec.italic = *font.italic;
    if (font.underline) spec.underline = *font.underline;
    if (font.strikethrough) spec.strikethrough = *font.strikethrough;
    return spec;
}

// Uses the same slack as AddText when deciding whether to wrap, so that a row measured as one line
// high is not drawn with two. An empty text, or one without breaks in a cell that leaves no inner
// width, counts as one line.
double PrintDocument::CellTextHeight(const TableCell& cell, const FontSpec& font, double innerWidth) const {
    const double lineHeight = m_metrics->LineHeight(font);
    if (cell.text.isEmpty()) return lineHeight;
    if (!HasLineBreak(cell.text) &&
        (innerWidth <= 0 || m_metrics->TextWidth(cell.text, font) <= innerWidth + kFitSlack))
        return lineHeight;
    WrapText(cell.text, innerWidth, font, *m_metrics, m_wrapped);
    return double(m_wrapped.size()) * lineHeight;
}

namespace {

// Widths 1000, 500 and 700 give 0, 1000, 1500 and 2200. The extra last entry lets any span be
// measured as a difference of two entries.
void ColumnLefts(const Table& table, std::vector<double>& colLeft) {
    colLeft.resize(std::size_t(table.Cols()) + 1);
    colLeft[0] = 0;
    for (int c = 0; c < table.Cols(); ++c)
        colLeft[std::size_t(c) + 1] = colLeft[std::size_t(c)] + table.ColWidth(c);
}

// The width of the columns a cell spans.
double SpanWidth(const Table& table, const std::vector<double>& colLeft, int col, int colSpan) {
    // A span past the last column ends at the table's right edge: with column edges 0, 1000, 1500
    // and 2200, a span of 5 from column 1 is 1200 wide.
    const int last = std::min(table.Cols(), col + std::max(1, colSpan));
    return colLeft[std::size_t(last)] - colLeft[std::size_t(col)];
}

} // namespace

double PrintDocument::RowHeightIn(const Table& table, int row, const TableScratch& s,
                                  const FontSpec& base) const {
    const TableRow& settings = table.Row(row);
    // A fixed height wins over both the text and the minimum height, so texts in such a row may be
    // clipped.
    if (settings.height > 0) return settings.height;
    double textHeight = 0;
    bool anyCell = false;
    for (int c = 0; c < table.Cols(); ++c) {
        const TableCell& cell = table.Cell(row, c);
        // A cell spanning several rows does not stretch its first row, as its text can use the
        // height of the others.
        if (IsCovered(s.covered, table.Cols(), row, c) || cell.rowSpan > 1) continue;
        const double inner = SpanWidth(table, s.colLeft, c, cell.colSpan) - 2 * kCellPaddingX;
        const double height = HasFontOverride(cell.font)
                                  ? CellTextHeight(cell, CellFontSpec(cell.font, base), inner)
                                  : CellTextHeight(cell, base, inner);
        textHeight = std::max(textHeight, height);
        anyCell = true;
    }
    // A row made up of covered or row-spanning cells still gets the height of one line.
    if (!anyCell) textHeight = m_metrics->LineHeight(base);
    return std::max(settings.minHeight, textHeight + 2 * kCellPaddingY);
}

double PrintDocument::RowHeight(const Table& table, int row) const {
    // Works in scratch of its own, so a hook may call this while PrintTable is using the shared
    // scratch.
    TableScratch s;
    ColumnLefts(table, s.colLeft);
    MarkCovered(table, s.covered);
    return RowHeightIn(table, row, s, m_font);
}

void PrintDocument::PrintTable(const Table& table, BreakMode mode) {
    const int rows = table.Rows(), cols = table.Cols();
    if (rows == 0 || cols == 0) return;

    if (int(m_tableScratch.size()) <= m_tableDepth)
        m_tableScratch.push_back(std::make_unique<TableScratch>());
    // The scratch blocks are held by pointer, so this reference survives when a nested PrintTable
    // adds a block and the vector moves its elements.
    TableScratch& s = *m_tableScratch[std::size_t(m_tableDepth)];
    // The depth goes up once this level has picked its block, and comes down again on every way
    // out, exceptions included.
    struct DepthScope {
        int& depth;
        explicit DepthScope(int& d) : depth(++d) {}
        ~DepthScope() { --depth; }
    } depthScope(m_tableDepth);

    ColumnLefts(table, s.colLeft);
    MarkCovered(table, s.covered);
    // The table keeps the font and colours it started with, whatever a page
    // break hook sets meanwhile.
    const FontSpec tableFont = m_font;
    s.heights.resize(std::size_t(rows));
    // All rows are measured before the first one prints. Hidden rows count as 0, so they add
    // nothing to a group or to a cell that spans them.
    for (int r = 0; r < rows; ++r)
        s.heights[std::size_t(r)] = table.Row(r).hidden ? 0 : RowHeightIn(table, r, s, tableFont);

    const std::uint32_t tableColor = m_textColor;
    const printer::Pen borderPen = m_pen;

    int r = 0;
    while (r < rows) {
        if (table.Row(r).hidden) {
            ++r;
            continue;
        }
        // Rows joined by row spans go together.
        int last = r;
        // The end of the group can move while the loop runs. If row 0 spans to row 1 and a cell in
        // row 1 spans to row 2, last goes from 0 to 1 to 2, and the three rows stay together.
        for (int k = r; k <= last; ++k)
            for (int c = 0; c < cols; ++c)
                if (!IsCovered(s.covered, cols, k, c))
                    last = std::max(last, std::min(rows - 1, k + std::max(1, table.Cell(k, c).rowSpan) - 1));
        double groupHeight = 0;
        for (int k = r; k <= last; ++k)
            groupHeight += s.heights[std::size_t(k)];

        // The group is tested once as a whole; one taller than a page prints from where the new
        // page's body starts and runs past the bottom.
        if (mode == BreakMode::Auto && WouldBreakPage(groupHeight)) BreakPage();
        // Checked after the hidden rows are skipped, so a table whose rows are all hidden passes
        // without an open document.
        RequireOpen();

        // Read after the possible break, because a new page and its opening hook set a new print
        // position.
        const double left = m_x;
        double top = m_y;
        for (int k = r; k <= last; ++k) {
            if (table.Row(k).hidden) continue;
            for (int c = 0; c < cols; ++c) {
                if (IsCovered(s.covered, cols, k, c)) continue;
                const TableCell& cell = table.Cell(k, c);
                double height = 0;
                for (int kk = k; kk <= std::min(rows - 1, k + std::max(1, cell.rowSpan) - 1); ++kk)
                    height += s.heights[std::size_t(kk)];
                const double x = left + s.colLeft[std::size_t(c)];
                const RectTwips box{x, top, x + SpanWidth(table, s.colLeft, c, cell.colSpan), top + height};
                // Fill, text and border are added in this order, so that painting the items in
                // sequence puts the text over the fill and the border on top. A colour of 0 means
                // not set: no fill here, and the table's text colour for the text.
                if (cell.backColor != 0) AddRectangle(box, kNoPen, BrushStyle::Solid, cell.backColor);
                if (!cell.text.isEmpty()) {
                    const std::uint16_t font = HasFontOverride(cell.font)
                                                   ? FontIndex(CellFontSpec(cell.font, tableFont))
                                                   : FontIndex(tableFont);
                    AddText(cell.text, box, cell.align, font,
                            cell.foreColor != 0 ? cell.foreColor : tableColor, true);
                }
                if (table.Borders()) AddRectangle(box, PenIndex(borderPen), BrushStyle::Transparent, 0);
            }
            top += s.heights[std::size_t(k)];
        }
        m_y += groupHeight;
        r = last + 1;
    }
}

// ---- Search ------------------------------------------------------------------------------

void PrintDocument::TextLines(const Page& page, const PageItem& item, std::vector<TextLine>& lines) const {
    // The lines are views into the page's stored text, so they must not be used after that page is
    // gone.
    lines.clear();
    const FontSpec& font = m_fonts[item.style];
    const double lineHeight = m_metrics->LineHeight(font);
    const RectTwips box = item.bits & textflag::Padded ? Inner(BoxOf(item)) : BoxOf(item);
    const QStringView text = page.TextOf(item);
    if (item.bits & textflag::MultiLine)
        WrapText(text, box.Width(), font, *m_metrics, m_wrapped);
    else
        m_wrapped.assign(1, text);
    const double blockHeight = double(m_wrapped.size()) * lineHeight;
    // Two lines of 240 in a box from 2000 to 3000 start at 2260. A block taller than the box
    // starts at its top, so the beginning of the text is what shows.
    const double top =
        blockHeight <= box.Height() + kFitSlack ? box.top + (box.Height() - blockHeight) / 2 : box.top;
    const Align align = Align(item.bits & 3);
    for (std::size_t i = 0; i < m_wrapped.size(); ++i) {
        const QStringView line = m_wrapped[i];
        const double width = m_metrics->TextWidth(line, font);
        double x = box.left;
        if (align == Align::Center) x = box.left + (box.Width() - width) / 2;
        if (align == Align::Right) x = box.right - width;
        lines.push_back({line, x, top + double(i) * lineHeight, width});
    }
}

PrintDocument::FindHit PrintDocument::FindText(QStringView text, int fromPage, double fromY) const {
    if (text.isEmpty()) return {};
    std::vector<TextLine> lines;
    for (int p = std::max(1, fromPage); p <= PageCount(); ++p) {
        const Page& page = m_pages[std::size_t(p - 1)];
        // The height limit holds for the starting page alone. With fromPage below 1 no page
        // matches it, so fromY has no effect.
        const double minTop = p == fromPage ? fromY : -std::numeric_limits<double>::infinity();
        FindHit best;
        for (const PageItem& item : page.items) {
            if (item.kind != ItemKind::Text) continue;
            const QStringView itemText = page.TextOf(item);
            qsizetype at = itemText.indexOf(text, 0, Qt::CaseInsensitive);
            if (at < 0) continue;
            // Lines are laid out only for items that contain the text, as wrapping and measuring
            // cost far more than the plain search.
            TextLines(page, item, lines);
            const FontSpec& font = m_fonts[item.style];
            const double lineHeight = m_metrics->LineHeight(font);
            // Moves on by one character, so overlapping hits count: "aa" is found in "aaa" at 0
            // and at 1.
            for (; at >= 0; at = itemText.indexOf(text, at + 1, Qt::CaseInsensitive)) {
                // The line the hit starts on (a hit in blanks dropped at a wrap counts on the line before).
                const TextLine* line = nullptr;
                for (const TextLine& l : lines)
                    if (l.text.data() - itemText.data() <= at) line = &l;
                if (!line) continue;
                // Limited to the line's length for a hit in dropped blanks, which then gets an
                // empty box at the line's end.
                const qsizetype inLine =
                    std::min(at - (line->text.data() - itemText.data()), line->text.size());
                // A hit that runs on into the next line is cut at the end of this one, so the box
                // covers its first part.
                const QStringView found = line->text.mid(inLine, text.size());
                const double left = line->left + m_metrics->TextWidth(line->text.left(inLine), font);
                const RectTwips rect{left, line->top, left + m_metrics->TextWidth(found, font),
                                     line->top + lineHeight};
                if (rect.top + 1e-6 < minTop) continue;
                // Items lie in drawing order, not reading order, so every hit on the page is
                // compared. Tops within 1e-6 of each other count as the same line, where the one
                // further left wins.
                const bool better = best.page == 0 || rect.top < best.rect.top - 1e-6 ||
                                    (rect.top <= best.rect.top + 1e-6 && rect.left < best.rect.left);
                if (better) best = {p, rect};
            }
        }
        // The first page with a hit ends the search, since hits on later pages come after it in
        // reading order.
        if (best.page != 0) return best;
    }
    return {};
}

} // namespace printer
