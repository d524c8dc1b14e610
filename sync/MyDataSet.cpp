/*
 * Opens the clipping database and stores records in Tbl_Art. use_files must succeed first, since
 * it resolves the field positions and the key tag that InsertNew works with. InsertNew then takes
 * a record through Check, Normalise, Value and Tone, builds the row, and looks up its key under
 * the table's locks. Depending on the lookup and the configuration it appends the row, overwrites
 * the stored one or refreshes its texts, and the return code tells which.
 */
#include "sync/MyDataSet.h"

#include "sync/RecordFields.h"
#include "sync/SyncContext.h"
#include "sync/Updata.h"

#include "platform/dbase/DatabaseContainer.h"
#include "platform/dbase/IndexedTable.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace brevio {
namespace {

using dbase::SharedTable;

// The order must be that of the enum Art, whose values index this array in ArtFieldName and
// resolveFields. The assertion below compares the counts and would not notice two names exchanged.
const char* const kFieldNames[] = {
    "BCODE", "PRDCD",   "BRDCD",    "ART",     "CNTRY",   "SDAT",    "PG",      "NBPG",     "SIZ",
    "PHSZ",  "PGPOS",   "COL",      "PGDET",   "SUB",     "LAN",     "VAL",     "SPC",      "GRPS1",
    "GRPS2", "GRPS3",   "GRPS4",    "COMMENT", "TYPECOV", "FN",      "FN_ALL",  "MED_CD",   "SDATUPL",
    "CATG",  "USER_ID", "GROUP_ID", "PDF",     "PRINTED", "A_TITLE", "SUMMARY", "A_SUMMARY"};
static_assert(std::size(kFieldNames) == kArtFields);

// The tables of the database, from Tbl_Art to Tbl_BrdDef, and whether use_files requires them.
struct DatabaseTable {
    const char* file;
    const char* alias;
    // When true, a missing file is reported through fail before anything is opened. A table marked
    // false is still opened with the others, and raises an error if openData returns false.
    bool required;
};
const DatabaseTable kTables[] = {
    {"Data/Tbl_Art.dbf", "oTbl_Art", true},     {"Mst/Tbl_Market.dbf", "oTbl_Market", true},
    {"Mst/Tbl_Lang.dbf", "oTbl_Lang", true},    {"Mst/Tbl_Prd.dbf", "oTbl_Prd", true},
    {"Mst/Tbl_Brd.dbf", "oTbl_Brd", true},      {"Mst/Tbl_Sub.dbf", "oTbl_Sub", true},
    {"Mst/Tbl_Med.dbf", "oTbl_Med", true},      {"Mst/Tbl_Typology.dbf", "oTbl_Typology", true},
    {"Mst/PriceMst.dbf", "PriceMst", false},    {"Mst/Tbl_SubM.dbf", "oTbl_SubM", false},
    {"Mst/Tbl_DefMst.dbf", "oTbl_DefM", false}, {"Mst/Tbl_BrdDef.dbf", "oTbl_BrdDef", false},
};

bool isDateField(Art f) {
    return f == Art::SDAT;
}
bool isDateTimeField(Art f) {
    return f == Art::SDATUPL;
}
bool isNumberField(Art f) {
    return f == Art::VAL || f == Art::SPC || f == Art::CATG || f == Art::USER_ID || f == Art::GROUP_ID;
}
bool isLogicalField(Art f) {
    return f == Art::PDF || f == Art::PRINTED;
}

// The fields the overwriting branch of InsertNew replaces (all but the owner and the marks).
bool overwritten(Art f) {
    return f != Art::USER_ID && f != Art::GROUP_ID && f != Art::PDF && f != Art::PRINTED;
}

} // namespace

const char* ArtFieldName(Art field) {
    return kFieldNames[int(field)];
}

// A field that the caller leaves unset thus has the type its column expects and fails the right
// check: an unset SDAT is an invalid date, for which Check returns 5, and an unset USER_ID is 0,
// for which it returns 10.
ArtRecord::ArtRecord() {
    for (int i = 0; i < kArtFields; ++i) {
        const Art f = Art(i);
        if (isDateField(f))
            values[std::size_t(i)] = QDate();
        else if (isDateTimeField(f))
            values[std::size_t(i)] = QDateTime();
        else if (isNumberField(f))
            values[std::size_t(i)] = 0.0;
        else if (isLogicalField(f))
            values[std::size_t(i)] = false;
        else
            values[std::size_t(i)] = QString();
    }
}

// Keeps the message for failure(), shows it, and returns false so that use_files can leave with a
// single statement.
bool MyDataSet::fail(const QString& message) {
    m_failure = message;
    vb::MsgBox(message, vb::vbOKOnly | vb::vbInformation, QStringLiteral("Brevio"));
    return false;
}

