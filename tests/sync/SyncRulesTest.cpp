// The synchroniser's rules, case by case: splitting and reading the record
// file, InsertNew's checks, normalisation, value and key branches, the value
// estimate, Sync_Log's rows and section, the error block, the configuration,
// the request id, image qualification and the addresses of each source.

#include "sync/ErrorLog.h"
#include "sync/ImagePass.h"
#include "sync/MyDataSet.h"
#include "sync/RecordFields.h"
#include "sync/RecordImport.h"
#include "sync/RequestId.h"
#include "sync/SecondLanguage.h"
#include "sync/StartUp.h"
#include "sync/SyncWindowLogic.h"
#include "sync/Updata.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestPaths.h"
#include "tests/sync/SyncFixture.h"

#include "platform/dbase/SharedTable.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brevio;
using samplegen::Clipping;

namespace {

// Both overloads of Explode, for QString and for QByteArray, must agree on the same table. A text
// with n separators gives n + 1 pieces, so ";;" gives three empty ones, and an empty text still
// gives one empty piece rather than an empty list. Callers may therefore take the first piece
// without a check.
TEST(Explode, SplitsAtEverySeparatorAndTrimsEachPiece) {
    struct Case {
        const char* text;
        char separator;
        QStringList parts;
    };
    const Case cases[] = {
        {"a;b;c", ';', {"a", "b", "c"}},
        {"  a ; b  ;c ", ';', {"a", "b", "c"}},
        {"", ';', {""}},
        {"alone", ';', {"alone"}},
        {"a;", ';', {"a", ""}},
        {";;", ';', {"", "", ""}},
        {"p1.jpg, p2.jpg", ',', {"p1.jpg", "p2.jpg"}},
        {"\"q;uoted\"", ';', {"\"q", "uoted\""}}, // no quoting: every separator splits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Explode(QString::fromLatin1(c.text), QLatin1Char(c.separator)), c.parts) << c.text;
        // The byte pieces are turned back into text so that one expected list serves both
        // overloads.
        QStringList fromBytes;
        for (const QByteArray& b : Explode(QByteArray(c.text), c.separator))
            fromBytes << QString::fromLatin1(b);
        EXPECT_EQ(fromBytes, c.parts) << c.text;
    }
    // Forty-six fields, each with a blank on either side, show that neither the count nor the
    // trimming drifts along a long line: the piece at index 45 is the last one, " f46 " without
    // its blanks.
    QStringList fields;
    for (int i = 1; i <= 46; ++i)
        fields << QStringLiteral(" f%1 ").arg(i);
    const QStringList parts = Explode(fields.join(QLatin1Char(';')), QLatin1Char(';'));
    ASSERT_EQ(parts.size(), 46);
    EXPECT_EQ(parts[45], QStringLiteral("f46"));
}

// Reading is lenient for numbers and strict for dates. A number that cannot be read becomes 0,
// while a date that does not fit its pattern becomes an invalid QDate, which the caller can tell
// from a real one.
TEST(RecordValues, NumbersAndDatesReadAsTheRecordFileWritesThem) {
    // Leading blanks, one sign and one decimal point are accepted, and reading stops at the first
    // character that does not fit. So "1,500" gives 1, "1.2.3" gives 1.2, and "1e3" gives 1
    // because exponents are not understood. A text without a leading number gives 0.
    const std::pair<const char*, double> numbers[] = {
        {"12", 12},   {"  7.25", 7.25},    {"-3", -3}, {"+4", 4},  {"-.5", -0.5}, {"12abc", 12},
        {"1,500", 1}, {"1 234", 1},        {"", 0},    {"abc", 0}, {".", 0},      {"1.2.3", 1.2},
        {"1e3", 1},   {"1500000", 1500000}};
    for (const auto& [text, value] : numbers) {
        EXPECT_DOUBLE_EQ(ReadNumber(QString::fromLatin1(text)), value) << text;
        EXPECT_DOUBLE_EQ(ReadNumber(QByteArray(text)), value) << text;
    }
    // ids and counts stored as numbers: what a table may hold beyond them stays defined
    const std::pair<double, qint64> wholes[] = {{250, 250},
                                                {12.9, 12},
                                                {-3.5, -3},
                                                {std::nan(""), 0},
                                                {1e30, std::numeric_limits<qint64>::max()},
                                                {-1e30, std::numeric_limits<qint64>::min()}};
    for (const auto& [value, whole] : wholes)
        EXPECT_EQ(WholeNumber(value), whole) << value;
    // The day comes first and one-digit days and months are allowed. "12/13/2009" is refused
    // instead of being read with day and month exchanged, "30/02/2024" fails because the calendar
    // lacks that day, and a year needs four digits.
    const std::pair<const char*, QDate> dates[] = {{"05/03/2009", QDate(2009, 3, 5)},
                                                   {"5/3/2009", QDate(2009, 3, 5)},
                                                   {"31/12/2024", QDate(2024, 12, 31)},
                                                   {"12/13/2009", QDate()},
                                                   {"13/13/2009", QDate()},
                                                   {"30/02/2024", QDate()},
                                                   {"2009-03-05", QDate()},
                                                   {"05/03/09", QDate()},
                                                   {"", QDate()}};
    for (const auto& [text, date] : dates)
        EXPECT_EQ(ReadDate(QString::fromLatin1(text)), date) << text;
    // The expected values are in UTC, and QDateTime compares instants, so a reader that used local
    // time would pass or fail depending on the machine's time zone.
    EXPECT_EQ(ReadDateTime(QStringLiteral("05/03/2009 09:05:07")),
              QDateTime(QDate(2009, 3, 5), QTime(9, 5, 7), Qt::UTC));
    EXPECT_EQ(ReadDateTime(QStringLiteral("05/03/2009 23:59")),
              QDateTime(QDate(2009, 3, 5), QTime(23, 59), Qt::UTC));
    // Hour 24 is not taken as midnight of the next day, and a date without a time is invalid
    // rather than midnight.
    EXPECT_FALSE(ReadDateTime(QStringLiteral("05/03/2009 24:00:00")).isValid());
    EXPECT_FALSE(ReadDateTime(QStringLiteral("05/03/2009")).isValid());
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2009, 3, 5), QTime(9, 5, 7), Qt::UTC)),
              QStringLiteral("05/03/2009 09:05:07"));
    EXPECT_EQ(Str10(7), QStringLiteral("         7"));
    EXPECT_EQ(Str10(1234567), QStringLiteral("   1234567"));
}

