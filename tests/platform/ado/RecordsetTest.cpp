// Record sets: moving, end tests, fields, errors; a table opened by name and
// updated row by row (the layout save); disconnected record sets (the chart
// ranking and the pivot output).

#include "platform/ado/Recordset.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/vb/VbError.h"
#include "tests/platform/ado/AdoFixtures.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace ado;
using adotest::DataFolderTest;

namespace {

// Returns the Number of the VbError the action throws, or 0 when it returns normally, so a check
// against a nonzero code also fails if nothing was thrown. Other exception types pass through to
// the test runner.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const vb::VbError& e) {
        return e.Number;
    }
    return 0;
}

// Tests of this group use the fixture's open connection, data folder and query helper. The
// DisconnectedRecordset tests further down use plain TEST because they need none of these.
class Recordsets : public DataFolderTest {};

// The condition 1=2 matches no row, so the set opens with its columns but no records. Both ends
// are then true at once.
TEST_F(Recordsets, EmptyResultHasNoFirstRecord) {
    Recordset rs;
    rs.Open("SELECT DISTINCT BRAND FROM ads.dbf WHERE 1=2", &conn(), adOpenStatic, adLockReadOnly);
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(rs.Bof());
    EXPECT_EQ(errorOf([&] { rs.MoveFirst(); }), vb::err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); }), vb::err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.Fields()[0].Value(); }), vb::err::NoCurrentRecord);
    // The field's name belongs to the set, not to a record, so it can be read where the value
    // above raises an error.
    EXPECT_EQ(rs.Fields()[0].Name(), QStringLiteral("BRAND"));
}

TEST_F(Recordsets, MovesAndEnds) {
    Recordset rs;
    // Sorting by the first column ties positions to years, which the checks after MoveLast and
    // SetAbsolutePosition rely on. Although opened forward only, the set is counted and moved
    // backwards below.
    rs.Open("SELECT YEAR FROM ads.dbf ORDER BY 1", &conn(), adOpenForwardOnly, adLockReadOnly);
    ASSERT_EQ(rs.RecordCount(), 6);
    EXPECT_FALSE(rs.Bof());
    EXPECT_EQ(rs.AbsolutePosition(), 1);
    int seen = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++seen;
    EXPECT_EQ(seen, 6);
    // Past the last record the position reads -1. That state is reached without an error; only one
    // more MoveNext, or reading a value there, raises one.
    EXPECT_EQ(rs.AbsolutePosition(), -1);
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); }), vb::err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.Fields()["YEAR"].Value(); }), vb::err::NoCurrentRecord);
    // MoveLast works from past the end, so the set does not have to be opened again.
    rs.MoveLast();
    EXPECT_EQ(rs.Fields()["year"].Value().toDouble(), 2021);
    rs.MoveFirst();
    // Stepping back from the first record is allowed once and sets Bof while Eof stays false. The
    // second MovePrevious raises the error, mirroring the end of the set.
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(errorOf([&] { rs.MovePrevious(); }), vb::err::NoCurrentRecord);
    // Positions count from 1, so 3 is the third row in year order.
    rs.SetAbsolutePosition(3);
    EXPECT_EQ(rs.Fields()[0].Value().toDouble(), 2020);
}

