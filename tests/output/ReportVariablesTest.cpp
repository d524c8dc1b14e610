// The aggregate variables, record by record: resets when the group's key,
// the page or nothing changes, Null values, the records a count or average
// counts, zero values of exact-numeric fields, names and the errors.

#include "output/ReportVariables.h"
#include "platform/printer/PrintDocument.h"
#include "platform/printer/TextMetrics.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"
#include "tests/output/BandedTestSupport.h"

#include <gtest/gtest.h>

namespace {

using bandedtest::Records;

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number;
    }
    return 0;
}

// GRP and TXT text (C 4), AMT exact numeric (dBase N), DBL a double.
std::unique_ptr<ado::Recordset> Table(const std::vector<std::vector<QVariant>>& rows) {
    return Records({{"GRP", ado::adChar, 4},
                    {"TXT", ado::adVarChar, 4},
                    {"AMT", ado::adNumeric},
                    {"DBL", ado::adDouble}},
                   rows);
}

QString Text(const clsVariable& v) {
    try {
        return v.IsNull() ? QStringLiteral("Null") : vb::CStr(v.Value());
    } catch (const vb::VbError& e) {
        return QStringLiteral("error %1").arg(e.Number);
    }
}

// A list over the records with one variable per call, updated record by
// record; the values of each variable after every update, "|"-joined.
struct Trace {
    std::unique_ptr<ado::Recordset> data;
    printer::PrintDocument doc{std::make_shared<printer::FixedTextMetrics>()};
    clsVariables list;

    explicit Trace(std::unique_ptr<ado::Recordset> records) : data(std::move(records)) {
        list.SetData(data.get());
        list.SetVSPrn(&doc);
        doc.StartDoc();
    }
    clsVariable& add(const char* call, const char* criteria, const char* detail = "TXT,AMT") {
        clsVariable& v = list.Add();
        v.SetCalculation(QString::fromLatin1(call));
        v.SetGroupCriteria(QString::fromLatin1(criteria));
        v.SetNextLevelGroupCriteria(QString::fromLatin1(detail));
        return v;
    }
    // newPageBefore: the 0-based records before which a page starts.
    std::vector<QString> run(std::initializer_list<int> newPageBefore = {}) {
        std::vector<QString> values(std::size_t(list.Count()));
        for (int record = 0; !data->Eof(); ++record, data->MoveNext()) {
            for (int page : newPageBefore)
                if (page == record) doc.NewPage();
            list.Update();
            for (int i = 1; i <= list.Count(); ++i) {
                QString& out = values[std::size_t(i - 1)];
                if (record > 0) out += QLatin1Char('|');
                out += Text(list.Item(i));
            }
        }
        return values;
    }
};

TEST(ReportVariables, ResetWhenTheGroupKeyThePageOrNothingChanges) {
    Trace t(
        Table({{"A", "x", 1, 0}, {"A", "x", 2, 0}, {"B", "x", 4, 0}, {"B", "x", 8, 0}, {"C", "x", 16, 0}}));
    t.add("sum(AMT)", "GRP");
    t.add("sum(AMT)", "When Page Changes");
    t.add("sum(AMT)", "never changes");
    t.add("sum(AMT)", ""); // an empty key behaves as "Never Changes"
    t.add("count(*)", "GRP*");
    const std::vector<QString> values = t.run({3});
    EXPECT_EQ(values[0], QStringLiteral("1|3|4|12|16"));
    EXPECT_EQ(values[1], QStringLiteral("1|3|7|8|24"));
    EXPECT_EQ(values[2], QStringLiteral("1|3|7|15|31"));
    EXPECT_EQ(values[3], values[2]);
    EXPECT_EQ(values[4], QStringLiteral("1|2|1|2|1"));
}

TEST(ReportVariables, AFinishedGroupKeepsItsResultUntilTheNextGroupsFirstRecord) {
    Trace t(Table({{"A", "x", 1, 0}, {"A", "x", 2, 0}, {"B", "x", 4, 0}}));
    clsVariable& sum = t.add("sum(AMT)", "GRP");
    t.list.Update();
    t.data->MoveNext();
    t.list.Update();
    t.data->MoveNext();
    EXPECT_EQ(Text(sum), QStringLiteral("3")); // what A's footer prints
    t.list.Update();
    EXPECT_EQ(Text(sum), QStringLiteral("4"));
    EXPECT_EQ(sum.GroupValue(), QStringLiteral("B   "));
}