// Blanks are removed two at a time: two or four disappear and join the words, three or five leave
// one. ProperWords runs first, so a word that gets joined keeps its capital, as in "NewProduct". A
// capital is set after a blank but not after a hyphen or an apostrophe, and the other letters
// become small.
TEST(RecordValues, ProperWordsAndBlankPairs) {
    EXPECT_EQ(RemoveBlankPairs(ProperWords(QStringLiteral("new  product   launch"))),
              QStringLiteral("NewProduct Launch"));
    EXPECT_EQ(ProperWords(QStringLiteral("jean-paul O'NEIL")), QStringLiteral("Jean-paul O'neil"));
    EXPECT_EQ(RemoveBlankPairs(QStringLiteral("a    b")), QStringLiteral("ab"));
    EXPECT_EQ(RemoveBlankPairs(QStringLiteral("a     b")), QStringLiteral("a b"));
}

// Holds just the values that MyDataSet::Check asks for; leaving out any one of them gives a
// failure number. The tests start from this record and change what they are about. Since the
// values are the same on each call, two unchanged records also meet the same stored record in
// InsertNew.
ArtRecord validRecord() {
    ArtRecord r;
    r[Art::BCODE] = QStringLiteral("100100000001");
    r[Art::CNTRY] = QStringLiteral("K");
    r[Art::SDAT] = QDate(2009, 3, 5);
    r[Art::LAN] = QStringLiteral("eng");
    r[Art::FN] = QStringLiteral("a1.jpg");
    r[Art::SDATUPL] = QDateTime(QDate(2009, 3, 6), QTime(10, 0), Qt::UTC);
    r[Art::USER_ID] = 2.0;
    r[Art::GROUP_ID] = 1.0;
    return r;
}

// Check returns 0 for a valid record and otherwise the number of the first rule that fails, so
// both the numbers and their order are fixed here. Adding or moving a rule in Check changes what
// is reported for a record with several faults.
TEST(InsertNew, ChecksInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void(ArtRecord&)> change;
        int result;
    };
    // Check sees the values before normalisation. Blanks round a BCODE do not count towards its
    // twelve characters, but a small "k" is refused with 4 even though Normalise would make it a
    // capital. "KW" passes, so a country may be longer than one letter.
    const Case cases[] = {
        {"a valid record", [](ArtRecord&) {}, 0},
        {"no values at all", [](ArtRecord& r) { r = ArtRecord(); }, 1},
        {"a blank BCODE", [](ArtRecord& r) { r[Art::BCODE] = QStringLiteral("   "); }, 1},
        {"BCODE of 11", [](ArtRecord& r) { r[Art::BCODE] = QStringLiteral("10010000000"); }, 2},
        {"BCODE of 12 with blanks", [](ArtRecord& r) { r[Art::BCODE] = QStringLiteral("  100100000001 "); },
         0},
        {"no CNTRY", [](ArtRecord& r) { r[Art::CNTRY] = QStringLiteral(" "); }, 3},
        {"CNTRY in a small letter", [](ArtRecord& r) { r[Art::CNTRY] = QStringLiteral("k"); }, 4},
        {"CNTRY not listed", [](ArtRecord& r) { r[Art::CNTRY] = QStringLiteral("Z"); }, 4},
        {"two letters beginning K", [](ArtRecord& r) { r[Art::CNTRY] = QStringLiteral("KW"); }, 0},
        {"no SDAT", [](ArtRecord& r) { r[Art::SDAT] = QDate(); }, 5},
        {"no LAN", [](ArtRecord& r) { r[Art::LAN] = QString(); }, 6},
        {"any LAN", [](ArtRecord& r) { r[Art::LAN] = QStringLiteral("?"); }, 0},
        {"no FN", [](ArtRecord& r) { r[Art::FN] = QStringLiteral("  "); }, 8},
        {"no SDATUPL", [](ArtRecord& r) { r[Art::SDATUPL] = QDateTime(); }, 9},
        {"user 0", [](ArtRecord& r) { r[Art::USER_ID] = 0.0; }, 10},
        {"group 0", [](ArtRecord& r) { r[Art::GROUP_ID] = 0.0; }, 11},
        {"the first failure counts", [](ArtRecord& r) { r[Art::LAN] = QString(), r[Art::USER_ID] = 0.0; }, 6},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh record, so a change made for one cannot reach the next.
        ArtRecord r = validRecord();
        c.change(r);
        EXPECT_EQ(MyDataSet::Check(r), c.result) << c.what;
    }
}