// Looks for the folder, the container and the required tables before opening any of them, so a
// missing file among these ends in one message and not in a half-opened database. Tables already
// open are skipped, so a repeated call opens just what is lacking.
bool MyDataSet::use_files() {
    Routine routine("use_files");
    m_failure.clear();
    Setconf& config = m_context.config;
    if (!config.has(QStringLiteral("Datapath")))
        return fail(QStringLiteral("Data fetching from server is failed"));
    const QString datapath = ResolvePath(config.value(QStringLiteral("Datapath")));
    if (datapath.isEmpty() || !os::FolderExists(datapath))
        return fail(QStringLiteral("Server folder not found - data fetching failed"));
    const QString container = ResolvePath(JoinPath(datapath, QStringLiteral("Brevio.dbc")));
    bool missing = container.isEmpty();
    for (const DatabaseTable& t : kTables)
        if (t.required && ResolvePath(JoinPath(datapath, QLatin1String(t.file))).isEmpty()) missing = true;
    if (missing)
        return fail(
            QStringLiteral("Certain data files are missing from your Data Path - data fetching failed"));

    SYNC_STATEMENT("OPEN DATABASE Brevio SHARED");
    if (!m_context.database) m_context.database = dbase::DatabaseContainer::open(container);
    for (const DatabaseTable& t : kTables) {
        const QString alias = QLatin1String(t.alias);
        if (m_context.tables.isOpen(alias)) continue;
        SYNC_STATEMENT("USE table SHARED");
        const bool clippings = alias == QLatin1String("oTbl_Art");
        const QString path = JoinPath(datapath, QLatin1String(t.file));
        // Tbl_Art is opened for writing because InsertNew changes it; the other tables of the list
        // are opened read-only.
        if (!m_context.tables.openData(
                path, alias, {}, clippings ? SharedTable::Access::ReadWrite : SharedTable::Access::ReadOnly))
            vb::Raise(1, QStringLiteral("File '%1' does not exist.").arg(os::NormalizePath(path)),
                      QStringLiteral("use_files"));
        // Tbl_Art stands first in the list, so its codec is in place before the creation of Brd_pg
        // below asks for the code page.
        if (clippings) resolveFields();
    }
    // Brd_pg is the one table made here when it is absent: a single text field of 12 characters,
    // the length Check demands of a BCODE, with an index on it.
    if (!m_context.tables.isOpen(QStringLiteral("oBrd_pg"))) {
        const QString masters = ResolvePath(JoinPath(datapath, QStringLiteral("Mst")));
        QString path = ResolvePath(JoinPath(masters, QStringLiteral("Brd_pg.dbf")));
        if (path.isEmpty()) {
            SYNC_STATEMENT("CREATE TABLE Brd_pg FREE (Bcode C(12)); INDEX ON Bcode TAG Bcode");
            path = JoinPath(masters, QStringLiteral("Brd_pg.dbf"));
            dbase::FieldDef bcode;
            bcode.name = QStringLiteral("BCODE");
            bcode.length = 12;
            dbase::DbfTable::create(path, dbase::TableKind::VisualFoxPro, {bcode},
                                    m_context.codec->codePage());
            dbase::BuildStructuralIndex(path, {{QStringLiteral("Bcode"), QStringLiteral("Bcode")}});
        }
        SYNC_STATEMENT("USE Brd_pg SHARED");
        m_context.tables.openData(path, QStringLiteral("oBrd_pg"), {});
    }
    return true;
}

// Takes the codec from the code page of Tbl_Art and creates the sync log anew with it, since the
// former codec is destroyed by the assignment. A missing field, a missing key tag or a table that
// refuses writing raises an error here, at the opening, and not in the middle of an import.
void MyDataSet::resolveFields() {
    SharedTable& art = m_context.tables.use(QStringLiteral("oTbl_Art"));
    m_context.codec = std::make_unique<dbase::TextCodec>(art.schema().codePage());
    m_context.syncLog.create(*m_context.codec);
    for (int i = 0; i < kArtFields; ++i) {
        m_fields[std::size_t(i)] = art.fieldIndex(QLatin1String(kFieldNames[i]));
        if (m_fields[std::size_t(i)] < 0)
            vb::Raise(12, QStringLiteral("Variable '%1' is not found.").arg(QLatin1String(kFieldNames[i])),
                      QStringLiteral("use_files"));
    }
    m_keyTag = art.tagIndex(QStringLiteral("Tbl_Id"));
    if (m_keyTag < 0)
        vb::Raise(1683, QStringLiteral("Index tag is not found: Tbl_Id of %1").arg(art.path()),
                  QStringLiteral("use_files"));
    if (!art.writeRefusal().isEmpty())
        vb::Raise(dbase::err::InvalidFormat,
                  QStringLiteral("The table %1 cannot be written: %2").arg(art.path(), art.writeRefusal()),
                  QStringLiteral("use_files"));
}

