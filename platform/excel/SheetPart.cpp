#include "platform/excel/SheetPart.h"

#include "platform/excel/ExcelError.h"
#include "platform/excel/FormulaShift.h"
#include "platform/excel/SheetRules.h"
#include "platform/excel/XmlParts.h"

#include <QBuffer>
#include <charconv>
#include <cmath>
#include <set>

namespace excel {

namespace {

// A new sheet is the merge of its content into this empty one.
const char kEmptySheet[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<dimension ref="A1"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/><sheetData/>)"
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";

// The children of a worksheet in the order the format wants them.
const QStringList kOrder = {QStringLiteral("sheetPr"),
                            QStringLiteral("dimension"),
                            QStringLiteral("sheetViews"),
                            QStringLiteral("sheetFormatPr"),
                            QStringLiteral("cols"),
                            QStringLiteral("sheetData"),
                            QStringLiteral("sheetCalcPr"),
                            QStringLiteral("sheetProtection"),
                            QStringLiteral("protectedRanges"),
                            QStringLiteral("scenarios"),
                            QStringLiteral("autoFilter"),
                            QStringLiteral("sortState"),
                            QStringLiteral("dataConsolidate"),
                            QStringLiteral("customSheetViews"),
                            QStringLiteral("mergeCells"),
                            QStringLiteral("phoneticPr"),
                            QStringLiteral("conditionalFormatting"),
                            QStringLiteral("dataValidations"),
                            QStringLiteral("hyperlinks"),
                            QStringLiteral("printOptions"),
                            QStringLiteral("pageMargins"),
                            QStringLiteral("pageSetup"),
                            QStringLiteral("headerFooter"),
                            QStringLiteral("rowBreaks"),
                            QStringLiteral("colBreaks"),
                            QStringLiteral("customProperties"),
                            QStringLiteral("cellWatches"),
                            QStringLiteral("ignoredErrors"),
                            QStringLiteral("smartTags"),
                            QStringLiteral("drawing"),
                            QStringLiteral("legacyDrawing"),
                            QStringLiteral("legacyDrawingHF"),
                            QStringLiteral("drawingHF"),
                            QStringLiteral("picture"),
                            QStringLiteral("oleObjects"),
                            QStringLiteral("controls"),
                            QStringLiteral("webPublishItems"),
                            QStringLiteral("tableParts"),
                            QStringLiteral("extLst")};

// Children that refer to no cell: copied as they are.
const QStringList kKept = {
    QStringLiteral("sheetPr"),          QStringLiteral("sheetFormatPr"),   QStringLiteral("sheetCalcPr"),
    QStringLiteral("phoneticPr"),       QStringLiteral("printOptions"),    QStringLiteral("pageMargins"),
    QStringLiteral("pageSetup"),        QStringLiteral("headerFooter"),    QStringLiteral("colBreaks"),
    QStringLiteral("customProperties"), QStringLiteral("legacyDrawingHF"), QStringLiteral("drawingHF"),
    QStringLiteral("picture")};

// What a child that cannot be moved down holds, for the message.
QString describe(QStringView name) {
    static const std::map<QString, QString> words = {
        {QStringLiteral("sheetProtection"), QStringLiteral("a protection")},
        {QStringLiteral("protectedRanges"), QStringLiteral("protected ranges")},
        {QStringLiteral("scenarios"), QStringLiteral("scenarios")},
        {QStringLiteral("autoFilter"), QStringLiteral("a filter")},
        {QStringLiteral("sortState"), QStringLiteral("a sort")},
        {QStringLiteral("dataConsolidate"), QStringLiteral("a consolidation")},
        {QStringLiteral("customSheetViews"), QStringLiteral("custom views")},
        {QStringLiteral("conditionalFormatting"), QStringLiteral("conditional formatting")},
        {QStringLiteral("dataValidations"), QStringLiteral("data validation")},
        {QStringLiteral("cellWatches"), QStringLiteral("cell watches")},
        {QStringLiteral("smartTags"), QStringLiteral("smart tags")},
        {QStringLiteral("drawing"), QStringLiteral("pictures, shapes or charts")},
        {QStringLiteral("legacyDrawing"), QStringLiteral("comments or controls")},
        {QStringLiteral("oleObjects"), QStringLiteral("embedded objects")},
        {QStringLiteral("controls"), QStringLiteral("controls")},
        {QStringLiteral("webPublishItems"), QStringLiteral("web publishing items")},
        {QStringLiteral("tableParts"), QStringLiteral("tables")},
        {QStringLiteral("extLst"), QStringLiteral("extensions of a later Excel")}};
    auto it = words.find(name.toString());
    return it != words.end() ? it->second : QStringLiteral("the element \"%1\"").arg(name);
}

// The shortest text that reads back as `value`, without an exponent from 1e-7
// up to 1e21 (as a new workbook writes whole numbers: "1000000000000000").
std::string numberText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    const std::string text(buffer, end);
    const std::size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    const double magnitude = std::fabs(value);
    if (value == 0 || magnitude < 1e-7 || magnitude >= 1e21) {
        auto [fixedEnd, fixedEc] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, fixedEc == std::errc() ? fixedEnd : buffer);
    }
    std::string digits;
    for (std::size_t i = value < 0 ? 1 : 0; i < e; ++i)
        if (text[i] != '.') digits.push_back(text[i]);
    std::string out = value < 0 ? "-" : "";
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(std::size_t(-point), '0') + digits;
    } else if (std::size_t(point) >= digits.size()) {
        out += digits + std::string(std::size_t(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, std::size_t(point)) + '.' + digits.substr(std::size_t(point));
    }
    return out;
}

