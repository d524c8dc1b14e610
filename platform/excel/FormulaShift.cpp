#include "platform/excel/FormulaShift.h"

#include "platform/excel/CellBlock.h"
#include "platform/excel/SheetRules.h"

namespace excel {

namespace {

bool isLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
// Characters that continue a name, a number or a reference.
bool isWordChar(QChar c) {
    return isLetter(c) || isDigit(c) || c == u'_' || c == u'.' || c == u'\\' || c == u'$' || c == u'?' ||
           c.unicode() >= 0x80;
}

// One end of a reference: a column, a row or both, each maybe absolute.
struct RefEnd {
    bool colAbs = false, rowAbs = false;
    int col = 0, row = 0; // 0: not given
    qsizetype length = 0;
};

// Reads "$A$1", "A1", "$3" or "C" at `pos`, as far as it goes.
RefEnd readEnd(QStringView s, qsizetype pos) {
    RefEnd end;
    qsizetype i = pos;
    bool abs = i < s.size() && s[i] == u'$';
    qsizetype j = abs ? i + 1 : i;
    int col = 0, letters = 0;
    while (j < s.size() && isLetter(s[j]) && letters < 4) {
        col = col * 26 + (s[j].toUpper().unicode() - 'A' + 1);
        ++letters;
        ++j;
    }
    if (letters > 0) {
        if (letters > 3 || col > kMaxCols) return {};
        end.col = col;
        end.colAbs = abs;
        i = j;
        abs = i < s.size() && s[i] == u'$';
        j = abs ? i + 1 : i;
    }
    qsizetype digits = 0;
    long long row = 0;
    while (j < s.size() && isDigit(s[j]) && digits < 8) {
        row = row * 10 + (s[j].unicode() - '0');
        ++digits;
        ++j;
    }
    if (digits > 0) {
        if (row < 1 || row > kMaxRows || (digits == 8 && j < s.size() && isDigit(s[j]))) return {};
        end.row = int(row);
        end.rowAbs = abs;
        i = j;
    }
    end.length = i - pos;
    return end;
}

bool endsWord(QStringView s, qsizetype pos) {
    return pos >= s.size() || !(isWordChar(s[pos]) || s[pos] == u'(' || s[pos] == u'!');
}

// A reference at `pos`: a cell, an area of two cells, a row range or a column range.
struct Ref {
    RefEnd a, b;
    bool range = false;
    qsizetype length = 0;
};

std::optional<Ref> readRef(QStringView s, qsizetype pos) {
    Ref ref;
    ref.a = readEnd(s, pos);
    if (ref.a.length == 0) return std::nullopt;
    qsizetype i = pos + ref.a.length;
    if (i < s.size() && s[i] == u':') {
        RefEnd b = readEnd(s, i + 1);
        const bool sameKind =
            b.length > 0 && (b.col != 0) == (ref.a.col != 0) && (b.row != 0) == (ref.a.row != 0);
        if (sameKind && endsWord(s, i + 1 + b.length)) {
            ref.b = b;
            ref.range = true;
            ref.length = i + 1 + b.length - pos;
            return ref;
        }
    }
    // A lone end must be a whole cell.
    if (ref.a.col == 0 || ref.a.row == 0 || !endsWord(s, i)) return std::nullopt;
    ref.length = ref.a.length;
    return ref;
}

void appendEnd(QString& out, const RefEnd& end, int row) {
    if (end.col) {
        if (end.colAbs) out += u'$';
        out += QString::fromStdString(ColumnName(end.col));
    }
    if (end.row) {
        if (end.rowAbs) out += u'$';
        out += QString::number(row);
    }
}

// The reference moved; false when it leaves the sheet.
bool appendShifted(QString& out, const Ref& ref, const RowMapping& rowOf) {
    const int rowA = ref.a.row ? rowOf(ref.a.row) : 0;
    const int rowB = ref.range && ref.b.row ? rowOf(ref.b.row) : 0;
    if (rowA > kMaxRows || rowB > kMaxRows) return false;
    appendEnd(out, ref.a, rowA);
    if (ref.range) {
        out += u':';
        appendEnd(out, ref.b, rowB);
    }
    return true;
}

// Copies a quoted run ("text" or 'sheet') from `pos`; returns the position after it.
qsizetype copyQuoted(QStringView s, qsizetype pos, QString& out) {
    const QChar quote = s[pos];
    qsizetype i = pos + 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        ++i;
    }
    out += s.mid(pos, i - pos);
    return i;
}

QString unquoteSheet(QStringView quoted) {
    QString name = quoted.mid(1, quoted.size() - 2).toString();
    name.replace(QStringLiteral("''"), QStringLiteral("'"));
    return name;
}

} // namespace