TEST_F(Recordsets, FieldsByPositionAndName) {
    Recordset rs;
    rs.Open("SELECT BRAND, SPEND AS Net_Spend, DATE, FLAG, NOTES FROM ads.dbf WHERE BRAND = 'Alpha'", &conn(),
            adOpenStatic, adLockReadOnly);
    Fields& f = rs.Fields();
    ASSERT_EQ(f.Count(), 5);
    // Addresses are compared, not values: looking up by name in any letter case and by position
    // must give the same Field object.
    EXPECT_EQ(&f["brand"], &f[0]);
    EXPECT_EQ(&f["NET_SPEND"], &f.Item(1));
    EXPECT_EQ(f[1].Name(), QStringLiteral("Net_Spend"));
    // IndexOf answers -1 for an unknown name, while the index operator below raises ItemNotFound
    // for the same name.
    EXPECT_EQ(f.IndexOf(QStringLiteral("nope")), -1);
    EXPECT_EQ(errorOf([&] { f["nope"]; }), vb::err::ItemNotFound);
    // Five fields take positions 0 to 4, so 5 is the first one out of range.
    EXPECT_EQ(errorOf([&] { f[5]; }), vb::err::ItemNotFound);
    EXPECT_EQ(errorOf([&] { f[-1]; }), vb::err::ItemNotFound);

    EXPECT_EQ(f[0].Type(), adChar);
    EXPECT_EQ(f[0].DefinedSize(), 10);
    // A fixed-width text counts its padding: the 5 letters of Alpha and 5 spaces give 10.
    EXPECT_EQ(f[0].ActualSize(), 10);
    EXPECT_EQ(f[0].Value(), QVariant(QStringLiteral("Alpha     ")));
    EXPECT_EQ(f[1].Value().typeId(), QMetaType::Double);
    // Precision and scale describe the table's column and survive the alias, even though the value
    // itself is read as a double.
    EXPECT_EQ(f[1].Precision(), 12);
    EXPECT_EQ(f[1].NumericScale(), 2);
    EXPECT_EQ(f[2].Value(), QVariant(QDate(2019, 2, 3)));
    EXPECT_EQ(f[3].Value(), QVariant(false));
    EXPECT_EQ(f[4].Type(), adLongVarChar);
    EXPECT_EQ(f[4].ActualSize(), 0);
}

// The stored values of any record, read without moving to it: numbers, text as
// its UTF-8 bytes, Null; what Value() gives for the same record.
TEST_F(Recordsets, StoredValuesAtAPosition) {
    Recordset rs;
    rs.Open("SELECT BRAND, SPEND, DATE FROM ads.dbf ORDER BY 2", &conn(), adOpenStatic, adLockReadOnly);
    ASSERT_GE(rs.RecordCount(), 2);
    // Parks the set on the last record, so that the position check after the loop would show if a
    // read had moved it.
    rs.MoveLast();
    // PeekAt and ValueAt count records from 0, unlike AbsolutePosition, which counts from 1.
    for (long p = 0; p < rs.RecordCount(); ++p) {
        double number = 0;
        QByteArrayView bytes;
        // The returned kind tells which output holds the value: bytes for Text, number for Number.
        ASSERT_EQ(rs.Fields()[0].PeekAt(p, number, bytes), Field::Stored::Text);
        EXPECT_EQ(QString::fromUtf8(bytes), rs.Fields()[0].ValueAt(p).toString());
        ASSERT_EQ(rs.Fields()[1].PeekAt(p, number, bytes), Field::Stored::Number);
        EXPECT_EQ(number, rs.Fields()[1].ValueAt(p).toDouble());
    }
    EXPECT_EQ(rs.AbsolutePosition(), rs.RecordCount()); // nothing moved
    rs.MoveFirst();
    double number = 0;
    QByteArrayView bytes;
    // Peek without a position reads the current record, here the first.
    EXPECT_EQ(rs.Fields()[1].Peek(number, bytes), Field::Stored::Number);
    EXPECT_EQ(number, rs.Fields()[1].Value().toDouble());
    // With positions from 0, the record count is the first position past the end.
    EXPECT_EQ(errorOf([&] { rs.Fields()[0].PeekAt(rs.RecordCount(), number, bytes); }),
              vb::err::NoCurrentRecord);
}