// Reads "B7" (the whole text) as row and column.
bool parseCell(QStringView ref, int& row, int& col) {
    auto area = ParseArea(ref);
    if (!area || area->row1 != area->row2 || area->col1 != area->col2) return false;
    row = area->row1;
    col = area->col1;
    return true;
}

// Gathers the writer's many small pieces and hands them to `target` in large
// ones: a file takes them much faster that way.
class Gathering : public QIODevice {
public:
    explicit Gathering(QIODevice& target) : m_target(target) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // False when the target did not take everything.
    bool finish() {
        pass();
        return !m_failed;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        m_pending.append(data, std::size_t(size));
        if (m_pending.size() >= (1u << 20)) pass();
        return size;
    }

private:
    void pass() {
        if (!m_pending.empty() &&
            m_target.write(m_pending.data(), qint64(m_pending.size())) != qint64(m_pending.size()))
            m_failed = true;
        m_pending.clear();
    }

    QIODevice& m_target;
    std::string m_pending;
    bool m_failed = false;
};

class SheetMerger {
public:
    SheetMerger(XmlIn& in, QXmlStreamWriter& w, const QString& sheetName, const SheetContent& content,
                StylesPart& styles, const std::vector<Relationship>& oldRels)
        : m_in(in), m_r(in.reader()), m_w(w), m_sheetName(sheetName), m_content(content), m_styles(styles),
          m_rows(content), m_xfs(content.styles().size(), -1) {
        m_result.relationships = oldRels;
        for (const Relationship& rel : oldRels)
            m_relIds.insert(rel.id);
        m_rowOf = [this](int row) { return m_content.shift().rowOf(row); };
    }

    SheetPartResult run() {
        int depth = 0;
        while (m_in.next() != QXmlStreamReader::EndDocument) {
            if (m_r.tokenType() == QXmlStreamReader::StartDocument) {
                WriteXmlDeclaration(m_w);
            } else if (m_r.isStartElement()) {
                if (++depth == 1) {
                    startRoot();
                } else {
                    child();
                    --depth; // the handler read through the child's end
                }
            } else if (m_r.isEndElement()) {
                writePending(int(kOrder.size()));
                m_w.writeEndElement();
                --depth;
            } else {
                CopyToken(m_r, m_w);
            }
        }
        return m_result;
    }

private:
    // ---- the worksheet element and its children -----------------------------------

