#pragma once
// A dBase table opened shared with other programs of the FoxPro family that
// read and write it at the same time: records, memo blocks and index pages are
// read with positioned reads (a table cut short by another program reads as a
// shorter table, never a crash), the record count is read from the header
// whenever it matters, and changes take the family's record, header and index
// locks. Each change (an append, or the rewrite of one record) keeps every
// tag of the structural compound index right and is written under a rollback
// journal: a writer that dies halfway is undone by the next one.
//
// Locks are taken when a change or a search needs them and kept until
// release(): a caller that makes many changes takes them once and lets other
// programs in from time to time by releasing them. Index pages read are
// cached while the index lock is held, and kept for the next time it is taken
// when the index's change counter and size show that nobody wrote meanwhile.

#include "platform/dbase/CompoundIndex.h"
#include "platform/dbase/DbfTable.h"
#include "platform/dbase/KeyExpression.h"
#include "platform/dbase/PositionedFile.h"
#include "platform/dbase/TableJournal.h"
#include "platform/dbase/TableLocks.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace dbase {

namespace err {
constexpr std::int32_t FileInUse = 108;   // the header or index lock stayed with another program
constexpr std::int32_t RecordInUse = 109; // a record lock stayed with another program
} // namespace err

class TextCodec;

class SharedTable {
public:
    enum class Access { ReadOnly, ReadWrite };

    // A record's bytes (the deletion mark first), with the memo values given
    // since it was read; those get their memo blocks when the record is written.
    class Record {
    public:
        const char* data() const { return m_bytes.data(); }
        char* data() { return m_bytes.data(); }
        bool isDeleted() const { return !m_bytes.empty() && m_bytes[0] == '*'; }
        void setDeleted(bool deleted) { m_bytes[0] = deleted ? '*' : ' '; }

    private:
        friend class SharedTable;
        std::vector<char> m_bytes;
        std::map<int, QByteArray> m_memos;
    };

    // Opens the table and, when its header says it has one, its structural index
    // (the .cdx of the same name) and its memo file. Throws VbError.
    static std::unique_ptr<SharedTable> open(const QString& path, Access access, const LockRetry& retry = {});
    ~SharedTable();

    const QString& path() const { return m_path; }
    Access access() const { return m_access; }
    // The fields and their coding.
    const DbfTable& schema() const { return *m_schema; }
    int fieldIndex(const QString& name) const { return m_schema->fieldIndex(name); }
    const TextCodec& codec() const { return *m_codec; }
    // The date written into the header with each change; invalid means today.
    void setChangeDate(const QDate& date) { m_changeDate = date; }

    // --- records ---
    std::uint32_t recordCount() const;                  // read from the header now
    Record newRecord() const;                           // not deleted, every field blank
    bool read(std::uint32_t record, Record& out) const; // false when the record is not there
    // Reads up to `count` records from `first` into `bytes` (record after record);
    // returns how many were there.
    std::uint32_t readRange(std::uint32_t first, std::uint32_t count, std::vector<char>& bytes) const;
    QVariant value(const Record& record, int field) const;
    QVariant valueIn(const char* bytes, int field) const; // non-memo fields of raw record bytes
    void setValue(Record& record, int field, const QVariant& value) const;

    // --- the structural index ---
    bool hasIndex() const { return m_index != nullptr; }
    int tagIndex(const QString& name) const { return m_index ? m_index->tagIndex(name) : -1; }
    const CdxTag& tag(int tag) const { return m_index->tags()[std::size_t(tag)]; }
    int tagCount() const { return m_index ? int(m_index->tags().size()) : 0; }
    const KeyExpression& keyExpression(int tag) const { return m_keys[std::size_t(tag)]; }
    // The key a record has under a tag (the expression computed on its bytes).
    QByteArray keyOf(int tag, const Record& record) const;
    // The key bytes of a value searched for under a tag: a text is padded, a
    // number, integer or date takes the tag's binary form.
    QByteArray keyOfValue(int tag, const QVariant& value) const;
    // The records (0-based) whose key under the tag begins with `key`, in index
    // order, at most `limit`; deleted records only when asked for.
    std::vector<std::uint32_t> seek(int tag, const QByteArray& key, bool withDeleted, std::size_t limit = 1);
    // Every record in the tag's order (deleted ones left out when asked); `visit` returns false to stop.
    void scanInOrder(int tag, bool withDeleted, const std::function<bool(std::uint32_t record)>& visit);
    // Why this table must not be written (a tag whose keys we cannot compute); "" when it may.
    const QString& writeRefusal() const { return m_refusal; }