TEST(ReportVariables, MinimumMaximumAverageAndNulls) {
    Trace t(Table({{"A", "x", 5, -5},
                   {"A", "x", 3, -3},
                   {"A", "x", 7, -7},
                   {"A", "x", QVariant(), 1},
                   {"B", "x", 2, 0},
                   {"B", "x", 4, 0}}));
    t.add("min(AMT)", "GRP");
    t.add("max(DBL)", "GRP");
    t.add("avg(AMT)", "GRP");
    t.add("sum(AMT)", "GRP");
    t.add("max(AMT)", "GRP");
    const std::vector<QString> values = t.run();
    EXPECT_EQ(values[0], QStringLiteral("5|3|3|3|2|2")); // Null is passed over
    EXPECT_EQ(values[1], QStringLiteral("-5|-3|-3|1|0|0"));
    EXPECT_EQ(values[2], QStringLiteral("5|4|5|Null|2|3")); // Null until the next reset
    EXPECT_EQ(values[3], QStringLiteral("5|8|15|Null|2|6"));
    EXPECT_EQ(values[4], QStringLiteral("5|5|7|7|2|4"));
}

TEST(ReportVariables, ValuesBeforeTheFirstUpdate) {
    Trace t(Table({{"A", "x", 1, 0}}));
    EXPECT_EQ(Text(t.add("max(AMT)", "GRP")), QStringLiteral("-1.79769313486232E+300"));
    EXPECT_EQ(Text(t.add("min(AMT)", "GRP")), QStringLiteral("1.79769313486232E+300"));
    EXPECT_EQ(Text(t.add("sum(AMT)", "GRP")), QString());
    EXPECT_EQ(Text(t.add("count(AMT)", "GRP")), QStringLiteral("0"));
    EXPECT_EQ(Text(t.add("avg(AMT)", "GRP")), QStringLiteral("error 11"));
}

TEST(ReportVariables, CountsRecordsWhoseDetailFieldsAreNotAllBlank) {
    // TXT blank and AMT 0: blank only while zero values of exact numbers count as empty.
    const std::vector<std::vector<QVariant>> rows = {
        {"A", "x", 0, 0}, {"A", "", 0, 0}, {"A", QVariant(), 5, 0}, {"A", "  ", 0, 0}};
    for (const bool suppressZero : {false, true}) {
        SCOPED_TRACE(suppressZero);
        Trace t(Table(rows));
        t.list.SetSupperssZero(suppressZero);
        t.add("count(*)", "GRP", "TXT,AMT");
        t.add("count(*)", "GRP", "");        // no detail fields: nothing counts
        t.add("count(AMT)", "GRP", "");      // the call's own field decides
        t.add("count(*)", "GRP", "TXT,DBL"); // a double is not exact: its 0 counts
        t.add("avg(AMT)", "GRP", "TXT,AMT"); // over the counted records
        const std::vector<QString> values = t.run();
        EXPECT_EQ(values[0], suppressZero ? QStringLiteral("1|1|2|2") : QStringLiteral("1|2|3|4"));
        EXPECT_EQ(values[1], QStringLiteral("0|0|0|0"));
        EXPECT_EQ(values[2], suppressZero ? QStringLiteral("0|0|1|1") : QStringLiteral("1|2|3|4"));
        EXPECT_EQ(values[3], QStringLiteral("1|2|3|4"));
        EXPECT_EQ(values[4],
                  suppressZero ? QStringLiteral("0|0|2.5|2.5") : QStringLiteral("0|0|1.66666666666667|1.25"));
    }
}

TEST(ReportVariables, SumsOfExactNumbersAreDecimal) {
    // 175.43 three thousand times: binary doubles drift to 526289.999999982.
    std::vector<std::vector<QVariant>> rows(3000, {"A", "x", 175.43, 175.43});
    Trace t(Table(rows));
    clsVariable& exact = t.add("sum(AMT)", "GRP");
    clsVariable& binary = t.add("sum(DBL)", "GRP");
    clsVariable& average = t.add("avg(AMT)", "GRP");
    for (; !t.data->Eof(); t.data->MoveNext())
        t.list.Update();
    EXPECT_EQ(Text(exact), QStringLiteral("526290"));
    EXPECT_EQ(Text(average), QStringLiteral("175.43"));
    EXPECT_NE(Text(binary), QStringLiteral("526290")); // a double field adds as doubles
}