    void startRoot() {
        if (m_r.name() != u"worksheet" || m_r.namespaceUri() != ns::Main)
            m_in.fail(QStringLiteral("it is not a worksheet"));
        if (!m_r.prefix().isEmpty()) m_prefix = m_r.prefix().toString() + u':';
        CopyToken(m_r, m_w);
        std::set<QString> prefixes;
        for (const QXmlStreamNamespaceDeclaration& d : m_r.namespaceDeclarations()) {
            prefixes.insert(d.prefix().toString());
            if (d.namespaceUri() == ns::Rel && !d.prefix().isEmpty())
                m_relPrefix = d.prefix().toString() + u':';
        }
        if (m_relPrefix.isEmpty()) {
            QString prefix = QStringLiteral("r");
            for (int n = 1; prefixes.count(prefix); ++n)
                prefix = QStringLiteral("r%1").arg(n);
            m_w.writeAttribute(QStringLiteral("xmlns:") + prefix, ns::Rel.toString());
            m_relPrefix = prefix + u':';
        }
    }

    QString name(const char* local) const { return m_prefix + QLatin1String(local); }

    // Reads on to the next child of the current element: true on its start,
    // false at the element's end. What stands between children (text, comments)
    // is copied when `copyBetween`, dropped otherwise.
    bool nextChild(bool copyBetween) {
        for (;;) {
            const auto token = m_in.next();
            if (token == QXmlStreamReader::EndElement) return false;
            if (token == QXmlStreamReader::StartElement) return true;
            if (copyBetween) CopyToken(m_r, m_w);
        }
    }

    void child() {
        const QString local = m_r.name().toString();
        const int order = int(kOrder.indexOf(local));
        if (m_r.namespaceUri() != ns::Main || order < 0)
            refuse(m_r.namespaceUri() == ns::Main ? describe(local)
                                                  : QStringLiteral("content of another kind"));
        // Ours go where the format wants them: the part's own must be in order, once each.
        if (order < m_lastOrder || (order == m_lastOrder && local != u"conditionalFormatting"))
            m_in.fail(QStringLiteral("the parts of the sheet are out of order"));
        m_lastOrder = order;
        writePending(order);
        m_done.insert(local);
        if (local == u"dimension") {
            dimension();
        } else if (local == u"sheetViews" && m_content.frozenRows() > 0) {
            sheetViews();
        } else if (local == u"cols" && !m_content.columns().empty()) {
            cols();
        } else if (local == u"sheetData") {
            sheetData();
        } else if (local == u"mergeCells") {
            mergeCells();
        } else if (local == u"hyperlinks") {
            hyperlinks();
        } else if (local == u"rowBreaks") {
            rowBreaks();
        } else if (local == u"ignoredErrors") {
            ignoredErrors();
        } else if (kKept.contains(local) || local == u"sheetViews" || local == u"cols") {
            CopyElement(m_in, m_w);
        } else {
            refuse(describe(local));
        }
    }

    [[noreturn]] void refuse(const QString& what) {
        Fail(QStringLiteral(
                 "The worksheet \"%1\" holds %2, which cannot be moved down to make room for the new "
                 "rows; choose another worksheet name. The workbook was left as it was.")
                 .arg(m_sheetName, what));
    }

    // Writes the elements of ours that the part lacks and that come before `order`.
    void writePending(int order) {
        auto due = [&](const char* local) {
            const QString l = QLatin1String(local);
            return kOrder.indexOf(l) < order && !m_done.count(l) && (m_done.insert(l), true);
        };
        if (m_content.frozenRows() > 0 && due("sheetViews")) {
            m_w.writeStartElement(name("sheetViews"));
            m_w.writeStartElement(name("sheetView"));
            m_w.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
            writePane();
            m_w.writeEndElement();
            m_w.writeEndElement();
        }
        if (!m_content.columns().empty() && due("cols")) writeCols({});
        if (due("sheetData")) {
            m_w.writeStartElement(name("sheetData"));
            writeNewRowsBefore(kMaxRows + 1);
            m_w.writeEndElement();
        }
        if (!m_content.links().empty() && due("hyperlinks")) writeHyperlinks({});
    }