TEST_F(Recordsets, StateErrors) {
    Recordset rs;
    EXPECT_EQ(rs.State(), adStateClosed);
    EXPECT_EQ(errorOf([&] { rs.RecordCount(); }), vb::err::OperationNotAllowedClosed);
    EXPECT_EQ(errorOf([&] { rs.Eof(); }), vb::err::OperationNotAllowedClosed);
    EXPECT_EQ(errorOf([&] { rs.MoveFirst(); }), vb::err::OperationNotAllowedClosed);
    EXPECT_EQ(errorOf([&] { rs.Close(); }), vb::err::OperationNotAllowedClosed);
    // The set has never been given a connection, so there is none to fall back on.
    EXPECT_EQ(errorOf([&] { rs.Open("SELECT * FROM ads.dbf"); }), err::ConnectionUnusable);

    // Opened without cursor or lock arguments, the set can be read but refuses the assignment
    // tested below.
    rs.Open("SELECT * FROM ads.dbf", &conn());
    EXPECT_EQ(errorOf([&] { rs.Open("SELECT * FROM ads.dbf", &conn()); }), vb::err::OperationNotAllowedOpen);
    EXPECT_EQ(errorOf([&] { rs.Fields()[0].SetValue(QStringLiteral("x")); }), err::NoUpdates);
    rs.Close();
    EXPECT_EQ(rs.State(), adStateClosed);
    // Opened again on the same connection, as the shared record sets are.
    rs.Open("SELECT * FROM ads.dbf");
    EXPECT_EQ(rs.RecordCount(), 6);
    rs.Close();

    Connection closed;
    // The failed Open leaves the set closed, which is why the next attempt reports the connection
    // and not an already open set.
    EXPECT_EQ(errorOf([&] { rs.Open("SELECT 1", &closed); }), err::ConnectionUnusable);
    // The fixture's connection is closed last, because every earlier step of the test needs it.
    conn().Close();
    EXPECT_EQ(errorOf([&] { rs.Open("SELECT * FROM ads.dbf", &conn()); }), err::ConnectionUnusable);
}

TEST_F(Recordsets, StatementWithoutRowsLeavesTheSetClosed) {
    Recordset rs;
    // The folder text ends with its separator, so the file name follows it directly. The brackets
    // enclose the whole path as the table name.
    rs.Open(QStringLiteral("UPDATE [%1Detail.dtr] SET Divisor=0").arg(folder()), &conn());
    EXPECT_EQ(rs.State(), adStateClosed);
    // A separate query reads the table back, so the test covers the effect of the update and not
    // only the closed state.
    EXPECT_EQ(query(QStringLiteral("SELECT SUM(Divisor) AS S FROM [%1Detail.dtr]").arg(folder())),
              (std::vector<QStringList>{{"0"}}));
}

TEST_F(Recordsets, CommandWithParameters) {
    Command cmd;
    cmd.SetActiveConnection(&conn());
    cmd.SetCommandText(
        QStringLiteral("SELECT BRAND, SPEND FROM ads.dbf WHERE CHANNEL = ? AND YEAR = ? ORDER BY 2"));
    // Values are matched to the question marks by order: the first goes to CHANNEL, the second to
    // YEAR.
    cmd.Parameters().Append(QStringLiteral("TV"));
    cmd.Parameters().Append(2020);
    auto rs = cmd.Execute();
    EXPECT_EQ(adotest::readRows(*rs), (std::vector<QStringList>{{"Beta      ", "1"}, {"Café      ", "4"}}));

    // A value that looks like SQL stays a value.
    cmd.Parameters().Clear();
    // Pasted into the statement, this text would close the quote and add a condition that is
    // always true, so rows would come back. As a bound value it is compared whole and matches no
    // channel.
    cmd.Parameters().Append(QStringLiteral("TV' OR '1'='1"));
    cmd.Parameters().Append(2020);
    EXPECT_EQ(cmd.Execute()->RecordCount(), 0);

    cmd.Parameters().Clear();
    cmd.Parameters().Append(QStringLiteral("TV"));
    // The number of values is checked on Execute, not on Append. One value for two markers is
    // reported as missing parameters, three as wrong arguments.
    EXPECT_EQ(errorOf([&] { cmd.Execute(); }), err::MissingParameters);
    cmd.Parameters().Append(1);
    cmd.Parameters().Append(2);
    EXPECT_EQ(errorOf([&] { cmd.Execute(); }), err::ArgumentsWrongType);

    Command unbound;
    unbound.SetCommandText(QStringLiteral("SELECT 1"));
    EXPECT_EQ(errorOf([&] { unbound.Execute(); }), err::ConnectionUnusable);

    long long affected = 0;
    Command update;
    update.SetActiveConnection(&conn());
    update.SetCommandText(QStringLiteral("UPDATE ads.dbf SET SPOTS = ? WHERE BRAND = ?"));
    update.Parameters().Append(7);
    update.Parameters().Append(QStringLiteral("Beta"));
    // Execute still returns a record set for a statement without rows, but a closed one. The
    // number of changed rows comes back through the pointer.
    EXPECT_EQ(update.Execute(&affected)->State(), adStateClosed);
    EXPECT_EQ(affected, 2);
}

