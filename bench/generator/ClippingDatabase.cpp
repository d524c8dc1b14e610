#include "bench/generator/ClippingDatabase.h"

#include "bench/generator/GeneratorUtil.h"
#include "platform/dbase/CodePage.h"
#include "platform/dbase/DbfTable.h"
#include "platform/dbase/IndexedTable.h"
#include "platform/vb/Format.h"

#include <QDir>
#include <QFile>

namespace samplegen {
namespace {

using dbase::DbfTable;
using dbase::FieldDef;
using dbase::FieldType;
using dbase::TagSpec;

const QByteArray kBacklink = "..\\brevio.dbc";

// A table of the database: written, indexed and linked to the container.
void writeTable(const QString& path, const std::vector<FieldDef>& fields, const std::vector<TagSpec>& tags,
                const std::vector<std::vector<QVariant>>& rows, const ClippingDatabase& db,
                bool linked = true) {
    dbase::CreateOptions options;
    options.codePage = db.codePage;
    options.lastUpdate = db.lastUpdate;
    {
        auto table = DbfTable::create(path, dbase::TableKind::VisualFoxPro, fields, options);
        for (const auto& row : rows)
            table->appendRecord(row);
    }
    if (linked) dbase::SetDatabaseBacklink(path, kBacklink);
    if (!tags.empty()) dbase::BuildStructuralIndex(path, tags);
}

QString date(const QDate& d) {
    return vb::Format(d, QStringLiteral("dd/mm/yyyy"));
}

} // namespace

ClippingDatabase SampleClippingDatabase() {
    ClippingDatabase db;
    db.users = {{0, QStringLiteral("System")},
                {1, QStringLiteral("Administrator")},
                {2, QStringLiteral("Nadia Haddad")},
                {3, QStringLiteral("Omar Khalil")}};
    db.groups = {{1, QStringLiteral("News")}, {2, QStringLiteral("Retail")}, {3, QStringLiteral("Autos")}};
    db.memberships = {{0, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}};
    db.media = {{QStringLiteral("010001"), QStringLiteral("Gulf Daily"), QStringLiteral("N")},
                {QStringLiteral("010002"), QStringLiteral("Evening Post"), QStringLiteral("N")},
                {QStringLiteral("020001"), QStringLiteral("Motor Monthly"), QStringLiteral("M")},
                {QStringLiteral("020002"), QStringLiteral("Style Weekly"), QStringLiteral("M")},
                {QStringLiteral("030001"), QStringLiteral("City Radio"), QStringLiteral("R")},
                {QStringLiteral("080135"), QStringLiteral("News Portal"), QStringLiteral("W")}};
    // the price key is the media code, 21/23 (newspaper page/columns) or 51/53
    // (magazine page/columns), then 0000; the price master holds its characters 3 to 12
    auto price = [](const char* country, const char* key, const char* p1, const char* p2, const char* p3,
                    const char* p4, const char* drate) {
        return ClipPrice{QLatin1String(country), QLatin1String(key), QLatin1String(p1),   QLatin1String(p2),
                         QLatin1String(p3),      QLatin1String(p4),  QLatin1String(drate)};
    };
    db.prices = {price("K", "0001210000", "0", "2953", "0", "0", "0"),
                 price("K", "0001230000", "12", "0", "0", "0", "0"),
                 price("U", "0001510000", "0", "0", "1200", "0", "0"),
                 price("U", "0001530000", "0", "0", "0", "40", "1"),
                 price("S", "0002210000", "500", "0", "0", "0", "0")};
    return db;
}

std::vector<FieldDef> ClippingTableFields() {
    return {field("BCODE", FieldType::Character, 12),   field("PRDCD", FieldType::Character, 4),
            field("BRDCD", FieldType::Character, 8),    field("ART", FieldType::Character, 60),
            field("CNTRY", FieldType::Character, 2),    field("SDAT", FieldType::Date),
            field("PG", FieldType::Character, 10),      field("NBPG", FieldType::Character, 5),
            field("SIZ", FieldType::Character, 15),     field("PHSZ", FieldType::Character, 10),
            field("PGPOS", FieldType::Character, 10),   field("COL", FieldType::Character, 10),
            field("PGDET", FieldType::Character, 30),   field("SUB", FieldType::Character, 60),
            field("LAN", FieldType::Character, 3),      field("VAL", FieldType::Numeric, 9, 2),
            field("SPC", FieldType::Numeric, 9, 2),     field("GRPS1", FieldType::Character, 30),
            field("GRPS2", FieldType::Character, 30),   field("GRPS3", FieldType::Character, 30),
            field("GRPS4", FieldType::Character, 30),   field("COMMENT", FieldType::Character, 100),
            field("TYPECOV", FieldType::Character, 20), field("FN", FieldType::Character, 60),
            field("FN_ALL", FieldType::Character, 254), field("MED_CD", FieldType::Character, 6),
            field("SDATUPL", FieldType::DateTime),      field("CATG", FieldType::Numeric, 1),
            field("USER_ID", FieldType::Numeric, 10),   field("GROUP_ID", FieldType::Numeric, 10),
            field("PDF", FieldType::Logical),           field("PRINTED", FieldType::Logical),
            field("A_TITLE", FieldType::Memo),          field("SUMMARY", FieldType::Memo),
            field("A_SUMMARY", FieldType::Memo),        field("REMARKS", FieldType::Character, 20)};
}

std::vector<TagSpec> ClippingTableTags() {
    return {{QStringLiteral("Tbl_Id"),
             QStringLiteral("ALLTRIM(BCODE)+ALLTRIM(FN)+STR(USER_ID,10)+STR(GROUP_ID,10)")},
            {QStringLiteral("Bcode"), QStringLiteral("BCODE")},
            {QStringLiteral("Sdat"), QStringLiteral("SDAT")},
            {QStringLiteral("Art"), QStringLiteral("UPPER(ART)")},
            {QStringLiteral("Usrgrp"), QStringLiteral("STR(USER_ID,10)+STR(GROUP_ID,10)+DTOS(SDAT)")},
            {QStringLiteral("Med_cd"), QStringLiteral("MED_CD")}};
}

void WriteClippingDatabase(const QString& datapath, const ClippingDatabase& db) {
    QDir root(datapath);
    root.mkpath(QStringLiteral("Data"));
    root.mkpath(QStringLiteral("Mst"));
    auto at = [&](const QString& relative) { return root.filePath(relative); };

    // the container: the database's objects, then one per table
    const QStringList tables{
        QStringLiteral("tbl_art"),    QStringLiteral("dwnlog"),   QStringLiteral("tbl_market"),
        QStringLiteral("tbl_lang"),   QStringLiteral("tbl_prd"),  QStringLiteral("tbl_brd"),
        QStringLiteral("tbl_sub"),    QStringLiteral("tbl_med"),  QStringLiteral("tbl_typology"),
        QStringLiteral("pricemst"),   QStringLiteral("tbl_subm"), QStringLiteral("tbl_defmst"),
        QStringLiteral("tbl_brddef"), QStringLiteral("user"),     QStringLiteral("user_grp"),
        QStringLiteral("usr_grp")};
    std::vector<std::vector<QVariant>> objects;
    int id = 1;
    for (const char* name : {"Database", "TransactionLog", "StoredProceduresSource", "StoredProceduresObject",
                             "StoredProceduresDependencies"})
        objects.push_back({id++, 1, QStringLiteral("Database"), QString::fromLatin1(name)});
    for (const QString& t : tables)
        objects.push_back({id++, 1, QStringLiteral("Table"), t});
    const QString container = at(QStringLiteral("Brevio.dbc"));
    writeTable(container,
               {field("OBJECTID", FieldType::Integer), field("PARENTID", FieldType::Integer),
                field("OBJECTTYPE", FieldType::Character, 10), field("OBJECTNAME", FieldType::Character, 128),
                field("PROPERTY", FieldType::Memo), field("CODE", FieldType::Memo),
                field("RIINFO", FieldType::Character, 6), field("USER", FieldType::Memo)},
               {}, objects, db, false);
    dbase::BuildStructuralIndex(
        container,
        {{QStringLiteral("ObjectName"), QStringLiteral("STR(PARENTID)+OBJECTTYPE+LOWER(OBJECTNAME)")},
         {QStringLiteral("ObjectType"), QStringLiteral("STR(PARENTID)+OBJECTTYPE")}});
    dbase::SetTableFlags(container, 0x04);
    // a container's memo file is .dct (its index .dcx)
    QFile::remove(at(QStringLiteral("Brevio.dct")));
    QFile::rename(at(QStringLiteral("Brevio.fpt")), at(QStringLiteral("Brevio.dct")));

    writeTable(at(QStringLiteral("Data/Tbl_Art.dbf")), ClippingTableFields(), ClippingTableTags(), {}, db);
    writeTable(at(QStringLiteral("Data/dwnlog.dbf")),
               {field("USER_ID", FieldType::Numeric, 10), field("GROUP_ID", FieldType::Numeric, 10),
                field("MLINK", FieldType::Character, 254), field("NORECS", FieldType::Numeric, 10),
                field("DATUPDT", FieldType::DateTime)},
               {{QStringLiteral("Usr_grp"), QStringLiteral("STR(USER_ID,10)+STR(GROUP_ID,10)")}}, {}, db);

    // the masters that are opened only: a code, its description
    const std::vector<FieldDef> codeTable{field("CODE", FieldType::Character, 8),
                                          field("DESCR", FieldType::Character, 40)};
    const std::pair<const char*, std::vector<std::vector<QVariant>>> masters[] = {
        {"Mst/Tbl_Market.dbf",
         {{QStringLiteral("KW"), QStringLiteral("Kuwait")},
          {QStringLiteral("AE"), QStringLiteral("Emirates")}}},
        {"Mst/Tbl_Lang.dbf",
         {{QStringLiteral("ENG"), QStringLiteral("English")},
          {QStringLiteral("ARA"), QStringLiteral("Arabic")}}},
        {"Mst/Tbl_Prd.dbf", {{QStringLiteral("1001"), QStringLiteral("Soft drinks")}}},
        {"Mst/Tbl_Brd.dbf", {{QStringLiteral("10010001"), QStringLiteral("Fizzy")}}},
        {"Mst/Tbl_Sub.dbf", {{QStringLiteral("ECO"), QStringLiteral("Economy")}}},
        {"Mst/Tbl_Typology.dbf", {{QStringLiteral("ADV"), QStringLiteral("Advertisement")}}},
        {"Mst/Tbl_SubM.dbf", {{QStringLiteral("ECO1"), QStringLiteral("Markets")}}},
        {"Mst/Tbl_DefMst.dbf", {{QStringLiteral("DEF"), QStringLiteral("Default")}}},
        {"Mst/Tbl_BrdDef.dbf", {{QStringLiteral("10010001"), QStringLiteral("Fizzy")}}},
    };
    for (const auto& [file, rows] : masters)
        writeTable(at(QLatin1String(file)), codeTable, {{QStringLiteral("Code"), QStringLiteral("CODE")}},
                   rows, db);

    std::vector<std::vector<QVariant>> media;
    for (const ClipMedium& m : db.media)
        media.push_back({m.code, m.desc, m.type});
    writeTable(at(QStringLiteral("Mst/Tbl_Med.dbf")),
               {field("MED_CD", FieldType::Character, 6), field("MED_DESC", FieldType::Character, 40),
                field("MT", FieldType::Character, 1)},
               {{QStringLiteral("med_cd"), QStringLiteral("MED_CD")}}, media, db);
    if (db.priceMaster) {
        std::vector<std::vector<QVariant>> prices;
        for (const ClipPrice& p : db.prices)
            prices.push_back({p.country, p.keyCode, p.price1, p.price2, p.price3, p.price4, p.drate});
        writeTable(at(QStringLiteral("Mst/PriceMst.dbf")),
                   {field("CNTRY", FieldType::Character, 1), field("KEYCD", FieldType::Character, 10),
                    field("PRICE1", FieldType::Character, 12), field("PRICE2", FieldType::Character, 12),
                    field("PRICE3", FieldType::Character, 12), field("PRICE4", FieldType::Character, 12),
                    field("DRATE", FieldType::Character, 10)},
                   {{QStringLiteral("key_cntry"), QStringLiteral("CNTRY+KEYCD")}}, prices, db);
    }
    std::vector<std::vector<QVariant>> users, groups, members;
    for (const ClipUser& u : db.users)
        users.push_back({u.id, u.fullname});
    for (const ClipGroup& g : db.groups)
        groups.push_back({g.id, g.desc});
    for (const auto& [u, g] : db.memberships)
        members.push_back({u, g});
    writeTable(at(QStringLiteral("Mst/user.dbf")),
               {field("USER_ID", FieldType::Numeric, 10), field("FULLNAME", FieldType::Character, 60)},
               {{QStringLiteral("user_id"), QStringLiteral("USER_ID")}}, users, db);
    writeTable(at(QStringLiteral("Mst/user_grp.dbf")),
               {field("GROUP_ID", FieldType::Numeric, 10), field("GROUP_DESC", FieldType::Character, 60)},
               {{QStringLiteral("Group_Id"), QStringLiteral("GROUP_ID")}}, groups, db);
    writeTable(at(QStringLiteral("Mst/usr_grp.dbf")),
               {field("USER_ID", FieldType::Numeric, 10), field("GROUP_ID", FieldType::Numeric, 10)}, {},
               members, db);
}

void WriteUsrSet(const QString& path, const std::vector<UsrSetRow>& rows) {
    auto table = DbfTable::create(
        path, dbase::TableKind::VisualFoxPro,
        {field("FUSR_ID", FieldType::Numeric, 10), field("FUNAM", FieldType::Character, 40),
         field("FGRPID", FieldType::Numeric, 10), field("FGRPDESC", FieldType::Character, 60)});
    for (const UsrSetRow& r : rows)
        table->appendRecord({r.user, r.name, r.group, r.desc});
}

QByteArray ClipCsvLine(const Clipping& c, int fields) {
    dbase::TextCodec ansi(1252);
    std::vector<QByteArray> f(46);
    auto text = [&](int position, const QString& value) {
        f[std::size_t(position - 1)] = ansi.encode(value);
    };
    text(1, QStringLiteral("CL"));
    text(2, QStringLiteral("SC"));
    text(3, c.cntry);
    text(4, c.sdat.isValid() ? date(c.sdat) : QString());
    text(5, c.bcode);
    text(6, QStringLiteral("media"));
    text(7, c.pg);
    text(8, c.nbpg);
    text(9, c.siz);
    text(10, c.phsz);
    text(11, c.pgpos);
    text(12, c.col);
    text(13, c.pgdet);
    text(14, c.sub);
    text(15, QStringLiteral("1"));
    text(16, c.art);
    text(17, QStringLiteral("N"));
    text(18, c.lan);
    text(19, c.val);
    text(20, c.spc);
    text(21, c.grps1);
    text(22, c.grps2);
    text(23, c.grps3);
    text(24, c.grps4);
    text(25, c.sdatupl.isValid() ? vb::Format(c.sdatupl, QStringLiteral("dd/mm/yyyy hh:nn:ss")) : QString());
    text(26, QStringLiteral("N"));
    text(27, QStringLiteral("0"));
    text(28, QStringLiteral("0"));
    text(29, c.fn);
    text(30, QStringLiteral("15000"));
    text(31, c.bcode.left(8));
    text(32, QStringLiteral("brand"));
    text(33, c.bcode.left(4));
    text(34, QStringLiteral("product"));
    text(35, QStringLiteral("product, long"));
    text(36, QStringLiteral("0"));
    text(37, QStringLiteral("sub-brand"));
    text(38, c.medCd);
    text(39, QStringLiteral("medium"));
    text(40, QStringLiteral("press"));
    text(41, c.fnAll);
    f[43] = c.aTitle.toUtf8();
    text(45, c.summary);
    f[45] = c.aSummary.toUtf8();
    QByteArray line;
    for (int i = 0; i < fields && i < 46; ++i) {
        if (i) line += ';';
        line += f[std::size_t(i)];
    }
    return line;
}

std::vector<Clipping> RandomClippings(std::size_t count, std::uint64_t seed, std::size_t first,
                                      const ClippingDatabase& db) {
    static const char* const words[] = {"new",    "product", "launch", "season", "offer", "motor",  "show",
                                        "market", "report",  "city",   "bank",   "rates", "summer", "retail"};
    static const char* const sizes[] = {"FULL PAGE", "HALF PAGE", "1/2 PAGE", "1/4 PAGE", "020x04", "010x03"};
    Rng rng(seed);
    std::vector<Clipping> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = first + i;
        Clipping c;
        c.cntry = QString(QLatin1Char("KUSQBJ"[rng.below(6)]));
        c.sdat = QDate(2023, 1, 1).addDays(rng.below(540));
        c.bcode = QStringLiteral("%1").arg(1000 + int(n % 9000), 4, 10, QLatin1Char('0')) +
                  QStringLiteral("%1").arg(qulonglong(n), 8, 10, QLatin1Char('0')).right(8);
        c.pg = QString::number(rng.between(1, 64));
        c.nbpg = QString::number(rng.between(24, 96));
        c.siz = QString::fromLatin1(sizes[rng.below(6)]);
        c.phsz = QStringLiteral("A4");
        c.pgpos = rng.percent(50) ? QStringLiteral("TOP") : QStringLiteral("BOTTOM");
        c.col = QString::number(rng.between(1, 8));
        c.pgdet = QStringLiteral("section %1").arg(rng.between(1, 9));
        c.sub = QString::fromLatin1(words[rng.below(14)]);
        QString art;
        for (int w = rng.between(2, 6); w > 0; --w)
            art += QString::fromLatin1(words[rng.below(14)]) + QLatin1Char(' ');
        c.art = art.trimmed();
        c.lan = rng.percent(70) ? QStringLiteral("eng") : QStringLiteral("ara");
        c.val = rng.percent(40) ? QString::number(rng.between(100, 90000)) + QStringLiteral(".50")
                                : QStringLiteral("0");
        c.spc = QString::number(rng.between(10, 400));
        const ClipMedium& m = db.media[std::size_t(rng.below(int(db.media.size())))];
        c.medCd = rng.percent(80) ? m.code : QString();
        c.grps1 = QStringLiteral("press");
        c.grps2 = m.code + QStringLiteral("2100");
        c.grps3 = QStringLiteral("daily");
        c.grps4 = QString::fromLatin1(rng.percent(30)   ? "Positive"
                                      : rng.percent(30) ? "Negative"
                                                        : "Neutral");
        c.sdatupl = QDateTime(c.sdat.addDays(1), QTime(rng.below(24), rng.below(60), rng.below(60)), Qt::UTC);
        c.fn = QStringLiteral("p%1.jpg").arg(qulonglong(n));
        c.fnAll = rng.percent(30) ? c.fn + QStringLiteral(",p%1b.jpg").arg(qulonglong(n)) : c.fn;
        if (rng.percent(50))
            c.aTitle = QString::fromUtf8("\xd8\xae\xd8\xa8\xd8\xb1 \xd8\xac\xd8\xaf\xd9\x8a\xd8\xaf");
        if (rng.percent(60)) c.summary = QStringLiteral("A summary of clipping %1").arg(qulonglong(n));
        out.push_back(std::move(c));
    }
    return out;
}