    // ---- dimension, views, columns -------------------------------------------------

    // The used area: the new content's (from A1) and the old one's, moved.
    void dimension() {
        const auto [rows, cols] = m_content.extent();
        Area used{1, 1, std::max(rows, 1), std::max(cols, 1)};
        if (auto old = ParseArea(m_r.attributes().value(QLatin1String("ref")));
            old && m_rowOf(old->row2) <= kMaxRows) {
            used.row2 = std::max(used.row2, m_rowOf(old->row2));
            used.col2 = std::max(used.col2, old->col2);
        }
        m_in.skipElement();
        m_w.writeEmptyElement(name("dimension"));
        std::string ref = CellName(1, 1);
        if (used.row2 > 1 || used.col2 > 1) ref += ':' + CellName(used.row2, used.col2);
        m_w.writeAttribute(QStringLiteral("ref"), QString::fromStdString(ref));
    }

    void writePane() {
        const int rows = m_content.frozenRows();
        m_w.writeEmptyElement(name("pane"));
        m_w.writeAttribute(QStringLiteral("ySplit"), QString::number(rows));
        m_w.writeAttribute(QStringLiteral("topLeftCell"), QString::fromStdString(CellName(rows + 1, 1)));
        m_w.writeAttribute(QStringLiteral("activePane"), QStringLiteral("bottomLeft"));
        m_w.writeAttribute(QStringLiteral("state"), QStringLiteral("frozen"));
        m_w.writeEmptyElement(name("selection"));
        m_w.writeAttribute(QStringLiteral("pane"), QStringLiteral("bottomLeft"));
    }

    // The first view gets the frozen rows in place of its panes and selections.
    void sheetViews() {
        CopyToken(m_r, m_w);
        bool first = true;
        while (nextChild(true)) {
            if (!first || m_r.name() != u"sheetView") {
                CopyElement(m_in, m_w);
                continue;
            }
            first = false;
            m_w.writeStartElement(m_r.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : m_r.attributes())
                if (a.name() != u"topLeftCell")
                    m_w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            writePane();
            while (nextChild(false)) {
                if (m_r.name() == u"pane" || m_r.name() == u"selection")
                    m_in.skipElement();
                else
                    CopyElement(m_in, m_w);
            }
            m_w.writeEndElement();
        }
        if (first) {
            m_w.writeStartElement(name("sheetView"));
            m_w.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
            writePane();
            m_w.writeEndElement();
        }
        m_w.writeEndElement();
    }

    struct ColRange {
        int min, max;
        std::vector<std::pair<QString, QString>> attributes; // other than min and max
    };

    void cols() {
        std::vector<ColRange> old;
        while (nextChild(false)) {
            ColRange range{m_r.attributes().value(QLatin1String("min")).toInt(),
                           m_r.attributes().value(QLatin1String("max")).toInt(),
                           {}};
            if (range.min < 1 || range.max < range.min || range.max > kMaxCols ||
                (!old.empty() && range.min <= old.back().max))
                m_in.fail(QStringLiteral("column settings out of order"));
            for (const QXmlStreamAttribute& a : m_r.attributes())
                if (a.qualifiedName() != u"min" && a.qualifiedName() != u"max")
                    range.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            old.push_back(std::move(range));
            m_in.skipElement();
        }
        writeCols(old);
    }