// Normalise works on the record in place and also derives fields from others. PRDCD and BRDCD are
// the first four and eight characters of BCODE, so BCODE has to be trimmed first: "  100200000002
// " would otherwise give a code that begins with blanks.
TEST(InsertNew, NormalisesEveryField) {
    ArtRecord r = validRecord();
    r[Art::BCODE] = QStringLiteral("  100200000002 ");
    r[Art::ART] = QStringLiteral("  new  product   launch ");
    r[Art::A_TITLE] = QStringLiteral("arabic TITLE");
    r[Art::SUB] = QStringLiteral("ECONOMY news");
    // The summary is trimmed and loses its blank pairs like ART, but its letters keep their case:
    // "Keep  The   Case" becomes "KeepThe Case".
    r[Art::SUMMARY] = QStringLiteral("  Keep  The   Case ");
    r[Art::CNTRY] = QStringLiteral(" kw ");
    r[Art::LAN] = QStringLiteral(" ara");
    r[Art::PG] = QStringLiteral(" 12 ");
    r[Art::FN] = QStringLiteral(" A1.JPG ");
    r[Art::FN_ALL] = QStringLiteral(" A1.JPG,B2.JPG ");
    r[Art::GRPS2] = QStringLiteral("0801350000");
    // Set to true on purpose, because Normalise has to reset it whatever the record brings.
    r[Art::PDF] = true;
    MyDataSet::Normalise(r);
    EXPECT_EQ(r.text(Art::BCODE), QStringLiteral("100200000002"));
    EXPECT_EQ(r.text(Art::PRDCD), QStringLiteral("1002"));
    EXPECT_EQ(r.text(Art::BRDCD), QStringLiteral("10020000"));
    EXPECT_EQ(r.text(Art::ART), QStringLiteral("NewProduct Launch"));
    EXPECT_EQ(r.text(Art::A_TITLE), QStringLiteral("Arabic Title"));
    EXPECT_EQ(r.text(Art::SUB), QStringLiteral("Economy News"));
    EXPECT_EQ(r.text(Art::SUMMARY), QStringLiteral("KeepThe Case"));
    EXPECT_EQ(r.text(Art::CNTRY), QStringLiteral("KW"));
    EXPECT_EQ(r.text(Art::LAN), QStringLiteral("ARA"));
    EXPECT_EQ(r.text(Art::PG), QStringLiteral("12"));
    // File names go to small letters, in FN as well as in the list FN_ALL, so the main file can
    // still be found by name in its list. Country and language go the other way, to capitals.
    EXPECT_EQ(r.text(Art::FN), QStringLiteral("a1.jpg"));
    EXPECT_EQ(r.text(Art::FN_ALL), QStringLiteral("a1.jpg,b2.jpg"));
    EXPECT_EQ(r.text(Art::MED_CD), QStringLiteral("080135")); // from GRPS2
    EXPECT_FALSE(r[Art::PDF].toBool());
}

// Leading blanks and the case of letters do not matter, and the beginning of the text decides:
// "Positive" and "  pos" both give 1. An empty text gives 0.
TEST(InsertNew, ToneByTheBeginningOfGrps4) {
    const std::pair<const char*, double> cases[] = {{"Positive", 1}, {"  pos", 1},   {"NUE", 2},
                                                    {"negative", 3}, {"neutral", 0}, {"", 0}};
    for (const auto& [text, catg] : cases) {
        ArtRecord r = validRecord();
        r[Art::GRPS4] = QString::fromLatin1(text);
        MyDataSet::Tone(r);
        EXPECT_EQ(r.number(Art::CATG), catg) << text;
    }
}

// The clipping database of a test, with the fixture's server base left unused.
class WithDatabase : public testsupport::TempDirTest {
protected:
    // UseFilesReportsWhatIsMissing also calls this directly, once per case, to replace a damaged
    // fixture and context. Whatever was built on the earlier context must not be used after that.
    void SetUp() override {
        fixture = std::make_unique<synctest::SyncFixture>(path(), QStringLiteral("http://127.0.0.1:9"));
        context = fixture->context(clock, web, host);
    }
    // Tests that need open tables begin here. The library is attached before use_files runs. The
    // check is an EXPECT because the fatal ASSERT macros of GoogleTest compile just in functions
    // that return void. A second call replaces the data set and so ends the life of the reference
    // returned earlier.
    MyDataSet& open() {
        dataSet = std::make_unique<MyDataSet>(*context);
        library = std::make_unique<Updata>(*context);
        dataSet->setLibrary(library.get());
        EXPECT_TRUE(dataSet->use_files());
        return *dataSet;
    }
    // The time stands still, so texts that carry it can be compared exactly; the error block
    // written to Errors.log must begin with 28/06/2024 10:00:00.
    synctest::FixedClock clock{QDateTime(QDate(2024, 6, 28), QTime(10, 0), Qt::UTC)};
    WebFetch web;
    synctest::RecordingHost host;
    testsupport::MessageRecorder boxes;
    // Members are destroyed in reverse order of declaration: the library and the data set go
    // first, then the context they were built on, then the fixture, and after that the host, web
    // and clock that were handed to the context. Keep this order when adding members.
    std::unique_ptr<synctest::SyncFixture> fixture;
    std::unique_ptr<SyncContext> context;
    std::unique_ptr<MyDataSet> dataSet;
    std::unique_ptr<Updata> library;
};