QString ShiftFormulaRows(QStringView f, const QString& sheet, bool unqualifiedToo, const RowMapping& rowOf) {
    QString out;
    out.reserve(f.size() + 8);
    bool foreignWorkbook = false; // a "[1]" just before: the next sheet name is another workbook's
    qsizetype i = 0;
    // After a sheet qualifier: the reference that follows, moved when the sheet is ours.
    auto afterQualifier = [&](bool ours) {
        if (auto ref = readRef(f, i)) {
            if (!ours || !appendShifted(out, *ref, rowOf)) {
                if (ours)
                    out += QStringLiteral("#REF!");
                else
                    out += f.mid(i, ref->length);
            }
            i += ref->length;
        }
    };
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == u'"') {
            i = copyQuoted(f, i, out);
            foreignWorkbook = false;
        } else if (c == u'\'') {
            QString quoted;
            i = copyQuoted(f, i, quoted);
            out += quoted;
            if (i < f.size() && f[i] == u'!') {
                out += u'!';
                ++i;
                const QString name = unquoteSheet(quoted);
                afterQualifier(!foreignWorkbook && name.compare(sheet, Qt::CaseInsensitive) == 0 &&
                               !name.contains(u':'));
            }
            foreignWorkbook = false;
        } else if (c == u'[') {
            int depth = 0;
            const qsizetype start = i;
            for (; i < f.size(); ++i) {
                if (f[i] == u'[') ++depth;
                if (f[i] == u']' && --depth == 0) {
                    ++i;
                    break;
                }
            }
            out += f.mid(start, i - start);
            foreignWorkbook = true;
        } else if (c == u'#') {
            const qsizetype start = i++;
            while (i < f.size() && (isLetter(f[i]) || isDigit(f[i]) || f[i] == u'/' || f[i] == u'_'))
                ++i;
            if (i < f.size() && (f[i] == u'!' || f[i] == u'?')) ++i;
            out += f.mid(start, i - start);
            foreignWorkbook = false;
        } else if (isWordChar(c)) {
            qsizetype end = i;
            while (end < f.size() && isWordChar(f[end]))
                ++end;
            if (end < f.size() && f[end] == u'!') {
                // Sheet!ref
                const QStringView name = f.mid(i, end - i);
                out += f.mid(i, end + 1 - i);
                i = end + 1;
                afterQualifier(!foreignWorkbook && name.compare(sheet, Qt::CaseInsensitive) == 0);
            } else if (end < f.size() && f[end] == u':' && [&] {
                           qsizetype k = end + 1;
                           while (k < f.size() && isWordChar(f[k]))
                               ++k;
                           return k > end + 1 && k < f.size() && f[k] == u'!';
                       }()) {
                // First:Last!ref spans several sheets; those references are left alone.
                qsizetype k = end + 1;
                while (f[k] != u'!')
                    ++k;
                out += f.mid(i, k + 1 - i);
                i = k + 1;
                afterQualifier(false);
            } else if (auto ref = readRef(f, i); ref && unqualifiedToo && !foreignWorkbook) {
                if (!appendShifted(out, *ref, rowOf)) out += QStringLiteral("#REF!");
                i += ref->length;
            } else if (ref) {
                out += f.mid(i, ref->length);
                i += ref->length;
            } else {
                out += f.mid(i, end - i);
                i = end;
            }
            foreignWorkbook = false;
        } else {
            out += c;
            ++i;
            foreignWorkbook = false;
        }
    }
    return out;
}

std::optional<Area> ParseArea(QStringView text) {
    auto ref = readRef(text, 0);
    if (!ref || ref->length != text.size() || ref->a.col == 0 || ref->a.row == 0) return std::nullopt;
    Area area{ref->a.row, ref->a.col, ref->a.row, ref->a.col};
    if (ref->range) {
        area.row2 = ref->b.row;
        area.col2 = ref->b.col;
        if (area.row2 < area.row1) std::swap(area.row1, area.row2);
        if (area.col2 < area.col1) std::swap(area.col1, area.col2);
    }
    return area;
}

std::optional<QString> ShiftAreaList(QStringView areas, const RowMapping& rowOf) {
    QString out;
    for (QStringView part : areas.split(u' ', Qt::SkipEmptyParts)) {
        auto ref = readRef(part, 0);
        if (!ref || ref->length != part.size() || ref->a.col == 0 || ref->a.row == 0) return std::nullopt;
        if (!out.isEmpty()) out += u' ';
        if (!appendShifted(out, *ref, rowOf)) return std::nullopt;
    }
    return out;
}

} // namespace excel