    // --- locks, kept until release() ---
    void lockHeader();
    void lockIndex(bool exclusive);
    void lockRecord(std::uint32_t record);
    void release();
    // True while we hold a lock of this table and another writer waits for one
    // of its files (see kWaitingByte): time to release().
    bool othersWaiting() const;

    // --- changes (ReadWrite) ---
    // Changes go into a batch while the locks are held, and are written together
    // by commit() (which release() calls, and a batch that grows large): the
    // memo blocks, the records, the index pages and last the header that admits
    // the appended records, all under one journal. This program sees its own
    // changes at once; other programs when the batch is written.
    //
    // Appends a record: the header lock and the index lock are taken (and kept);
    // every tag gets its key. Returns the record's number.
    std::uint32_t append(Record& record);
    // Rewrites a record (its deletion mark included): its record lock is taken
    // too; the tags whose key changed follow.
    void write(std::uint32_t record, Record& record_);
    void commit();

    // Checks the table against its index and memo file: every tag walked, each
    // record under its key once and nothing else; memo pointers inside the memo
    // file. The problems found, none when consistent.
    QStringList check();

private:
    SharedTable() = default;
    [[noreturn]] void refuse(const QString& what) const;
    void acquire(std::uint64_t byte, PositionedFile& file, bool exclusive, std::int32_t error,
                 const QString& what);
    std::array<PositionedFile*, TableJournal::kFiles> files();
    void recover();
    void ensureWritable();
    std::uint64_t recordOffset(std::uint32_t record) const {
        return m_headerLength + std::uint64_t(record) * m_recordLength;
    }
    // memo blocks
    bool memoField(int field) const;
    std::uint32_t memoPointer(const char* record, int field) const;
    void setMemoPointer(char* record, int field, std::uint32_t block) const;
    QByteArray readMemo(std::uint32_t block, std::uint32_t* type) const;
    std::uint32_t nextMemoBlock();
    void placeMemos(Record& record, QByteArray& blocks, std::uint32_t& nextFree);
    void writeHeader(std::uint32_t count);
    void readLockedState();
    // A change of one record within the batch: begun, then done or undone.
    void beginStep();
    void endStep(bool done);
    void abandonBatch();
    const Record* pending(std::uint32_t record) const;
    bool deletedMark(std::uint32_t record) const;

    QString m_path;
    Access m_access = Access::ReadOnly;
    LockRetry m_retry;
    PositionedFile m_table;
    PositionedFile m_memo;
    PositionedFile m_indexFile;
    std::unique_ptr<DbfTable> m_schema;
    std::unique_ptr<TextCodec> m_codec;
    std::unique_ptr<CompoundIndex> m_index;
    std::vector<KeyExpression> m_keys;
    std::unique_ptr<TableJournal> m_journal;
    QString m_refusal;
    QDate m_changeDate;
    std::uint32_t m_headerLength = 0;
    std::uint32_t m_recordLength = 0;
    std::uint32_t m_memoBlockSize = 0;
    bool m_foxFamily = false;
    bool m_headerLocked = false;
    int m_indexLock = 0; // 0 none, 1 shared, 2 exclusive
    bool m_memoLocked = false;
    std::set<std::uint32_t> m_recordLocks;
    // kept while the header (and memo) lock is held
    std::array<char, 32> m_header{};
    std::uint64_t m_tableSize = 0;
    std::uint64_t m_memoSize = 0;
    std::uint32_t m_memoNext = 0;
    bool m_indexCounted = false;

    // The changes made while the header lock is held, written together by commit().
    struct Batch {
        bool open = false;
        std::uint32_t firstAppend = 0; // the record count when it began
        std::vector<Record> appended;  // records from firstAppend on
        std::map<std::uint32_t, Record> rewritten;
    };
    Batch m_batch;
    static constexpr std::size_t kBatchRecords = 10000;
    static constexpr std::size_t kBatchPages = 16384;
};

} // namespace dbase