// Value keeps a plausible value that the record brings and estimates one where it is missing or
// too large. The estimate goes by medium, country and size through the price table, and websites
// have amounts of their own.
TEST_F(WithDatabase, ValueTableAndEstimate) {
    MyDataSet& ds = open();
    struct Case {
        const char* what;
        QString val, siz, grps2, cntry, medCd;
        double expected;
    };
    // The three cases for a page in K belong together: 1200 is kept, while 0 and 1500000 both lead
    // to the estimate of 100. Without a price row the value stays as it came, here -5. For the
    // website code 080135 the fixed 25000 wins even over the record's own 777.
    const Case cases[] = {
        {"a value of its own", QStringLiteral("1200"), QStringLiteral("FULL PAGE"),
         QStringLiteral("0100012100"), QStringLiteral("K"), QStringLiteral("010001"), 1200},
        // K newspaper page: price2 2953 / 1000 / 0.2953 = 10, times 10
        {"a newspaper page in K", QStringLiteral("0"), QStringLiteral(" full page "),
         QStringLiteral("0100012100"), QStringLiteral("K"), QStringLiteral("010001"), 100},
        {"one and a half million", QStringLiteral("1500000"), QStringLiteral("FULL PAGE"),
         QStringLiteral("0100012100"), QStringLiteral("K"), QStringLiteral("010001"), 100},
        // columns: 20 x 4 x 12 / 1000 / 0.2953, times 10
        {"newspaper columns in K", QStringLiteral("0"), QStringLiteral("020x04"),
         QStringLiteral("0100012300"), QStringLiteral("K"), QStringLiteral("010001"),
         20 * 4 * 12 / 1000.0 / 0.2953 * 10},
        // magazine page: price4 0, price3 1200; U without a rate / 3.6805
        {"a magazine page in U", QStringLiteral("0"), QStringLiteral("HALF PAGE"),
         QStringLiteral("0200015100"), QStringLiteral("U"), QStringLiteral("020001"), 1200 / 3.6805 * 10},
        // magazine columns, drate 1: unchanged
        {"a rated magazine", QStringLiteral("0"), QStringLiteral("010x02"), QStringLiteral("0200015300"),
         QStringLiteral("U"), QStringLiteral("020001"), 10 * 2 * 40 * 10},
        {"a radio has no price", QStringLiteral("0"), QStringLiteral("FULL PAGE"),
         QStringLiteral("0300012100"), QStringLiteral("K"), QStringLiteral("030001"), 0},
        {"an unknown medium", QStringLiteral("0"), QStringLiteral("FULL PAGE"), QStringLiteral("9999992100"),
         QStringLiteral("K"), QStringLiteral("999999"), 0},
        {"no price row", QStringLiteral("-5"), QStringLiteral("FULL PAGE"), QStringLiteral("0100012100"),
         QStringLiteral("Q"), QStringLiteral("010001"), -5},
        {"a website by its code", QStringLiteral("777"), QStringLiteral("FULL PAGE"),
         QStringLiteral("0801350000"), QStringLiteral("K"), QStringLiteral("080135"), 25000},
        {"another website", QStringLiteral("0"), QStringLiteral("FULL PAGE"), QStringLiteral("0809990000"),
         QStringLiteral("K"), QStringLiteral("080999"), 32500},
    };
    for (const Case& c : cases) {
        // Value is called directly, without Normalise, so the loop itself sets MED_CD and trims
        // the size. What is left for Value to cope with in " full page " is therefore the small
        // letters.
        ArtRecord r = validRecord();
        r[Art::VAL] = c.val.toDouble();
        r[Art::SIZ] = c.siz.trimmed();
        r[Art::GRPS2] = c.grps2;
        r[Art::CNTRY] = c.cntry;
        r[Art::MED_CD] = c.medCd;
        ds.Value(r);
        // The estimates divide by rates such as 0.2953 that have no exact binary form, so a small
        // tolerance is needed. The columns case, for instance, comes to 960 / 1000 / 0.2953 * 10,
        // about 32.509.
        EXPECT_NEAR(r.number(Art::VAL), c.expected, 1e-6) << c.what;
    }
    // The price key has twelve characters: six from the medium code, two digits that depend on the
    // letter and the size, then zeros. The 21 that follows the medium in "0100012100" is not
    // carried over, as M with columns gives 53.
    EXPECT_EQ(Updata::AValue_PriceKeyCode(QStringLiteral("0100012100"), QStringLiteral("M"),
                                          QStringLiteral("010x02")),
              QStringLiteral("010001530000"));
    // A code shorter than six characters is filled up with blanks, so the two digits keep their
    // place in the key.
    EXPECT_EQ(
        Updata::AValue_PriceKeyCode(QStringLiteral("01"), QStringLiteral("N"), QStringLiteral("1/4 PAGE")),
        QStringLiteral("01    210000"));
}

// For each kind of damage use_files must return false and show exactly one message. That holds for
// the missing Datapath too, although Setconf raises an error when a missing name is read.
TEST_F(WithDatabase, UseFilesReportsWhatIsMissing) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* message;
    };
    // The lambdas reach context and fixture through the test object, so they act on the ones made
    // by the latest SetUp and not on those that existed when the table was built.
    const Case cases[] = {
        {"no Datapath", [&] { context->config = Setconf(); }, "Data fetching from server is failed"},
        {"no such folder",
         [&] { context->config.set(QStringLiteral("Datapath"), path() + QStringLiteral("/none")); },
         "Server folder not found - data fetching failed"},
        {"a master missing", [&] { QFile::remove(fixture->data + QStringLiteral("/Mst/Tbl_Lang.dbf")); },
         "Certain data files are missing from your Data Path - data fetching failed"},
    };
    for (const Case& c : cases) {
        // Restores the configuration and files that the case before has damaged.
        SetUp();
        c.damage();
        // The recorder lives as long as the test, so it is emptied to make the count below belong
        // to this case alone.
        boxes.clear();
        MyDataSet ds(*context);
        EXPECT_FALSE(ds.use_files()) << c.what;
        // Fatal, because the lines after it read the last box and need one to be there.
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.what;
        EXPECT_EQ(boxes.last().prompt.toStdString(), c.message);
        EXPECT_EQ(boxes.last().title, QStringLiteral("Brevio"));
        EXPECT_EQ(boxes.last().icon(), vb::vbInformation);
    }
}

TEST_F(WithDatabase, UseFilesOpensEveryTableAndCreatesBrdPg) {
    const QString brdPg = fixture->data + QStringLiteral("/Mst/Brd_pg.dbf");
    // Makes sure the fixture does not supply the file; otherwise its existence later would not
    // show that use_files had created it.
    ASSERT_FALSE(QFile::exists(brdPg));
    open();
    EXPECT_TRUE(boxes.empty());
    for (const char* alias :
         {"oTbl_Art", "oTbl_Market", "oTbl_Lang", "oTbl_Prd", "oTbl_Brd", "oTbl_Sub", "oTbl_Med",
          "oTbl_Typology", "PriceMst", "oTbl_SubM", "oTbl_DefM", "oTbl_BrdDef", "oBrd_pg"})
        EXPECT_TRUE(context->tables.isOpen(QLatin1String(alias))) << alias;
    ASSERT_TRUE(QFile::exists(brdPg));
    dbase::SharedTable& brd = context->tables.use(QStringLiteral("oBrd_pg"));
    ASSERT_EQ(brd.schema().fieldCount(), 1);
    EXPECT_EQ(brd.schema().field(0).name, QStringLiteral("BCODE")); // field names stand in capitals
    EXPECT_EQ(brd.schema().field(0).length, 12);
    ASSERT_EQ(brd.tagCount(), 1);
    EXPECT_EQ(brd.tag(0).name, QStringLiteral("BCODE"));
    // check() returns its findings as a list. Joining them and comparing with an empty text makes
    // a failure print what was found.
    EXPECT_EQ(brd.check().join('\n').toStdString(), "");
    // a second call keeps what is open
    dbase::SharedTable* art = &context->tables.use(QStringLiteral("oTbl_Art"));
    EXPECT_TRUE(dataSet->use_files());
    EXPECT_EQ(&context->tables.use(QStringLiteral("oTbl_Art")), art);
}