// Returns the number of the first check that fails, so a record with several defects reports the
// lowest number. A BCODE of 11 characters after trimming gives 2 whatever the other fields hold.
int MyDataSet::Check(const ArtRecord& r) {
    const QString bcode = vb::Trim(r.text(Art::BCODE));
    const QString cntry = vb::Trim(r.text(Art::CNTRY));
    if (bcode.isEmpty()) return 1;
    if (bcode.size() != 12) return 2;
    if (cntry.isEmpty()) return 3;
    // The first letter alone is tested, and with its case: Check runs before Normalise makes CNTRY
    // upper case, so "k" gives 4 where "K" passes.
    if (!QStringLiteral("KSQBULJPOERIA").contains(cntry[0])) return 4;
    if (!r[Art::SDAT].toDate().isValid()) return 5;
    if (vb::Trim(r.text(Art::LAN)).isEmpty()) return 6;
    if (vb::Trim(r.text(Art::FN)).isEmpty()) return 8;
    if (!r[Art::SDATUPL].toDateTime().isValid()) return 9;
    if (r.number(Art::USER_ID) == 0) return 10;
    if (r.number(Art::GROUP_ID) == 0) return 11;
    return 0;
}

// Derives the product and brand codes from the trimmed BCODE: "123456789012" gives PRDCD "1234"
// and BRDCD "12345678", replacing whatever the record held there.
void MyDataSet::Normalise(ArtRecord& r) {
    auto set = [&](Art f, const QString& v) { r[f] = v; };
    const QString bcode = vb::Trim(r.text(Art::BCODE));
    set(Art::BCODE, bcode);
    set(Art::PRDCD, bcode.left(4));
    set(Art::BRDCD, bcode.left(8));
    // The capitals are set while the blanks still part the words; in the other order "new  york"
    // would become "Newyork" and not "NewYork".
    for (Art f : {Art::ART, Art::A_TITLE, Art::SUB})
        set(f, RemoveBlankPairs(ProperWords(vb::Trim(r.text(f)))));
    for (Art f : {Art::SUMMARY, Art::A_SUMMARY})
        set(f, RemoveBlankPairs(vb::Trim(r.text(f))));
    for (Art f : {Art::CNTRY, Art::LAN})
        set(f, vb::UCase(vb::Trim(r.text(f))));
    for (Art f : {Art::PG, Art::NBPG, Art::SIZ, Art::PHSZ, Art::PGPOS, Art::COL, Art::PGDET, Art::GRPS1,
                  Art::GRPS2, Art::GRPS3, Art::GRPS4, Art::MED_CD})
        set(f, vb::Trim(r.text(f)));
    for (Art f : {Art::FN, Art::FN_ALL})
        set(f, vb::LCase(vb::Trim(r.text(f))));
    // GRPS2 and MED_CD have been trimmed above, so the test sees a blank code as empty and the six
    // characters start at the first real one.
    if (r.text(Art::MED_CD).isEmpty()) set(Art::MED_CD, r.text(Art::GRPS2).left(6));
    r[Art::PDF] = false;
    r[Art::PRINTED] = false;
}

// Runs after Normalise, whose MED_CD, SIZ and CNTRY it reads. A value above kMost counts as
// unknown and becomes 0, and a value of 0 or less is replaced by ten times the library's estimate,
// if there is one: 1500000 with an estimate of 1200 ends as 12000.
void MyDataSet::Value(ArtRecord& r) const {
    constexpr double kMost = 999999.99;
    double val = r.number(Art::VAL);
    if (val > kMost) val = 0;
    if (val <= 0 && m_library) {
        const double estimate =
            m_library->AValue_GetValue(r.text(Art::SIZ), r.text(Art::GRPS2), r.text(Art::CNTRY));
        if (estimate > 0) val = estimate * 10;
    }
    // The limit is tested again because the estimate may pass it: 150000 times 10 is 1500000 and
    // becomes 0.
    if (val > kMost) val = 0;
    if (r.number(Art::SPC) > kMost) r[Art::SPC] = 0.0;
    const QString media = r.text(Art::MED_CD);
    // This replaces a value that the record brought along as well as an estimate. With MED_CD
    // empty and GRPS2 "0800771", Normalise has set "080077", which gives 30000.
    if (media.startsWith(QLatin1String("080"))) {
        // websites: a value by the media code
        if (media == QLatin1String("080077"))
            val = 30000;
        else if (media == QLatin1String("080135"))
            val = 25000;
        else if (media == QLatin1String("080093"))
            val = 13500;
        else
            val = 32500; // 080010, 080242 and every other website
    }
    r[Art::VAL] = val;
}

