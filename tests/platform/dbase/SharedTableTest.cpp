// Shared tables with their compound indexes: the real indexes of another
// program read and searched, indexes we build compared with them, every tag kept
// right through appends, rewrites and recalls, the family's locks, another
// process's append, and the rollback journal.

#include "platform/dbase/SharedTable.h"
#include "platform/dbase/CompoundIndex.h"
#include "platform/dbase/IndexedTable.h"
#include "tests/platform/dbase/DbfTestUtil.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using dbase::SharedTable;

namespace {

struct RealTable {
    const char* table;
    std::vector<const char*> tags;
};

class RealIndexes : public ::testing::TestWithParam<RealTable> {};

TEST_P(RealIndexes, EveryTagReadsAndFindsEachRecordUnderItsKey) {
    const RealTable& c = GetParam();
    TALLYON_FIXTURE_OR_SKIP(path, QStringLiteral("dbase/foxprodb/") + QLatin1String(c.table));
    auto t = SharedTable::open(path, SharedTable::Access::ReadOnly);
    ASSERT_TRUE(t->hasIndex());
    std::vector<QString> names;
    for (int i = 0; i < t->tagCount(); ++i)
        names.push_back(t->tag(i).name);
    std::vector<QString> expected(c.tags.begin(), c.tags.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(t->writeRefusal().toStdString(), "");
    EXPECT_EQ(t->check().join('\n').toStdString(), "");

    const std::uint32_t count = t->recordCount();
    SharedTable::Record r;
    for (int tag = 0; tag < t->tagCount(); ++tag) {
        for (std::uint32_t rec = 0; rec < count; ++rec) {
            ASSERT_TRUE(t->read(rec, r));
            const auto found = t->seek(tag, t->keyOf(tag, r), true, count);
            EXPECT_NE(std::find(found.begin(), found.end(), rec), found.end())
                << c.table << " tag " << qPrintable(t->tag(tag).name) << " record " << rec + 1;
        }
    }
    t->release();
}

INSTANTIATE_TEST_SUITE_P(FoxProDb, RealIndexes,
                         ::testing::Values(RealTable{"calls.dbf", {"CALL_ID", "CONTACT_ID"}},
                                           RealTable{"contacts.dbf", {"CONTACT_ID", "TYPE_ID"}},
                                           RealTable{"setup.dbf", {"KEY_NAME"}},
                                           RealTable{"types.dbf", {"TYPE_ID"}}));

TEST(RealIndexes, SeekByValueFindsTheRecordsInIndexOrder) {
    TALLYON_FIXTURE_OR_SKIP(path, QStringLiteral("dbase/foxprodb/calls.dbf"));
    auto t = SharedTable::open(path, SharedTable::Access::ReadOnly);
    const int tag = t->tagIndex(QStringLiteral("contact_id"));
    ASSERT_GE(tag, 0);
    // contact 2 made calls 6 to 11
    EXPECT_EQ(t->seek(tag, t->keyOfValue(tag, 2), true, 100),
              (std::vector<std::uint32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(t->seek(tag, t->keyOfValue(tag, 99), true, 100).empty());
    auto setup = SharedTable::open(QFileInfo(path).dir().filePath(QStringLiteral("setup.dbf")),
                                   SharedTable::Access::ReadOnly);
    const int name = setup->tagIndex(QStringLiteral("KEY_NAME"));
    EXPECT_EQ(setup->seek(name, setup->keyOfValue(name, QStringLiteral("CONTACTS")), true, 5),
              (std::vector<std::uint32_t>{1}));
    // a shorter key finds every key it begins
    EXPECT_EQ(setup->seek(name, QByteArray("CONTACT"), true, 5), (std::vector<std::uint32_t>{1, 2}));
}

// The other program's own pages take our entries: among theirs, at their ends, and in new pages.
class RealIndexCopies : public testsupport::TempDirTest {
protected:
    QString copy(const QString& folder, const QString& base) {
        for (const QString& name : QDir(folder).entryList({base + QStringLiteral(".*")}, QDir::Files))
            QFile::copy(QDir(folder).filePath(name), file(name));
        return file(base + QStringLiteral(".dbf"));
    }
};

TEST_F(RealIndexCopies, TakeNewRecordsAmongTheirOwnEntries) {
    TALLYON_FIXTURE_OR_SKIP(folder, QStringLiteral("dbase/foxprodb"));
    // calls: integer keys, CONTACT_ID repeating the old values; setup: text keys
    // sharing leading bytes with the old ones
    struct Case {
        const char* table;
        const char* field;
        std::function<QVariant(const SharedTable&, const SharedTable::Record&, int)> value;
    };
    const Case cases[] = {
        {"calls", "call_id",
         [](const SharedTable&, const SharedTable::Record&, int i) { return QVariant(1000 + i); }},
        {"setup", "key_name", [](const SharedTable& t, const SharedTable::Record& r, int i) {
             const QString old = t.value(r, t.fieldIndex(QStringLiteral("key_name"))).toString().trimmed();
             return QVariant(old + QStringLiteral("_%1").arg((i * 37) % 400, 3, 10, QLatin1Char('0')));
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString path = copy(folder, QString::fromLatin1(c.table));
        auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
        ASSERT_EQ(t->writeRefusal().toStdString(), "");
        const std::uint32_t old = t->recordCount();
        const int field = t->fieldIndex(QString::fromLatin1(c.field));
        SharedTable::Record r;
        for (int i = 0; i < 400; ++i) {
            ASSERT_TRUE(t->read(std::uint32_t(i) % old, r));
            t->setValue(r, field, c.value(*t, r, i));
            t->append(r);
            if (i % 150 == 0) t->release();
        }
        t->release();
        EXPECT_EQ(t->check().join('\n').toStdString(), "");
        t.reset();
        auto again = SharedTable::open(path, SharedTable::Access::ReadOnly);
        ASSERT_EQ(again->recordCount(), old + 400);
        for (int tag = 0; tag < again->tagCount(); ++tag)
            for (std::uint32_t rec = 0; rec < again->recordCount(); ++rec) {
                ASSERT_TRUE(again->read(rec, r));
                const auto found = again->seek(tag, again->keyOf(tag, r), true, again->recordCount());
                EXPECT_NE(std::find(found.begin(), found.end(), rec), found.end())
                    << "tag " << tag << " record " << rec;
            }
        again->release();
    }
}

class BuiltIndexes : public testsupport::TempDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BuiltIndexes, HoldTheKeysOfTheRealOneInItsOrder) {
    TALLYON_FIXTURE_OR_SKIP(folder, QStringLiteral("dbase/foxprodb"));
    const QString base = QString::fromLatin1(GetParam());
    for (const QString& name : QDir(folder).entryList({base + QStringLiteral(".*")}, QDir::Files))
        QFile::copy(QDir(folder).filePath(name), file(name));
    const QString table = file(base + QStringLiteral(".dbf"));
    auto t = SharedTable::open(table, SharedTable::Access::ReadOnly);
    std::vector<dbase::CdxTagBuild> builds;
    for (int i = 0; i < t->tagCount(); ++i) {
        const dbase::CdxTag& tag = t->tag(i);
        builds.push_back({tag.name, tag.expression, tag.keyLength, tag.candidate(), tag.pad});
    }
    dbase::PositionedFile ours;
    ours.create(file(QStringLiteral("built.cdx")));
    dbase::CompoundIndex::write(ours, builds, [&](std::size_t tag) {
        std::vector<dbase::CdxEntry> entries;
        SharedTable::Record r;
        for (std::uint32_t rec = 0; rec < t->recordCount(); ++rec) {
            t->read(rec, r);
            entries.push_back({t->keyOf(int(tag), r), rec + 1});
        }
        return entries;
    });
    dbase::PositionedFile theirs;
    theirs.open(file(base + QStringLiteral(".CDX")), false);
    dbase::CompoundIndex real(theirs), built(ours);
    real.load();
    built.load();
    ASSERT_EQ(built.tags().size(), real.tags().size());
    for (std::size_t i = 0; i < real.tags().size(); ++i) {
        built.setPad(int(i), t->tag(int(i)).pad);
        real.setPad(int(i), t->tag(int(i)).pad);
        EXPECT_EQ(built.tags()[i].name, real.tags()[i].name);
        EXPECT_EQ(built.tags()[i].expression, real.tags()[i].expression);
        EXPECT_EQ(built.tags()[i].keyLength, real.tags()[i].keyLength);
        EXPECT_EQ(built.tags()[i].options, real.tags()[i].options);
        const auto a = built.walk(int(i)), b = real.walk(int(i));
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].key.toHex().toStdString(), b[k].key.toHex().toStdString())
                << base.toStdString() << " " << k;
            EXPECT_EQ(a[k].recno, b[k].recno);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FoxProDb, BuiltIndexes, ::testing::Values("calls", "contacts", "setup", "types"));

// A table of our own with tags of every kind of expression the tables use.
class OwnTable : public testsupport::TempDirTest {
protected:
    QString make(const QString& name = QStringLiteral("items.dbf")) {
        const QString path = file(name);
        std::vector<dbase::FieldDef> fields(6);
        fields[0].name = QStringLiteral("NAME");
        fields[0].length = 80;
        fields[1].name = QStringLiteral("CODE");
        fields[1].length = 12;
        fields[2].name = QStringLiteral("N");
        fields[2].type = dbase::FieldType::Numeric;
        fields[2].length = 10;
        fields[3].name = QStringLiteral("D");
        fields[3].type = dbase::FieldType::Date;
        fields[4].name = QStringLiteral("ID");
        fields[4].type = dbase::FieldType::Integer;
        fields[5].name = QStringLiteral("NOTE");
        fields[5].type = dbase::FieldType::Memo;
        dbase::DbfTable::create(path, dbase::TableKind::VisualFoxPro, fields);
        dbase::BuildStructuralIndex(path,
                                    {{QStringLiteral("NAME"), QStringLiteral("UPPER(NAME)")},
                                     {QStringLiteral("CODE"), QStringLiteral("ALLTRIM(CODE)+STR(N,10)")},
                                     {QStringLiteral("N"), QStringLiteral("N")},
                                     {QStringLiteral("DAY"), QStringLiteral("DTOS(D)+STR(ID,10)")},
                                     {QStringLiteral("D"), QStringLiteral("D")},
                                     {QStringLiteral("ID"), QStringLiteral("ID"), true}});
        return path;
    }
    static void fill(SharedTable& t, SharedTable::Record& r, std::mt19937& rng, int id) {
        static const char* words[] = {"alpha", "Beta", "gamma", "DELTA", "epsilon", "zeta", "Eta", "theta"};
        QString name;
        for (int w = 0; w < 1 + int(rng() % 6); ++w)
            name += QString::fromLatin1(words[rng() % 8]) + QLatin1Char(' ');
        name += QString::number(rng() % 1000);
        t.setValue(r, 0, name);
        t.setValue(r, 1, QStringLiteral("  C%1").arg(rng() % 40));
        t.setValue(r, 2, double(int(rng() % 2000) - 1000));
        t.setValue(r, 3, QDate(2020, 1, 1).addDays(int(rng() % 900)));
        t.setValue(r, 4, id);
        if (rng() % 3 == 0)
            t.setValue(r, 5, QStringLiteral("note of %1").arg(id).repeated(1 + int(rng() % 20)));
    }
};

TEST_F(OwnTable, EveryTagStaysRightThroughAppendsRewritesAndRecalls) {
    const QString path = make();
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    ASSERT_EQ(t->writeRefusal().toStdString(), "");
    std::mt19937 rng(7);
    SharedTable::Record r;
    for (int id = 1; id <= 2500; ++id) {
        r = t->newRecord();
        fill(*t, r, rng, id);
        EXPECT_EQ(t->append(r), std::uint32_t(id - 1));
        if (id % 500 == 0) t->release(); // let others in, as a long import does
    }
    EXPECT_EQ(t->check().join('\n').toStdString(), "");
    // rewrites that move keys, deletions and recalls; many names made equal,
    // so that whole leaves empty out and go to the free list
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t rec = rng() % t->recordCount();
        ASSERT_TRUE(t->read(rec, r));
        switch (i % 4) {
        case 0:
            fill(*t, r, rng, int(rec) + 1);
            break;
        case 1:
            t->setValue(r, 0, QStringLiteral("same"));
            break;
        case 2:
            r.setDeleted(true);
            break;
        default:
            r.setDeleted(false);
            t->setValue(r, 5, QStringLiteral("recalled"));
        }
        t->write(rec, r);
    }
    EXPECT_EQ(t->check().join('\n').toStdString(), "");
    for (int id = 2501; id <= 3000; ++id) {
        r = t->newRecord();
        fill(*t, r, rng, id);
        t->append(r);
    }
    t->release();
    EXPECT_EQ(t->check().join('\n').toStdString(), "");

    // the order of a tag is the order of the keys
    const int tag = t->tagIndex(QStringLiteral("NAME"));
    std::vector<std::pair<QByteArray, std::uint32_t>> expected;
    for (std::uint32_t rec = 0; rec < t->recordCount(); ++rec) {
        t->read(rec, r);
        expected.emplace_back(t->keyOf(tag, r), rec);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::uint32_t> order;
    t->scanInOrder(tag, true, [&](std::uint32_t rec) {
        order.push_back(rec);
        return true;
    });
    ASSERT_EQ(order.size(), expected.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], expected[i].second) << i;
    t->release();
    t.reset();

    // independent readers read what we wrote
    auto ours = dbftest::dumpTable(*dbase::DbfTable::open(path));
    EXPECT_EQ(dbftest::dumpWithPython(QStringLiteral("dbf"), path), ours);
    EXPECT_EQ(dbftest::dumpWithPython(QStringLiteral("dbfread"), path, QStringLiteral("cp1252")),
              dbftest::liveFirst(ours));
}

TEST_F(OwnTable, ASecondKeyOfACandidateTagIsRefusedAndNothingChanges) {
    const QString path = make();
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    std::mt19937 rng(1);
    SharedTable::Record r = t->newRecord();
    fill(*t, r, rng, 1);
    t->append(r);
    r = t->newRecord();
    fill(*t, r, rng, 2);
    t->append(r);
    t->release(); // the batch written
    const QByteArray before = dbftest::readFile(path),
                     index = dbftest::readFile(file(QStringLiteral("items.cdx")));
    SharedTable::Record twin = t->newRecord();
    fill(*t, twin, rng, 1);
    try {
        t->append(twin);
        FAIL() << "appended a second record with ID 1";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, dbase::err::KeyNotUnique);
    }
    t->read(1, r);
    t->setValue(r, 4, 1);
    EXPECT_THROW(t->write(1, r), vb::VbError);
    t->release();
    EXPECT_EQ(dbftest::readFile(path), before);
    EXPECT_EQ(dbftest::readFile(file(QStringLiteral("items.cdx"))), index);
    EXPECT_EQ(t->check().join('\n').toStdString(), "");
}

TEST_F(OwnTable, ATagWeCannotComputeRefusesEveryWriteBeforeAnythingIsWritten) {
    const QString path = make();
    // rewrite one tag's expression into one we do not evaluate
    dbase::PositionedFile cdx;
    cdx.open(file(QStringLiteral("items.cdx")), true);
    {
        auto t = SharedTable::open(path, SharedTable::Access::ReadOnly);
        const std::uint32_t header = t->tag(t->tagIndex(QStringLiteral("N"))).header;
        const char expression[] = "VAL(CODE)";
        char pool[512] = {};
        std::memcpy(pool, expression, sizeof expression);
        cdx.writeAt(header + 512, pool, sizeof pool);
        char lengths[8];
        const std::uint16_t len = sizeof expression;
        lengths[0] = char(len), lengths[1] = 0, lengths[2] = 1, lengths[3] = 0; // FOR after it, empty
        lengths[4] = 0, lengths[5] = 0, lengths[6] = char(len), lengths[7] = 0;
        cdx.writeAt(header + 504, lengths, 8);
    }
    const QByteArray before = dbftest::readFile(path);
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    EXPECT_NE(t->writeRefusal().indexOf(QStringLiteral("VAL(CODE)")), -1) << qPrintable(t->writeRefusal());
    SharedTable::Record r = t->newRecord();
    std::mt19937 rng(3);
    fill(*t, r, rng, 1);
    EXPECT_THROW(t->append(r), vb::VbError);
    t->release();
    EXPECT_EQ(dbftest::readFile(path), before);
}

// A helper process for the tests of another program at work: runs `body`
// in a child and returns its exit status.
template <class Body> int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        try {
            status = body();
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(OwnTable, ARecordLockedByAnotherProgramIsTriedThreeMoreTimesThenFailsCleanly) {
    const QString path = make();
    {
        auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
        std::mt19937 rng(5);
        SharedTable::Record r = t->newRecord();
        fill(*t, r, rng, 1);
        t->append(r);
    }
    // another program holds record 1, with the lock calls of any POSIX program
    QProcess holder;
    holder.start(testsupport::systemPython(),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, sys, time\n"
                                 "f = open(sys.argv[1], 'r+b')\n"
                                 "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x7FFFFFFE - 1)\n"
                                 "print('locked', flush=True)\n"
                                 "time.sleep(30)\n"),
                  path});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    const QByteArray before = dbftest::readFile(path);
    dbase::LockRetry retry;
    retry.waitMs = 60;
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite, retry);
    SharedTable::Record r;
    t->read(0, r);
    t->setValue(r, 0, QStringLiteral("changed"));
    QElapsedTimer timer;
    timer.start();
    try {
        t->write(0, r);
        ADD_FAILURE() << "wrote a record another program holds";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, dbase::err::RecordInUse);
        EXPECT_TRUE(e.Description.startsWith(QStringLiteral("Record is in use by another user")));
    }
    EXPECT_GE(timer.elapsed(), 3 * retry.waitMs); // three more tries, a wait before each
    t->release();
    EXPECT_EQ(dbftest::readFile(path), before);
    holder.kill();
    holder.waitForFinished();
    // the lock gone, the same write goes through
    t->write(0, r);
    t->release();
    EXPECT_EQ(t->value(r, 0).toString().trimmed(), QStringLiteral("changed"));
}