// All records here come from validRecord and share its key, so after the first InsertNew each call
// meets record 0. The steps build on one another: store, refresh, refresh with poor texts, refresh
// a deleted record, overwrite.
TEST_F(WithDatabase, KeyBranchesStoreRefreshAndOverwrite) {
    MyDataSet& ds = open();
    dbase::SharedTable& art = context->tables.use(QStringLiteral("oTbl_Art"));
    // Reads the record afresh on each call, so it shows what InsertNew has written and not an
    // earlier copy.
    auto field = [&](std::uint32_t rec, const char* name) {
        dbase::SharedTable::Record r;
        art.read(rec, r);
        return art.value(r, art.fieldIndex(QLatin1String(name)));
    };
    ArtRecord r = validRecord();
    r[Art::ART] = QStringLiteral("first title");
    // Given in the first record alone. The later ones leave it empty, which lets the overwrite at
    // the end show that it also clears fields the new record does not fill.
    r[Art::COMMENT] = QStringLiteral("kept by others");
    EXPECT_EQ(ds.InsertNew(r), inserted::New);
    ArtRecord again = validRecord();
    again[Art::ART] = QStringLiteral("second title");
    again[Art::SUMMARY] = QStringLiteral("a summary");
    again[Art::A_TITLE] = QStringLiteral("a good title");
    EXPECT_EQ(ds.InsertNew(again), inserted::Refreshed);
    EXPECT_EQ(art.recordCount(), 1u);
    // Character fields in a dBASE table are filled with blanks to their width, hence the trimming
    // before the comparison.
    EXPECT_EQ(field(0, "ART").toString().trimmed(), QStringLiteral("Second Title"));
    EXPECT_EQ(field(0, "SUMMARY").toString(), QStringLiteral("a summary"));
    EXPECT_EQ(field(0, "A_TITLE").toString(), QStringLiteral("A Good Title"));

    // an empty or unconverted text never replaces a stored one
    ArtRecord empty = validRecord();
    empty[Art::A_TITLE] = QStringLiteral("unconverted");
    // The title has text, but this flag says that its conversion failed, and the flag alone has to
    // keep the stored title in place.
    empty.titleConverted = false;
    EXPECT_EQ(ds.InsertNew(empty), inserted::Refreshed);
    EXPECT_EQ(field(0, "ART").toString().trimmed(), QStringLiteral("Second Title"));
    EXPECT_EQ(field(0, "SUMMARY").toString(), QStringLiteral("a summary"));
    EXPECT_EQ(field(0, "A_TITLE").toString(), QStringLiteral("A Good Title"));

    // deleted and refreshed stays deleted; overwritten comes back with new values
    art.lockRecord(0);
    dbase::SharedTable::Record rec;
    art.read(0, rec);
    // Deletion in a dBASE file is a mark on the record. The record stays where it is and its key
    // can still be found, which is why the next InsertNew refreshes it instead of adding a second
    // one.
    rec.setDeleted(true);
    art.write(0, rec);
    art.release();
    ArtRecord third = validRecord();
    third[Art::ART] = QStringLiteral("third");
    EXPECT_EQ(ds.InsertNew(third), inserted::Refreshed);
    art.read(0, rec);
    EXPECT_TRUE(rec.isDeleted());
    // The blanks round the word are deliberate: the switch must be recognised in spite of them.
    context->config.set(QStringLiteral("OVER_WRITE_DATA"), QStringLiteral(" true "));
    ArtRecord fourth = validRecord();
    fourth[Art::ART] = QStringLiteral("fourth");
    fourth[Art::PG] = QStringLiteral("9");
    fourth[Art::USER_ID] = 2.0;
    EXPECT_EQ(ds.InsertNew(fourth), inserted::Overwritten);
    art.read(0, rec);
    EXPECT_FALSE(rec.isDeleted());
    EXPECT_EQ(field(0, "ART").toString().trimmed(), QStringLiteral("Fourth"));
    EXPECT_EQ(field(0, "PG").toString().trimmed(), QStringLiteral("9"));
    EXPECT_EQ(field(0, "COMMENT").toString().trimmed(), QString()); // blanked, as the overwrite does
    EXPECT_EQ(art.recordCount(), 1u);
    art.release();
    // After all the branches the table must still be consistent in itself.
    EXPECT_EQ(art.check().join('\n').toStdString(), "");
}

// The name has 76 characters and is cut when stored. The search has to use the same cut form; with
// the full name it would miss the stored record, and each run would add the clipping once more.
TEST_F(WithDatabase, AKeyFieldLongerThanItsWidthFindsItsRecordAgain) {
    MyDataSet& ds = open();
    ArtRecord r = validRecord();
    r[Art::FN] =
        QStringLiteral("a-very-long-file-name-of-the-clipping-that-does-not-fit-its-field-at-all.jpg");
    EXPECT_EQ(ds.InsertNew(r), inserted::New);
    ArtRecord again = validRecord();
    again[Art::FN] = r[Art::FN];
    EXPECT_EQ(ds.InsertNew(again), inserted::Refreshed);
    EXPECT_EQ(context->tables.use(QStringLiteral("oTbl_Art")).recordCount(), 1u);
}

// The record passes Check, since its user number is not 0, and fails when it is written: 1e12 has
// thirteen digits. The failure must come back as a result, reach the host once, go to Errors.log,
// and leave no half-written record in the table.
TEST_F(WithDatabase, AFailedInsertIsReportedAndNotCounted) {
    MyDataSet& ds = open();
    ArtRecord r = validRecord();
    r[Art::SPC] = 99999.5;
    r[Art::USER_ID] = 1e12; // wider than its ten digits
    EXPECT_EQ(ds.InsertNew(r), inserted::Failed);
    ASSERT_EQ(host.problems.size(), 1);
    QFile errors(fixture->work + QStringLiteral("/Errors.log"));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    const QByteArray block = errors.readAll();
    EXPECT_TRUE(block.startsWith("*-- Date & Time  : 28/06/2024 10:00:00 ---------*\r\n"))
        << block.toStdString();
    EXPECT_TRUE(block.contains("*-- Error No     : 6\r\n")) << block.toStdString();
    EXPECT_TRUE(block.contains("*-- Program Name : InsertNew\r\n")) << block.toStdString();
    EXPECT_EQ(context->tables.use(QStringLiteral("oTbl_Art")).recordCount(), 0u);
}