// The layout save: the table opened by its file name, static and optimistic,
// every row assigned and updated before the next is read.
TEST_F(Recordsets, TableByNameUpdatedRowByRow) {
    // The test writes to a copy, so the layout file it starts from stays as it was.
    const QString copy = folder() + QStringLiteral("tmp1234.dbf");
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("Sales.str"), copy));
    // The memo text lives in a companion file found by the table's base name, so it must be copied
    // under the same new name.
    ASSERT_TRUE(
        QFile::copy(folder() + QStringLiteral("Sales.fpt"), folder() + QStringLiteral("tmp1234.fpt")));
    Recordset rs;
    rs.Open(QStringLiteral("tmp1234.dbf"), &conn(), adOpenStatic, adLockOptimistic);
    ASSERT_EQ(rs.RecordCount(), 4);
    ASSERT_EQ(rs.Fields().Count(), 11); // the row number is not a field
    // The four rows receive 10, 11, 12 and 13, which is where the sum of 46 at the end comes from.
    int level = 10;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        rs.Fields()["Level"] = level++;
        rs.Fields()["ShowTotal"] = true;
        rs.Fields()["Layout"] = QStringLiteral("X");
        // Assigning a field starts the edit by itself; no separate call is needed. Update writes
        // the row and ends the edit.
        EXPECT_EQ(rs.EditMode(), adEditInProgress);
        rs.Update();
        EXPECT_EQ(rs.EditMode(), adEditNone);
        // Read back from the table: padded to the field's width.
        EXPECT_EQ(rs.Fields()["Layout"].Value(), QVariant(QStringLiteral("X")));
    }
    rs.MoveFirst();
    rs.Fields()["FDesc"] = QStringLiteral("Moved without Update");
    rs.MoveNext(); // saves the pending change, as moving does
    rs.Close();

    // The file is read by an independent Python library, so the check does not depend on the code
    // that wrote it. The title is printed with repr to make an empty text visible as a pair of
    // quotes.
    const QString out = testsupport::runPython(
        QStringLiteral(
            "import dbfread,sys\n"
            "for r in dbfread.DBF(sys.argv[1]): print(r['FDESC'], r['LEVEL'], r['SHOWTOTAL'], r['LAYOUT'], "
            "repr(r['TITLE']))"),
        {copy});
    EXPECT_EQ(out, QStringLiteral("Moved without Update 10 True X 'Sales report'\n"
                                  "Brand 11 True X ''\n"
                                  "Year 12 True X ''\n"
                                  "Channel 13 True X ''\n"));
    // The connection's next statement sees the rows as written.
    EXPECT_EQ(query(QStringLiteral("SELECT SUM(LEVEL) AS L FROM tmp1234.dbf")),
              (std::vector<QStringList>{{"46"}}));
}