TEST(ReportVariables, CountsBeyondSixteenBits) {
    std::vector<std::vector<QVariant>> rows(40000, {"A", "x", 1, 0});
    Trace t(Table(rows));
    clsVariable& count = t.add("count(*)", "Never Changes");
    clsVariable& sum = t.add("sum(AMT)", "GRP");
    for (; !t.data->Eof(); t.data->MoveNext())
        t.list.Update();
    EXPECT_EQ(Text(count), QStringLiteral("40000"));
    EXPECT_EQ(Text(sum), QStringLiteral("40000"));
}

TEST(ReportVariables, NamesCallsAndParents) {
    clsVariables list;
    const int error = [&] {
        try {
            list.Add();
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Description, QStringLiteral("Data recordset is not set"));
            EXPECT_EQ(e.Source, QStringLiteral("clsVariables"));
            return e.Number;
        }
        return 0;
    }();
    EXPECT_EQ(error, std::int32_t(0x80040201));
    EXPECT_EQ(list.Count(), 0);

    auto data = Table({{"A", "x", 1, 0}});
    list.SetData(data.get());
    clsVariable& first = list.Add();
    EXPECT_EQ(first.Name(), QStringLiteral("Var1")); // the failed Add used no number
    first.SetName(QStringLiteral("Other"));
    EXPECT_EQ(first.Name(), QStringLiteral("Var1"));
    clsVariables other;
    first.SetParent(&other);
    EXPECT_EQ(first.Parent(), &list);
    EXPECT_EQ(list.Add().Name(), QStringLiteral("Var2"));
    EXPECT_EQ(&list.Item(QStringLiteral("VAR1")), &first);
    EXPECT_EQ(&list.Item(1), &first);
    EXPECT_EQ(list.Find(QStringLiteral("Var3")), nullptr);
    EXPECT_EQ(ErrorOf([&] { list.Item(QStringLiteral("Var3")); }), vb::err::InvalidProcedureCall);
    EXPECT_EQ(ErrorOf([&] { list.Item(3); }), vb::err::SubscriptOutOfRange);

    const struct {
        const char* call;
        const char* calculation;
    } calls[] = {{"sum(amt_usd)", "sum amt_usd"},
                 {"count(*)", "count *"},
                 {"MAX(Space)", "max space"},
                 {"SUM(a(b))", "sum a"}};
    for (const auto& c : calls) {
        first.SetCalculation(QString::fromLatin1(c.call));
        EXPECT_EQ(first.Calculation(), QString::fromLatin1(c.calculation));
    }
    EXPECT_EQ(ErrorOf([&] { first.SetCalculation(QStringLiteral("pagecount")); }),
              vb::err::SubscriptOutOfRange);
    EXPECT_EQ(first.Calculation(), QStringLiteral("sum a"));
}

TEST(ReportVariables, AFieldTheRecordsLackIsAnError) {
    Trace t(Table({{"A", "x", 1, 0}}));
    t.add("sum(SPEND)", "GRP");
    EXPECT_EQ(ErrorOf([&] { t.list.Update(); }), vb::err::ItemNotFound);
    Trace keys(Table({{"A", "x", 1, 0}}));
    keys.add("sum(AMT)", "GRP,MEDIA");
    EXPECT_EQ(ErrorOf([&] { keys.list.Update(); }), vb::err::ItemNotFound);
}

TEST(ReportVariables, ResetAndDetailKeys) {
    auto data = Table({{"ab", "c", 0, 1.5}, {QVariant(), QVariant(), 2, 0}});
    printer::PrintDocument doc(std::make_shared<printer::FixedTextMetrics>());
    clsVariables list;
    list.SetData(data.get());
    list.SetVSPrn(&doc);
    list.SetSupperssZero(true);
    doc.StartDoc();
    doc.NewPage();
    // Values joined without separators, not trimmed; a Null adds nothing.
    EXPECT_EQ(list.ResetKey(QStringLiteral("GRP,TXT*")), QStringLiteral("ab  c"));
    EXPECT_EQ(list.ResetKey(QStringLiteral("When Page Changes")), QStringLiteral("2"));
    EXPECT_EQ(list.ResetKey(QStringLiteral("Never Changes")), QString());
    EXPECT_EQ(list.DetailKey(QStringLiteral("GRP,AMT,DBL")), QStringLiteral("ab  1.5"));
    EXPECT_EQ(list.DetailKey(QStringLiteral("*")), QString());
    data->MoveNext();
    EXPECT_EQ(list.ResetKey(QStringLiteral("GRP,TXT")), QString());
    EXPECT_EQ(list.DetailKey(QStringLiteral("GRP,AMT")), QStringLiteral("2"));
    data->MoveNext();
    EXPECT_EQ(list.ResetKey(QStringLiteral("GRP")), QString()); // after the last record
}

} // namespace