void FillClippingTable(const QString& datapath, std::size_t count, std::uint64_t seed, std::size_t first,
                       int user, int group, const ClippingDatabase& db) {
    const QString path = QDir(datapath).filePath(QStringLiteral("Data/Tbl_Art.dbf"));
    {
        auto table = DbfTable::open(path, DbfTable::Mode::ReadWrite);
        const std::size_t batch = 50000;
        for (std::size_t done = 0; done < count; done += batch) {
            const auto clippings =
                RandomClippings(std::min(batch, count - done), seed + done, first + done, db);
            for (const Clipping& c : clippings) {
                table->appendRecord({c.bcode,
                                     c.bcode.left(4),
                                     c.bcode.left(8),
                                     c.art,
                                     c.cntry,
                                     c.sdat,
                                     c.pg,
                                     c.nbpg,
                                     c.siz,
                                     c.phsz,
                                     c.pgpos,
                                     c.col,
                                     c.pgdet,
                                     c.sub,
                                     c.lan.toUpper(),
                                     c.val.toDouble(),
                                     c.spc.toDouble(),
                                     c.grps1,
                                     c.grps2,
                                     c.grps3,
                                     c.grps4,
                                     QString(),
                                     QString(),
                                     c.fn,
                                     c.fnAll,
                                     c.medCd,
                                     c.sdatupl,
                                     0,
                                     user,
                                     group,
                                     false,
                                     false,
                                     QVariant(),
                                     c.summary,
                                     QVariant()});
            }
        }
    }
    dbase::BuildStructuralIndex(path, ClippingTableTags());
}

} // namespace samplegen