TEST_F(Recordsets, TableRecordSetRefusalsAndCancel) {
    Recordset rs;
    // With adCmdTable the text is taken as a table name, here without its extension.
    rs.Open(QStringLiteral("ads"), &conn(), adOpenStatic, adLockOptimistic, adCmdTable);
    EXPECT_EQ(errorOf([&] { rs.Fields()["YEAR"] = QStringLiteral("not a number"); }), err::WrongValueType);
    EXPECT_EQ(errorOf([&] { rs.Fields()["BRAND"] = QStringLiteral("Much longer than ten"); }),
              err::WrongValueType);
    rs.Fields()["BRAND"] = QStringLiteral("Changed");
    // The pending value already reads back padded to the field's width: 7 letters and 3 spaces.
    EXPECT_EQ(rs.Fields()["BRAND"].Value(), QVariant(QStringLiteral("Changed   ")));
    // Close refuses while an edit is pending and keeps the set open, so the change must be saved
    // or cancelled first.
    EXPECT_EQ(errorOf([&] { rs.Close(); }), err::NotAllowedInContext);
    rs.CancelUpdate();
    EXPECT_EQ(rs.Fields()["BRAND"].Value(), QVariant(QStringLiteral("Beta      ")));
    rs.Close();

    // A table opened by name but read only refuses both assignments and new records.
    Recordset readOnly;
    readOnly.Open(QStringLiteral("ads.dbf"), &conn(), adOpenStatic, adLockReadOnly);
    EXPECT_EQ(errorOf([&] { readOnly.Fields()["BRAND"] = QStringLiteral("x"); }), err::NoUpdates);
    EXPECT_EQ(errorOf([&] { readOnly.AddNew(); }), err::NoUpdates);
}

TEST_F(Recordsets, TableRecordSetAddsRecords) {
    Recordset rs;
    rs.Open(QStringLiteral("brands.dbf"), &conn(), adOpenStatic, adLockOptimistic);
    rs.AddNew();
    rs.Fields()["BRAND"] = QStringLiteral("Delta");
    rs.Fields()["OWNER"] = QStringLiteral("Owner D");
    rs.Update();
    EXPECT_EQ(rs.RecordCount(), 4);
    // After Update the new record is the current one, so its fields can be read without moving.
    EXPECT_EQ(rs.Fields()["BRAND"].Value(), QVariant(QStringLiteral("Delta").leftJustified(20)));
    rs.Close();
    EXPECT_EQ(query(QStringLiteral("SELECT OWNER FROM brands.dbf WHERE BRAND = 'Delta'")),
              (std::vector<QStringList>{{"Owner D   "}}));
}

