#pragma once
// dBase tables: a .dbf file with its optional .fpt/.dbt memo file.
//
// The reader maps the file and reads records in place; every header value is
// checked against the file, so a truncated or hostile file fails with a VbError
// and never reads outside it. The writer keeps the header (record count, date of
// last update) and the end mark right after every change, so that another
// program reading the file at any moment sees a consistent table. A table
// object is used from one thread at a time (decoding keeps a cache of texts).

#include "platform/vb/VbError.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace dbase {

// The version byte (offset 0) of the kinds we read and write.
enum class TableKind : std::uint8_t {
    DBase3 = 0x03,           // dBase III without memo
    DBase3Memo = 0x83,       // dBase III with .dbt memo
    DBase4Memo = 0x8B,       // dBase IV with .dbt memo
    DBase4SqlMemo = 0x8C,    // dBase IV (SQL table) with .dbt memo
    FoxPro2Memo = 0xF5,      // FoxPro 2 with .fpt memo
    VisualFoxPro = 0x30,     // Visual FoxPro (.fpt memo when it has memo fields)
    VisualFoxProAuto = 0x31, // Visual FoxPro with autoincrement
    VisualFoxProVar = 0x32,  // Visual FoxPro with varchar/varbinary
};

// Field type letters as stored in the header.
enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
    Integer = 'I',
    Double = 'B', // Visual FoxPro double (binary); in dBase III/IV 'B' is a binary memo
    Currency = 'Y',
    DateTime = 'T',
    Varchar = 'V',
    Varbinary = 'Q',
    General = 'G',
    Picture = 'P',
    NullFlags = '0', // Visual FoxPro's hidden _NullFlags field
};

struct FieldDef {
    QString name; // as stored (upper case in files written by FoxPro)
    FieldType type = FieldType::Character;
    int length = 0; // bytes in the record
    int decimals = 0;
    int offset = 0;        // from the start of the record (the deletion mark is byte 0)
    bool nullable = false; // Visual FoxPro: has a bit in _NullFlags
    bool binary = false;   // Visual FoxPro: NOCPTRANS / binary memo
    bool system = false;   // hidden system field (_NullFlags)
};

// Text encodings by the code page mark at offset 29 (0 and unknown marks mean
// 1252); MarkFromCodePage gives 0 for a code page without a mark.
int CodePageFromMark(std::uint8_t mark);
std::uint8_t MarkFromCodePage(int codePage);

// Error numbers of this layer, besides the runtime's own (53 file not found,
// 70 permission denied, 6 overflow, 13 type mismatch, 9 subscript out of range).
namespace err {
constexpr std::int32_t InvalidFormat = 321; // a damaged or foreign file; the description names it
constexpr std::int32_t ReadOnly = 3027;     // a change to a table opened read-only
} // namespace err

// Choices for a new table.
struct CreateOptions {
    int codePage = 1252;
    // The date of last update that this object writes into the header with every
    // change; an invalid date means today. Fixed dates make files reproducible.
    QDate lastUpdate;
    // Bytes per memo block; 0 means 64 for .fpt and 512 for .dbt.
    int memoBlockSize = 0;
};