    // The old column ranges with the columns of ours cut out and written in their place.
    void writeCols(const std::vector<ColRange>& old) {
        const auto& ours = m_content.columns();
        std::vector<ColRange> out;
        for (const ColRange& range : old) {
            int from = range.min;
            for (auto it = ours.lower_bound(range.min); it != ours.end() && it->first <= range.max; ++it) {
                if (it->first > from) out.push_back({from, it->first - 1, range.attributes});
                out.push_back(ourColumn(it->first, &range));
                from = it->first + 1;
            }
            if (from <= range.max) out.push_back({from, range.max, range.attributes});
        }
        for (const auto& entry : ours) {
            const int col = entry.first;
            const bool covered = std::any_of(old.begin(), old.end(),
                                             [&](const ColRange& r) { return r.min <= col && col <= r.max; });
            if (!covered) out.push_back(ourColumn(col, nullptr));
        }
        std::sort(out.begin(), out.end(), [](const ColRange& a, const ColRange& b) { return a.min < b.min; });
        m_w.writeStartElement(name("cols"));
        for (const ColRange& range : out) {
            m_w.writeEmptyElement(name("col"));
            m_w.writeAttribute(QStringLiteral("min"), QString::number(range.min));
            m_w.writeAttribute(QStringLiteral("max"), QString::number(range.max));
            for (const auto& [key, value] : range.attributes)
                m_w.writeAttribute(key, value);
        }
        m_w.writeEndElement();
    }

    // Column `col` as the content sets it, over the old settings `old` (may be null):
    // a width of ours replaces the old one, the old one stays otherwise.
    ColRange ourColumn(int col, const ColRange* old) {
        const ColumnFormat& format = m_content.columns().at(col);
        ColRange range{col, col, {}};
        QString width, custom;
        if (old)
            for (const auto& [key, value] : old->attributes) {
                if (key == u"width")
                    width = value;
                else if (key == u"customWidth")
                    custom = value;
                else if (key != u"hidden")
                    range.attributes.emplace_back(key, value);
            }
        if (format.width || width.isEmpty()) {
            // As a new workbook stores them: a hidden column of the default width gets width 0.
            const double chars = format.width.value_or(kDefaultColumnWidth);
            const bool zero = format.hidden && chars == kDefaultColumnWidth;
            width = QString::fromStdString(numberText(zero ? 0.0 : StoredColumnWidth(chars)));
            custom = chars != kDefaultColumnWidth || zero ? QStringLiteral("1") : QString();
        }
        range.attributes.emplace_back(QStringLiteral("width"), width);
        if (format.hidden) range.attributes.emplace_back(QStringLiteral("hidden"), QStringLiteral("1"));
        if (!custom.isEmpty()) range.attributes.emplace_back(QStringLiteral("customWidth"), custom);
        return range;
    }

    // ---- cells -------------------------------------------------------------------------

    bool inBlock(int oldRow, int col) const {
        return oldRow <= m_content.block().rows() && col <= m_content.block().cols();
    }

    int xfOf(StyleId style) {
        if (style == 0) return 0;
        int& xf = m_xfs[style];
        if (xf < 0) xf = m_styles.xfOf(m_content.styles()[style]);
        return xf;
    }

    void writeNewCell(int row, const NewCell& cell) {
        const std::string_view text = cell.kind == CellKind::Text ? cell.text
                                      : cell.link && cell.kind == CellKind::Empty
                                          ? std::string_view(cell.link->display)
                                          : std::string_view{};
        const int xf = xfOf(cell.style);
        if (cell.kind != CellKind::Number && text.empty() && xf == 0) return;
        m_w.writeStartElement(name("c"));
        m_w.writeAttribute(QStringLiteral("r"), QString::fromStdString(CellName(row, cell.col)));
        if (xf) m_w.writeAttribute(QStringLiteral("s"), QString::number(xf));
        if (cell.kind == CellKind::Number) {
            m_w.writeTextElement(name("v"), QString::fromStdString(numberText(cell.number)));
        } else if (!text.empty()) {
            m_w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            m_w.writeStartElement(name("is"));
            m_w.writeStartElement(name("t"));
            const QString value = QString::fromUtf8(EscapeCellText(text, true));
            if (value.front().isSpace() || value.back().isSpace())
                m_w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            m_w.writeCharacters(value);
            m_w.writeEndElement();
            m_w.writeEndElement();
        }
        m_w.writeEndElement();
    }