// The chart's ranking table: a label field of the pivot's type and size, whole
// numbers, sorted by the total descending.
TEST(DisconnectedRecordset, RankingTable) {
    Recordset rs;
    // The fields are defined before Open. Opening without a source then gives an empty set with
    // these fields, which can no longer be extended.
    rs.Fields().Append(QStringLiteral("BRAND"), adChar, 10);
    rs.Fields().Append(QStringLiteral("2019"), adBigInt);
    rs.Fields().Append(QStringLiteral("2019"), adBigInt); // names may repeat
    rs.Fields().Append(QStringLiteral("Total"), adBigInt);
    rs.Open();
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(errorOf([&] { rs.Fields().Append(QStringLiteral("Late"), adInteger); }),
              err::NotAllowedInContext);

    const struct {
        const char* label;
        double value;
    } items[] = {{"Low", 1.4}, {"High", 10.5}, {"Mid", 5.5}, {"Tie", 5.5}};
    for (const auto& item : items) {
        rs.AddNew();
        rs.Fields()["BRAND"] = QString::fromLatin1(item.label);
        // The second and third fields share a name, so they are reached by position to say which
        // one is meant.
        rs.Fields()[1] = item.value;
        // Text holding a whole number is converted to the field's type, as the qlonglong check
        // below shows.
        rs.Fields()[2] = QStringLiteral("3");
        rs.Fields()["Total"] = item.value;
        rs.Update();
    }
    EXPECT_EQ(rs.RecordCount(), 4);
    // Sorting also goes to the first record in the new order, so the loop below starts without
    // MoveFirst.
    rs.SetSort(QStringLiteral("Total DESC"));
    QStringList order;
    for (; !rs.Eof(); rs.MoveNext())
        order << QStringLiteral("%1=%2").arg(rs.Fields()[0].Value().toString(),
                                             rs.Fields()[3].Value().toString());
    // Whole numbers by the runtime's rounding (half to even); equal totals keep their order.
    EXPECT_EQ(order, (QStringList{"High      =10", "Mid       =6", "Tie       =6", "Low       =1"}));
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields()[2].Value(), QVariant(qlonglong(3)));
    EXPECT_EQ(rs.Fields()[0].ActualSize(), 10);
    EXPECT_EQ(rs.Fields()[1].Type(), adBigInt);

    EXPECT_EQ(errorOf([&] { rs.Fields()["Total"] = QStringLiteral("many"); }), err::WrongValueType);
    // Eleven characters do not fit the width of 10; the text is refused, not cut.
    EXPECT_EQ(errorOf([&] { rs.Fields()["BRAND"] = QStringLiteral("Eleven char"); }), err::WrongValueType);
    EXPECT_EQ(errorOf([&] { rs.SetSort(QStringLiteral("Nope DESC")); }), vb::err::ItemNotFound);
    // Removing the sort brings back the order in which the records were added, with Low first.
    rs.SetSort(QString());
    EXPECT_EQ(rs.Fields()[0].Value().toString().trimmed(), QStringLiteral("Low"));

    rs.Close();
    rs.Open(); // the fields stay, the records go
    EXPECT_EQ(rs.Fields().Count(), 4);
    EXPECT_EQ(rs.RecordCount(), 0);
}

// Appending a field leaves the fields appended before as they were: a field
// taken earlier is still the same field (the pivot appends thousands in a row).
TEST(DisconnectedRecordset, AppendKeepsTheFieldsBefore) {
    Recordset rs;
    rs.Fields().Append(QStringLiteral("BRAND"), adChar, 10);
    // The pointer is kept across all the appends below. If appending moved the fields in memory,
    // it would no longer point to a valid field.
    const Field* first = &rs.Fields().Item(0);
    for (int i = 0; i < 1000; ++i)
        rs.Fields().Append(QString::number(i), adDouble);
    EXPECT_EQ(&rs.Fields().Item(0), first);
    EXPECT_EQ(first->Name(), QStringLiteral("BRAND"));
    ASSERT_EQ(rs.Fields().Count(), 1001);
    EXPECT_EQ(rs.Fields().Item(1000).Name(), QStringLiteral("999"));
    // BRAND takes position 0, so each numbered field sits one position after its number.
    EXPECT_EQ(rs.Fields().IndexOf(QStringLiteral("500")), 501);
}