class DbfTable {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens an existing table (and its memo file, found next to it with the last
    // three characters of the name replaced, whatever the case). Throws VbError.
    static std::unique_ptr<DbfTable> open(const QString& path, Mode mode = Mode::ReadOnly);
    // The fields of a table from its header bytes alone (read by the caller, who
    // keeps the records and the memo file): a schema that decodes and encodes
    // record buffers. It holds no records and opens no memo file. Throws VbError.
    static std::unique_ptr<DbfTable> fromHeader(const QString& path, const QByteArray& header);

    // Creates a new table (and, when a field needs one, its memo file) and opens it read-write.
    // An existing file of that name is replaced. The memo file takes the table's name
    // with its last three characters replaced by fpt (FoxPro kinds) or dbt (dBase kinds),
    // in the case of the table's extension. Offsets are worked out; the widths of the
    // fixed-size types (D L M I B Y T G P) are set by the kind. dBase and FoxPro 2
    // tables without a memo field get the version byte 0x03.
    static std::unique_ptr<DbfTable> create(const QString& path, TableKind kind,
                                            const std::vector<FieldDef>& fields, int codePage = 1252);
    static std::unique_ptr<DbfTable> create(const QString& path, TableKind kind,
                                            const std::vector<FieldDef>& fields,
                                            const CreateOptions& options);

    virtual ~DbfTable() = default;

    virtual QString path() const = 0;
    virtual QString memoPath() const = 0; // "" when the table has no memo file
    virtual TableKind kind() const = 0;
    virtual int codePage() const = 0;

    // The user's fields (system fields such as _NullFlags are not listed).
    virtual int fieldCount() const = 0;
    virtual const FieldDef& field(int index) const = 0;
    virtual int fieldIndex(const QString& name) const = 0; // case-insensitive; -1 when none

    virtual QDate lastUpdate() const = 0; // from the header; invalid when it holds no date
    virtual int recordLength() const = 0; // bytes per record, the deletion mark included

    virtual std::uint32_t recordCount() const = 0;
    virtual bool isDeleted(std::uint32_t record) const = 0; // record is 0-based

    // A field's value: QString (C, V, M text; character values keep their
    // trailing blanks), double (N, F, B, Y), int (I), QDate (D), QDateTime (T, in
    // UTC: the file holds no time zone), bool (L), QByteArray (G, P, Q, binary
    // memos, types we do not know). A null QVariant for a value the record does
    // not hold: blank numbers and dates, '?' logicals, VFP nulls, empty memos.
    // A memo pointer outside the memo file is error 321.
    virtual QVariant value(std::uint32_t record, int field) const = 0;

    // The raw bytes of a field in the record, for fast readers (no decoding).
    virtual QByteArray rawField(std::uint32_t record, int field) const = 0;
    // The record's bytes (deletion mark first, then the fields at their offsets),
    // without a copy; valid until the table is next changed or closed. The SQL layer
    // scans a million records through this, so it must cost next to nothing.
    virtual const char* recordData(std::uint32_t record) const = 0;
    // Decodes raw field bytes of this table to a value, as value() does. When
    // `bytes` points at the field inside a record from recordData(), the record's
    // _NullFlags count as well (VFP nulls, varchar lengths); a copy of the field's
    // bytes alone decodes as if the field were not null and at full length.
    virtual QVariant decode(int field, const char* bytes) const = 0;

    // A field of a whole record held by the caller (its _NullFlags counted), as
    // value() decodes it; memo fields need the table's memo file.
    virtual QVariant valueIn(const char* record, int field) const = 0;
    // Encodes a value into a field of a record held by the caller, as setValue()
    // would write it, with the same refusals; memo fields need the memo file.
    virtual void encodeIn(char* record, int field, const QVariant& value) = 0;
    // A new record in a buffer of recordLength() bytes: not deleted, every field blank.
    virtual void blankRecord(char* record) const = 0;

    // --- writing (Mode::ReadWrite only; otherwise error 3027-like VbError) ---
    //
    // Every change goes to the files at once, memo block first, then the record,
    // then the header (record count and date of last update), so that another
    // process reading the table at any moment finds a consistent table. One
    // writer at a time is assumed. A value that does not fit its field is refused
    // with error 6 (a number too wide, a date outside the years 1 to 9999, an
    // integer out of range) and a value of the wrong kind with error 13; text
    // longer than its field is cut to the width at a character boundary, and
    // characters the code page lacks become '?'. A null QVariant makes a VFP
    // nullable field null and any other field blank.

    // Appends a record; values by field index (missing ones blank). Returns its number.
    virtual std::uint32_t appendRecord(const std::vector<QVariant>& values) = 0;
    // Changes one field of a record in place (a changed memo gets a new block).
    virtual void setValue(std::uint32_t record, int field, const QVariant& value) = 0;
    virtual void setDeleted(std::uint32_t record, bool deleted) = 0;
    // Changes are written as they are made; this makes them durable (fdatasync).
    virtual void flush() = 0;
};

} // namespace dbase
