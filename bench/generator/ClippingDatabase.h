#pragma once
// A clipping database as the synchroniser uses it: the container Brevio.dbc,
// the clipping table Data/Tbl_Art with its download log Data/dwnlog, and the
// master tables under Mst/, each with its compound index; and the record
// files the web server sends. The tests build their databases with it, the
// sample folder and the benchmark theirs.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace dbase {
struct FieldDef;
struct TagSpec;
} // namespace dbase

namespace samplegen {

struct ClipUser {
    int id;
    QString fullname;
};
struct ClipGroup {
    int id;
    QString desc;
};
struct ClipMedium {
    QString code; // 6 characters
    QString desc;
    QString type; // "M" magazine, "N" newspaper, other letters
};
struct ClipPrice {
    QString country; // one letter
    QString keyCode; // characters 3 to 12 of the price key
    QString price1, price2, price3, price4, drate;
};

struct ClippingDatabase {
    std::vector<ClipUser> users;
    std::vector<ClipGroup> groups;
    std::vector<std::pair<int, int>> memberships; // user, group
    std::vector<ClipMedium> media;
    std::vector<ClipPrice> prices;
    bool priceMaster = true;
    int codePage = 1252;
    QDate lastUpdate = QDate(2024, 6, 28);
};

// The sample's users (0 to 3), groups, media and prices.
ClippingDatabase SampleClippingDatabase();

// Tbl_Art's fields and tags.
std::vector<dbase::FieldDef> ClippingTableFields();
std::vector<dbase::TagSpec> ClippingTableTags();

// Writes Brevio.dbc and its tables into `datapath`, Tbl_Art and dwnlog empty.
// Throws VbError.
void WriteClippingDatabase(const QString& datapath, const ClippingDatabase& database);

// "Usr.SET", the one-shot table of user groups another program writes for an
// unattended run: user id, user name, group id, group description per row.
struct UsrSetRow {
    int user;
    QString name;
    int group;
    QString desc;
};
void WriteUsrSet(const QString& path, const std::vector<UsrSetRow>& rows);

// One clipping as the server's record file gives it.
struct Clipping {
    QString cntry;
    QDate sdat;
    QString bcode;
    QString pg, nbpg, siz, phsz, pgpos, col, pgdet, sub, art, lan;
    QString val, spc;
    QString grps1, grps2, grps3, grps4;
    QDateTime sdatupl;
    QString fn, medCd, fnAll;
    QString aTitle; // sent in UTF-8
    QString summary;
    QString aSummary; // sent in UTF-8
};

// A ClipCsvRecord line (without its line break): the texts in code page 1252,
// the second-language ones in UTF-8; `fields` of the 46 positions.
QByteArray ClipCsvLine(const Clipping& clipping, int fields = 46);
// Random clippings of the sample's media, numbered from `first` (their codes
// and file names follow the numbers, so that two calls never give one key twice).
std::vector<Clipping> RandomClippings(std::size_t count, std::uint64_t seed, std::size_t first,
                                      const ClippingDatabase& database);
// Appends random clippings of a user and group straight to Tbl_Art (as another
// program would have stored them) and rebuilds its index.
void FillClippingTable(const QString& datapath, std::size_t count, std::uint64_t seed, std::size_t first,
                       int user, int group, const ClippingDatabase& database);

} // namespace samplegen