// Fields of mostly zeros (the pivot's sums) read 0 until assigned, keep what is
// assigned in any order, sort like the others, and come after all other fields.
TEST(DisconnectedRecordset, FieldsOfMostlyZeros) {
    Recordset rs;
    rs.Fields().Append(QStringLiteral("BRAND"), adVarChar, 10);
    // V0 to V3 take positions 1 to 4, after the ordinary field.
    for (int i = 0; i < 4; ++i)
        rs.Fields().Append(QStringLiteral("V%1").arg(i), adDouble, 0, adFldMostlyZero);
    EXPECT_EQ(errorOf([&] { rs.Fields().Append(QStringLiteral("LATE"), adInteger); }),
              err::NotAllowedInContext);
    // Only the text type makes this fail: numeric fields with the same flag were accepted above.
    EXPECT_EQ(errorOf([&] { rs.Fields().Append(QStringLiteral("T"), adVarChar, 5, adFldMostlyZero); }),
              err::ArgumentsWrongType);
    rs.Open();
    const struct {
        const char* brand;
        int field;
        double value;
    } rows[] = {{"b", 3, 7.5}, {"a", 1, 2}, {"c", 0, 0}};
    for (const auto& r : rows) {
        rs.AddNew();
        rs.Fields()[0] = QString::fromLatin1(r.brand);
        // Row b writes position 4 before position 1, so values arrive out of field order. Row c
        // writes position 1 here and again on the next line.
        rs.Fields()[1 + r.field] = r.value;
        rs.Fields()[1] = rs.Fields()[1].Value().toDouble() + 1; // a second write to a field of the row
        rs.Update();
    }
    rs.MoveFirst();
    // In row b, V0 was unassigned when read, so it gave 0 and became 0 + 1 = 1.
    EXPECT_EQ(rs.Fields()[1].Value(), QVariant(1.0));
    EXPECT_EQ(rs.Fields()[2].Value(), QVariant(0.0)); // never assigned: 0, not Null
    EXPECT_EQ(rs.Fields()[4].Value(), QVariant(7.5));
    // V1 is 2 in row a and 0 in the other two. Unassigned zeros must tie, leaving BRAND to put b
    // before c.
    rs.SetSort(QStringLiteral("V1 DESC, BRAND"));
    QStringList order;
    for (; !rs.Eof(); rs.MoveNext())
        order << rs.Fields()[0].Value().toString();
    EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields()[2].Value(), QVariant(2.0));
}

TEST(DisconnectedRecordset, ValuesByType) {
    Recordset rs;
    rs.Fields().Append(QStringLiteral("Name"), adVarChar, 5);
    rs.Fields().Append(QStringLiteral("Amount"), adDouble);
    rs.Fields().Append(QStringLiteral("Day"), adDBDate);
    rs.Fields().Append(QStringLiteral("Flag"), adBoolean);
    rs.Fields().Append(QStringLiteral("Count"), adInteger);
    rs.Open();
    rs.AddNew();
    rs.Fields()["Name"] = QStringLiteral("ab ");
    // The thousands separator is accepted when text is converted to a number.
    rs.Fields()["Amount"] = QStringLiteral("1,234.5");
    rs.Fields()["Day"] = QDate(2020, 2, 29);
    rs.Fields()["Flag"] = true;
    // Three billion is beyond the largest 32-bit integer, 2147483647. The refused value leaves the
    // field Null, as checked after Update.
    EXPECT_EQ(errorOf([&] { rs.Fields()["Count"] = 3e9; }), err::WrongValueType);
    rs.Update();
    // A variable-width text keeps its own trailing space and is not padded to 5.
    EXPECT_EQ(rs.Fields()["Name"].Value(), QVariant(QStringLiteral("ab ")));
    EXPECT_EQ(rs.Fields()["Amount"].Value(), QVariant(1234.5));
    EXPECT_EQ(rs.Fields()["Day"].Value(), QVariant(QDate(2020, 2, 29)));
    EXPECT_EQ(rs.Fields()["Flag"].Value(), QVariant(true));
    EXPECT_TRUE(rs.Fields()["Count"].Value().isNull());
    EXPECT_EQ(rs.Fields()["Count"].ActualSize(), 0);

    // AddNew then CancelUpdate leaves no record.
    rs.AddNew();
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 1);
    // A pending AddNew is saved by the next AddNew.
    rs.AddNew();
    // Halves round to the even neighbour: 2.5 is stored as 2 and 3.5 as 4.
    rs.Fields()["Count"] = 2.5;
    rs.AddNew();
    rs.Fields()["Count"] = 3.5;
    rs.Update();
    // Null sorts before the numbers in ascending order, so the first record, whose Count was never
    // set, comes first.
    rs.SetSort(QStringLiteral("Count"));
    QStringList counts;
    for (; !rs.Eof(); rs.MoveNext())
        counts << adotest::cellText(rs.Fields()["Count"].Value());
    EXPECT_EQ(counts, (QStringList{"<null>", "2", "4"}));
}

} // namespace