    void writeNewRow(int row, const std::vector<NewCell>& cells) {
        m_w.writeStartElement(name("row"));
        m_w.writeAttribute(QStringLiteral("r"), QString::number(row));
        for (const NewCell& cell : cells)
            writeNewCell(row, cell);
        m_w.writeEndElement();
    }

    void writeNewRowsBefore(int row) {
        while (m_rows.nextRow() && m_rows.nextRow() < row) {
            const int next = m_rows.nextRow();
            writeNewRow(next, m_rows.take());
        }
    }

    void sheetData() {
        CopyToken(m_r, m_w);
        int lastOld = 0;
        while (nextChild(true)) {
            if (m_r.name() != u"row") m_in.fail(QStringLiteral("a sheet row of another kind"));
            int oldRow = lastOld + 1;
            if (const QStringView r = m_r.attributes().value(QLatin1String("r")); !r.isEmpty()) {
                bool ok = false;
                oldRow = r.toInt(&ok);
                if (!ok) oldRow = 0;
            }
            if (oldRow <= lastOld || oldRow > kMaxRows) m_in.fail(QStringLiteral("rows out of order"));
            lastOld = oldRow;
            mergeRow(oldRow);
        }
        writeNewRowsBefore(kMaxRows + 1);
        m_w.writeEndElement();
    }

    void mergeRow(int oldRow) {
        const int row = m_rowOf(oldRow);
        if (row > kMaxRows) movedOff();
        writeNewRowsBefore(row);
        static const std::vector<NewCell> none;
        const std::vector<NewCell>& cells = m_rows.nextRow() == row ? m_rows.take() : none;
        std::size_t next = 0;
        m_w.writeStartElement(m_r.qualifiedName().toString());
        m_w.writeAttribute(QStringLiteral("r"), QString::number(row));
        for (const QXmlStreamAttribute& a : m_r.attributes())
            if (a.qualifiedName() != u"r" && a.qualifiedName() != u"spans")
                m_w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        int lastCol = 0;
        while (nextChild(true)) {
            if (m_r.name() != u"c") refuse(describe(m_r.name()));
            int col = lastCol + 1;
            if (const QStringView ref = m_r.attributes().value(QLatin1String("r")); !ref.isEmpty()) {
                int refRow = 0;
                if (!parseCell(ref, refRow, col) || refRow != oldRow)
                    m_in.fail(QStringLiteral("a cell in the wrong row"));
            }
            if (col <= lastCol || col > kMaxCols) m_in.fail(QStringLiteral("cells out of order"));
            lastCol = col;
            for (; next < cells.size() && cells[next].col < col; ++next)
                writeNewCell(row, cells[next]);
            const NewCell* over = next < cells.size() && cells[next].col == col ? &cells[next++] : nullptr;
            if (inBlock(oldRow, col) || (over && !over->lookOnly)) {
                m_in.skipElement();
                if (over) writeNewCell(row, *over);
            } else {
                copyOldCell(row, col, over && over->style != 0);
            }
        }
        for (; next < cells.size(); ++next)
            writeNewCell(row, cells[next]);
        m_w.writeEndElement();
    }

    void copyOldCell(int row, int col, bool addBorder) {
        m_w.writeStartElement(m_r.qualifiedName().toString());
        m_w.writeAttribute(QStringLiteral("r"), QString::fromStdString(CellName(row, col)));
        bool styled = false;
        for (const QXmlStreamAttribute& a : m_r.attributes()) {
            if (a.qualifiedName() == u"r") continue;
            if (a.qualifiedName() == u"s" && addBorder) {
                m_w.writeAttribute(QStringLiteral("s"),
                                   QString::number(m_styles.xfWithBorder(a.value().toInt())));
                styled = true;
                continue;
            }
            m_w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        }
        if (addBorder && !styled)
            m_w.writeAttribute(QStringLiteral("s"), QString::number(m_styles.xfWithBorder(0)));
        while (nextChild(true)) {
            if (m_r.name() == u"f")
                copyFormula();
            else
                CopyElement(m_in, m_w);
        }
        m_w.writeEndElement();
    }

