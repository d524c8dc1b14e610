// The page-field condition and its report text, from the value lists.

#include "designer/FilterCriteria.h"
#include "platform/vb/VbError.h"
#include "report/ValueList.h"

#include <gtest/gtest.h>

namespace {

using designer::BuildFilterCriteria;

struct Field {
    const char* name;
    const char* caption;
    const char* type;
    const char* layout;
    QStringList selected; // empty: no filter
};

struct Criteria {
    QString sql, text;
};

Criteria Build(const std::vector<Field>& fields, ado::DbKind dialect = ado::DbKind::FoxPro) {
    FieldArray dims;
    ValueLists lists;
    for (const Field& f : fields) {
        FieldInfo info;
        info.FName = QString::fromLatin1(f.name);
        info.FDesc = QString::fromLatin1(f.caption);
        info.FType = QString::fromLatin1(f.type);
        info.Layout = QString::fromLatin1(f.layout);
        dims.Append(info);
        lists.Load(dims.UBound());
        ValueList& list = lists(dims.UBound());
        if (f.selected.isEmpty())
            list.AddItem(info.FDesc);
        else
            SetValueFilter(list, info.FDesc, f.selected);
    }
    const designer::FilterCriteria c = BuildFilterCriteria(dims, lists, dialect);
    return {c.sql, c.text};
}

TEST(Criteria, TheConditionAndTextOfThePageFieldFilters) {
    const Field region{"REGION", "Region", "C", "P", {"North", "South"}};
    const Field month{"MONTH", "Month", "N", "P", {"Jan", "Feb"}};
    const struct {
        const char* what;
        std::vector<Field> fields;
        const char* sql;
        const char* text;
    } cases[] = {
        {"no filter", {{"REGION", "Region", "C", "P", {}}}, "", ""},
        {"one field", {region}, " REGION in('North','South')", " Region in('North','South')"},
        {"two fields",
         {region, month},
         " REGION in('North','South') AND MONTH in(1,2)",
         " Region in('North','South') AND Month in('Jan','Feb')"},
        {"a quote in a value",
         {{"REGION", "Region", "C", "P", {"O'Hara"}}},
         " REGION in('O''Hara')",
         " Region in('O'Hara')"},
        {"values padded as the data gives them",
         {{"REGION", "Region", "C", "P", {"North     "}}},
         " REGION in('North')",
         " Region in('North')"},
        {"a month's Others: the months out of range",
         {{"MONTH", "Month", "N", "P", {"Jan", "Others"}}},
         " (MONTH in(1) OR NOT MONTH in(1,2,3,4,5,6,7,8,9,10,11,12))",
         " Month in('Jan','Others')"},
        {"Others alone",
         {{"MONTH", "Month", "N", "P", {"Others"}}},
         " NOT MONTH in(1,2,3,4,5,6,7,8,9,10,11,12)",
         " Month in('Others')"},
        {"a weekday's Others",
         {{"WEEKDAY", "Day", "N", "P", {"Sun", "Sat", "Others"}}},
         " (WEEKDAY in(1,7) OR NOT WEEKDAY in(1,2,3,4,5,6,7))",
         " Day in('Sun','Sat','Others')"},
        {"a duration's Others is 0",
         {{"DURATION", "Secs", "N", "P", {"Others", "30"}}},
         " DURATION in(0,30)",
         " Secs in('Others','30')"},
        {"numbers as written, anything else as text",
         {{"NUM", "Num", "N", "P", {"1.5", "-2", "1e3", "1) OR (1=1"}}},
         " NUM in(1.5,-2,1e3,'1) OR (1=1')",
         " Num in('1.5','-2','1e3','1) OR (1=1')"},
        {"a null", {{"NUM", "Num", "N", "P", {"5", ""}}}, " (NUM in(5) OR NUM IS NULL)", " Num in('5','')"},
        {"a date and a logical",
         {{"DAY", "Day", "D", "P", {"03/01/2021"}}, {"FLAG", "Flag", "L", "P", {"True"}}},
         " DAY in(CTOD('01/03/2021')) AND FLAG in(.T.)",
         " Day in('03/01/2021') AND Flag in('True')"},
        {"row and column filters are the page queries' own",
         {{"REGION", "Region", "C", "R", {"North"}}, {"MONTH", "Month", "N", "C", {"Jan"}}},
         "",
         ""},
        {"a page field after a filtered row dimension",
         {{"REGION", "Region", "C", "R", {"North"}}, month},
         " MONTH in(1,2)",
         " Month in('Jan','Feb')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Criteria built = Build(c.fields);
        EXPECT_EQ(built.sql.toStdString(), c.sql);
        EXPECT_EQ(built.text.toStdString(), c.text);
    }
}

TEST(Criteria, DatesAndLogicalsInTheAccessDialect) {
    const Criteria built =
        Build({{"DAY", "Day", "D", "P", {"03/01/2021"}}, {"FLAG", "Flag", "L", "P", {"False"}}},
              ado::DbKind::Access);
    EXPECT_EQ(built.sql.toStdString(), " DAY in(#2021-01-03#) AND FLAG in(False)");
}

TEST(Criteria, AFieldNameThatIsNoPlainNameIsRefused) {
    EXPECT_THROW(Build({{"A B", "Region", "C", "P", {"x"}}}), vb::VbError);
    EXPECT_THROW(Build({{"X)+(Y", "Region", "C", "P", {"x"}}}), vb::VbError);
}

} // namespace