// Compares the first three letters of GRPS4 regardless of case, so "Positive" sets CATG to 1. A
// text that matches none of the three leaves CATG as the caller set it.
void MyDataSet::Tone(ArtRecord& r) {
    const QString tone = vb::UCase(vb::Trim(r.text(Art::GRPS4)).left(3));
    if (tone == QLatin1String("POS")) r[Art::CATG] = 1.0;
    if (tone == QLatin1String("NUE")) r[Art::CATG] = 2.0;
    if (tone == QLatin1String("NEG")) r[Art::CATG] = 3.0;
}

// Changes the caller's record in place, except when Check refuses it, which happens before the
// first change. The results share one number range: 1 to 11 are failed checks, the others are the
// constants in "inserted".
int MyDataSet::InsertNew(ArtRecord& r) {
    Routine routine("InsertNew");
    if (const int failed = Check(r)) return failed;
    Normalise(r);
    Value(r);
    Tone(r);

    SharedTable& art = m_context.tables.use(QStringLiteral("oTbl_Art"));
    auto put = [&](SharedTable::Record& rec, Art f) { art.setValue(rec, m_fields[std::size_t(f)], r[f]); };
    // The record as the table would hold it: the key of a text longer than its
    // field is the key of the cut text, which is what a later import finds.
    SharedTable::Record fresh = art.newRecord();
    // A value the table does not accept is reported and costs this one record; no lock has been
    // asked for yet.
    try {
        SYNC_STATEMENT("SCATTER MEMVAR BLANK; the record's values");
        for (int i = 0; i < kArtFields; ++i)
            put(fresh, Art(i));
    } catch (const vb::VbError& e) {
        ReportProblem(m_context, e.Number, e.Description, Routine::here());
        return inserted::Failed;
    }
    // The append lock is held from the key check to the append, so that two
    // writers never insert one key twice.
    SYNC_STATEMENT("SET DELETED OFF; SEEK key ORDER Tbl_Id");
    art.lockHeader();
    art.lockIndex(true);
    const auto found = art.seek(m_keyTag, art.keyOf(m_keyTag, fresh), true, 1);
    if (found.empty()) {
        try {
            SYNC_STATEMENT("INSERT INTO Tbl_Art FROM MEMVAR");
            art.append(fresh);
        } catch (const vb::VbError& e) {
            ReportProblem(m_context, e.Number, e.Description, Routine::here());
            return inserted::Failed;
        }
        return inserted::New;
    }
    const std::uint32_t record = found.front();
    SharedTable::Record stored;
    art.read(record, stored);
    // The lookup also finds deleted records, so overwriting clears the deleted mark. USER_ID,
    // GROUP_ID, PDF and PRINTED keep their stored values, or Normalise's false would wipe marks
    // set since the first import.
    if (m_context.config.isTrue(QStringLiteral("OVER_WRITE_DATA"))) {
        SYNC_STATEMENT("RECALL; REPLACE Tbl_Art fields");
        stored.setDeleted(false);
        for (int i = 0; i < kArtFields; ++i)
            if (overwritten(Art(i))) put(stored, Art(i));
        art.write(record, stored);
        return inserted::Overwritten;
    }
    SYNC_STATEMENT("REPLACE ART, A_TITLE, SUMMARY, A_SUMMARY");
    bool changed = false;
    for (Art f : {Art::ART, Art::A_TITLE, Art::SUMMARY, Art::A_SUMMARY}) {
        // ART and SUMMARY have no conversion flag and count as converted.
        const bool converted =
            f == Art::A_TITLE ? r.titleConverted : (f == Art::A_SUMMARY ? r.summaryConverted : true);
        const QVariant before = art.value(stored, m_fields[std::size_t(f)]);
        // a stored text is never replaced by an empty or unconverted one
        if ((vb::Trim(r.text(f)).isEmpty() || !converted) && !vb::Trim(before.toString()).isEmpty()) continue;
        put(stored, f);
        // The value is read back after it was set, so that what is compared is the text as the
        // field holds it. A long title cut to the same stored text is then no change, and the
        // write below is spared.
        changed = changed || art.value(stored, m_fields[std::size_t(f)]) != before;
    }
    if (changed) art.write(record, stored);
    return inserted::Refreshed;
}

} // namespace brevio
