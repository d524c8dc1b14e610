// Damaged and hostile files fail with a clear VbError that names the file,
// never with a crash or a read outside the file.

#include "platform/dbase/DbfTable.h"
#include "tests/platform/dbase/DbfTestUtil.h"
#include "tests/support/TestPaths.h"

#include <QDate>
#include <functional>
#include <gtest/gtest.h>

namespace {

using dbase::DbfTable;
using dbase::FieldDef;
using dbase::FieldType;
using dbase::TableKind;

FieldDef def(const char* name, FieldType type, int length = 0, int decimals = 0) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

void putLe16(QByteArray& b, int at, int v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
void putLe32(QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}
void putBe32(QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * (3 - i)));
}

// A small table of each memo kind: fields NAME C(10), QTY N(6,2), DAY D, NOTES M,
// three records with memos. The header is 32 + 4 * 32 + 1 bytes (+ 263 in VFP).
struct Sample {
    QByteArray dbf;
    QByteArray memo;
    int headerLength;
    int recordLength;
};

class DbfHostile : public testsupport::TempDirTest {
protected:
    Sample sample(TableKind kind) {
        const QString path = file(QStringLiteral("base.dbf"));
        {
            auto t =
                DbfTable::create(path, kind,
                                 {def("NAME", FieldType::Character, 10), def("QTY", FieldType::Numeric, 6, 2),
                                  def("DAY", FieldType::Date), def("NOTES", FieldType::Memo)});
            for (int i = 0; i < 3; ++i)
                t->appendRecord({QStringLiteral("rec %1").arg(i), i * 1.5, QDate(2004, 1, i + 1),
                                 QStringLiteral("memo number %1").arg(i)});
        }
        Sample s;
        s.dbf = dbftest::readFile(path);
        auto t = DbfTable::open(path);
        s.memo = dbftest::readFile(t->memoPath());
        s.recordLength = t->recordLength();
        s.headerLength = s.dbf.size() - 3 * s.recordLength - 1;
        return s;
    }

    // Writes the files as `name`.dbf and .fpt/.dbt, opens the table and reads every
    // value; returns the error, or fails when everything read.
    vb::VbError openAndRead(const QString& name, const QByteArray& dbf, const QByteArray& memo,
                            const char* memoExt) {
        const QString path = file(name + QStringLiteral(".dbf"));
        dbftest::writeFile(path, dbf);
        if (!memo.isNull()) dbftest::writeFile(file(name + QLatin1Char('.') + QLatin1String(memoExt)), memo);
        try {
            auto t = DbfTable::open(path);
            for (std::uint32_t r = 0; r < t->recordCount(); ++r)
                for (int f = 0; f < t->fieldCount(); ++f)
                    t->value(r, f);
        } catch (const vb::VbError& e) {
            return e;
        }
        ADD_FAILURE() << qPrintable(name) << " read without an error";
        return vb::VbError(0, QStringLiteral("none"));
    }
};

struct Damage {
    const char* name;
    std::function<void(Sample&)> apply;
    std::int32_t number = dbase::err::InvalidFormat;
};

TEST_F(DbfHostile, DamagedTablesAndMemoFilesFailClearly) {
    const int vfpHeader = 32 + 4 * 32 + 1 + 263;
    const int memoPointer = 1 + 10 + 6 + 8; // NOTES in the first record
    const std::vector<Damage> damages = {
        {"empty", [](Sample& s) { s.dbf.clear(); }},
        {"shorter than a header", [](Sample& s) { s.dbf.truncate(20); }},
        {"foreign first byte", [](Sample& s) { s.dbf[0] = 'P'; }},
        {"header length too small", [](Sample& s) { putLe16(s.dbf, 8, 40); }},
        {"header length beyond the file", [](Sample& s) { putLe16(s.dbf, 8, 60000); }},
        {"record length 1", [](Sample& s) { putLe16(s.dbf, 10, 1); }},
        {"record length shorter than the fields", [](Sample& s) { putLe16(s.dbf, 10, s.recordLength - 1); }},
        {"field of length 0", [](Sample& s) { s.dbf[32 + 16] = 0; }},
        {"date field 9 wide", [](Sample& s) { s.dbf[32 + 2 * 32 + 16] = 9; }},
        {"no terminator, descriptors into the records", [](Sample& s) { s.dbf[32 + 4 * 32] = 'X'; }},
        {"header length without the backlink", [](Sample& s) { putLe16(s.dbf, 8, 32 + 4 * 32 + 1); }},
        {"count beyond the file", [](Sample& s) { putLe32(s.dbf, 4, 4); }},
        {"huge count", [](Sample& s) { putLe32(s.dbf, 4, 0xFFFFFFFF); }},
        {"truncated last record", [](Sample& s) { s.dbf.chop(10); }},
        {"nullable field without _NullFlags", [](Sample& s) { s.dbf[32 + 18] = 0x02; }},
        {"memo pointer past the memo file",
         [=](Sample& s) { putLe32(s.dbf, vfpHeader + memoPointer, 100000); }},
        {"memo pointer into the memo header", [=](Sample& s) { putLe32(s.dbf, vfpHeader + memoPointer, 3); }},
        {"memo length past the end", [](Sample& s) { putBe32(s.memo, 512 + 4, 0x7FFFFFFF); }},
        {"memo block cut short", [](Sample& s) { s.memo.truncate(512 + 4); }},
        {"memo file shorter than its header", [](Sample& s) { s.memo.truncate(100); }},
        {"memo block size 0", [](Sample& s) { s.memo[6] = s.memo[7] = 0; }},
        {"memo file missing", [](Sample& s) { s.memo = QByteArray(); }, vb::err::FileNotFound},
    };
    const Sample base = sample(TableKind::VisualFoxPro);
    ASSERT_EQ(base.headerLength, vfpHeader);
    int n = 0;
    for (const Damage& d : damages) {
        Sample s = base;
        d.apply(s);
        const QString name = QStringLiteral("case%1").arg(++n);
        vb::VbError e = openAndRead(name, s.dbf, s.memo, "fpt");
        EXPECT_EQ(e.Number, d.number) << d.name << ": " << qPrintable(e.Description);
        EXPECT_TRUE(e.Description.contains(name)) << d.name << ": " << qPrintable(e.Description);
    }
}