// The place is given as routine, statement and line, but the block prints the statement first,
// under an empty label, then the line, and the routine last. The whole text is compared, so
// spacing, line ends and the closing empty line are all fixed.
TEST(ErrorBlock, EightLinesWithCrLf) {
    dbase::TextCodec codec(1252);
    const QByteArray block = ErrorLog::block(
        QDateTime(QDate(2024, 6, 28), QTime(9, 5, 7), Qt::UTC), 13, QStringLiteral("Alias 'X' is not found."),
        {QStringLiteral("getwebdata"), QStringLiteral("INSERT INTO dwnlog"), 42}, codec);
    EXPECT_EQ(block.toStdString(), "*-- Date & Time  : 28/06/2024 09:05:07 ---------*\r\n"
                                   "*-- Error No     : 13\r\n"
                                   "*-- Error Mess   : Alias 'X' is not found.\r\n"
                                   "*--              : INSERT INTO dwnlog\r\n"
                                   "*-- Error Line   : 42\r\n"
                                   "*-- Program Name : getwebdata\r\n"
                                   "*-- ****************************************"
                                   " ---*\r\n"
                                   "\r\n");
}

TEST(ErrorBlock, AnErrorTakesTheRoutineAndStatementItLeaves) {
    // The failure place outlives a single test, so one left by an earlier test is taken away
    // first.
    TakeFailurePlace();
    try {
        Routine outer("syncdata");
        SYNC_STATEMENT("outer statement");
        {
            Routine inner("getwebdata");
            SYNC_STATEMENT("INSERT INTO dwnlog");
            // While the error leaves, inner is destroyed before outer. The place must keep what
            // inner recorded and not be replaced by the outer routine on the way up.
            vb::Raise(13, QStringLiteral("Alias 'DWNLOG' is not found."));
        }
    } catch (const vb::VbError&) {
    }
    const FailurePlace place = TakeFailurePlace();
    EXPECT_EQ(place.routine, QStringLiteral("getwebdata"));
    EXPECT_EQ(place.statement, QStringLiteral("INSERT INTO dwnlog"));
    // The exact line is left open so that editing this test does not break it.
    EXPECT_GT(place.line, 0);
    // Taking the place also clears it, so a later error cannot be reported with an old routine.
    EXPECT_TRUE(TakeFailurePlace().routine.isEmpty());
}

TEST(Configuration, NamesWithoutRegardToCaseAndMissingOnesFailAtUse) {
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("breviosync.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Contains what a hand-edited file may hold: names in any case, blanks round the equals sign
    // and after a value, a comment, empty lines and a line without an equals sign. None of these
    // may make load fail.
    ini.write("[setconf]\r\n; a comment\r\nDATAPATH = C:\\brevio\\db "
              "\r\nsy_img=true\r\n\r\nIMGSYNCFROM=05/03/2009\r\n"
              "ARABIC_TITLE=1\r\nbroken line\r\n");
    ini.close();
    Setconf c;
    c.load(ini.fileName());
    EXPECT_EQ(c.value(QStringLiteral("Datapath")), QStringLiteral("C:\\brevio\\db"));
    EXPECT_TRUE(c.isTrue(QStringLiteral("SY_IMG")));
    EXPECT_EQ(c.date(QStringLiteral("IMGSYNCFROM")), QDate(2009, 3, 5));
    EXPECT_EQ(c.number(QStringLiteral("arabic_title")), 1);
    // Loading does not complain about a missing name; the error comes at the read and carries that
    // name, so the message says what to add to the file.
    try {
        c.value(QStringLiteral("DATA_ACS"));
        FAIL() << "a missing value read";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, 12);
        EXPECT_EQ(e.Description, QStringLiteral("Variable 'DATA_ACS' is not found."));
    }
    EXPECT_EQ(MainCaption(ExtendedTitle(QStringLiteral("  Brevio "))),
              QStringLiteral(":: Brevio Synchronise Data"));
}

// An id is eight unique characters, the date in eight digits, and the hour, minute and second
// without leading zeros. 09:05:07 becomes "957" and 23:59:10 becomes "235910", so the length
// varies from 19 to 22 and the parts after the date cannot be split by position.
TEST(RequestIds, UniqueNameDateAndTimeWithoutLeadingZeros) {
    const QDateTime at(QDate(2024, 6, 28), QTime(9, 5, 7), Qt::UTC);
    // Both ids are made for the same instant, so the clock cannot be what tells them apart.
    const QString a = RequestId(at), b = RequestId(at);
    EXPECT_EQ(a.size(), 8 + 8 + 3);
    EXPECT_TRUE(a.endsWith(QStringLiteral("20240628957"))) << qPrintable(a);
    EXPECT_NE(a.left(8), b.left(8)); // unique within a run
    EXPECT_TRUE(RequestId(QDateTime(QDate(2024, 6, 28), QTime(23, 59, 10), Qt::UTC))
                    .endsWith(QStringLiteral("235910")));
}

TEST(SecondLanguage, Utf8IntoTheTableCodePage) {
    dbase::TextCodec arabic(1256), western(1252);
    // Three Arabic letters in UTF-8, two bytes each.
    const QByteArray title = QByteArray("\xd8\xae\xd8\xa8\xd8\xb1");
    const ConvertedText ok = ConvertFromUtf8(title, arabic);
    EXPECT_TRUE(ok.converted);
    EXPECT_EQ(ok.text, QString::fromUtf8(title));
    EXPECT_FALSE(ConvertFromUtf8(title, western).converted); // the code page lacks the letters
    // The byte 0xff cannot occur in valid UTF-8. Such input is reported as not converted, which
    // lets the caller keep a stored title instead of writing a damaged one.
    const ConvertedText broken = ConvertFromUtf8(QByteArray("\xff\xfe bad"), arabic);
    EXPECT_FALSE(broken.converted);
    EXPECT_EQ(strconvert(title, 11, arabic).text, ok.text);
    EXPECT_TRUE(isDLLAvailable(QStringLiteral("zentio-dll")));
    EXPECT_FALSE(isDLLAvailable(QStringLiteral("other")));
}

