#include "engine/SummarySql.h"

#include "platform/ado/SqlText.h"

#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QSet>

namespace engine {

namespace {

const QString kC = QStringLiteral("C");
const QString kR = QStringLiteral("R");
const QString kN = QStringLiteral("N");
const QString kOthers = QStringLiteral("Others");

// The "Others" text of a character dimension: padded to FLen, never shorter than the word.
QString OthersText(const FieldInfo& dim) {
    return dim.FLen >= 6 ? kOthers + vb::Space(dim.FLen - 6) : kOthers;
}

// The highest number a month or weekday list names (12 or 7); 0 for other lists.
int NamedRange(const ValueList& list) {
    if (list.Tag == QLatin1String("MonthStrRev")) return 12;
    if (list.Tag == QLatin1String("WeekDayStrRev")) return 7;
    return 0;
}

// The number a month or weekday item names; "" for "Others" and anything else
// that names no month or weekday (values out of range, a null).
QString NamedCode(const ValueList& list, const QString& item) {
    const QString code = TaggedValueToCode(list.Tag, vb::Trim(item));
    bool ok = false;
    const int n = code.toInt(&ok);
    return ok && n >= 1 && n <= NamedRange(list) ? code : QString();
}

// A month or weekday list with an item that names none: the data holds values out
// of range (or the filter keeps them), which all go to one "Others" group.
bool HoldsUnnamedValues(const ValueList& list) {
    if (NamedRange(list) == 0) return false;
    for (int i = list.ListCount() > 1 ? 1 : 0; i < list.ListCount(); ++i)
        if (NamedCode(list, list.List(i)).isEmpty()) return true;
    return false;
}

// INLIST(F,1,2,...,12): the value is a month (a weekday) by number.
QString NamedValuesTest(const FieldInfo& dim, const ValueList& list) {
    QString test = QStringLiteral("INLIST(") + dim.FName;
    for (int n = 1; n <= NamedRange(list); ++n)
        test += QLatin1Char(',') + QString::number(n);
    return test + QLatin1Char(')');
}

// The zeros that stand for the "Others" group of a number dimension.
QString OthersZeros(const FieldInfo& dim) {
    return vb::String(qMax(1, int(dim.FLen)), QLatin1Char('0'));
}

// The SQL form of a non-character value of an untagged list. The word "Others"
// stands for the value 0 (as in the descriptors and the page-field condition);
// a code that is not a number travels as a quoted literal, so that no list item
// can change what the statement does; "" (a null) has no form.
QString ValueCode(const QString& item) {
    const QString value = vb::Trim(item);
    if (value.isEmpty()) return {};
    return ado::NumberLiteral(value == kOthers ? QStringLiteral("0") : value);
}

// The condition that a dimension's value is one of its list's selected values:
// INLIST(..) of the values, with a null or (for months and weekdays) the
// "Others" group as further alternatives. "" when nothing is selected. For an
// "Others" grouping (grouping true) a month's or weekday's own "Others" needs no
// alternative: every value the condition does not keep goes to "Others".
QString SelectedCondition(const FieldInfo& dim, const ValueList& list, bool grouping) {
    const QString& f = dim.FName;
    QStringList codes;
    if (dim.FType == kC) {
        for (int i = 1; i < list.ListCount(); ++i)
            codes << ado::TextLiteral(vb::Trim(list.List(i)));
        return codes.isEmpty() ? QString()
                               : QStringLiteral("INLIST(ALLTRIM(") + f + QStringLiteral("),") +
                                     codes.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    bool unnamed = false, null = false;
    for (int i = 1; i < list.ListCount(); ++i) {
        const QString code = NamedRange(list) > 0 ? NamedCode(list, list.List(i)) : ValueCode(list.List(i));
        if (!code.isEmpty())
            codes << code;
        else if (NamedRange(list) > 0)
            unnamed = true;
        else
            null = true;
    }
    if (grouping) unnamed = false;
    QStringList alternatives;
    if (!codes.isEmpty())
        alternatives << QStringLiteral("INLIST(") + f + QLatin1Char(',') + codes.join(QLatin1Char(',')) +
                            QLatin1Char(')');
    if (unnamed) alternatives << QStringLiteral("NOT ") + NamedValuesTest(dim, list);
    if (unnamed || null) alternatives << f + QStringLiteral(" IS NULL");
    if (alternatives.size() == 1) return alternatives.front();
    return alternatives.isEmpty()
               ? QString()
               : QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString RowPartItems(const LayoutInput& in, SummarySql& out) {
    QString items;
    for (int level = 1;; ++level) {
        bool added = false;
        for (int i = 1; i <= in.dimensions.Count(); ++i) {
            const FieldInfo& dim = in.dimensions(i);
            if (dim.Layout != kR || dim.Level != level) continue;
            items += DimensionItem(dim, in.lists(i));
            ++out.downLevels;
            out.rowFieldList += dim.FName + QLatin1Char(';');
            added = true;
        }
        if (!added) break;
    }
    if (out.downLevels > 0) out.rowFieldList.chop(1);
    return items;
}

// The next page key: 0 for the first page, then the number of pages so far + 1.
int NextPageKey(int pagesSoFar) {
    return pagesSoFar == 0 ? 0 : pagesSoFar + 1;
}

// The page chains (names or captions) by the page rule.
QStringList AcrossChainsOf(const FieldArray& dims, QString FieldInfo::*member, const QString& separator) {
    QStringList chains{QString()};
    bool added = true;
    while (added) {
        added = false;
        for (int i = 1; i <= dims.Count(); ++i) {
            const FieldInfo& dim = dims(i);
            if (dim.Layout != kC || dim.Level != 1 || dim.FDec != NextPageKey(int(chains.size()) - 1))
                continue;
            QString chain = dim.*member;
            for (int level = 2;; ++level) {
                int found = 0;
                for (int j = 1; j <= dims.Count() && found == 0; ++j)
                    if (dims(j).Layout == kC && dims(j).Level == level) found = j;
                if (found == 0) break;
                chain += separator + dims(found).*member;
            }
            chains << chain;
            added = true;
        }
    }
    return chains;
}

QString TotalKey(const FieldInfo& dim) {
    return dim.FType == kC ? QStringLiteral("'^'")
                           : QLatin1Char('-') + vb::String(qMax(0, int(dim.FLen)), QLatin1Char('9'));
}

bool IsNamedDimension(const FieldInfo& dim) {
    return dim.FType == kN && (dim.FName == QLatin1String("MONTH") || dim.FName == QLatin1String("WEEKDAY"));
}

// The literal of a month or weekday item: its number; every item that names no
// month (weekday) is the "Others" group, which the page query gives the value 0.
QString NamedLiteral(const FieldInfo& dim, const QString& item) {
    const bool month = dim.FName == QLatin1String("MONTH");
    const QString code = vb::Trim(month ? MonthNumber(item) : WeekdayNumber(item));
    bool ok = false;
    const int n = code.toInt(&ok);
    return ok && n >= 1 && n <= (month ? 12 : 7) ? code : QStringLiteral("0");
}

QString ItemLiteral(const FieldInfo& dim, const QString& item) {
    if (dim.FType == kC) return QLatin1Char('\'') + item + QLatin1Char('\'');
    if (IsNamedDimension(dim)) return NamedLiteral(dim, item);
    QString value = vb::Trim(item);
    return value == kOthers ? QStringLiteral("0") : value; // "" stands for a null
}

QString ItemCaption(const FieldInfo& dim, const QString& item) {
    if (IsNamedDimension(dim)) return NamedLiteral(dim, item) == QLatin1String("0") ? kOthers : item;
    QString caption = vb::Trim(item);
    return caption.isEmpty() ? QStringLiteral("_") : caption;
}

QString OthersLiteral(const FieldInfo& dim) {
    return dim.FType == kC ? QLatin1Char('\'') + OthersText(dim) + QLatin1Char('\'') : QStringLiteral("0");
}

void AppendEntry(QString& r, const QString& entry) {
    if (entry.isEmpty()) return; // a level below that failed contributes nothing
    if (!r.isEmpty()) r += QLatin1Char(';');
    r += entry;
}

int ToIndex(const QString& text) {
    bool ok = false;
    int value = vb::Trim(text).toInt(&ok);
    if (!ok) vb::Raise(vb::err::TypeMismatch);
    return value;
}

} // namespace

QString TaggedValueToCode(const QString& tag, const QString& value) {
    if (tag == QLatin1String("MonthStrRev")) return MonthNumber(value);
    if (tag == QLatin1String("WeekDayStrRev")) return WeekdayNumber(value);
    return {};
}

int CountAcrossLevels(const FieldArray& dimensions) {
    int n = 0;
    for (int k = 1; k <= dimensions.Count(); ++k) {
        for (const FieldInfo& dim : dimensions) {
            if (dim.Layout == kC && dim.Level == k) {
                ++n;
                break;
            }
        }
    }
    return n;
}

QString GetGroupByList(int n, const QString& selectList, const QString& dbKind) {
    if (dbKind == QLatin1String("FoxPro")) {
        QStringList ordinals;
        for (int i = 1; i <= n; ++i)
            ordinals << QString::number(i);
        return ordinals.join(QLatin1String(" ,"));
    }
    if (dbKind == QLatin1String("Access")) {
        QString list = vb::Trim(selectList);
        if (list.endsWith(QLatin1Char(','))) list.chop(1);
        return list;
    }
    return {};
}

QString DimensionItem(const FieldInfo& dim, const ValueList& list) {
    const QString& f = dim.FName;
    const QString as = QStringLiteral(" AS ") + f + QStringLiteral(", ");
    if (list.ListCount() >= 2 && IsFilteredList(list) && dim.ShowOthers) {
        // The selected values stay, every other value becomes the "Others" value.
        const QString others = dim.FType == kC ? ado::TextLiteral(OthersText(dim)) : OthersZeros(dim);
        const QString kept = SelectedCondition(dim, list, true);
        if (kept.isEmpty()) return others + as;
        return QStringLiteral("IIF(") + kept + QLatin1Char(',') + f + QLatin1Char(',') + others +
               QLatin1Char(')') + as;
    }
    // Months and weekdays out of range make one "Others" column, as their list shows them.
    if (dim.Layout == kC && HoldsUnnamedValues(list))
        return QStringLiteral("IIF(") + NamedValuesTest(dim, list) + QLatin1Char(',') + f + QLatin1Char(',') +
               OthersZeros(dim) + QLatin1Char(')') + as;
    return f + QLatin1String(", ");
}

QString FilterTerm(const FieldInfo& dim, const ValueList& list) {
    if (!IsFilteredList(list) || (dim.Layout != kR && dim.Layout != kC) || dim.ShowOthers) return {};
    const QString condition = SelectedCondition(dim, list, false);
    if (condition.isEmpty())
        vb::Raise(vb::err::InvalidProcedureCall,
                  QStringLiteral("The value filter of %1 selects no value").arg(vb::Trim(dim.FDesc)));
    return QStringLiteral(" AND ") + condition;
}

int DisplayedVariableCount(const FieldArray& variables) {
    int n = 0;
    while (n < variables.Count() && variables(n + 1).Level != 0)
        ++n;
    return n;
}

QString MeasureName(const FieldInfo& variable, const QString& dbKind) {
    if (dbKind != QLatin1String("Access")) return variable.FName;
    QString name = variable.FDesc;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

QString MeasureAlias(const FieldInfo& variable, const QString& dbKind) {
    const QString name = MeasureName(variable, dbKind);
    if (dbKind != QLatin1String("Access")) return name;
    // A caption is the user's text: anything beyond a plain name is bracketed, so
    // that it stays one name in the statement.
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_')) return ado::BracketedName(name);
    return name;
}

QString MeasureList(const FieldArray& variables, const QString& dbKind) {
    if (dbKind != QLatin1String("FoxPro") && dbKind != QLatin1String("Access")) return {};
    QString list;
    int n = DisplayedVariableCount(variables);
    for (int k = 1; k <= n; ++k) {
        const FieldInfo& var = variables(k);
        if (!list.isEmpty()) list += QLatin1Char(',');
        if (!var.Title.isEmpty())
            list += QStringLiteral(" 0 AS ") + MeasureAlias(var, dbKind);
        else
            list += QStringLiteral(" ROUND(SUM(") + var.FName + QStringLiteral("),") +
                    QString::number(var.FDec) + QStringLiteral(") AS ") + MeasureAlias(var, dbKind);
    }
    return list;
}

SummarySql BuildSummarySql(const LayoutInput& in) {
    SummarySql out;
    const QString select = QStringLiteral("select ");
    const QString rowPart = RowPartItems(in, out);

    // Pages: passes until one adds nothing; the key advances at once.
    QString deeper;
    bool deeperMade = false;
    bool added = true;
    while (added) {
        added = false;
        for (int i = 1; i <= in.dimensions.Count(); ++i) {
            const FieldInfo& dim = in.dimensions(i);
            if (dim.Layout != kC || dim.Level != 1 || dim.FDec != NextPageKey(int(out.pageSql.size()) - 1))
                continue;
            if (!deeperMade) {
                for (int j = 1; j <= in.dimensions.Count(); ++j)
                    if (in.dimensions(j).Layout == kC && in.dimensions(j).Level > 1)
                        deeper += DimensionItem(in.dimensions(j), in.lists(j));
                deeperMade = true;
            }
            out.pageSql << select + rowPart + DimensionItem(dim, in.lists(i)) + deeper;
            added = true;
        }
    }

    out.acrossLevels = CountAcrossLevels(in.dimensions);
    if (out.acrossLevels >= 1) {
        out.acrossBuilt = true;
        out.acrossChains = GetAcrossChains(in.dimensions);
        out.acrossNames = GetAcrossCaptions(in.dimensions);
        QStringList indexLists = GetAcrossIndexLists(in.dimensions, out.acrossChains);
        for (int k = 1; k < out.pageSql.size(); ++k) {
            QString list = indexLists.value(k);
            int comma = list.indexOf(QLatin1Char(','));
            QString first = comma < 0 ? list : list.left(comma);
            QString rest = comma < 0 ? QString() : list.mid(comma + 1);
            std::vector<int> levels;
            out.pageDescriptors << BuildPageDescriptor(in.dimensions, in.lists, ToIndex(first), rest, {}, {},
                                                       &levels);
            out.totalLevels.push_back(std::move(levels));
        }
    }

    const QString measures = MeasureList(in.variables, in.dbKind);
    const QString table = ado::TableName(in.dataTable);
    QString terms;
    for (int i = 1; i <= in.dimensions.Count(); ++i)
        terms += FilterTerm(in.dimensions(i), in.lists(i));

    for (int k = 1; k < out.pageSql.size(); ++k) {
        QString& sql = out.pageSql[k];
        QString groupBy =
            GetGroupByList(out.downLevels + out.acrossLevels, sql.mid(select.size()), in.dbKind);
        sql += measures + QStringLiteral(" from ") + table + QStringLiteral(" WHERE 1=1 ");
        if (!in.criteriaSql.isEmpty()) sql += QStringLiteral(" AND ") + in.criteriaSql;
        sql += terms;
        if (!groupBy.isEmpty())
            sql += QStringLiteral(" group by ") + groupBy + QStringLiteral(" order by ") + groupBy;
    }
    return out;
}

QStringList GetAcrossChains(const FieldArray& dimensions) {
    return AcrossChainsOf(dimensions, &FieldInfo::FName, QStringLiteral(";"));
}

QStringList GetAcrossCaptions(const FieldArray& dimensions) {
    return AcrossChainsOf(dimensions, &FieldInfo::FDesc, QStringLiteral(", "));
}

QStringList GetAcrossIndexLists(const FieldArray& dimensions, const QStringList& chains) {
    QStringList lists{QString()};
    for (int k = 1; k < chains.size(); ++k) {
        const QString& chain = chains[k];
        if (chain.contains(QLatin1Char(';'))) {
            QStringList indexes;
            for (const QString& name : chain.split(QLatin1Char(';'))) {
                for (int i = 1; i <= dimensions.Count(); ++i) {
                    if (dimensions(i).FName == name) {
                        indexes << QString::number(i);
                        break;
                    }
                }
            }
            lists << indexes.join(QLatin1Char(','));
            continue;
        }
        for (int i = 1; i <= dimensions.Count(); ++i) {
            if (dimensions(i).FName != chain) continue;
            QString list = QString::number(i);
            for (int j = 1; j <= dimensions.Count(); ++j)
                if (dimensions(j).Layout == kC && dimensions(j).Level > 1)
                    list += QLatin1Char(',') + QString::number(j);
            lists << list;
        }
    }
    return lists;
}

QString BuildPageDescriptor(const FieldArray& dimensions, const ValueLists& lists, int field,
                            const QString& rest, const QString& values, const QString& captions,
                            std::vector<int>* entryLevels) {
    // A level below the first has the captions of the levels above (never empty:
    // an empty value's caption is "_"), and its literals follow theirs, even an
    // empty one (a null number).
    const bool below = !captions.isEmpty();
    const int level = below ? int(captions.count(QLatin1Char('|'))) + 2 : 1;
    QString r;
    std::vector<int> levels; // of the entries in r, as they are appended
    QStringList restFields;
    try {
        int comma = rest.indexOf(QLatin1Char(','));
        int next = rest.isEmpty() ? 0 : ToIndex(comma < 0 ? rest : rest.left(comma));
        QString restNext = comma < 0 ? QString() : rest.mid(comma + 1);
        if (!rest.isEmpty()) restFields = rest.split(QLatin1Char(','));

        const ValueList& list = lists(field);
        const FieldInfo& dim = dimensions(field);
        // The literals of this level as the pivot compares them (text without its
        // trailing blanks): items that match the same values make one entry.
        QSet<QString> made;
        auto add = [&](const QString& literal, const QString& caption) {
            const QString key = dim.FType == kC ? vb::RTrim(literal.mid(1, literal.size() - 2)) : literal;
            if (made.contains(key)) return;
            made.insert(key);
            QString lit = below ? values + QLatin1Char(',') + literal : literal;
            QString cap = below ? captions + QLatin1Char('|') + caption : caption;
            if (next == 0) {
                AppendEntry(r, lit + QLatin1Char(':') + cap);
                levels.push_back(0);
                return;
            }
            std::vector<int> deeper;
            const QString entries = BuildPageDescriptor(dimensions, lists, next, restNext, lit, cap, &deeper);
            if (entries.isEmpty()) return;
            AppendEntry(r, entries);
            levels.insert(levels.end(), deeper.begin(), deeper.end());
        };
        const int count = list.ListCount();
        // A month's or weekday's "Others" (whatever value it came from) follows the names.
        const bool named = IsNamedDimension(dim);
        for (int pass = 0; pass < (named ? 2 : 1); ++pass) {
            for (int i = count > 1 ? 1 : 0; i < count; ++i) {
                const QString literal = ItemLiteral(dim, list.List(i));
                if (named && (literal == QLatin1String("0")) != (pass == 1)) continue;
                add(literal, ItemCaption(dim, list.List(i)));
            }
        }
        if (IsFilteredList(list)) add(OthersLiteral(dim), kOthers);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        return {};
    }
    try {
        const FieldInfo& dim = dimensions(field);
        QString literal = below ? values + QLatin1Char(',') : QString();
        literal += TotalKey(dim);
        for (const QString& f : restFields)
            literal += QLatin1Char(',') + TotalKey(dimensions(ToIndex(f)));
        QString caption = below ? captions + QLatin1Char('|') : QString();
        caption += QStringLiteral("Total ") + vb::Trim(dim.FDesc);
        AppendEntry(r, literal + QLatin1Char(':') + caption);
        levels.push_back(level);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
    }
    if (entryLevels) *entryLevels = std::move(levels);
    return r;
}

QString FitDescriptorValues(const QString& descriptor, const QString& chain, const FixedCharSize& sizeOf) {
    if (descriptor.isEmpty()) return descriptor;
    const QStringList names = chain.split(QLatin1Char(';'));
    std::vector<std::optional<int>> sizes;
    sizes.reserve(size_t(names.size()));
    for (const QString& name : names)
        sizes.push_back(sizeOf ? sizeOf(name) : std::nullopt);

    QStringList entries = descriptor.split(QLatin1Char(';'));
    for (QString& entry : entries) {
        int colon = entry.indexOf(QLatin1Char(':'));
        QString valuesPart = colon < 0 ? entry : entry.left(colon);
        QStringList literals = valuesPart.split(QLatin1Char(','));
        for (int k = 0; k < literals.size() && k < names.size(); ++k) {
            const std::optional<int>& size = sizes[size_t(k)];
            QString& literal = literals[k];
            if (!size || literal == QLatin1String("'^'")) continue;
            QString inner = literal;
            if (inner.size() >= 2 && inner.startsWith(QLatin1Char('\'')) && inner.endsWith(QLatin1Char('\'')))
                inner = inner.mid(1, inner.size() - 2);
            if (inner.size() < *size)
                literal =
                    QLatin1Char('\'') + inner + vb::Space(*size - int(inner.size())) + QLatin1Char('\'');
        }
        entry = literals.join(QLatin1Char(',')) + (colon < 0 ? QString() : entry.mid(colon));
    }
    return entries.join(QLatin1Char(';'));
}

} // namespace engine