TEST_F(DbfHostile, DamagedTextMemoPointersAndDbtFilesFailClearly) {
    // FoxPro 2 and dBase keep memo pointers as ten digits.
    const int header = 32 + 4 * 32 + 1;
    const int memoPointer = header + 1 + 10 + 6 + 8;
    struct Case {
        TableKind kind;
        const char* ext;
        const char* name;
        std::function<void(Sample&)> apply;
    };
    const std::vector<Case> cases = {
        {TableKind::FoxPro2Memo, "fpt", "letters in the pointer",
         [=](Sample& s) { s.dbf.replace(memoPointer, 10, "      12ab"); }},
        {TableKind::FoxPro2Memo, "fpt", "pointer past the file",
         [=](Sample& s) { s.dbf.replace(memoPointer, 10, "      9999"); }},
        {TableKind::FoxPro2Memo, "fpt", "pointer beyond 32 bits",
         [=](Sample& s) { s.dbf.replace(memoPointer, 10, "4294967296"); }},
        {TableKind::DBase3Memo, "dbt", "pointer past the file",
         [=](Sample& s) { s.dbf.replace(memoPointer, 10, "       900"); }},
        {TableKind::DBase4Memo, "dbt", "block length past the end",
         [](Sample& s) { putLe32(s.memo, 512 + 4, 0x7FFFFFFF); }},
        {TableKind::DBase4Memo, "dbt", "block length below its header",
         [](Sample& s) { putLe32(s.memo, 512 + 4, 3); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        Sample s = sample(c.kind);
        ASSERT_EQ(s.headerLength, header);
        c.apply(s);
        const QString name = QStringLiteral("text%1").arg(++n);
        vb::VbError e = openAndRead(name, s.dbf, s.memo, c.ext);
        EXPECT_EQ(e.Number, dbase::err::InvalidFormat) << c.name << ": " << qPrintable(e.Description);
        EXPECT_TRUE(e.Description.contains(name)) << c.name << ": " << qPrintable(e.Description);
    }
}

TEST_F(DbfHostile, DamagedValuesReadAsTheRuntimeReadsThem) {
    // Record contents are not the header: odd bytes give blanks or the leading number.
    Sample s = sample(TableKind::FoxPro2Memo);
    const int rec = s.headerLength;
    s.dbf.replace(rec + 11, 6, "12abc ");   // QTY
    s.dbf.replace(rec + 17, 8, "2004XX01"); // DAY
    s.dbf.replace(rec + s.recordLength + 11, 6, "******");
    s.dbf.replace(rec + s.recordLength + 17, 8, "20040231");
    dbftest::writeFile(file(QStringLiteral("odd.dbf")), s.dbf);
    dbftest::writeFile(file(QStringLiteral("odd.fpt")), s.memo);
    auto t = DbfTable::open(file(QStringLiteral("odd.dbf")));
    EXPECT_EQ(t->value(0, 1).toDouble(), 12);
    EXPECT_FALSE(t->value(0, 2).isValid());
    EXPECT_FALSE(t->value(1, 1).isValid());
    EXPECT_FALSE(t->value(1, 2).isValid());
    EXPECT_THROW(t->value(3, 0), vb::VbError);
    EXPECT_THROW(t->recordData(3), vb::VbError);
    EXPECT_THROW(t->field(4), vb::VbError);
    EXPECT_THROW(t->value(0, -1), vb::VbError);
}

} // namespace