    void copyFormula() {
        m_result.hasFormulas = true;
        m_w.writeStartElement(m_r.qualifiedName().toString());
        for (const QXmlStreamAttribute& a : m_r.attributes()) {
            const QStringView key = a.qualifiedName();
            if (key == u"ref" || key == u"r1" || key == u"r2") {
                // A shared or array formula's area must move as one.
                if (key == u"ref" && !m_content.shift().uniform())
                    refuse(QStringLiteral("shared or array formulas"));
                auto moved = ShiftAreaList(a.value(), m_rowOf);
                if (!moved) m_in.fail(QStringLiteral("a formula's area"));
                m_w.writeAttribute(key.toString(), *moved);
            } else {
                m_w.writeAttribute(key.toString(), a.value().toString());
            }
        }
        const QString text = m_in.readText();
        if (!text.isEmpty()) m_w.writeCharacters(ShiftFormulaRows(text, m_sheetName, true, m_rowOf));
        m_w.writeEndElement();
    }

    // ---- areas of the sheet ----------------------------------------------------------

    void mergeCells() {
        QStringList kept;
        while (nextChild(false)) {
            const QString ref = m_r.attributes().value(QLatin1String("ref")).toString();
            m_in.skipElement();
            auto area = ParseArea(ref);
            if (!area) m_in.fail(QStringLiteral("a merged area"));
            if (inBlock(area->row2, area->col2)) continue; // pasted over
            if (inBlock(area->row1, area->col1))
                Fail(QStringLiteral(
                         "The pasted block would cut through the merged cells %1 of the worksheet \"%2\"; "
                         "choose another worksheet name. The workbook was left as it was.")
                         .arg(ref, m_sheetName));
            auto moved = ShiftAreaList(ref, m_rowOf);
            if (!moved) movedOff();
            kept.append(*moved);
        }
        if (kept.isEmpty()) return;
        m_w.writeStartElement(name("mergeCells"));
        m_w.writeAttribute(QStringLiteral("count"), QString::number(kept.size()));
        for (const QString& ref : kept) {
            m_w.writeEmptyElement(name("mergeCell"));
            m_w.writeAttribute(QStringLiteral("ref"), ref);
        }
        m_w.writeEndElement();
    }

    [[noreturn]] void movedOff() {
        Fail(QStringLiteral(
                 "Rows cannot be inserted into the worksheet \"%1\": its cells would move past its last "
                 "row (%2). The workbook was left as it was.")
                 .arg(m_sheetName)
                 .arg(kMaxRows));
    }

    struct OldLink {
        std::vector<std::pair<QString, QString>> attributes; // ref already moved
    };

    void hyperlinks() {
        std::vector<OldLink> kept;
        std::set<QString> usedIds, droppedIds;
        const QString idName = m_relPrefix + QStringLiteral("id");
        while (nextChild(false)) {
            OldLink link;
            QString id;
            bool drop = false;
            for (const QXmlStreamAttribute& a : m_r.attributes()) {
                if (a.name() == u"id" && a.namespaceUri() == ns::Rel) id = a.value().toString();
                if (a.qualifiedName() == u"ref") {
                    auto area = ParseArea(a.value());
                    if (!area) m_in.fail(QStringLiteral("a link's cell"));
                    auto moved = ShiftAreaList(a.value(), m_rowOf);
                    if (!moved) movedOff();
                    drop = inBlock(area->row2, area->col2) ||
                           m_content.links().count({m_rowOf(area->row1), area->col1});
                    link.attributes.emplace_back(QStringLiteral("ref"), *moved);
                } else {
                    link.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
                }
            }
            m_in.skipElement();
            (drop ? droppedIds : usedIds).insert(id);
            if (!drop) kept.push_back(std::move(link));
        }
        // Relationships only dropped links used go with them.
        auto& rels = m_result.relationships;
        const auto before = rels.size();
        std::erase_if(rels, [&](const Relationship& rel) {
            return droppedIds.count(rel.id) && !usedIds.count(rel.id) && RelKind(rel.type) == rel::Hyperlink;
        });
        m_result.relationshipsChanged |= rels.size() != before;
        writeHyperlinks(kept);
    }

