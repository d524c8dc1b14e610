#include "output/GridSheet.h"

#include "platform/excel/CellBlock.h"
#include "platform/excel/SheetContent.h"
#include "platform/excel/SheetRules.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Format.h"
#include "platform/winui/Colors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace output {

namespace {

// A cell keeps 15 significant digits.
constexpr int kExactDigits = 15;

// The form of a plain number text, from which its own format follows.
struct NumberForm {
    bool grouped = false;
    bool integerDigits = false;
    int decimals = 0;
    bool exponent = false;
    bool operator<(const NumberForm& o) const {
        return std::tie(grouped, integerDigits, decimals, exponent) <
               std::tie(o.grouped, o.integerDigits, o.decimals, o.exponent);
    }
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads a plain number text (see ReadNumberCell); false for any other text.
bool readPlainNumber(QStringView text, double& value, NumberForm& form) {
    std::string digits; // the number as from_chars reads it: no grouping
    digits.reserve(std::size_t(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'-') digits.push_back(text[i++].toLatin1());
    int significant = 0;
    bool leadingZeros = true;
    auto takeDigit = [&](QChar c) {
        digits.push_back(c.toLatin1());
        if (c != u'0') leadingZeros = false;
        if (!leadingZeros) ++significant;
    };
    // Integer part: digits, or groups of three after a first group of one to three.
    const qsizetype intStart = i;
    qsizetype run = 0;
    for (; i < n && isDigit(text[i]); ++i, ++run)
        takeDigit(text[i]);
    if (i < n && text[i] == u',') {
        if (run < 1 || run > 3) return false;
        form.grouped = true;
        while (i < n && text[i] == u',') {
            ++i;
            for (int k = 0; k < 3; ++k, ++i) {
                if (i >= n || !isDigit(text[i])) return false;
                takeDigit(text[i]);
            }
        }
    }
    const qsizetype intLength = i - intStart;
    form.integerDigits = intLength > 0;
    // "007" is a code, not a number; "0" and "0.5" are numbers.
    if (intLength > 1 && text[intStart] == u'0') return false;
    if (i < n && text[i] == u'.') {
        digits.push_back('.');
        ++i;
        for (; i < n && isDigit(text[i]); ++i, ++form.decimals)
            takeDigit(text[i]);
        if (form.decimals == 0) return false;
    }
    if (!form.integerDigits && form.decimals == 0) return false;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        // The general form's exponent: one digit before the point, a sign, two or more digits.
        if (form.grouped || intLength != 1 || i + 1 >= n || (text[i + 1] != u'+' && text[i + 1] != u'-'))
            return false;
        form.exponent = true;
        digits.push_back('e');
        digits.push_back(text[i + 1].toLatin1());
        i += 2;
        int expDigits = 0;
        for (; i < n && isDigit(text[i]); ++i, ++expDigits)
            digits.push_back(text[i].toLatin1());
        if (expDigits < 2) return false;
    }
    if (i != n || significant > kExactDigits) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(value);
}

QString formatOfForm(const NumberForm& form) {
    QString code = form.exponent        ? QStringLiteral("0")
                   : form.grouped       ? QStringLiteral("#,##0")
                   : form.integerDigits ? QStringLiteral("0")
                                        : QStringLiteral("#");
    if (form.decimals > 0) code += QLatin1Char('.') + QString(form.decimals, QLatin1Char('0'));
    if (form.exponent) code += QStringLiteral("E+00");
    return code;
}

// Formats of number forms, made once each.
const QString& cachedFormatOfForm(const NumberForm& form) {
    thread_local std::map<NumberForm, QString> cache;
    auto it = cache.find(form);
    if (it == cache.end()) it = cache.emplace(form, formatOfForm(form)).first;
    return it->second;
}

bool isPlaceholder(QChar c) {
    return c == u'#' || c == u'0';
}

// Literal text of a format code: quoted, a double quote escaped; "%" stays a
// percent sign, which scales as vb::Format's does.
QString quotedLiteral(QStringView text) {
    QString out;
    QString run;
    auto flush = [&] {
        if (!run.isEmpty()) out += QLatin1Char('"') + run + QLatin1Char('"');
        run.clear();
    };
    for (QChar c : text) {
        if (c == u'%') {
            flush();
            out += c;
        } else if (c == u'"') {
            flush();
            out += QStringLiteral("\\\"");
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

// A column's number format mask, prepared once: its Excel equivalent and the
// literal text around its placeholders.
struct MaskReader {
    QString mask;
    std::optional<QString> format;
    QString prefix, suffix;
    bool percent = false;

    explicit MaskReader(const QString& m) : mask(m), format(ExcelNumberFormat(m)) {
        if (!format) return;
        qsizetype first = 0, last = mask.size() - 1;
        while (!isPlaceholder(mask[first]))
            ++first;
        while (!isPlaceholder(mask[last]))
            --last;
        prefix = mask.left(first);
        suffix = mask.mid(last + 1);
        percent = mask.contains(QLatin1Char('%'));
    }

    // The number that the mask writes as `text`, when there is one.
    std::optional<double> read(const QString& text) const {
        if (!format) return std::nullopt;
        QStringView core(text);
        const bool negative = core.startsWith(u'-');
        if (negative) core = core.mid(1);
        if (!core.startsWith(prefix) || !core.endsWith(suffix) || core.size() < prefix.size() + suffix.size())
            return std::nullopt;
        core = core.mid(prefix.size(), core.size() - prefix.size() - suffix.size());
        double value = 0;
        if (!vb::TryParseNumber((negative ? QStringLiteral("-") : QString()) + core.toString(), value))
            return std::nullopt;
        if (percent) value /= 100;
        if (vb::Format(value, mask) != text) return std::nullopt;
        return value;
    }
};

std::optional<NumberCell> readNumberCell(const QString& text, const MaskReader& mask) {
    if (const std::optional<double> value = mask.read(text)) return NumberCell{*value, *mask.format};
    double value = 0;
    NumberForm form;
    if (readPlainNumber(text, value, form)) return NumberCell{value, cachedFormatOfForm(form)};
    return std::nullopt;
}

excel::HAlign horizontal(flexgrid::Alignment alignment) {
    switch (alignment) {
    case flexgrid::AlignLeftTop:
    case flexgrid::AlignLeftCenter:
    case flexgrid::AlignLeftBottom:
        return excel::HAlign::Left;
    case flexgrid::AlignCenterTop:
    case flexgrid::AlignCenterCenter:
    case flexgrid::AlignCenterBottom:
        return excel::HAlign::Center;
    case flexgrid::AlignRightTop:
    case flexgrid::AlignRightCenter:
    case flexgrid::AlignRightBottom:
        return excel::HAlign::Right;
    default:
        return excel::HAlign::General;
    }
}

std::uint32_t rgbOf(std::uint32_t bgr) {
    return winui::ToQColor(bgr).rgb() & 0xFFFFFFu;
}

// The style id of a look: a column's cells mostly share one, so the last one
// found is tried before the table.
class StyleCache {
public:
    explicit StyleCache(excel::StyleTable& table) : m_table(table) {}
    excel::StyleId operator()(const excel::CellStyle& style) {
        if (m_valid && style == m_last) return m_lastId;
        m_last = style;
        m_lastId = m_table.intern(style);
        m_valid = true;
        return m_lastId;
    }

private:
    excel::StyleTable& m_table;
    excel::CellStyle m_last;
    excel::StyleId m_lastId = 0;
    bool m_valid = false;
};

} // namespace

std::optional<QString> ExcelNumberFormat(const QString& mask) {
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < mask.size(); ++i)
        if (isPlaceholder(mask[i])) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return std::nullopt;
    const QStringView core = QStringView(mask).mid(first, last - first + 1);
    bool point = false;
    for (qsizetype i = 0; i < core.size(); ++i) {
        const QChar c = core[i];
        if (isPlaceholder(c)) continue;
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // Grouping only between placeholders of the integer part; anything
        // else inside would mean something else to Excel.
        if (c == u',' && !point && i > 0 && isPlaceholder(core[i - 1]) && isPlaceholder(core[i + 1]))
            continue;
        return std::nullopt;
    }
    const QStringView prefix = QStringView(mask).left(first);
    const QStringView suffix = QStringView(mask).mid(last + 1);
    // A point or a comma outside the placeholders is not literal text to Excel.
    for (QStringView literal : {prefix, suffix})
        for (QChar c : literal)
            if (c == u'.' || c == u',' || c == u';' || c == u'\\' || c == u'@' || c == u'*' || c == u'_')
                return std::nullopt;
    return quotedLiteral(prefix) + core.toString() + quotedLiteral(suffix);
}

std::optional<NumberCell> ReadNumberCell(const QString& text, const QString& mask) {
    return readNumberCell(text, MaskReader(mask));
}

excel::CellStyle GridCellLook(const flexgrid::FlexGrid& grid, int row, int col) {
    const bool fixed = row < grid.FixedRows() || col < grid.FixedCols();
    excel::CellStyle style;
    style.bold = grid.CellFontBold(row, col);
    if (const std::uint32_t fore = grid.CellForeColor(row, col);
        fore != (fixed ? grid.ForeColorFixed() : grid.ForeColor()))
        style.foreRgb = rgbOf(fore);
    if (const std::uint32_t back = grid.CellBackColor(row, col);
        back != (fixed ? grid.BackColorFixed() : grid.BackColor()))
        style.backRgb = rgbOf(back);
    style.align = horizontal(grid.CellAlignment(row, col));
    return style;
}

void PasteGridCells(const flexgrid::FlexGrid& grid, const std::vector<ColumnValues>& columns,
                    excel::SheetContent& content) {
    const int firstRow = grid.FixedRows(), firstCol = grid.FixedCols();
    const int rows = std::max(grid.Rows() - firstRow, 0), cols = std::max(grid.Cols() - firstCol, 0);
    excel::CellBlock block(rows, cols);
    for (int j = 0; j < cols; ++j) {
        const int c = firstCol + j;
        const ColumnValues values =
            std::size_t(c) < columns.size() ? columns[std::size_t(c)] : ColumnValues{};
        const MaskReader mask(values.numbers ? values.mask : QString());
        StyleCache styleOf(block.styles());
        for (int i = 0; i < rows; ++i) {
            const int r = firstRow + i;
            excel::CellStyle style = GridCellLook(grid, r, c);
            const QString& text = grid.TextMatrix(r, c);
            if (text.isEmpty()) {
                // A blank cell needs a look of its own only where it shows: a fill.
                if (style.backRgb) block.setEmpty(i, j, styleOf(style));
                continue;
            }
            if (values.numbers) {
                if (std::optional<NumberCell> number = readNumberCell(text, mask)) {
                    style.numberFormat = number->format;
                    block.setNumber(i, j, number->value, styleOf(style));
                    continue;
                }
            }
            block.setText(i, j, text, styleOf(style));
        }
    }
    content.pasteBlock(std::move(block));
    for (int j = 0; j < cols; ++j) {
        const int c = firstCol + j;
        content.setColumnWidth(j + 1, std::min(excel::ColumnWidthFromTwips(grid.ColWidth(c)), 255.0));
        if (grid.ColHidden(c)) content.setColumnHidden(j + 1, true);
    }
}

} // namespace output