TEST_F(OwnTable, AnAppendOfAnotherProcessIsSeenByTheNextKeyCheck) {
    const QString path = make();
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    const int tag = t->tagIndex(QStringLiteral("ID"));
    std::mt19937 rng(9);
    SharedTable::Record r = t->newRecord();
    fill(*t, r, rng, 1);
    t->append(r);
    ASSERT_TRUE(t->seek(tag, t->keyOfValue(tag, 2), true).empty());
    t->release();
    const int status = inChild([&] {
        auto other = SharedTable::open(path, SharedTable::Access::ReadWrite);
        std::mt19937 own(11);
        SharedTable::Record mine = other->newRecord();
        fill(*other, mine, own, 2);
        other->append(mine);
        return 0;
    });
    ASSERT_EQ(status, 0);
    t->lockHeader();
    t->lockIndex(true);
    EXPECT_EQ(t->seek(tag, t->keyOfValue(tag, 2), true), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(t->recordCount(), 2u);
    // and our own append goes after it
    r = t->newRecord();
    fill(*t, r, rng, 3);
    EXPECT_EQ(t->append(r), 2u);
    t->release();
    EXPECT_EQ(t->check().join('\n').toStdString(), "");
}

TEST_F(OwnTable, AChangeCutShortIsPutBackFromItsJournal) {
    const QString path = make();
    const QString cdx = file(QStringLiteral("items.cdx")), memo = file(QStringLiteral("items.fpt"));
    {
        auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
        std::mt19937 rng(13);
        for (int id = 1; id <= 300; ++id) {
            SharedTable::Record r = t->newRecord();
            fill(*t, r, rng, id);
            t->append(r);
        }
    }
    const QByteArray table0 = dbftest::readFile(path), index0 = dbftest::readFile(cdx),
                     memo0 = dbftest::readFile(memo);
    // a writer that sealed its journal and then died halfway through the files
    dbase::PositionedFile a, b, c;
    a.open(path, true);
    b.open(memo, true);
    c.open(cdx, true);
    {
        dbase::TableJournal journal(path + QStringLiteral("-journal"));
        journal.begin({&a, &b, &c});
        journal.keep(dbase::TableJournal::Table, 0, 32);
        journal.keep(dbase::TableJournal::Index, 1024 * 3, 512);
        journal.keep(dbase::TableJournal::Memo, 0, 8);
        journal.seal();
        a.writeAt(4, "\xff\xff", 2);
        c.writeAt(1024 * 3, QByteArray(512, 'x').constData(), 512);
        b.writeAt(b.size(), "garbage", 7);
        a.writeAt(a.size(), "more", 4);
    }
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    EXPECT_EQ(dbftest::readFile(path), table0);
    EXPECT_EQ(dbftest::readFile(cdx), index0);
    EXPECT_EQ(dbftest::readFile(memo), memo0);
    EXPECT_EQ(t->check().join('\n').toStdString(), "");

    // a journal cut short while it was written: the files were not touched, it is dropped
    dbftest::writeFile(path + QStringLiteral("-journal"), QByteArray("TBJ1\x01\x02", 6));
    t.reset();
    t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    EXPECT_EQ(dbftest::readFile(path), table0);
    t.reset();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
}

TEST_F(OwnTable, ATableCutShortByAnotherProgramReadsAsAShorterOne) {
    const QString path = make();
    auto t = SharedTable::open(path, SharedTable::Access::ReadWrite);
    std::mt19937 rng(17);
    for (int id = 1; id <= 20; ++id) {
        SharedTable::Record r = t->newRecord();
        fill(*t, r, rng, id);
        t->append(r);
    }
    t->release();
    QFile::resize(path, QFileInfo(path).size() - 10 * t->schema().recordLength());
    SharedTable::Record r;
    EXPECT_TRUE(t->read(5, r));
    EXPECT_FALSE(t->read(15, r));
    std::vector<char> bytes;
    EXPECT_LT(t->readRange(0, 20, bytes), 20u);
    EXPECT_FALSE(t->check().isEmpty());
}

} // namespace