    void writeHyperlinks(const std::vector<OldLink>& old) {
        if (old.empty() && m_content.links().empty()) return;
        m_w.writeStartElement(name("hyperlinks"));
        for (const OldLink& link : old) {
            m_w.writeEmptyElement(name("hyperlink"));
            for (const auto& [key, value] : link.attributes)
                m_w.writeAttribute(key, value);
        }
        for (const auto& [pos, link] : m_content.links()) {
            const QString id = FreshRelId(m_relIds);
            m_result.relationships.push_back(
                Relationship{id, RelType(rel::Hyperlink), QString::fromStdString(link.target), true});
            m_result.relationshipsChanged = true;
            m_w.writeEmptyElement(name("hyperlink"));
            m_w.writeAttribute(QStringLiteral("ref"),
                               QString::fromStdString(CellName(pos.first, pos.second)));
            m_w.writeAttribute(m_relPrefix + QStringLiteral("id"), id);
        }
        m_w.writeEndElement();
    }

    // Writes the current element empty, its attributes as they stand but `key`, which gets `value`.
    void writeEmptyCopy(QStringView key, const QString& value) {
        m_w.writeEmptyElement(m_r.qualifiedName().toString());
        for (const QXmlStreamAttribute& a : m_r.attributes())
            m_w.writeAttribute(a.qualifiedName().toString(),
                               a.qualifiedName() == key ? value : a.value().toString());
    }

    void rowBreaks() {
        CopyToken(m_r, m_w);
        while (nextChild(false)) {
            // A break below row `id` stays above the row that followed it.
            const int id = m_r.attributes().value(QLatin1String("id")).toInt();
            writeEmptyCopy(u"id", QString::number(m_rowOf(id + 1) - 1));
            m_in.skipElement();
        }
        m_w.writeEndElement();
    }

    void ignoredErrors() {
        CopyToken(m_r, m_w);
        while (nextChild(false)) {
            if (m_r.name() != u"ignoredError") {
                CopyElement(m_in, m_w);
                continue;
            }
            auto moved = ShiftAreaList(m_r.attributes().value(QLatin1String("sqref")), m_rowOf);
            if (moved) writeEmptyCopy(u"sqref", *moved);
            m_in.skipElement();
        }
        m_w.writeEndElement();
    }

    XmlIn& m_in;
    QXmlStreamReader& m_r;
    QXmlStreamWriter& m_w;
    QString m_sheetName;
    const SheetContent& m_content;
    StylesPart& m_styles;
    NewRows m_rows;
    std::vector<int> m_xfs; // by style id of the content; −1 until needed
    RowMapping m_rowOf;
    QString m_prefix, m_relPrefix;
    std::set<QString> m_done;
    int m_lastOrder = -1;
    std::set<QString> m_relIds;
    SheetPartResult m_result;
};

} // namespace

SheetPartResult WriteSheetPart(QIODevice* old, QIODevice& out, const QString& file, const QString& part,
                               const QString& sheetName, const SheetContent& content, StylesPart& styles,
                               const std::vector<Relationship>& oldRels) {
    const QByteArray empty(kEmptySheet);
    std::unique_ptr<XmlIn> in =
        old ? std::make_unique<XmlIn>(old, file, part) : std::make_unique<XmlIn>(empty, file, part);
    Gathering gathering(out);
    QXmlStreamWriter w(&gathering);
    SheetPartResult result = SheetMerger(*in, w, sheetName, content, styles, oldRels).run();
    result.writeFailed = !gathering.finish() || w.hasError();
    return result;
}

} // namespace excel