// Name and country are both judged after trimming. Neither may be empty, and a separator in either
// is refused, so each stays a single part of a path; "." and ".." as a country are refused for the
// same reason. The case of the ending does not matter, but "jpeg" does not count as "jpg".
TEST(ImageQualification, OnlyPlainJpegNamesAndCountries) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"a1.jpg", "K", true},      {"A1.JPG", "K", true},      {"a1.JPEG", "K", false},
        {"a1.jpgx", "K", true},     {"a1.png", "K", false},     {"", "K", false},
        {"a1.jpg", " ", false},     {"sub/a1.jpg", "K", false}, {"a1.jpg", "K\\", false},
        {"..\\a1.jpg", "K", false}, {"a1.jpg", "..", false},    {"a1.jpg", ".", false},
        {"a\x01.jpg", "K", false},  {" a1.jpg ", " K ", true},
    };
    for (const auto& [fn, cntry, ok] : cases)
        EXPECT_EQ(ImagePass::Qualifies(QString::fromLatin1(fn), QString::fromLatin1(cntry)), ok)
            << fn << " " << cntry;
}

TEST(SyncLogSection, RowsInKeyOrderCutToTheirWidthsWithCrLf) {
    dbase::TextCodec codec(1252);
    SyncLog log;
    log.create(codec);
    const QDateTime at(QDate(2024, 6, 28), QTime(10, 1, 2), Qt::UTC);
    // Added first although its code is the larger one, so the order of the section must come from
    // sorting. Its article of 80 characters is there to be cut.
    SyncLogRow b{at,
                 QStringLiteral("200100000001"),
                 QStringLiteral("b.jpg"),
                 QString(),
                 QString(),
                 QString(),
                 QString(80, QLatin1Char('x')),
                 2,
                 1};
    SyncLogRow a{at,
                 QStringLiteral("100100000001"),
                 QStringLiteral("a.jpg"),
                 QStringLiteral("http://h/img/a.jpg"),
                 QStringLiteral("Downloaded"),
                 QString(),
                 QStringLiteral("Caf\u00e9"),
                 123,
                 4567};
    log.add(b);
    log.add(a);
    const QByteArray section = log.section(QDateTime(QDate(2024, 6, 28), QTime(11, 0), Qt::UTC));
    // Two rows give eight lines: five of head, the two rows and the closing rule. Splitting at the
    // line feed leaves the carriage return on each, which is why the widths below subtract one.
    const QList<QByteArray> lines = section.split('\n');
    ASSERT_EQ(lines.size(), 9); // 7 lines and an empty piece after the last line break
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_EQ(lines[0].size() - 1, 310);
    EXPECT_EQ(lines[1], QByteArray(" Web Syncronisation Log as on : 28/06/2024 11:00:00\r"));
    // Two stars, 306 dashes and two stars make 310 characters, the width of the first line.
    EXPECT_EQ(lines[2], "**" + QByteArray(306, '-') + "**\r");
    EXPECT_EQ(lines[3].size() - 1, 307);
    EXPECT_TRUE(lines[3].startsWith("  Updated Time      |    B.Code    | File "));
    EXPECT_TRUE(lines[3].endsWith("|    User Id |   Group Id     \r"));
    EXPECT_EQ(lines[5].size() - 1, 302);
    EXPECT_EQ(lines[6].size() - 1, 302);
    // sorted by bcode, not by insertion; the File column is the image address
    EXPECT_TRUE(lines[5].startsWith("28/06/2024 10:01:02 | 100100000001 | http://h/img/a.jpg "));
    EXPECT_TRUE(lines[5].contains(" | Downloaded | "));
    // In code page 1252 the accented letter is one byte, so cutting and filling by bytes keeps the
    // columns aligned; in UTF-8 it would take two.
    EXPECT_TRUE(lines[5].contains(" | Caf\xe9 ")); // the bytes in the code page
    EXPECT_TRUE(lines[5].endsWith("|        123 |       4567\r"));
    EXPECT_TRUE(lines[6].contains(" | " + QByteArray(60, 'x') + " | ")); // an article of 80 cut to 60
    EXPECT_EQ(lines[7], "**" + QByteArray(306, '=') + "**\r");
    log.empty();
    const QList<QByteArray> none = log.section(at).split('\n');
    EXPECT_EQ(none.size(), 7); // the five head lines and the closing one
}

// A new record gets one row for each file of FN_ALL up to and including its main file FN, here
// a.jpg. With "b.jpg,a.jpg,c.jpg" that is two rows. If the main file is not in the list all its
// files get a row, and an empty list still gives one.
TEST_F(WithDatabase, NewRecordsGetSyncLogRowsUpToTheirMainFile) {
    open();
    RecordImport import(*context, *dataSet, *library);
    struct Case {
        const char* fnAll;
        int rows;
    };
    const Case cases[] = {
        {"a.jpg,b.jpg,c.jpg", 1}, {"b.jpg,a.jpg,c.jpg", 2}, {"b.jpg,c.jpg,d.jpg", 3}, {"", 1}};
    int n = 0;
    for (const Case& c : cases) {
        // Starts an empty log, so that the count belongs to this case.
        context->syncLog.create(*context->codec);
        ArtRecord r = validRecord();
        // Ten fixed digits and a two-digit counter make the twelve characters of a valid code, a
        // different one for each case.
        r[Art::BCODE] = QStringLiteral("1001000000%1").arg(++n, 2, 10, QLatin1Char('0'));
        r[Art::FN] = QStringLiteral("a.jpg");
        r[Art::FN_ALL] = QString::fromLatin1(c.fnAll);
        r[Art::ART] = QStringLiteral("Art");
        import.logNewRecord(r);
        EXPECT_EQ(int(context->syncLog.rows().size()), c.rows) << c.fnAll;
    }
}

