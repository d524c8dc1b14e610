#pragma once
// The page SQL of a cross-tab layout: one grouped SELECT per page (column
// block), the row field list, the level counts, and the page descriptors the
// pivot needs. Pure functions of the layout state handed in, so that
// BuildSummarySql(ReportGrid&) only binds them to the report state and reports
// failures.

#include "report/PublicModule.h"
#include "report/ValueList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

// What the builder reads.
struct LayoutInput {
    const FieldArray& dimensions;
    const FieldArray& variables;
    const ValueLists& lists; // cmbField: element i belongs to dimensions(i)
    QString dbKind;          // "FoxPro", "Access" or anything else (no measures, no grouping)
    QString dataTable;
    QString criteriaSql; // page-field condition, appended unchanged
};

// What the builder writes.
struct SummarySql {
    QStringList pageSql{QString()}; // element 0 unused
    int downLevels = 0;
    int acrossLevels = 0;
    QString rowFieldList;
    // The chains, caption chains and descriptors are made only when some column
    // level exists; otherwise the caller keeps its previous ones.
    bool acrossBuilt = false;
    QStringList acrossChains{QString()};
    QStringList acrossNames{QString()};
    QStringList pageDescriptors{QString()};
    // Per page (element 0 unused), per descriptor entry: 0 for a column item, m
    // for the total item of across level m. The grid build knows its total
    // columns by these, never by their captions (a value may read "Total ...").
    std::vector<std::vector<int>> totalLevels{{}};
};

// Builds every page's statement. Raises VbError when the layout state cannot be
// read (a value list that is not loaded, an index out of range); descriptor
// failures are reported by BuildPageDescriptor itself.
SummarySql BuildSummarySql(const LayoutInput& in);

// --- the parts, exposed for the tests and the other engine routines ---

// n := the number of levels k (1 .. number of dimensions) for which some "C" dimension has Level k.
int CountAcrossLevels(const FieldArray& dimensions);
// The grouping list of a page: FoxPro ordinals "1 ,2 ,3"; Access the select list; else "".
QString GetGroupByList(int n, const QString& selectList, const QString& dbKind);
// "MonthStrRev": MonthNumber(value); "WeekDayStrRev": WeekdayNumber(value); any other tag "".
QString TaggedValueToCode(const QString& tag, const QString& value);
// The select-list item of a dimension ("F, " or its "Others" form).
QString DimensionItem(const FieldInfo& dim, const ValueList& list);
// The filter term of a filtered row or column dimension without ShowOthers ("" otherwise).
QString FilterTerm(const FieldInfo& dim, const ValueList& list);
// The measure list of the displayed variables, with its leading blank ("" for another dialect).
QString MeasureList(const FieldArray& variables, const QString& dbKind);
// The name a variable's measure column has in the page query's result: its FName,
// or for Access its caption with "_" for every blank.
QString MeasureName(const FieldInfo& variable, const QString& dbKind);
// The same name as the page statement writes it (bracketed where it is no plain name).
QString MeasureAlias(const FieldInfo& variable, const QString& dbKind);
// The number of displayed variables: the leading ones up to the first of Level 0.
int DisplayedVariableCount(const FieldArray& variables);

// --- page descriptors ---

QStringList GetAcrossChains(const FieldArray& dimensions);
QStringList GetAcrossCaptions(const FieldArray& dimensions);
QStringList GetAcrossIndexLists(const FieldArray& dimensions, const QStringList& chains);
// The entries of level `field` and below, under the literals and captions of the
// levels above. Has its own handler: a failure is shown (critical icon) and the
// entries made so far are returned. Items whose literals are alike (the "Others"
// of months, an "Others" value also selected) make one entry. entryLevels, when
// given, receives the total level of each entry returned (see totalLevels).
QString BuildPageDescriptor(const FieldArray& dimensions, const ValueLists& lists, int field,
                            const QString& rest, const QString& values, const QString& captions,
                            std::vector<int>* entryLevels = nullptr);

// The actual size of a page query's fixed-length character field, for the
// fitting below; std::nullopt for a field of another type or one that cannot be
// read (missing, or no current record).
using FixedCharSize = std::function<std::optional<int>(const QString& fieldName)>;
// Pads the quoted character literals of a descriptor to their field's actual size.
// Only the enclosing quotes are taken off and put back, so a value holding a
// single quote keeps it and still matches its column.
QString FitDescriptorValues(const QString& descriptor, const QString& chain, const FixedCharSize& sizeOf);

} // namespace engine
