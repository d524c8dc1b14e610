#pragma once
// MyDataSet: the data-access class over the clipping database. use_files opens
// the database container and its tables; InsertNew checks, normalises and
// stores one clipping record in Tbl_Art.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <array>

namespace brevio {

struct SyncContext;
class Updata;

// The fields of Tbl_Art that the program reads or writes.
enum class Art : int {
    BCODE,
    PRDCD,
    BRDCD,
    ART,
    CNTRY,
    SDAT,
    PG,
    NBPG,
    SIZ,
    PHSZ,
    PGPOS,
    COL,
    PGDET,
    SUB,
    LAN,
    VAL,
    SPC,
    GRPS1,
    GRPS2,
    GRPS3,
    GRPS4,
    COMMENT,
    TYPECOV,
    FN,
    FN_ALL,
    MED_CD,
    SDATUPL,
    CATG,
    USER_ID,
    GROUP_ID,
    PDF,
    PRINTED,
    A_TITLE,
    SUMMARY,
    A_SUMMARY,
    Count
};
constexpr int kArtFields = int(Art::Count);
const char* ArtFieldName(Art field);

// One clipping record: a value per field, each first the empty value of its type.
struct ArtRecord {
    ArtRecord();
    std::array<QVariant, kArtFields> values;
    // false when the second-language title or summary could not be converted
    bool titleConverted = true;
    bool summaryConverted = true;

    QVariant& operator[](Art f) { return values[std::size_t(f)]; }
    const QVariant& operator[](Art f) const { return values[std::size_t(f)]; }
    QString text(Art f) const { return values[std::size_t(f)].toString(); }
    double number(Art f) const { return values[std::size_t(f)].toDouble(); }
};

// The results of InsertNew besides the failed checks (1 to 6 and 8 to 11).
namespace inserted {
constexpr int Overwritten = 0; // an existing record overwritten
constexpr int Refreshed = 99;  // an existing record's texts refreshed
constexpr int New = 999;       // a new record
constexpr int Failed = -1;     // the insert failed (reported; not a new record)
} // namespace inserted

class MyDataSet {
public:
    explicit MyDataSet(SyncContext& context) : m_context(context) {}
    // The procedure library, for the value estimate.
    void setLibrary(Updata* library) { m_library = library; }

    bool use_files();
    int InsertNew(ArtRecord& record);

    // The steps of InsertNew, for their tests: the first failed check (0 when none),
    // the normalisation, the value and the tone.
    static int Check(const ArtRecord& record);
    static void Normalise(ArtRecord& record);
    void Value(ArtRecord& record) const;
    static void Tone(ArtRecord& record);

    // Why use_files failed, for the error block; "" when it did not.
    const QString& failure() const { return m_failure; }

private:
    bool fail(const QString& message);
    void resolveFields();

    SyncContext& m_context;
    Updata* m_library = nullptr;
    std::array<int, kArtFields> m_fields{};
    int m_keyTag = -1;
    QString m_failure;
};

} // namespace brevio