// Fields are found by their position in the line, so a change in the order that ClipCsvLine writes
// must be matched in mapLine. The values are deliberately untidy: blanks round the country,
// "12.5x" as a number that ends early, and "abc" as one that reads as 0.
TEST_F(WithDatabase, LinesMapOntoRecordsByPosition) {
    open();
    RecordImport import(*context, *dataSet, *library);
    Clipping c;
    c.cntry = QStringLiteral(" K ");
    c.sdat = QDate(2009, 3, 5);
    c.bcode = QStringLiteral("100100000001");
    c.art = QStringLiteral("an article");
    c.lan = QStringLiteral("eng");
    c.val = QStringLiteral("12.5x");
    c.spc = QStringLiteral("abc");
    c.sdatupl = QDateTime(QDate(2009, 3, 6), QTime(1, 2, 3), Qt::UTC);
    c.fn = QStringLiteral("a1.jpg");
    c.fnAll = QStringLiteral("a1.jpg");
    c.aTitle = QString::fromUtf8("\xd8\xae\xd8\xa8\xd8\xb1");
    c.summary = QStringLiteral("summary");
    ArtRecord r;
    // User and group, 2 and 1, come from the caller and not from the line.
    ASSERT_TRUE(import.mapLine(samplegen::ClipCsvLine(c), r, 2, 1, TextVariant::Window));
    EXPECT_EQ(r.text(Art::CNTRY), QStringLiteral("K"));
    EXPECT_EQ(r[Art::SDAT].toDate(), QDate(2009, 3, 5));
    EXPECT_EQ(r.number(Art::VAL), 12.5);
    EXPECT_EQ(r.number(Art::SPC), 0);
    EXPECT_EQ(r[Art::SDATUPL].toDateTime(), c.sdatupl);
    EXPECT_EQ(r.number(Art::USER_ID), 2);
    EXPECT_EQ(r.number(Art::GROUP_ID), 1);
    // The product code is not set in the clipping; it is derived from BCODE during mapping.
    EXPECT_EQ(r.text(Art::PRDCD), QStringLiteral("1001"));
    EXPECT_EQ(r.text(Art::SUMMARY), QStringLiteral("summary"));
    EXPECT_FALSE(r.titleConverted); // code page 1252 lacks these letters
    // Title and summary stand at the end of the line and may be absent: 41 fields are enough and
    // leave both empty, while 40 make mapLine refuse the line.
    ArtRecord shorter;
    EXPECT_TRUE(import.mapLine(samplegen::ClipCsvLine(c, 41), shorter, 2, 1, TextVariant::Window));
    EXPECT_TRUE(shorter.text(Art::A_TITLE).isEmpty());
    EXPECT_TRUE(shorter.text(Art::SUMMARY).isEmpty());
    EXPECT_FALSE(import.mapLine(samplegen::ClipCsvLine(c, 40), shorter, 2, 1, TextVariant::Window));
    // unattended: converted when ARABIC_TITLE is 1, blanked otherwise
    ArtRecord unattended;
    import.mapLine(samplegen::ClipCsvLine(c), unattended, 2, 1, TextVariant::Unattended);
    EXPECT_EQ(unattended.text(Art::A_TITLE), c.aTitle);
    // The same record is mapped a second time and still holds the title from the first. The empty
    // result therefore shows that mapLine clears it, not merely that it leaves it unset. The
    // summary is not affected by the switch.
    context->config.set(QStringLiteral("ARABIC_TITLE"), QStringLiteral("0"));
    import.mapLine(samplegen::ClipCsvLine(c), unattended, 2, 1, TextVariant::Unattended);
    EXPECT_TRUE(unattended.text(Art::A_TITLE).isEmpty());
    EXPECT_EQ(unattended.text(Art::SUMMARY), QStringLiteral("summary"));
}

TEST_F(WithDatabase, AddressesOfEachSource) {
    // Answers the folder question with a fixed path, so the FOLDER source runs without a window.
    // The local variable hides the fixture's member of the same name.
    class Host : public synctest::QuietWindowHost {
    public:
        std::optional<QString> chooseFolder() override { return QStringLiteral("/clips/in"); }
    } host;
    context->config.set(QStringLiteral("DATA_ACS"), QStringLiteral("http://u:secret@h/brevio/data.php"));
    context->config.set(QStringLiteral("DATA_FLD"), QStringLiteral("http://h/brevio"));
    SyncWindowLogic logic(*context, host);
    // The result is what joining the two names with " # " and then turning blanks into underscores
    // and hash signs into stars would give.
    EXPECT_EQ(SyncWindowLogic::MachineText(QStringLiteral("pc 1"), QStringLiteral("a#b")),
              QStringLiteral("pc_1_*_a*b"));
    // the source is taken when the synchronisation starts; the address of each
    for (const auto& [source, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("WEBFOLDER"),
              QStringLiteral("http://h/brevio/opencsv.php?grp=R%26D%20TEAM&id=X%20Y")},
             {QStringLiteral("FOLDER"), QStringLiteral("/clips/in/R&D TEAM.csv")}}) {
        context->config.set(QStringLiteral("SYNC_FROM"), source);
        // Changing the configuration is not enough: recordAddress follows the source that the last
        // syncSource took.
        ASSERT_TRUE(logic.syncSource());
        // Both sources put the group name in capitals. The web address encodes it, so "&" becomes
        // %26 and cannot be taken for the start of another parameter, whereas the local file name
        // keeps its plain characters.
        EXPECT_EQ(logic.recordAddress(7, QStringLiteral("R&D team"), QStringLiteral("X Y")), expected);
    }
    context->config.set(QStringLiteral("SYNC_FROM"), QStringLiteral("WEB"));
    ASSERT_TRUE(logic.syncSource());
    // Here the name keeps its case and is just encoded. The part after uname= depends on the
    // machine that runs the test, so the checks cover the beginning and the end of the address.
    const QString web = logic.recordAddress(7, QStringLiteral("R&D team"), QStringLiteral("ID1"));
    EXPECT_TRUE(web.startsWith(QStringLiteral("http://u:secret@h/brevio/data.php?email=R%26D%20team&uname=")))
        << qPrintable(web);
    EXPECT_TRUE(web.endsWith(QStringLiteral("&userid=7&id=ID1"))) << qPrintable(web);
    // The user and password are dropped before an address is shown, while host, port and query
    // remain. The second address has an "@" in its query as well, which must not be mistaken for
    // the end of the user part.
    EXPECT_EQ(RedactAddress(web).indexOf(QStringLiteral("secret")), -1);
    EXPECT_EQ(RedactAddress(QStringLiteral("https://a:b@host:81/x?y=z@w")),
              QStringLiteral("https://host:81/x?y=z@w"));
}

} // namespace
